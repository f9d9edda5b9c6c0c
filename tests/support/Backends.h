#pragma once

// What the database tests share: the backends a test body runs on, the environment that
// names the server, and reading rows back as text.

#include "Connection.h"
#include "ValueText.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orl::test {

enum class Backend { SQLite, PostgreSQL };

inline std::ostream& operator<<(std::ostream& out, Backend backend) {
    return out << (backend == Backend::SQLite ? "SQLite" : "PostgreSQL");
}

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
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

#define ORL_INSTANTIATE_BACKENDS(Suite)                                                            \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        , Suite,                                                                                   \
        ::testing::Values(::orl::test::Backend::SQLite, ::orl::test::Backend::PostgreSQL),         \
        ::orl::test::BackendName)

// For what only one of the databases can show.
#define ORL_INSTANTIATE_SQLITE(Suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Values(::orl::test::Backend::SQLite),             \
                             ::orl::test::BackendName)
#define ORL_INSTANTIATE_POSTGRES(Suite)                                                            \
    INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Values(::orl::test::Backend::PostgreSQL),         \
                             ::orl::test::BackendName)

} // namespace orl::test
