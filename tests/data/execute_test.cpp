/*
 * Checks, for each backend ORL_INSTANTIATE_BACKENDS sets up, what Connection::Execute returns:
 * rows affected, the recordset's state, its columns and its rows. Each test opens a connection
 * with Connect, prepares tables with Run and reads results back as tab-separated lines through
 * RowsAsText or Query. Statements without rows must still hand back a closed recordset with no
 * fields, while queries give an open one, even when it is empty. A batch is walked result by
 * result with NextRecordset, and closing a recordset early must leave the connection usable.
 */
#include "TestDatabase.h"

#include <string>
#include <vector>

namespace {

using orl::db::Recordset;
using orl::test::DatabaseTest;

class ExecuteTest : public DatabaseTest {};
ORL_INSTANTIATE_BACKENDS(ExecuteTest);

// One statement and what it should yield: affected is -1 for the queries here, and rows, each a
// row's values joined by tabs, are checked only when the expected state is open.
struct ExecuteCase {
    std::string sql;
    long long affected;
    int state;
    std::vector<std::string> rows; // of an open recordset
};

// The cases share one connection and build on each other: the update hits all three rows, the
// delete removes a = 2, so the first query sees "1\tall" and "3\tall".
TEST_P(ExecuteTest, ReportsAffectedRowsAndRecordsetState) {
    auto connection = Connect();
    const std::vector<ExecuteCase> cases = {
        {"create table t (a int, b varchar(10))", 0, Recordset::kStateClosed, {}},
        {"insert into t values (1, 'x'), (2, 'y'), (3, 'z')", 3, Recordset::kStateClosed, {}},
        {"update t set b = 'none' where a > 100", 0, Recordset::kStateClosed, {}},
        {"update t set b = 'all'", 3, Recordset::kStateClosed, {}},
        {"delete from t where a = 2", 1, Recordset::kStateClosed, {}},
        {"select a, b from t order by a", -1, Recordset::kStateOpen, {"1\tall", "3\tall"}},
        {"select a from t where a > 100", -1, Recordset::kStateOpen, {}},
        {"drop table t", 0, Recordset::kStateClosed, {}},
    };
    for (const ExecuteCase& c : cases) {
        SCOPED_TRACE(c.sql);
        orl::db::ExecuteResult result = connection->Execute(c.sql);
        // Even a statement that returns no rows must give a recordset object, so the state check
        // below never follows a null pointer.
        ASSERT_NE(result.recordset, nullptr);
        EXPECT_EQ(result.affected, c.affected);
        EXPECT_EQ(result.recordset->State(), c.state);
        // A closed recordset must describe no columns; there are no rows to compare, so the row
        // checks are skipped.
        if (c.state == Recordset::kStateClosed) {
            EXPECT_EQ(result.recordset->Fields().Count(), 0u);
            continue;
        }
        // An open recordset is at its end straight away exactly when the query matched nothing.
        EXPECT_EQ(result.recordset->Eof(), c.rows.empty());
        EXPECT_EQ(orl::test::RowsAsText(*result.recordset), c.rows);
    }
}

TEST_P(ExecuteTest, EmptyResultStillDescribesItsColumns) {
    auto connection = Connect();
    Run(*connection, {"create table t (first_col int, second_col varchar(5))"});
    auto rows = connection->Execute("select first_col, second_col from t").recordset;
    EXPECT_EQ(rows->State(), Recordset::kStateOpen);
    EXPECT_TRUE(rows->Eof());
    ASSERT_EQ(rows->Fields().Count(), 2u);
    EXPECT_EQ(rows->Fields()[0].Name(), "first_col");
    EXPECT_EQ(rows->Fields()[1].Name(), "second_col");
    // Moving on from an empty result must neither throw nor leave the end.
    rows->MoveNext(); // past the end stays at the end
    EXPECT_TRUE(rows->Eof());
}

TEST_P(ExecuteTest, NextRecordsetWalksEveryResult) {
    auto connection = Connect();
    auto single = connection->Execute("select 1 as a").recordset;
    EXPECT_EQ(orl::test::RowsAsText(*single), std::vector<std::string>{"1"});
    // A lone result has nothing after it, and asking for more closes it.
    EXPECT_FALSE(single->NextRecordset());
    EXPECT_EQ(single->State(), Recordset::kStateClosed);

    Run(*connection, {"create table t (a int)"});
    const std::string batch =
        "select 1 as a; insert into t values (5), (6); select 2 as b, 'two' as c";
    // Both refusals must leave the batch wholly undone, so the count of t, checked below, stays at
    // 0 because the insert never ran.
    if ((IsSqlite() && !IsNative()) || IsMariaDb()) {
        // The SQLite driver refuses a batch with more than one query; so does MariaDB's
        // unless the connection string allows them.
        EXPECT_THROW(connection->Execute(batch), orl::db::DbError);
        EXPECT_EQ(Query(*connection, "select count(*) from t"), std::vector<std::string>{"0"});
        // Over SQLite's ODBC driver no connection setting allows the batch, so the test ends here.
        if (IsSqlite())
            return;
        // The MariaDB connection is reopened with the OPTION attribute the batch needs, and the
        // same batch is run again on it.
        connection = orl::test::OpenConnection(
            orl::test::WithAttribute(ConnectionString(), "OPTION", "67108864"));
    }
    auto rows = connection->Execute(batch).recordset;
    EXPECT_EQ(rows->Fields()[0].Name(), "a");
    EXPECT_EQ(orl::test::RowsAsText(*rows), std::vector<std::string>{"1"});
    // The second result is the insert: it has no rows, so it is closed, and RowCount gives the 2
    // rows it added.
    ASSERT_TRUE(rows->NextRecordset());
    EXPECT_EQ(rows->State(), Recordset::kStateClosed);
    EXPECT_EQ(rows->RowCount(), 2);
    ASSERT_TRUE(rows->NextRecordset());
    EXPECT_EQ(rows->State(), Recordset::kStateOpen);
    ASSERT_EQ(rows->Fields().Count(), 2u);
    EXPECT_EQ(rows->Fields()[1].Name(), "c");
    EXPECT_EQ(orl::test::RowsAsText(*rows), std::vector<std::string>{"2\ttwo"});
    EXPECT_FALSE(rows->NextRecordset());
}

TEST_P(ExecuteTest, RecordsetCloseEndsTheResult) {
    auto connection = Connect();
    auto rows = connection->Execute("select 1 as a").recordset;
    rows->Close();
    EXPECT_EQ(rows->State(), Recordset::kStateClosed);
    EXPECT_TRUE(rows->Eof());
    // The closed recordset must no longer hold the connection, or this next statement could not
    // run.
    EXPECT_EQ(Query(*connection, "select 3"), std::vector<std::string>{"3"});
}

// A computed column is headed by its label, the expression as written, where its name may be
// only what follows the last dot.
TEST_P(ExecuteTest, ColumnsAreHeadedByTheirLabels) {
    auto connection = Connect();
    Run(*connection,
        {"create table customers (name varchar(10))", "insert into customers values ('x')"});
    auto rows =
        connection
            ->Execute("select 1.5e300, 2.5 as \"x.y\", a.name, a.name as alias from customers a")
            .recordset;
    std::vector<std::string> headings;
    for (const orl::db::Field& field : rows->Fields())
        headings.push_back(field.Name());
    // PostgreSQL heads an unlabeled expression "?column?" and gives no text of its own.
    const std::string first = IsPostgres() ? "?column?" : "1.5e300";
    EXPECT_EQ(headings, (std::vector<std::string>{first, "x.y", "name", "alias"}));
}

} // namespace
