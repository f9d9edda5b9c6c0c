/*
 * Checks ConnectionWorker, which runs posted pieces of work off the posting thread and reports
 * each outcome to an optional callback as an exception_ptr, null on success. Tests post work, then
 * wait with WaitIdle or on promises, checking run order, the thread used, cancelling through the
 * connection's Canceller while a statement runs and before it starts, that destroying the worker
 * stops running work and drops what waits, and the vector register state work runs with.
 */
#include "ConnectionWorker.h"
#include "TestDatabase.h"
#include "VectorState.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orl::db::ConnectionWorker;
using orl::test::DatabaseTest;

class WorkerTest : public DatabaseTest {
protected:
    // The text of what a piece of work threw; empty when it succeeded.
    static std::string ErrorText(std::exception_ptr failure) {
        // A null exception_ptr is a success and yields empty text.
        if (!failure)
            return {};
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            return error.what();
        }
    }
};
ORL_INSTANTIATE_BACKENDS(WorkerTest);

TEST_P(WorkerTest, RunsWorkInOrderOffTheAskingThreadAndReportsEachOutcome) {
    auto connection = Connect();
    ConnectionWorker worker(connection->Canceller());
    std::mutex mutex;
    std::vector<std::string> outcomes;
    std::vector<std::thread::id> threads;
    // The callback runs on the worker's thread, so the results are written under the mutex and
    // each carries the id of the thread that reported it.
    auto record = [&](std::exception_ptr failure) {
        std::lock_guard lock(mutex);
        outcomes.push_back(ErrorText(failure));
        threads.push_back(std::this_thread::get_id());
    };
    std::vector<std::string> rows;
    worker.Post([&] { connection->Execute("create table t (a int)"); }, record);
    worker.Post([&] { connection->Execute("insert into t values (7)"); }, record);
    // This piece fails, yet the pieces after it must still run: outcome 3 is empty and rows reads
    // the inserted 7.
    worker.Post([&] { connection->Execute("select * from no_such_table"); }, record);
    worker.Post([&] { rows = Query(*connection, "select a from t"); }, record);
    ASSERT_TRUE(worker.WaitIdle(60s));
    // Taking the lock also makes the callback's writes visible to this thread.
    std::lock_guard lock(mutex);
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0], "");
    EXPECT_EQ(outcomes[1], "");
    EXPECT_NE(outcomes[2].find("no_such_table"), std::string::npos) << outcomes[2];
    EXPECT_EQ(outcomes[3], "");
    EXPECT_EQ(rows, std::vector<std::string>{"7"});
    for (std::thread::id id : threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST_P(WorkerTest, CancelStopsTheRunningPieceAndTheNextOneRuns) {
    auto connection = Connect();
    ConnectionWorker worker(connection->Canceller());
    std::promise<void> started;
    std::promise<std::string> stopped;
    std::vector<std::string> after;
    worker.Post(
        [&] {
            started.set_value();
            connection->Execute(EndlessStatement());
        },
        [&](std::exception_ptr failure) { stopped.set_value(ErrorText(failure)); });
    // An empty callback is accepted: this piece's outcome is ignored and only its result is
    // checked.
    worker.Post([&] { after = Query(*connection, "select 5"); }, {});
    ASSERT_EQ(started.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(worker.Busy());         // the asking thread goes on meanwhile
    // Waiting lets the statement reach the server, so the cancel hits a running statement.
    std::this_thread::sleep_for(300ms); // let the statement reach the database
    worker.Cancel();
    // Generous: stopping takes well under a second; bench/ measures it.
    ASSERT_TRUE(worker.WaitIdle(5s)) << "the statement went on after the cancel";
    std::future<std::string> message = stopped.get_future();
    // The callback has already run by the time WaitIdle returns, so the future is ready without
    // waiting.
    ASSERT_EQ(message.wait_for(0s), std::future_status::ready);
    // A non-empty message means the piece ended by throwing.
    EXPECT_FALSE(message.get().empty());
    EXPECT_EQ(after, std::vector<std::string>{"5"});
    EXPECT_FALSE(worker.Busy());
}

// A cancel that comes while a piece runs, before its statement starts (which clears what
// was asked before it), stops that statement; so does ending the worker.
TEST_P(WorkerTest, ACancelBeforeThePiecesStatementStartsStopsIt) {
    for (bool byEnding : {false, true}) {
        SCOPED_TRACE(byEnding ? "the worker ends" : "Cancel");
        auto connection = Connect();
        auto worker = std::make_unique<ConnectionWorker>(connection->Canceller());
        std::promise<void> started;
        std::promise<std::string> stopped;
        worker->Post(
            [&] {
                started.set_value();
                // Spinning until the cancel is requested makes the request come before the
                // statement starts, the case the comment above describes.
                while (!connection->Canceller()->Requested())
                    std::this_thread::sleep_for(1ms);
                connection->Execute(EndlessStatement());
            },
            [&](std::exception_ptr failure) { stopped.set_value(ErrorText(failure)); });
        ASSERT_EQ(started.get_future().wait_for(30s), std::future_status::ready);
        // Cancel or destruction runs on another thread so this thread can time the stop, even if
        // that call blocks until the piece ends.
        std::future<void> ended = std::async(std::launch::async, [&] {
            if (byEnding)
                worker.reset();
            else
                worker->Cancel();
        });
        std::future<std::string> message = stopped.get_future();
        if (message.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "the statement went on after the cancel";
            // Cancelling directly through the connection frees the stuck statement so the test
            // ends instead of hanging.
            while (message.wait_for(100ms) != std::future_status::ready)
                connection->Cancel();
        }
        EXPECT_FALSE(message.get().empty());
        // get() waits for the cancel or destruction to finish and rethrows anything it threw.
        ended.get();
    }
}

TEST_P(WorkerTest, EndingTheWorkerStopsWhatRunsAndDropsWhatWaits) {
    auto connection = Connect();
    Run(*connection, {"create table t (a int)"});
    std::promise<void> started;
    auto worker = std::make_unique<ConnectionWorker>(connection->Canceller());
    worker->Post(
        [&] {
            started.set_value();
            connection->Execute(EndlessStatement());
        },
        {});
    // Destroying the worker must drop this queued insert, so the count below stays 0.
    worker->Post([&] { connection->Execute("insert into t values (1)"); }, {});
    ASSERT_EQ(started.get_future().wait_for(30s), std::future_status::ready);
    std::this_thread::sleep_for(300ms);
    // Destruction happens off the test thread so a worker that never ends shows up as a timeout
    // here.
    std::future<void> ended = std::async(std::launch::async, [&] { worker.reset(); });
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready) << "the worker did not end";
    EXPECT_EQ(Query(*connection, "select count(*) from t"), std::vector<std::string>{"0"});
}

// The window's thread leaves the upper halves of the AVX registers in use at times (Qt's
// image code), and a thread starts with the state of the one that started it: work on
// the worker must not run with them in use, which slows every SSE instruction.
TEST(WorkerVectorState, WorkRunsWithTheUpperHalvesOfTheVectorRegistersFree) {
#if defined(__x86_64__) || defined(__i386__)
    // UpperVectorStateInUse gives an empty optional when it cannot tell; without AVX there are no
    // upper halves to test.
    if (!orl::test::UpperVectorStateInUse() || !__builtin_cpu_supports("avx"))
        GTEST_SKIP() << "the processor does not tell which register state is in use";
    // The upper halves are put in use on this thread before the worker exists, so a thread it
    // starts would take that state.
    orl::test::UseUpperVectorState();
    // Comparing with true skips both when the state cannot be read and when it did not stay in
    // use.
    if (orl::test::UpperVectorStateInUse() != true)
        GTEST_SKIP() << "the processor keeps no state in use here";
    // A fresh StatementCancel stands in for a connection's, as no database is used.
    ConnectionWorker worker(std::make_shared<orl::db::StatementCancel>());
    std::promise<std::optional<bool>> inUse;
    worker.Post([&] { inUse.set_value(orl::test::UpperVectorStateInUse()); }, nullptr);
    // get() blocks until the piece has run on the worker and reported what it saw.
    EXPECT_EQ(inUse.get_future().get(), false);
#else
    GTEST_SKIP() << "no AVX registers";
#endif
}

} // namespace
