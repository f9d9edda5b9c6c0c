#include "Batch.h"
#include "TestDatabase.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace orl::workbench {
namespace {

using test::DatabaseTest;
using Lines = std::vector<std::string>;

class BatchRunTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        connection_ = Connect();
        Run(*connection_, {"create table t (id integer primary key, name varchar(20))",
                           "insert into t values (1, 'a')", "insert into t values (2, 'b')"});
    }

    Lines Rows() { return Query(*Connect(), "select id, name from t order by id"); }

    // The driver's own message for a statement run outside any batch.
    std::string ErrorOf(const std::string& sql) {
        try {
            Connect()->Execute(sql);
        } catch (const db::DbError& error) {
            return error.what();
        }
        ADD_FAILURE() << "no error from " << sql;
        return {};
    }

    // A later insert on the batch's connection is committed at once: another connection
    // sees it (SQLite would also refuse the read while a transaction held its lock).
    void ExpectAutocommit() {
        EXPECT_FALSE(connection_->InTransaction());
        connection_->Execute("insert into t values (99, 'after')");
        Lines rows = Rows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back(), "99\tafter");
    }

    std::unique_ptr<db::Connection> connection_;
};

TEST_P(BatchRunTest, AllLinesRunAndCommit) {
    BatchResult result =
        RunBatch(*connection_, {"insert into t values (3, 'c')", "select * from t",
                                "update t set name = 'z' where id = 1",
                                "select id from t where id > 100", "delete from t where id = 2"});
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "");
    EXPECT_FALSE(result.partlyCommitted);
    EXPECT_EQ(Rows(), (Lines{"1\tz", "3\tc"}));
    ExpectAutocommit();
}

TEST_P(BatchRunTest, FailingLineRollsBackTheWholeBatch) {
    const std::string failing = "insert into t values (1, 'duplicate')";
    const Lines before = Rows();
    BatchResult result = RunBatch(*connection_, {"insert into t values (3, 'c')",
                                                 "update t set name = 'z' where id = 1", failing,
                                                 "insert into t values (4, 'd')", "delete from t"});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, ErrorOf(failing));
    // MariaDB's driver says its transactions end at DDL: lines ran before the failure, so
    // the box warns that some may have stayed, though here the rollback took them all.
    EXPECT_EQ(result.partlyCommitted, IsMariaDb());
    EXPECT_EQ(Rows(), before);
    ExpectAutocommit();
}

TEST_P(BatchRunTest, LinesAfterTheFailureDoNotRun) {
    // Were the line after the failure run, the table it creates would be left behind
    // on SQLite, where DDL is transactional anyway; the count shows it ran nothing.
    BatchResult result = RunBatch(
        *connection_, {"insert into missing_table values (1)", "insert into t values (5, 'e')"});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, ErrorOf("insert into missing_table values (1)"));
    EXPECT_EQ(Rows(), (Lines{"1\ta", "2\tb"}));
}

// Every line is executed as it is: the driver manager refuses an empty statement, so an
// empty line fails the batch like any other failing line.
TEST_P(BatchRunTest, EmptyLineFailsTheBatch) {
    BatchResult result = RunBatch(
        *connection_, {"insert into t values (3, 'c')", "", "insert into t values (4, 'd')"});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("Invalid string or buffer length"), std::string::npos)
        << result.message;
    EXPECT_EQ(Rows(), (Lines{"1\ta", "2\tb"}));
    ExpectAutocommit();
}

TEST_P(BatchRunTest, EmptyBatchCommits) {
    BatchResult result = RunBatch(*connection_, {});
    EXPECT_TRUE(result.ok) << result.message;
    ExpectAutocommit();
}

TEST_P(BatchRunTest, QuoteInAFilledInValueFailsAndRollsBack) {
    const Lines batch = {"insert into t values (~$ID$~, 'first')",
                         "insert into t values (~$ID$~ + 1, '~$NAME$~')"};
    Lines lines = Substitute(batch, {{"ID", "10"}, {"NAME", "O'Brien"}});
    ASSERT_EQ(lines[1], "insert into t values (10 + 1, 'O'Brien')");
    BatchResult result = RunBatch(*connection_, lines);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, ErrorOf(lines[1]));
    EXPECT_EQ(Rows(), (Lines{"1\ta", "2\tb"}));
    ExpectAutocommit();

    result = RunBatch(*connection_, Substitute(batch, {{"ID", "10"}, {"NAME", "O''Brien"}}));
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(Rows(), (Lines{"1\ta", "2\tb", "10\tfirst", "11\tO'Brien", "99\tafter"}));
}

TEST_P(BatchRunTest, FailingCommitRollsBack) {
    // A deferred foreign key is checked only when the transaction commits.
    if (IsMariaDb())
        GTEST_SKIP() << "MariaDB checks foreign keys at once and has no deferred constraints: "
                        "its commit does not fail this way";
    if (IsSqlite())
        Run(*connection_, {"pragma foreign_keys = on"});
    Run(*connection_, {"create table child (parent integer references t (id) "
                       "deferrable initially deferred)"});
    BatchResult result =
        RunBatch(*connection_, {"insert into t values (3, 'c')", "insert into child values (42)"});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(IsSqlite() ? "FOREIGN KEY" : "foreign key"), std::string::npos)
        << result.message;
    EXPECT_EQ(Rows(), (Lines{"1\ta", "2\tb"}));
    EXPECT_EQ(Query(*Connect(), "select count(*) from child"), Lines{"0"});
    ExpectAutocommit();
}

TEST_P(BatchRunTest, BatchReadFromAFileRuns) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orlentis-batch-" + std::to_string(getpid()));
    std::ofstream(path, std::ios::binary) << "insert into t values (3, '\xD6\xD0')\r\n"
                                             "insert into t values (4, '~$N$~')\r\n";
    Lines lines = ReadBatchFile(path, "UTF-8");
    std::filesystem::remove(path);
    ASSERT_EQ(CollectPlaceholders(lines), Lines{"N"});
    BatchResult result = RunBatch(*connection_, Substitute(lines, {{"N", "文"}}));
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(Rows(), (Lines{"1\ta", "2\tb", "3\t中", "4\t文"}));
}

ORL_INSTANTIATE_BACKENDS(BatchRunTest);

class PostgresBatchRunTest : public BatchRunTest {};
ORL_INSTANTIATE_POSTGRES(PostgresBatchRunTest);

// A line that ends its own session fails the batch; the connection still leaves manual
// commit, and the failure box tells whatever the driver said about it.
TEST_P(PostgresBatchRunTest, SessionEndedByALineFailsTheBatchAndTurnsAutocommitBackOn) {
    BatchResult result = RunBatch(*connection_, {"insert into t values (3, 'c')",
                                                 "select pg_terminate_backend(pg_backend_pid())"});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("terminating connection"), std::string::npos) << result.message;
    EXPECT_EQ(result.autocommitError, "");
    EXPECT_FALSE(connection_->InTransaction());
    EXPECT_TRUE(connection_->Autocommit());
    EXPECT_EQ(Rows(), (Lines{"1\ta", "2\tb"}));
}

} // namespace
} // namespace orl::workbench
