#include "Session.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orl::db::ChoosePath;
using orl::db::Connection;
using orl::db::ConnectionPath;
using orl::db::DbError;
using orl::test::DatabaseTest;

TEST(NativePathChoice, FollowsDriverKeywordsAndOptOut) {
    const std::string server = "Server=127.0.0.1;Port=5432;Database=d;UID=u;PWD=p";
    struct Case {
        std::string text;
        ConnectionPath path;
    };
    const std::vector<Case> cases = {
        // A PostgreSQL driver with keywords libpq understands goes through it by default.
        {"Driver=PostgreSQL Unicode;" + server, ConnectionPath::PostgreSQL},
        {"Driver={PostgreSQL ANSI};" + server + ";SSLmode=disable", ConnectionPath::PostgreSQL},
        {"Driver={PostgreSQL};" + server, ConnectionPath::PostgreSQL},
        {"driver=postgresql unicode;server=h;user=u;password=p", ConnectionPath::PostgreSQL},
        {"DRIVER={POSTGRESQL ANSI};SERVERNAME=h;USERNAME=u", ConnectionPath::PostgreSQL},
        {"Driver=PostgreSQL;Servername=h;Uid=u;Pwd=p;ConnSettings=set search_path to s",
         ConnectionPath::PostgreSQL},
        {"Driver=PostgreSQL Unicode;" + server + ";UseDeclareFetch=1;Fetch=10000",
         ConnectionPath::PostgreSQL},
        // Asking for it is still understood.
        {"Driver=PostgreSQL Unicode;" + server + ";Native=Yes", ConnectionPath::PostgreSQL},
        {"Driver=PostgreSQL Unicode;" + server + ";Native=1", ConnectionPath::PostgreSQL},
        {"Driver=PostgreSQL Unicode;" + server + ";native=true", ConnectionPath::PostgreSQL},
        {"Driver=PostgreSQL Unicode;" + server + ";Native=On", ConnectionPath::PostgreSQL},
        // Our own keyword keeps the string on ODBC.
        {"Driver=PostgreSQL Unicode;" + server + ";Native=No", ConnectionPath::Odbc},
        {"Native=no;Driver=PostgreSQL Unicode;" + server, ConnectionPath::Odbc},
        {"Driver=PostgreSQL ANSI;" + server + ";native=0", ConnectionPath::Odbc},
        {"Driver=PostgreSQL;" + server + ";Native=False", ConnectionPath::Odbc},
        {"Driver=PostgreSQL Unicode;" + server + ";NATIVE=OFF", ConnectionPath::Odbc},
        {"Driver=PostgreSQL Unicode;" + server + ";Native={No}", ConnectionPath::Odbc},
        // A keyword only the ODBC driver knows.
        {"Driver=PostgreSQL Unicode;" + server + ";BoolsAsChar=0", ConnectionPath::Odbc},
        {"Driver=PostgreSQL Unicode;" + server + ";BoolsAsChar=0;Native=Yes", ConnectionPath::Odbc},
        // A data source name.
        {"DSN=pg;UID=u;PWD=p", ConnectionPath::Odbc},
        {"DSN=pg;UID=u;PWD=p;Native=Yes", ConnectionPath::Odbc},
        {"Driver=PostgreSQL Unicode;DSN=pg", ConnectionPath::Odbc},
        // Other drivers, and none.
        {"Driver=MariaDB Unicode;" + server, ConnectionPath::Odbc},
        {"Driver=PostgreSQL35W;" + server, ConnectionPath::Odbc},
        {"Server=127.0.0.1;Database=d", ConnectionPath::Odbc},
        {"Server=127.0.0.1;Database=d;Native=Yes", ConnectionPath::Odbc},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChoosePath(c.text), c.path) << c.text;
}

// Both ways to the same PostgreSQL database, side by side.
class NativePathTest : public DatabaseTest {
protected:
    std::unique_ptr<Connection> ConnectOdbc() const {
        return orl::test::OpenConnection(ConnectionString() + ";Native=No");
    }
    std::unique_ptr<Connection> ConnectNative() const {
        return orl::test::OpenConnection(ConnectionString());
    }

    // The heading and the value as the console prints it, with `separator` for decimals,
    // and as the grid's value text gives it.
    static std::string Printed(Connection& connection, const std::string& sql, char separator) {
        std::unique_ptr<orl::db::Recordset> rows = connection.Execute(sql).recordset;
        std::string text = rows->Fields()[0].Name() + "|";
        if (rows->Eof())
            return text + "(no row)";
        rows->AppendFieldText(0, text, {separator});
        text += "|";
        orl::db::AppendValueText(text, rows->FieldView(0), {separator});
        return text;
    }
};

TEST_P(NativePathTest, PrintsEveryValueAsTheOdbcPathDoes) {
    const std::vector<std::string> expressions = {"1::int2",
                                                  "(-2147483648)::int4",
                                                  "(-9223372036854775808)::int8",
                                                  "42::oid",
                                                  "0.1::float8",
                                                  "1e300::float8",
                                                  "37::float8",
                                                  "1/3::float8",
                                                  "0.1 + 0.2::float8",
                                                  "1.5e-7::float8",
                                                  "123456789012345678::float8",
                                                  "'NaN'::float8",
                                                  "'-Infinity'::float8",
                                                  "1.1::float4",
                                                  "3.4e38::float4",
                                                  "123.4500::numeric",
                                                  "1e-20::numeric",
                                                  "(-0.5)::numeric(10, 3)",
                                                  "true",
                                                  "false",
                                                  "'2024-02-29'::date",

                                                  "'10:20:30.5'::time",
                                                  "'10:20:30'::time",
                                                  "'23:59:59.999999'::time",
                                                  "'2024-01-05 10:20:30.123456'::timestamp",
                                                  "'2024-01-05 10:20:30'::timestamp",
                                                  "'2024-01-05 10:20:30.1'::timestamp(3)",
                                                  "'2024-01-05 10:20:30.25+00'::timestamptz",

                                                  "'\\x00ff10'::bytea",
                                                  "''::bytea",
                                                  "'text 中文'::text",
                                                  "'abc'::varchar(5)",
                                                  "'ab'::char(4)",
                                                  "null::int4",
                                                  "null::text",
                                                  "null::bytea",
                                                  "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid",
                                                  "'1 day 02:00'::interval",
                                                  "'{1,2}'::int[]",
                                                  "'{\"a\": 1}'::json",
                                                  "'x'::name",
                                                  "1 as \"列 名\"",
                                                  "1 + 1"};
    auto odbc = ConnectOdbc();
    auto native = ConnectNative();
    for (const std::string& expression : expressions) {
        std::string sql = "select " + expression;
        SCOPED_TRACE(sql);
        for (char separator : {'.', ','}) {
            try {
                EXPECT_EQ(Printed(*native, sql, separator), Printed(*odbc, sql, separator));
            } catch (const DbError& error) {
                ADD_FAILURE() << error.what();
            }
        }
    }
}

// Where the ODBC driver makes up a value (a date before the common era without its era,
// infinity as the last second of 9999), the server's own text is shown.
TEST_P(NativePathTest, KeepsWhatTheDriverLoses) {
    auto native = ConnectNative();
    EXPECT_EQ(Printed(*native, "select '0044-03-15 BC'::date", '.'),
              "date|0044-03-15 BC|0044-03-15 BC");
    EXPECT_EQ(Printed(*native, "select 'infinity'::timestamp", '.'), "timestamp|infinity|infinity");
}

TEST_P(NativePathTest, ListsTheSameTablesAndFields) {
    Run(*ConnectOdbc(),
        {"create table plain (id int primary key, \"Mixed Name\" text)",
         "create view shown as select id from plain", "create table \"Odd.Name\" (x int)"});
    auto odbc = ConnectOdbc();
    auto native = ConnectNative();
    std::vector<std::string> odbcTables, nativeTables, odbcFields, nativeFields;
    odbc->GetTableNames(odbcTables);
    native->GetTableNames(nativeTables);
    EXPECT_EQ(OwnNames(nativeTables), OwnNames(odbcTables));
    for (const char* table : {"plain", "shown", "Odd.Name"}) {
        odbc->GetFieldNames(table, odbcFields);
        native->GetFieldNames(table, nativeFields);
        EXPECT_EQ(nativeFields, odbcFields) << table;
    }
    EXPECT_EQ(native->TableReference("Odd.Name"), odbc->TableReference("Odd.Name"));
}

// The server ends the connection under a statement: the error is libpq's, with its
// SQLSTATE, and the connection keeps answering with errors rather than failing otherwise.
TEST_P(NativePathTest, LostServerGivesLibpqError) {
    auto native = ConnectNative();
    std::string pid = Query(*native, "select pg_backend_pid()").at(0);
    auto other = ConnectNative();
    Query(*other, "select pg_terminate_backend(" + pid + ")");
    try {
        native->Execute("select 1");
        FAIL() << "a statement ran on a connection the server ended";
    } catch (const DbError& error) {
        EXPECT_NE(std::string(error.what()).find("terminating connection"), std::string::npos)
            << error.what();
        EXPECT_EQ(error.SqlState(), "57P01") << error.what();
    }
    try {
        native->Execute("select 1");
        FAIL() << "a statement ran on a lost connection";
    } catch (const DbError& error) {
        EXPECT_NE(std::string(error.what()).find("connection"), std::string::npos) << error.what();
    }
    native->Close();
    native->Open();
    EXPECT_EQ(Query(*native, "select 2"), std::vector<std::string>{"2"});
}

// A failing statement of several is reported, also after one whose rows were shown, and
// the text is undone as a whole.
TEST_P(NativePathTest, FailureOfALaterStatementIsReported) {
    auto native = ConnectNative();
    Run(*native, {"create table t (v int)"});
    EXPECT_THROW(native->Execute("insert into t values (1); select * from nowhere"), DbError);
    EXPECT_THROW(orl::test::RowsAsText(
                     *native->Execute("select 1; insert into t values (2); select * from nowhere")
                          .recordset),
                 DbError);
    EXPECT_EQ(Query(*native, "select count(*) from t"), std::vector<std::string>{"0"});
}

// The connection is wanted for a catalogue call while a result still streams: the rows
// still to come are read first and kept in memory in proportion to their data, not in a
// result object of libpq's each, and they are all there afterwards, in order.
TEST_P(NativePathTest, RowsReadAheadAreKeptCompactly) {
    constexpr std::size_t kRows = 50000;
    auto native = ConnectNative();
    Run(*native, {"create table listed (id int primary key, label text)",
                  "insert into listed select g, 'row ' || g from generate_series(1, " +
                      std::to_string(kRows) + ") g"});
    std::unique_ptr<orl::db::Recordset> rows =
        native->Execute("select id, label from listed order by id").recordset;
    std::vector<std::string> tables;
    native->GetTableNames(tables);
    const std::size_t held = rows->Source()->BytesReadAhead();
    EXPECT_GT(held, 0u);
    // A row's two values are about 16 bytes of text; libpq's own object for a row alone
    // takes over two kilobytes.
    EXPECT_LT(held, kRows * 128) << held << " bytes for " << kRows << " rows";
    std::vector<std::string> read = orl::test::RowsAsText(*rows);
    ASSERT_EQ(read.size(), kRows);
    EXPECT_EQ(read.front(), "1\trow 1");
    EXPECT_EQ(read[kRows / 2],
              std::to_string(kRows / 2 + 1) + "\trow " + std::to_string(kRows / 2 + 1));
    EXPECT_EQ(read.back(), std::to_string(kRows) + "\trow " + std::to_string(kRows));
}

INSTANTIATE_TEST_SUITE_P(, NativePathTest, ::testing::Values(orl::test::Backend::PostgreSQLNative),
                         orl::test::BackendName);

} // namespace
