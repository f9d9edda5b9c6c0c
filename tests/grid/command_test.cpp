/*
 * Runs SqlCommand on each backend over the eight-row sample table. Execute reports the affected
 * row count through its out-parameter and returns a recordset whose state says whether the
 * statement gave rows. A statement the driver rejects throws DbError carrying the driver's text.
 */
#include "GridFixture.h"
#include "SqlCommand.h"

namespace {

using orl::test::GridTest;
namespace db = orl::db;
namespace wb = orl::workbench;

class CommandTest : public GridTest {};
ORL_INSTANTIATE_BACKENDS(CommandTest);

TEST_P(CommandTest, ExecuteGivesTheAffectedRowsAndTheFirstResultSet) {
    CreateSampleTable(8);
    struct Case {
        const char* sql;
        long long affected;
        int state;
    };
    // A select reports -1 affected and an open recordset; statements without rows give a closed
    // one.
    const Case cases[] = {
        {"update t set name = 'five' where id <= 5", 5, db::Recordset::kStateClosed},
        {"update t set name = 'none' where id < 0", 0, db::Recordset::kStateClosed},
        {"select id from t where name = 'five' order by id", -1, db::Recordset::kStateOpen},
        {"delete from t where id > 6", 2, db::Recordset::kStateClosed},
    };
    wb::SqlCommand command(Db());
    for (const Case& c : cases) {
        command.SetCommandText(QString::fromUtf8(c.sql));
        long long affected = 0;
        auto rows = command.Execute(affected);
        EXPECT_EQ(affected, c.affected) << c.sql;
        ASSERT_TRUE(rows) << c.sql;
        EXPECT_EQ(rows->State(), c.state) << c.sql;
    }
    // After the cases, ids 1 to 5 are named 'five' and the delete has removed ids 7 and 8, so this
    // query gives 1 to 5.
    command.SetCommandText(std::string("select id from t where name = 'five' order by id"));
    long long affected = 0;
    auto rows = command.Execute(affected);
    EXPECT_EQ(orl::test::RowsAsText(*rows), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_P(CommandTest, FailingStatementThrowsTheDriversText) {
    wb::SqlCommand command(Db());
    command.SetCommandText(std::string("update no_such_table set a = 1"));
    long long affected = 0;
    try {
        command.Execute(affected);
        FAIL() << "Execute succeeded";
    } catch (const db::DbError& error) {
        EXPECT_NE(std::string(error.what()).find("no_such_table"), std::string::npos)
            << error.what();
    }
    // A throwing Execute leaves affected at the 0 it was given.
    EXPECT_EQ(affected, 0);
}

} // namespace
