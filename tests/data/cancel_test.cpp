#include "OdbcText.h"
#include "PreparedStatement.h"
#include "StatementRunner.h"
#include "TestDatabase.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orl::db::Connection;
using orl::db::DbError;
using orl::test::DatabaseTest;

class CancelTest : public DatabaseTest {
protected:
    // A result with more rows than anyone reads, which the driver hands out as it goes.
    std::string EndlessRows() const {
        if (IsPostgres())
            // In the select list the series streams; in FROM it is read whole first.
            return "select generate_series(1, 2000000000), repeat('x', 50)";
        return "with recursive c(n) as (select 1 union all select n + 1 from c) "
               "select n, 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' from c";
    }
    std::string ManyRows() const {
        if (IsPostgres())
            return "select g from generate_series(1, 100000) g";
        if (IsMariaDb())
            return "select seq from seq_1_to_100000";
        return "with recursive c(n) as (select 1 union all select n + 1 from c where n < 100000) "
               "select n from c";
    }
    std::string StreamingOptions() const {
        return IsPostgres() ? ";UseDeclareFetch=1;Fetch=1000" : ";StepAPI=1";
    }

    // The error `work` ended with once the connection was cancelled from this thread
    // while it ran. `started` is set by `work` when it is under way.
    static std::string CancelWhileRunning(Connection& connection, std::future<void> started,
                                          std::future<void>& work,
                                          std::promise<void>* cancelSent = nullptr) {
        EXPECT_EQ(started.wait_for(30s), std::future_status::ready) << "never started";
        std::this_thread::sleep_for(300ms); // let the statement reach the driver
        connection.Cancel();
        if (cancelSent)
            cancelSent->set_value();
        // Generous: stopping takes well under a second; bench/ measures it.
        if (work.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "the statement went on after the cancel";
            // Keep cancelling so that the test can end.
            while (work.wait_for(100ms) != std::future_status::ready)
                connection.Cancel();
        }
        try {
            work.get();
        } catch (const DbError& error) {
            return error.what();
        }
        ADD_FAILURE() << "the cancelled statement reported success";
        return {};
    }

    static void ExpectStillUsable(Connection& connection) {
        EXPECT_EQ(Query(connection, "select 1 + 1"), std::vector<std::string>{"2"});
    }
};
ORL_INSTANTIATE_BACKENDS(CancelTest);

TEST_P(CancelTest, StopsAStatementWhileTheDatabaseWorksOnIt) {
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "executed directly");
        auto connection = Connect();
        std::promise<void> started;
        std::future<void> work = std::async(std::launch::async, [&] {
            started.set_value();
            if (prepared)
                orl::db::PreparedStatement(*connection, EndlessStatement()).Execute();
            else
                connection->Execute(EndlessStatement());
        });
        std::string message = CancelWhileRunning(*connection, started.get_future(), work);
        EXPECT_FALSE(message.empty());
        if (IsPostgres()) {
            EXPECT_NE(message.find("cancel"), std::string::npos) << message;
        }
        ExpectStillUsable(*connection);
    }
}

TEST_P(CancelTest, StopsAResultWhileItsRowsAreFetched) {
    struct Case {
        std::string options;
        std::string sql;
        bool readOnAfterCancel; // rows held by the driver: the cancel falls between calls
    };
    std::vector<Case> cases = {{"", ManyRows(), true}};
    // MariaDB's driver here (3.1.15) ignores NO_CACHE and reads a whole result inside the
    // execute: an endless result never reaches its first fetch. Stopping an execute is
    // shown by StopsAStatementWhileTheDatabaseWorksOnIt.
    if (!IsMariaDb())
        cases.push_back({StreamingOptions(), EndlessRows(), false});
    for (const Case& c : cases) {
        SCOPED_TRACE("options: " + c.options);
        auto connection = orl::test::OpenConnection(ConnectionString() + c.options);
        std::promise<void> started;
        std::promise<void> cancelSent;
        std::future<void> work = std::async(std::launch::async, [&] {
            auto rows = connection->Execute(c.sql).recordset;
            ASSERT_FALSE(rows->Eof());
            started.set_value();
            if (c.readOnAfterCancel)
                cancelSent.get_future().wait();
            for (;; rows->MoveNext()) {
                ASSERT_FALSE(rows->Eof()) << "all rows read";
            }
        });
        std::string message =
            CancelWhileRunning(*connection, started.get_future(), work, &cancelSent);
        EXPECT_FALSE(message.empty());
        ExpectStillUsable(*connection);
    }
}

TEST_P(CancelTest, StopsEveryLaterStatementOfARunner) {
    auto connection = Connect();
    Run(*connection, {"create table t (a int)"});
    std::promise<void> started;
    std::future<void> work = std::async(std::launch::async, [&] {
        orl::db::StatementRunner runner(*connection);
        runner.Run("insert into t values (1)");
        started.set_value();
        runner.Run(EndlessStatement());
        runner.Run("insert into t values (2)");
    });
    EXPECT_FALSE(CancelWhileRunning(*connection, started.get_future(), work).empty());
    EXPECT_EQ(Query(*connection, "select a from t"), std::vector<std::string>{"1"});
}

// The cancel goes out after the statement was marked running but before the driver has
// it (between the check of the request and SQLExecDirect): the statement still stops.
TEST_P(CancelTest, AStatementThatReachesTheDriverJustAfterTheCancelStillStops) {
    if (IsNative())
        GTEST_SKIP() << "runs an ODBC statement handle of its own";
    auto connection = Connect();
    std::shared_ptr<orl::db::StatementCancel> cancel = connection->Canceller();
    orl::db::StmtHandle stmt = connection->NewStatement();
    std::promise<void> started;
    std::future<void> work = std::async(std::launch::async, [&] {
        orl::db::RunningStatement running(cancel, stmt.Get());
        started.set_value();
        while (!cancel->Requested())
            std::this_thread::sleep_for(1ms);
        const std::string sql = EndlessStatement();
        orl::db::Check(SQLExecDirect(stmt.Get(), orl::db::OdbcText(sql), SQL_NTS), SQL_HANDLE_STMT,
                       stmt.Get(), "SQLExecDirect");
    });
    EXPECT_FALSE(CancelWhileRunning(*connection, started.get_future(), work).empty());
    stmt.Reset();
    ExpectStillUsable(*connection);
}

// Ctrl-C in the console opens its scope before the statement starts: a cancel between the
// two stops the statement that follows, however often it clears.
TEST_P(CancelTest, ACancelInsideAScopeBeforeItsStatementStartsStopsIt) {
    auto connection = Connect();
    orl::db::CancelScope scope(connection->Canceller());
    connection->Cancel();
    EXPECT_THROW(connection->Execute("select 1"), DbError);
    EXPECT_THROW(orl::db::StatementRunner(*connection).Run("select 1"), DbError);
}

TEST_P(CancelTest, ACancelBeforeAStatementDoesNotStopIt) {
    auto connection = Connect();
    connection->Cancel();
    EXPECT_EQ(Query(*connection, "select 3"), std::vector<std::string>{"3"});
}

// A stop asked for a statement (Ctrl-C in the console) is over when the connection opens
// again; asked for the work the connect runs in, it stops the connect.
TEST_P(CancelTest, ACancelBeforeAConnectStopsItOnlyInsideItsScope) {
    auto connection = Connect();
    connection->Cancel();
    connection->Close();
    connection->Open();
    EXPECT_EQ(Query(*connection, "select 4"), std::vector<std::string>{"4"});
    if (IsSqlite() && IsNative())
        return; // opening a file does not wait for anything
    connection->Close();
    orl::db::CancelScope scope(connection->Canceller());
    connection->Cancel();
    EXPECT_THROW(connection->Open(), DbError);
    EXPECT_FALSE(connection->Connected());
}

} // namespace
