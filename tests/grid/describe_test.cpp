#include "GridFixture.h"

namespace {

using orl::test::ConsoleRows;
using orl::test::GridTest;
using orl::test::ModelRows;
namespace db = orl::db;
namespace wb = orl::workbench;

// Open asks the driver about a prepared statement before running it: what has no
// columns is refused and never runs, on every connection option that changes how the
// drivers prepare, describe and fetch.
class DescribeTest : public GridTest {
protected:
    std::vector<std::string> ConnectionOptions() const {
        if (IsPostgres())
            return {"", ";UseServerSidePrepare=1", ";UseServerSidePrepare=0",
                    ";UseDeclareFetch=1;Fetch=100", ";UseServerSidePrepare=0;UseDeclareFetch=1"};
        if (IsMariaDb()) // NO_CACHE streams rows where the driver reads it (3.1.17 on)
            return {"", ";NO_CACHE=1"};
        return {"", ";StepAPI=1"};
    }
};
ORL_INSTANTIATE_BACKENDS(DescribeTest);

TEST_P(DescribeTest, StatementsWithoutRowsAreRefusedWithoutRunning) {
    CreateSampleTable(5);
    const std::string everything = "select * from t order by id";
    const std::vector<std::string> before = ConsoleRows(Db(), everything);
    const std::vector<std::string> statements = {
        "update t set name = 'changed', amount = -1",
        "delete from t",
        "insert into t (id, name) values (99, 'added')",
        "create table made_by_open (a int)",
        "  /* a comment first */ update t set id = id + 100;  ",
    };
    for (const std::string& options : ConnectionOptions()) {
        auto connection = orl::test::OpenConnection(ConnectionString() + options);
        wb::GridDataSet dataSet(*connection);
        for (const std::string& sql : statements) {
            SCOPED_TRACE(options + " " + sql);
            dataSet.SetCommandText(sql);
            try {
                dataSet.Open();
                ADD_FAILURE() << "Open showed rows";
            } catch (const db::DbError& error) {
                EXPECT_STREQ(error.what(), wb::kNoResultSet);
            }
            EXPECT_FALSE(dataSet.Active());
            EXPECT_EQ(dataSet.Model()->columnCount(), 0);
        }
        EXPECT_EQ(ConsoleRows(*connection, everything), before) << options;
        EXPECT_THROW(connection->Execute("select * from made_by_open"), db::DbError) << options;
    }
}

TEST_P(DescribeTest, QueriesAreDescribedThenRunOnEveryOption) {
    CreateSampleTable(1200);
    const std::string sql = "select id, name, note from t where id % 2 = 0 order by id";
    const std::vector<std::string> expected = ConsoleRows(Db(), sql);
    for (const std::string& options : ConnectionOptions()) {
        auto connection = orl::test::OpenConnection(ConnectionString() + options);
        wb::GridDataSet dataSet(*connection);
        dataSet.SetCommandText(sql);
        dataSet.Open();
        EXPECT_EQ(dataSet.LastOpenPath(), wb::GridDataSet::OpenPath::Described) << options;
        dataSet.Model()->FetchAll();
        EXPECT_EQ(ModelRows(*dataSet.Model()), expected) << options;
    }
}

// PostgreSQL runs several statements in one text; the driver describes only the first,
// so such text runs as it is and the first result with columns is shown.
class SeveralStatementsTest : public GridTest {};
ORL_INSTANTIATE_POSTGRES(SeveralStatementsTest);

TEST_P(SeveralStatementsTest, RunAsTheyAreAndShowTheFirstResultWithColumns) {
    CreateSampleTable(3);
    OpenGrid("update t set name = 'first'; select id, name from t order by id; select 1");
    EXPECT_EQ(DataSet().LastOpenPath(), wb::GridDataSet::OpenPath::Executed);
    EXPECT_EQ(ModelRows(Model()), (std::vector<std::string>{"1\tfirst", "2\tfirst", "3\tfirst"}));

    // Nothing with columns: refused after running, as when a driver cannot describe.
    DataSet().SetCommandText("update t set name = 'second'; update t set amount = 0");
    try {
        DataSet().Open();
        FAIL() << "Open showed rows";
    } catch (const db::DbError& error) {
        EXPECT_STREQ(error.what(), wb::kNoResultSet);
    }
    EXPECT_EQ(ConsoleRows(Db(), "select distinct name from t"), std::vector<std::string>{"second"});

    // A semicolon inside quotes or comments ends nothing: described, and refused unrun.
    DataSet().SetCommandText("update t set name = 'a;b' /* ; */ -- ;\n");
    EXPECT_THROW(DataSet().Open(), db::DbError);
    EXPECT_EQ(ConsoleRows(Db(), "select distinct name from t"), std::vector<std::string>{"second"});
}

} // namespace
