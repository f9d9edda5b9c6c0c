#include "RowWriter.h"
#include "Session.h"
#include "SilentServer.h"
#include "TestDatabase.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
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
        {"Driver=PostgreSQL Unicode;DSN=pg;Native=Yes", ConnectionPath::Odbc},
        {"Driver=MariaDB Unicode;" + server + ";Native=Yes", ConnectionPath::Odbc},
        {"Server=127.0.0.1;Database=d;Native=Yes", ConnectionPath::Odbc},
        // SQLite goes through libsqlite3 unless the string says otherwise.
        {"Driver=SQLite3;Database=/tmp/x.db", ConnectionPath::SQLite},
        {"Driver={SQLite3};Database={/tmp/a b.db}", ConnectionPath::SQLite},
        {"driver=sqlite3;database=/tmp/x.db;timeout=5000;stepapi=1", ConnectionPath::SQLite},
        {"Driver=SQLite3;Database=/tmp/x.db;Native=Yes", ConnectionPath::SQLite},
        {"Driver=SQLite3;Database=/tmp/x.db;Native=No", ConnectionPath::Odbc},
        {"Driver=SQLite3;Database=/tmp/x.db;native=off", ConnectionPath::Odbc},
        {"Driver=SQLite3;Database=/tmp/x.db;Native=maybe", ConnectionPath::Odbc},
        {"Driver=SQLite3;Database=/tmp/x.db;NoTXN=1", ConnectionPath::Odbc},
        {"Driver=SQLite3;Database=/tmp/x.db;BigInt=1", ConnectionPath::Odbc},
        {"DSN=sqlite;Database=/tmp/x.db", ConnectionPath::Odbc},
        {"Driver=SQLite3;DSN=sqlite;Database=/tmp/x.db", ConnectionPath::Odbc},
        {"Driver=SQLite3", ConnectionPath::Odbc},
        {"Driver=SQLite3;Database=", ConnectionPath::Odbc},
        {"Driver=SQLite;Database=/tmp/x.db", ConnectionPath::Odbc},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChoosePath(c.text), c.path) << c.text;
}

// Every row of `sql` as the grid keeps it (each value's text or NULL, and the exact
// texts it keeps beside), read whole where the source offers it, or value by value.
std::vector<std::string> Kept(Connection& connection, const std::string& sql, char separator,
                              bool whole) {
    std::unique_ptr<orl::db::Recordset> rows = connection.Execute(sql).recordset;
    std::vector<std::string> lines;
    orl::db::RowCells cells;
    for (; !rows->Eof(); rows->MoveNext()) {
        if (whole) {
            EXPECT_TRUE(rows->Source()->ReadRowCells(cells, {separator}, true));
        } else {
            cells.Clear();
            for (std::size_t i = 0; i < rows->Fields().Count(); ++i) {
                const std::size_t start = cells.text.size();
                rows->AppendFieldText(i, cells.text, {separator});
                const bool isNull = rows->FieldView(i).IsNull();
                cells.cells.push_back({cells.text.size(), isNull});
                const std::string shown = cells.text.substr(start);
                const std::string exact = orl::db::ExactText(rows->FieldView(i));
                if (!isNull && !rows->FieldTextIsExact(i) &&
                    !rows->FieldShownTextIsExact(i, shown) && exact != shown) {
                    cells.AddExact(i, exact);
                }
            }
        }
        std::string line;
        for (std::size_t i = 0; i < cells.cells.size(); ++i)
            line += (cells.cells[i].isNull ? "NULL" : std::string(cells.Text(i))) + "|";
        for (std::size_t i = 0; i < cells.exact.size(); ++i)
            line +=
                std::to_string(cells.exact[i].column) + "=" + std::string(cells.ExactText(i)) + "|";
        lines.push_back(line);
    }
    return lines;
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
    std::string everyColumn;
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
        everyColumn += (everyColumn.empty() ? "" : ", ") + expression;
    }
    // The grid reads a row whole: the same texts, NULLs and exact texts, row after row.
    const std::string rows = "select " + everyColumn + " from generate_series(1, 3)";
    for (char separator : {'.', ','})
        EXPECT_EQ(Kept(*native, rows, separator, true), Kept(*native, rows, separator, false));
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

// Connecting step by step (so that a stop ends it) keeps libpq's connect_timeout, which the
// PG* variables may set: a server that never answers fails the connect once it is over.
TEST_P(NativePathTest, AConnectTimeoutOfTheEnvironmentStillEndsAConnect) {
    orl::test::SilentServer silent;
    Connection connection;
    connection.SetConnectionString(
        "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=" + std::to_string(silent.Port()) +
        ";Database=orlentis_test;UID=orlentis;PWD=none");
    setenv("PGCONNECT_TIMEOUT", "2", 1);
    try {
        connection.Open();
        ADD_FAILURE() << "connected to a server that never answered";
    } catch (const DbError& error) {
        EXPECT_NE(std::string(error.what()).find("timeout"), std::string::npos) << error.what();
    }
    unsetenv("PGCONNECT_TIMEOUT");
    EXPECT_FALSE(connection.Connected());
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

// Both ways to the same SQLite file, side by side: the test's own string goes through
// libsqlite3, and with Native=No through the ODBC driver.
class SqliteNativePathTest : public DatabaseTest {
protected:
    std::unique_ptr<Connection> ConnectOdbc() const {
        return orl::test::OpenConnection(ConnectionString() + ";Native=No");
    }
    std::unique_ptr<Connection> ConnectNative() const {
        return orl::test::OpenConnection(ConnectionString());
    }

    // Every heading and value of every row of `sql` as the console prints it with
    // `separator` for decimals, value by value and as a whole row, and as the grid's value
    // text gives it. (The text write-back finds a value by may differ: through libsqlite3 a
    // real of more than 15 digits keeps its own shortest text, not SQLite's 15 digits.)
    static std::vector<std::string> Printed(Connection& connection, const std::string& sql,
                                            char separator) {
        std::unique_ptr<orl::db::Recordset> rows = connection.Execute(sql).recordset;
        std::vector<std::string> lines;
        std::string heading;
        for (std::size_t i = 0; i < rows->Fields().Count(); ++i)
            heading += rows->Fields()[i].Name() + "|";
        lines.push_back(heading);
        for (; !rows->Eof(); rows->MoveNext()) {
            std::string line;
            for (std::size_t i = 0; i < rows->Fields().Count(); ++i) {
                rows->AppendFieldText(i, line, {separator});
                line += "/";
                orl::db::AppendValueText(line, rows->FieldView(i), {separator});
                line += "|";
            }
            rows->AppendRowText(line, {separator});
            lines.push_back(line);
        }
        return lines;
    }

    // The columns as the write-back sees them: SQL type, kind and type name.
    static std::vector<std::string> Described(Connection& connection, const std::string& sql) {
        std::unique_ptr<orl::db::Recordset> rows = connection.Execute(sql).recordset;
        std::vector<std::string> columns;
        for (std::size_t i = 0; i < rows->Fields().Count(); ++i) {
            const orl::db::ResultColumn& column = rows->Column(i);
            columns.push_back(column.name + " " + std::to_string(column.sqlType) + " " +
                              std::to_string(static_cast<int>(column.kind)) + " " +
                              column.typeName);
        }
        return columns;
    }

    void ExpectSame(Connection& odbc, Connection& native, const std::string& sql) {
        SCOPED_TRACE(sql);
        try {
            for (char separator : {'.', ','}) {
                EXPECT_EQ(Printed(native, sql, separator), Printed(odbc, sql, separator));
                EXPECT_EQ(Kept(native, sql, separator, true), Kept(native, sql, separator, false));
            }
            EXPECT_EQ(Described(native, sql), Described(odbc, sql));
        } catch (const DbError& error) {
            ADD_FAILURE() << error.what();
        }
    }
};

// SQLite keeps any value in any column: each declared type holds integers, reals, text
// that reads as a number and text that does not, blobs and NULL.
TEST_P(SqliteNativePathTest, PrintsStoredValuesAsTheOdbcPathDoes) {
    const std::vector<std::string> types = {
        "integer", "int",           "bigint",       "smallint",      "tinyint",
        "real",    "float",         "double",       "numeric(10,2)", "decimal(10,2)",
        "text",    "varchar(10)",   "varchar(300)", "char(4)",       "date",
        "time",    "timestamp",     "datetime",     "boolean",       "bit",
        "blob",    "varbinary(10)", "interval",     "中文类型",      ""};
    const std::vector<std::string> values = {"1",
                                             "-5",
                                             "9223372036854775807",
                                             "-9223372036854775808",
                                             "007",
                                             "' 12'",
                                             "12.0",
                                             "37.0",
                                             "0.1",
                                             "0.1 + 0.2",
                                             "1.5e-7",
                                             "1e300",
                                             "-0.0",
                                             "123456789012345678.0",
                                             "1/3.0",
                                             "123456789012344.5",
                                             "123456789012345.5",
                                             "0.1234567890123456",
                                             "1e-5",
                                             "12345.678e10",
                                             "2.5e-10",
                                             "-1e300",
                                             "'abc'",
                                             "'12'",
                                             "'12.50'",
                                             "'1e5'",
                                             "''",
                                             "'中文 text'",
                                             "x'00ff10'",
                                             "x''",
                                             "'2024-01-02'",
                                             "'2024-01-02 10:20:30.5'",
                                             "'10:20:30'",
                                             "20240102",
                                             "'yes'",
                                             "'no'",
                                             "'true'",
                                             "'f'",
                                             "'T'",
                                             "'0.5'",
                                             "'-1'",
                                             "2",
                                             "0",
                                             "null"};
    auto native = ConnectNative();
    std::string columns;
    for (std::size_t i = 0; i < types.size(); ++i)
        columns += (i ? ", " : "") + std::string("c") + std::to_string(i) + " " + types[i];
    Run(*native, {"create table t (" + columns + ")"});
    for (const std::string& value : values) {
        std::string row;
        for (std::size_t i = 0; i < types.size(); ++i)
            row += (i ? ", " : "") + value;
        Run(*native, {"insert into t values (" + row + ")"});
    }
    auto odbc = ConnectOdbc();
    ExpectSame(*odbc, *native, "select * from t");
    // A column's first value no longer decides its type: the declared type does.
    ExpectSame(*odbc, *native, "select * from t order by rowid desc");
    ExpectSame(*odbc, *native,
               "select t.c0 as renamed, t.c5, u.* from t join t as u "
               "on t.rowid = u.rowid where t.rowid < 3");
}

TEST_P(SqliteNativePathTest, PrintsComputedValuesAndLabelsAsTheOdbcPathDoes) {
    const std::vector<std::string> queries = {
        "select 1, 1.0, 37.0, -0.0, 1+1, 'a', null, x'ab', 1/3.0, 1e300, 0.1+0.2, 2.5e-10",
        "select 9223372036854775807, -9223372036854775808, 1e15, 123456789012345.6, 1e16",
        "select 0.0001, 0.00012345, 9.99999999999999e-5, 0.001, 99999999999999.9, 1e14, "
        "999999999999999.0, -370.0, 0.0, 123456789012.345, -1.5e-7, 1e100, 1e-300",
        "select 4.9e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1e308 * 10, "
        "0.30000000000000004, 9007199254740993.0, 5e-5 * 2, 1.0 / 7",
        "select 1 as \"列 名\", 2 as x, '2024-01-02' as d, cast(1 as boolean) as b",
        "select count(*), sum(v), avg(v), min(v), max(v), total(v), group_concat(v) from "
        "(select 1 as v union all select 2.5 union all select 'x')",
        "select 1 union all select 'a' union all select 2.5 union all select x'00ab'",
        "select 'a' union all select 1 union all select x'ab' union all select 1.0",
        "select 1.5, 2 union all select 2, 3 union all select 'z', 4",
        "select x'ab' union all select 'text' union all select 3",
        "select null union all select 1.5 union all select 2",
        "select typeof(1.0), 1.0 where 0",
        "select * from (select 1 as a, 'b' as b) as s",
        "select datetime('2024-01-02 10:20:30'), date('2024-01-02'), time('10:20:30')",
        "pragma table_info(sqlite_master)",
    };
    auto odbc = ConnectOdbc();
    auto native = ConnectNative();
    for (const std::string& sql : queries)
        ExpectSame(*odbc, *native, sql);
}

// Where the two differ on purpose: the library's messages come without the ODBC driver's
// "[SQLite]" prefix and error code, a text of several statements runs them all, and a
// heading with a dot is kept whole.
TEST_P(SqliteNativePathTest, ErrorsAreTheLibrarysAndSeveralStatementsRun) {
    auto odbc = ConnectOdbc();
    auto native = ConnectNative();
    Run(*native, {"create table u (a)"});
    struct Case {
        std::string sql;
        std::string odbcMessage;
        std::string nativeMessage;
    };
    const std::vector<Case> cases = {
        {"select * from nowhere", "[SQLite]no such table: nowhere (1)", "no such table: nowhere"},
        {"select nocolumn", "[SQLite]no such column: nocolumn (1)", "no such column: nocolumn"},
        {"selec 1", "[SQLite]near \"selec\": syntax error (1)", "near \"selec\": syntax error"},
        // The ODBC driver runs several statements only when the first changes the schema.
        {"insert into u values (1); insert into u values (2)",
         "[SQLite]only one SQL statement allowed", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            odbc->Execute(c.sql);
            ADD_FAILURE() << "ran on ODBC";
        } catch (const DbError& error) {
            EXPECT_EQ(std::string(error.what()), c.odbcMessage);
        }
        try {
            orl::db::ExecuteResult result = native->Execute(c.sql);
            EXPECT_TRUE(c.nativeMessage.empty()) << "ran on libsqlite3";
        } catch (const DbError& error) {
            EXPECT_EQ(std::string(error.what()), c.nativeMessage);
        }
    }
    EXPECT_EQ(Query(*native, "select count(*) from u"), std::vector<std::string>{"2"});
    // The driver cuts the heading of a result's one column after its last dot.
    EXPECT_EQ(odbc->Execute("select 1.5").recordset->Fields()[0].Name(), "5");
    EXPECT_EQ(native->Execute("select 1.5").recordset->Fields()[0].Name(), "1.5");
}

// Each statement of a text is a result; the commands after one run once its rows are
// read, and a failure among them is reported then.
TEST_P(SqliteNativePathTest, SeveralStatementsAreSeveralResults) {
    auto native = ConnectNative();
    Run(*native, {"create table t (v int)"});
    orl::db::ExecuteResult first =
        native->Execute("insert into t values (1); insert into t values (2), (3); select v "
                        "from t order by v; delete from t where v = 1; select 'done'");
    EXPECT_EQ(first.affected, 1);
    orl::db::Recordset& rows = *first.recordset;
    ASSERT_TRUE(rows.NextRecordset());
    EXPECT_EQ(rows.RowCount(), 2);
    ASSERT_TRUE(rows.NextRecordset());
    EXPECT_EQ(orl::test::RowsAsText(rows), (std::vector<std::string>{"1", "2", "3"}));
    ASSERT_TRUE(rows.NextRecordset());
    EXPECT_EQ(rows.RowCount(), 1);
    ASSERT_TRUE(rows.NextRecordset());
    EXPECT_EQ(orl::test::RowsAsText(rows), std::vector<std::string>{"done"});
    EXPECT_FALSE(rows.NextRecordset());

    EXPECT_THROW(native->Execute("insert into t values (4); select * from nowhere"), DbError);
    EXPECT_THROW(
        orl::test::RowsAsText(
            *native->Execute("select 1; insert into t values (5); insert into nowhere values (1)")
                 .recordset),
        DbError);
    // Statements the reader never reached run when the results close.
    native->Execute("select 1; insert into t values (6)");
    EXPECT_EQ(Query(*native, "select group_concat(v) from (select v from t order by v)"),
              std::vector<std::string>{"2,3,4,5,6"});
}

// A table without a type of its own, the counts of statements that change nothing, and
// the catalogue, as the ODBC path gives them.
TEST_P(SqliteNativePathTest, ListsTheSameTablesFieldsAndCounts) {
    auto native = ConnectNative();
    Run(*native, {"create table plain (id integer primary key, \"Mixed Name\" text)",
                  "create view shown as select id from plain", "create table \"Odd.Name\" (x)",
                  "create table auto (id integer primary key autoincrement, v)",
                  "insert into auto (v) values (1)"});
    auto odbc = ConnectOdbc();
    std::vector<std::string> odbcTables, nativeTables, odbcFields, nativeFields;
    odbc->GetTableNames(odbcTables);
    native->GetTableNames(nativeTables);
    EXPECT_EQ(nativeTables, odbcTables);
    for (const char* table : {"plain", "shown", "Odd.Name", "auto"}) {
        odbc->GetFieldNames(table, odbcFields);
        native->GetFieldNames(table, nativeFields);
        EXPECT_EQ(nativeFields, odbcFields) << table;
        EXPECT_EQ(native->TableReference(table), odbc->TableReference(table));
    }
    // The same statements on a file of each path's own.
    std::string otherFile = ConnectionString();
    otherFile.replace(otherFile.rfind("x.db"), 4, "y.db");
    auto odbcOwn = orl::test::OpenConnection(otherFile + ";Native=No");
    Run(*odbcOwn, {"create table plain (id integer primary key, \"Mixed Name\" text)"});
    for (const char* sql :
         {"update plain set id = id where 0", "insert into plain (id) values (1), (2)",
          "create table later (a)", "update plain set id = id", "drop table later",
          "delete from plain where id = 1", "begin", "insert into plain (id) values (3)", "commit",
          "delete from plain"})
        EXPECT_EQ(native->Execute(sql).affected, odbcOwn->Execute(sql).affected) << sql;
    const orl::db::DriverInfo& nativeInfo = native->Driver();
    const orl::db::DriverInfo& odbcInfo = odbc->Driver();
    EXPECT_EQ(nativeInfo.dbmsName, odbcInfo.dbmsName);
    EXPECT_EQ(nativeInfo.identifierQuote, odbcInfo.identifierQuote);
    EXPECT_EQ(nativeInfo.identifierCase, odbcInfo.identifierCase);
    EXPECT_EQ(nativeInfo.hasSchemas, odbcInfo.hasSchemas);
    EXPECT_EQ(nativeInfo.ddlCommitsTransaction, odbcInfo.ddlCommitsTransaction);
}

// A statement or a catalogue call waiting for a lock another connection holds stops when
// asked to, long before its wait would end; the connection then works as before.
TEST_P(SqliteNativePathTest, AWaitForALockStopsWhenAsked) {
    auto native = ConnectNative();
    Run(*native, {"create table t (v int)"});
    auto holder = ConnectNative();
    holder->Execute("begin exclusive");
    for (const char* call : {"select", "list", "fields"}) {
        SCOPED_TRACE(call);
        auto work = std::async(std::launch::async, [&] {
            std::vector<std::string> names;
            if (std::string_view(call) == "select")
                native->Execute("select * from t");
            else if (std::string_view(call) == "list")
                native->GetTableNames(names);
            else
                native->GetFieldNames("t", names);
        });
        // The call surely waits: the lock is held until after the stop.
        ASSERT_EQ(work.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        native->Cancel();
        try {
            work.get();
            ADD_FAILURE() << "ran while another connection held the database";
        } catch (const DbError& error) {
            EXPECT_EQ(error.SqlState(), "HY008") << error.what();
        }
    }
    holder->Execute("commit");
    EXPECT_EQ(Query(*native, "select count(*) from t"), std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(, SqliteNativePathTest,
                         ::testing::Values(orl::test::Backend::SQLiteNative),
                         orl::test::BackendName);

} // namespace
