#pragma once

// A database of one test's own: a new SQLite file in a new temporary directory, a new
// PostgreSQL database on the server named by ORLENTIS_TEST_PG or a new MariaDB database on
// the server named by ORLENTIS_TEST_MARIADB, dropped at the end.
// Tests run as parallel processes, and List shows every table, so nothing is shared.
// When the server's role may not create databases, a PostgreSQL test gets a schema of
// its own in the shared database instead (its search path); List then also shows the
// tables of tests running beside it.

#include "Backends.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace orl::test {

// Connection-string editing for the tests' own strings.
std::string AttributeOf(std::string_view connectionString, std::string_view key);
std::string WithAttribute(std::string_view connectionString, const std::string& key,
                          const std::string& value);
std::string WithoutAttributes(std::string_view connectionString,
                              std::initializer_list<std::string_view> keys);

class ScratchDatabase {
public:
    // Reached the way `backend` says: by default through libsqlite3.
    static std::unique_ptr<ScratchDatabase> CreateSqlite(Backend backend = Backend::SQLiteNative);
    // Throws when neither a database nor a schema can be created.
    static std::unique_ptr<ScratchDatabase> CreatePostgres(const std::string& serverString);
    // Throws when the database cannot be created.
    static std::unique_ptr<ScratchDatabase> CreateMariaDb(const std::string& serverString);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& ConnectionString() const { return connectionString_; }
    // A temporary directory of this database's own, for files (removed at the end).
    const std::filesystem::path& Directory() const { return directory_; }
    // A schema in a database that other tests use at the same time.
    bool Shared() const { return !schema_.empty(); }
    // `base` as a table name no other test uses: prefixed on a shared database.
    std::string Name(const std::string& base) const {
        return Shared() ? schema_ + "_" + base : base;
    }

    // The database's name on its server; empty for SQLite and a shared schema.
    const std::string& DatabaseName() const { return databaseName_; }

    // Runs each statement on a connection of the test's own; throws on the first error
    // with the statement in the message.
    void Run(const std::vector<std::string>& statements) const;
    // The rows of a query, fields TAB-separated.
    std::vector<std::string> Query(const std::string& sql) const;

private:
    ScratchDatabase() = default;
    std::string DropStatement() const;

    std::filesystem::path directory_;
    std::string connectionString_;
    std::string serverString_; // the server's: where the database or schema was created
    Backend backend_ = Backend::SQLite;
    std::string databaseName_;
    std::string schema_;
};

// The backend's database for a parameterised test; skips the test when a server is asked
// for and its variable (ORLENTIS_TEST_PG, ORLENTIS_TEST_MARIADB) is unset.
class BackendTest : public BackendParamTest {
protected:
    void SetUp() override;

    ScratchDatabase& Database() const { return *database_; }
    const std::string& ConnectionString() const { return database_->ConnectionString(); }

private:
    std::unique_ptr<ScratchDatabase> database_;
};

} // namespace orl::test
