/*
 * Checks how a connection lists table names and field names, quotes identifiers and splits
 * schema-qualified names, on each backend the fixture is instantiated for. CatalogueTest's helpers
 * pass every created name through UniqueName before quoting, so each test's objects are told apart
 * by their names. Most tests run the same statements everywhere and branch on the backend only
 * where the drivers order or spell things differently. ExpectListedTablesWork ties listing to use:
 * every expected name that GetTableNames returns must give its fields and work in a select.
 */
#include "TestDatabase.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using orl::db::QuoteIdentifier;
using orl::test::DatabaseTest;
using Names = std::vector<std::string>;

class CatalogueTest : public DatabaseTest {
protected:
    // Shadows the base Quoted so a bare test name is made unique before quoting; code that needs a
    // name quoted exactly as written calls DatabaseTest::Quoted directly, as the MixedCase column
    // below does.
    std::string Quoted(const std::string& name) const {
        return DatabaseTest::Quoted(UniqueName(name));
    }
    // Takes the list by value and rewrites it in place, so a caller can pass a braced list of bare
    // names and compare it with a listing of unique names.
    Names UniqueNames(Names names) const {
        for (std::string& name : names)
            name = UniqueName(name);
        return names;
    }

    // A foreign table needs a foreign-data wrapper, which only a superuser may create;
    // false when the test's role is not one.
    bool CreateForeignTable(orl::db::Connection& connection, const std::string& name) {
        std::string wrapper = UniqueName("wrapper"); // lives outside any schema
        try {
            connection.Execute("create foreign data wrapper " + wrapper);
        } catch (const orl::db::DbError& error) {
            // Only SQLSTATE 42501 turns into false, letting the caller go on without a foreign
            // table; any other failure is rethrown and fails the test.
            if (error.SqlState() == "42501")
                return false;
            throw;
        }
        // Registered only once the wrapper exists; cascade drops the server and the foreign table
        // along with it, so neither needs a teardown of its own.
        AtTearDown("drop foreign data wrapper " + wrapper + " cascade");
        // UniqueName("server") is called twice, so the foreign table finds its server only because
        // UniqueName gives the same text for the same argument within a test.
        Run(connection,
            {"create server " + UniqueName("server") + " foreign data wrapper " + wrapper,
             "create foreign table " + Quoted(name) + " (a int) server " + UniqueName("server")});
        return true;
    }
};
ORL_INSTANTIATE_BACKENDS(CatalogueTest);

TEST_P(CatalogueTest, TableNamesListTablesAndViewsInDriverOrder) {
    auto connection = Connect();
    Run(*connection,
        {
            "create table " + Quoted("b_table") + " (a int)",
            "create table " + Quoted("a_table") + " (a int)",
            "create view " + Quoted("c_view") + " as select a from " + Quoted("a_table"),
            "create view " + Quoted("a_view") + " as select a from " + Quoted("b_table"),
            "create index " + Quoted("a_index") + " on " + Quoted("a_table") + " (a)",
        });
    // The materialized view, the sequence, the index and the foreign table exist only to be left
    // out: the expected lists below hold tables and views alone.
    if (IsPostgres()) {
        Run(*connection, {"create materialized view " + Quoted("m_view") + " as select a from " +
                              Quoted("a_table"),
                          "create sequence " + Quoted("a_sequence")});
        // The result is ignored: when no foreign table could be made, there is simply nothing
        // extra to exclude.
        CreateForeignTable(*connection, "f_table");
    }
    // Seeded with a stale entry to check that GetTableNames replaces the vector's contents rather
    // than appending to them.
    Names names{"stale"};
    connection->GetTableNames(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "stale"), 0);
    // The list keeps the driver's order: SQLite's is the order of creation,
    // PostgreSQL's and MariaDB's the order of names.
    if (IsSqlite()) {
        EXPECT_EQ(OwnNames(names), UniqueNames({"b_table", "a_table", "c_view", "a_view"}));
    } else {
        EXPECT_EQ(OwnNames(names), UniqueNames({"a_table", "a_view", "b_table", "c_view"}));
    }
}

// The names contain _ and %, which are wildcards in SQL LIKE patterns; used as a pattern, t_1
// would also match tx1. Each lookup must return only the named table's own columns.
TEST_P(CatalogueTest, FieldNamesBelongToExactlyTheNamedTable) {
    auto connection = Connect();
    Run(*connection, {
                         "create table " + Quoted("t_1") + " (zeta int, alpha int)",
                         "create table " + Quoted("tx1") + " (b1 int)",
                         "create table " + Quoted("t_12") + " (c1 int)",
                         "create table " + Quoted("t%x") + " (d1 int)",
                         "create table " + Quoted("t_x") + " (e1 int)",
                         "create table " + Quoted("MixedCase") + " (" +
                             DatabaseTest::Quoted("ColA") + " int, colb int)",
                     });
    // Columns come back in declaration order (zeta before alpha, not sorted), and t_, t% and an
    // unknown name give an empty list because none of them names a table.
    const std::vector<std::pair<std::string, Names>> cases = {
        {"t_1", {"zeta", "alpha"}},      {"tx1", {"b1"}}, {"t%x", {"d1"}}, {"t_x", {"e1"}},
        {"MixedCase", {"ColA", "colb"}}, {"t_", {}},      {"t%", {}},      {"no_such_table", {}},
    };
    for (const auto& [table, expected] : cases) {
        Names names{"stale"};
        // The stale seed must be gone after every call, including those that find no table.
        connection->GetFieldNames(UniqueName(table), names);
        EXPECT_EQ(names, expected) << "table " << table;
    }
    // PostgreSQL folds unquoted names to lower case, but MixedCase was created quoted, so the
    // all-lower spelling names a different, missing table and must find nothing.
    if (IsPostgres()) {
        Names names;
        connection->GetFieldNames(UniqueName("mixedcase"), names);
        EXPECT_EQ(names, Names{});
    }
}

TEST_P(CatalogueTest, QuotedIdentifiersWorkInRealStatements) {
    auto connection = Connect();
    // MariaDB refuses characters beyond the Basic Multilingual Plane in names; its own
    // quote, the back-quote, is doubled inside them.
    const std::vector<std::string> names =
        IsMariaDb()
            ? std::vector<std::string>{"with space", "with \"quote\"", "with `back`", "中文 \"é\""}
            : std::vector<std::string>{"with space", "with \"quote\"", "中文 \"😀\""};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Only the table name is made unique; the column keeps the raw name plus " col", since it
        // needs to be unique only within its table.
        std::string table = QuoteIdentifier(UniqueName(name), connection->Driver());
        std::string column = QuoteIdentifier(name + " col", connection->Driver());
        // The name goes into the string literal without escaping, which works because none of the
        // test names contains a single quote.
        Run(*connection, {"create table " + table + " (" + column + " varchar(20))",
                          "insert into " + table + " values ('" + name + "')"});
        auto rows = connection->Execute("select " + column + " from " + table).recordset;
        ASSERT_EQ(rows->Fields().Count(), 1u);
        // The column label must come back unquoted, exactly as it was given, doubled quotes
        // undone.
        EXPECT_EQ(rows->Fields()[0].Name(), name + " col");
        EXPECT_EQ(orl::test::RowsAsText(*rows), Names{name});
        Names fields;
        // GetFieldNames takes the raw unique name, not the quoted form used in the statements.
        connection->GetFieldNames(UniqueName(name), fields);
        EXPECT_EQ(fields, Names{name + " col"});
    }
}

// Every name of the table list works as the user uses it: for its fields, in a statement
// (the templates write it as it stands) and as the preview's table reference.
struct ListedTable {
    // The name exactly as GetTableNames should list it; tables outside the default schema are
    // schema-qualified, with quotes where a part needs them.
    std::string shown;
    // Expected columns in order; the first must also be the only column that select * returns.
    std::vector<std::string> fields;
    // A bare name goes into statements as it stands; one like "dotted.name" needs quotes
    // there, which only the preview adds.
    bool plain = true;
};

// For each expected table: it must be listed exactly once, GetFieldNames on the listed text must
// give its columns, and select * must work through TableReference and, for plain names, through
// the text as it stands. Every table here is expected to have a single column.
void ExpectListedTablesWork(orl::db::Connection& connection,
                            const std::vector<ListedTable>& tables) {
    Names listed;
    connection.GetTableNames(listed);
    for (const ListedTable& table : tables) {
        SCOPED_TRACE(table.shown);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), table.shown), 1);
        Names fields;
        connection.GetFieldNames(table.shown, fields);
        EXPECT_EQ(fields, table.fields);
        // TableReference's form is always tried; the raw text is tried as well only when plain,
        // since a dotted name written bare would be read as schema.table.
        Names references{connection.TableReference(table.shown)};
        if (table.plain)
            references.push_back(table.shown);
        for (const std::string& from : references) {
            auto rows = connection.Execute("select * from " + from).recordset;
            ASSERT_EQ(rows->Fields().Count(), 1u) << from;
            EXPECT_EQ(rows->Fields()[0].Name(), table.fields.front()) << from;
        }
    }
}

class PostgresSchemaTest : public CatalogueTest {};
ORL_INSTANTIATE_POSTGRES(PostgresSchemaTest);

// Two schemas with an "orders" table each, a table only in the other schema, and a schema
// whose name needs quotes: the default schema's tables by bare name, the others qualified.
TEST_P(PostgresSchemaTest, OtherSchemasAreListedQualified) {
    auto connection = Connect();
    const std::string other = UniqueName("other");
    const std::string odd = UniqueName("Odd Schema");
    AtTearDown("drop schema " + other + " cascade");
    AtTearDown("drop schema \"" + odd + "\" cascade");
    const std::string orders = UniqueName("orders");
    Run(*connection,
        {"create table " + orders + " (own int)", "create schema " + other,
         "create table " + other + "." + orders + " (theirs int)",
         "create table " + other + ".only_here (here int)", "create schema \"" + odd + "\"",
         "create table \"" + odd + "\".\"Mixed Name\" (\"Odd Column\" int)",
         "create table \"" + UniqueName("dotted.name") + "\" (dotted int)"});
    // The default schema's orders is listed bare while the other schema's is qualified; the quoted
    // schema keeps its quotes in the listing, and dotted.name in the default schema is listed bare
    // with its dot, hence not plain.
    ExpectListedTablesWork(*connection, {
                                            {orders, {"own"}},
                                            {other + "." + orders, {"theirs"}},
                                            {other + ".only_here", {"here"}},
                                            {"\"" + odd + "\".\"Mixed Name\"", {"Odd Column"}},
                                            {UniqueName("dotted.name"), {"dotted"}, false},
                                        });
    Names fields{"stale"};
    // An existing schema with a missing table still yields an empty list and clears the stale
    // entry.
    connection->GetFieldNames(other + ".no_such_table", fields);
    EXPECT_EQ(fields, Names{});
}

class SqliteSchemaTest : public CatalogueTest {};
ORL_INSTANTIATE_SQLITE(SqliteSchemaTest);

TEST_P(SqliteSchemaTest, TablesAreListedByBareName) {
    auto connection = Connect();
    Run(*connection, {"create table orders (own int)", "create table \"dotted.name\" (dotted int)",
                      "create view \"a view\" as select own from orders"});
    // SQLite lists every name bare, including one containing a dot, which therefore works only
    // through TableReference.
    ExpectListedTablesWork(*connection, {{"orders", {"own"}}, {"dotted.name", {"dotted"}, false}});
    Names fields;
    // The view is checked only for its fields: its name holds a space, so the unquoted select in
    // ExpectListedTablesWork would not parse.
    connection->GetFieldNames("a view", fields);
    EXPECT_EQ(fields, Names{"own"});
}

// A split needs exactly one dot outside quotes with both parts non-empty; a quoted part may hold
// dots and doubled quotes ("q""s" gives q"s), quotes are removed from the result, and text after a
// closing quote or an unclosed quote gives no split.
TEST(QualifiedNameTest, SplitsSchemaAndTable) {
    struct Case {
        std::string text;
        std::optional<std::pair<std::string, std::string>> parts;
    };
    const std::vector<Case> cases = {
        {"s.t", std::pair{"s", "t"}},
        {"\"My Schema\".\"A.B\"", std::pair{"My Schema", "A.B"}},
        {"\"q\"\"s\".t", std::pair{"q\"s", "t"}},
        {"s.\"t\"", std::pair{"s", "t"}},
        {"t", std::nullopt},
        {"a.b.c", std::nullopt},
        {".t", std::nullopt},
        {"s.", std::nullopt},
        {"\"s\"x.t", std::nullopt},
        {"\"unclosed.t", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<orl::db::TableName> split = orl::db::SplitQualifiedName(c.text, "\"");
        // ASSERT ends the test at the first mismatch in whether a split happened, so the
        // dereferences below run only when both sides agree that there are parts.
        ASSERT_EQ(split.has_value(), c.parts.has_value()) << c.text;
        if (split) {
            EXPECT_EQ(split->schema, c.parts->first) << c.text;
            EXPECT_EQ(split->table, c.parts->second) << c.text;
        }
    }
}

} // namespace
