/*
 * Checks, on each backend the instantiation macro covers, that non-ASCII text comes back byte for
 * byte: in a selected literal, in a table's name, column name and values, in the table and field
 * listings, and inside an error message. Each test opens its own connection. Identifiers take
 * NameText while stored values take kText, so MariaDB still stores the emoji as data even where
 * its names cannot hold it.
 */
#include "TestDatabase.h"

#include <string>
#include <vector>

namespace {

using orl::test::DatabaseTest;
using Names = std::vector<std::string>;

// CJK (three bytes a character in UTF-8) and an emoji (four bytes, a surrogate pair
// in UTF-16, where wide drivers and the driver manager can lose it).
const std::string kText = "中文😀";

// Adds to the shared fixture only the choice of text for identifiers; the values in these tests
// use kText on every backend.
class UnicodeTest : public DatabaseTest {
protected:
    // MariaDB refuses characters beyond the Basic Multilingual Plane in names.
    std::string NameText() const { return IsMariaDb() ? "中文é" : kText; }
};
ORL_INSTANTIATE_BACKENDS(UnicodeTest);

TEST_P(UnicodeTest, TextLiteralRoundTrips) {
    auto connection = Connect();
    // Placing kText between x and y shows that the text after a multibyte run is neither cut nor
    // shifted; the expectation is both columns of the one row joined by a tab.
    auto rows = connection->Execute("select '" + kText + "' as plain, 'x" + kText + "y' as framed")
                    .recordset;
    EXPECT_EQ(orl::test::RowsAsText(*rows), Names{kText + "\tx" + kText + "y"});
}

TEST_P(UnicodeTest, TableColumnAndValueRoundTrip) {
    auto connection = Connect();
    // The listing check below expects this exact string back, so whatever UniqueName makes of the
    // prefix is the name the catalogue must report.
    const std::string table = UniqueName("表" + NameText());
    const std::string column = "列" + NameText();
    Run(*connection,
        {"create table " + Quoted(table) + " (id int, " + Quoted(column) + " varchar(40))",
         "insert into " + Quoted(table) + " values (1, '" + kText + "'), (2, '" + kText + kText +
             "')"});

    // The server itself compares the multibyte literal here, so only row 1 matches; row 2, holding
    // kText twice, is read by id.
    auto rows = connection
                    ->Execute("select " + Quoted(column) + " from " + Quoted(table) + " where " +
                              Quoted(column) + " = '" + kText + "'")
                    .recordset;
    ASSERT_EQ(rows->Fields().Count(), 1u);
    EXPECT_EQ(rows->Fields()[0].Name(), column);
    EXPECT_EQ(orl::test::RowsAsText(*rows), Names{kText});
    EXPECT_EQ(
        Query(*connection, "select " + Quoted(column) + " from " + Quoted(table) + " where id = 2"),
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
        // The unknown column carries NameText, so the test only needs that name to appear
        // somewhere in what().
        connection->Execute("select nosuch" + NameText() + " from t");
        FAIL() << "the statement succeeded";
    } catch (const orl::db::DbError& error) {
        EXPECT_NE(std::string(error.what()).find("nosuch" + NameText()), std::string::npos)
            << error.what();
    }
}

} // namespace
