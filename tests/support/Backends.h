#pragma once

// What the database tests share: the backends a test body runs on, the environment that
// names the server, and reading rows back as text.

#include "Connection.h"
#include "ValueText.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace orl::test {

// A database and the way the program reaches it: SQLite and PostgreSQL through ODBC or
// through their own libraries (libsqlite3, libpq).
enum class Backend { SQLite, PostgreSQL, MariaDB, PostgreSQLNative, SQLiteNative };

// A test run once per backend, which it can ask after.
class BackendParamTest : public ::testing::TestWithParam<Backend> {
protected:
    bool IsPostgres() const {
        return GetParam() == Backend::PostgreSQL || GetParam() == Backend::PostgreSQLNative;
    }
    // Through the database's own library rather than ODBC.
    bool IsNative() const {
        return GetParam() == Backend::PostgreSQLNative || GetParam() == Backend::SQLiteNative;
    }
    bool IsMariaDb() const { return GetParam() == Backend::MariaDB; }
    bool IsSqlite() const {
        return GetParam() == Backend::SQLite || GetParam() == Backend::SQLiteNative;
    }
};

inline const char* BackendText(Backend backend) {
    switch (backend) {
    case Backend::SQLite:
        return "SQLite";
    case Backend::PostgreSQL:
        return "PostgreSQL";
    case Backend::MariaDB:
        return "MariaDB";
    case Backend::PostgreSQLNative:
        return "PostgreSQLNative";
    case Backend::SQLiteNative:
        return "SQLiteNative";
    }
    return "?";
}

inline std::ostream& operator<<(std::ostream& out, Backend backend) {
    return out << BackendText(backend);
}

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return BackendText(info.param);
}

// `connectionString` as the backend's path reaches it: a PostgreSQL string goes through
// libpq and a SQLite string through libsqlite3 unless it says Native=No.
inline std::string OnPath(Backend backend, const std::string& connectionString) {
    const bool odbc = backend == Backend::PostgreSQL || backend == Backend::SQLite;
    return odbc ? connectionString + ";Native=No" : connectionString;
}

// The variable's value; nullopt when it is unset or empty.
inline std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

inline std::unique_ptr<db::Connection> OpenConnection(const std::string& connectionString) {
    auto connection = std::make_unique<db::Connection>();
    connection->SetConnectionString(connectionString);
    connection->Open();
    return connection;
}

// The text of every field of every row, TAB between fields, one string per row.
inline std::vector<std::string> RowsAsText(db::Recordset& rows) {
    std::vector<std::string> result;
    for (; !rows.Eof(); rows.MoveNext()) {
        std::string line;
        for (const db::Field& field : rows.Fields()) {
            if (&field != &rows.Fields()[0])
                line += '\t';
            db::AppendValueText(line, field.View(), {});
        }
        result.push_back(std::move(line));
    }
    return result;
}

// MariaDB has no schemas: a test gets a database of its own, named after the server's test
// database (the test user may create databases whose names begin with it).
inline std::string NewMariaDbDatabaseName(const std::string& serverDatabase,
                                          const std::string& suffix = "") {
    static std::atomic<unsigned> counter = 0;
    return serverDatabase + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
           suffix;
}

#define ORL_INSTANTIATE_BACKENDS(Suite)                                                            \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        , Suite,                                                                                   \
        ::testing::Values(::orl::test::Backend::SQLite, ::orl::test::Backend::PostgreSQL,          \
                          ::orl::test::Backend::MariaDB, ::orl::test::Backend::PostgreSQLNative,   \
                          ::orl::test::Backend::SQLiteNative),                                     \
        ::orl::test::BackendName)

// For what only one of the databases can show.
#define ORL_INSTANTIATE_SQLITE(Suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        , Suite,                                                                                   \
        ::testing::Values(::orl::test::Backend::SQLite, ::orl::test::Backend::SQLiteNative),       \
        ::orl::test::BackendName)
#define ORL_INSTANTIATE_POSTGRES(Suite)                                                            \
    INSTANTIATE_TEST_SUITE_P(, Suite,                                                              \
                             ::testing::Values(::orl::test::Backend::PostgreSQL,                   \
                                               ::orl::test::Backend::PostgreSQLNative),            \
                             ::orl::test::BackendName)
#define ORL_INSTANTIATE_MARIADB(Suite)                                                             \
    INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Values(::orl::test::Backend::MariaDB),            \
                             ::orl::test::BackendName)
// The servers: what SQLite, a file of the program's own, cannot show.
#define ORL_INSTANTIATE_SERVERS(Suite)                                                             \
    INSTANTIATE_TEST_SUITE_P(, Suite,                                                              \
                             ::testing::Values(::orl::test::Backend::PostgreSQL,                   \
                                               ::orl::test::Backend::MariaDB,                      \
                                               ::orl::test::Backend::PostgreSQLNative),            \
                             ::orl::test::BackendName)

} // namespace orl::test
