#include "TestDatabase.h"

#include <string>
#include <vector>

namespace {

using orl::test::DatabaseTest;
using Names = std::vector<std::string>;

// CJK (three bytes a character in UTF-8) and an emoji (four bytes, a surrogate pair
// in UTF-16, where wide drivers and the driver manager can lose it).
const std::string kText = "中文😀";

class UnicodeTest : public DatabaseTest {};
ORL_INSTANTIATE_BACKENDS(UnicodeTest);

TEST_P(UnicodeTest, TextLiteralRoundTrips) {
    auto connection = Connect();
    auto rows = connection->Execute("select '" + kText + "' as plain, 'x" + kText + "y' as framed")
                    .recordset;
    EXPECT_EQ(orl::test::RowsAsText(*rows), Names{kText + "\tx" + kText + "y"});
}

TEST_P(UnicodeTest, TableColumnAndValueRoundTrip) {
    auto connection = Connect();
    const std::string table = UniqueName("表" + kText);
    const std::string column = "列" + kText;
    Run(*connection, {"create table \"" + table + "\" (id int, \"" + column + "\" varchar(40))",
                      "insert into \"" + table + "\" values (1, '" + kText + "'), (2, '" + kText +
                          kText + "')"});

    auto rows = connection
                    ->Execute("select \"" + column + "\" from \"" + table + "\" where \"" + column +
                              "\" = '" + kText + "'")
                    .recordset;
    ASSERT_EQ(rows->Fields().Count(), 1u);
    EXPECT_EQ(rows->Fields()[0].Name(), column);
    EXPECT_EQ(orl::test::RowsAsText(*rows), Names{kText});
    EXPECT_EQ(Query(*connection, "select \"" + column + "\" from \"" + table + "\" where id = 2"),
              Names{kText + kText});

    Names tables;
    connection->GetTableNames(tables);
    EXPECT_EQ(OwnNames(tables), Names{table});
    Names fields;
    connection->GetFieldNames(table, fields);
    EXPECT_EQ(fields, (Names{"id", column}));
}

TEST_P(UnicodeTest, ErrorMessageKeepsTheStatementText) {
    auto connection = Connect();
    Run(*connection, {"create table t (a int)"});
    try {
        connection->Execute("select nosuch" + kText + " from t");
        FAIL() << "the statement succeeded";
    } catch (const orl::db::DbError& error) {
        EXPECT_NE(std::string(error.what()).find("nosuch" + kText), std::string::npos)
            << error.what();
    }
}

} // namespace
