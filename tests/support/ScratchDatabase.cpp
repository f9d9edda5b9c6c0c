/*
 * Builds one test's private database and removes it afterwards. Each Create function makes a
 * temporary directory, creates what the test will use and records it: databaseName_ for a new
 * server database, schema_ for the PostgreSQL fallback, neither for SQLite. The destructor reads
 * those fields through DropStatement to choose what to drop, and runs the drop over a fresh
 * connection to the server string. Run and Query each open their own connection on the test's
 * connection string. BackendTest::SetUp picks the Create function from the test parameter and
 * skips a server backend whose environment variable is unset.
 */
#include "ScratchDatabase.h"

#include "Connection.h"
#include "ConnectionString.h"
#include "DbError.h"
#include "ValueText.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace orl::test {
namespace {

// mkdtemp replaces the trailing XXXXXX in place and creates the directory with mode 0700, so
// pattern ends up holding the new directory's path.
std::filesystem::path NewTemporaryDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orlentis-console-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp " + pattern + " failed");
    return pattern;
}

// Keys compare ignoring ASCII case, so "database" matches "Database".
bool IsOneOf(std::string_view key, std::initializer_list<std::string_view> keys) {
    return std::any_of(keys.begin(), keys.end(),
                       [&](std::string_view k) { return db::EqualsIgnoringAsciiCase(key, k); });
}

} // namespace

std::string AttributeOf(std::string_view connectionString, std::string_view key) {
    return db::FindAttribute(db::ParseConnectionString(connectionString), {key});
}

// Every existing attribute with the key, in any case, is removed before the new one is appended,
// so the key appears once, at the end.
std::string WithAttribute(std::string_view connectionString, const std::string& key,
                          const std::string& value) {
    std::vector<db::ConnectionAttribute> attributes = db::ParseConnectionString(connectionString);
    std::erase_if(attributes,
                  [&](const db::ConnectionAttribute& a) { return IsOneOf(a.key, {key}); });
    attributes.push_back({key, value});
    return db::ComposeConnectionString(attributes);
}

std::string WithoutAttributes(std::string_view connectionString,
                              std::initializer_list<std::string_view> keys) {
    std::vector<db::ConnectionAttribute> attributes = db::ParseConnectionString(connectionString);
    std::erase_if(attributes,
                  [&](const db::ConnectionAttribute& a) { return IsOneOf(a.key, keys); });
    return db::ComposeConnectionString(attributes);
}

// backend_, databaseName_ and schema_ stay at their defaults, so DropStatement returns empty and
// destruction only removes the directory.
std::unique_ptr<ScratchDatabase> ScratchDatabase::CreateSqlite(Backend backend) {
    std::unique_ptr<ScratchDatabase> database(new ScratchDatabase);
    database->directory_ = NewTemporaryDirectory();
    database->connectionString_ = OnPath(
        backend, "Driver=SQLite3;Database=" + (database->directory_ / "console.db").string());
    return database;
}

std::unique_ptr<ScratchDatabase> ScratchDatabase::CreatePostgres(const std::string& serverString) {
    std::unique_ptr<ScratchDatabase> database(new ScratchDatabase);
    database->directory_ = NewTemporaryDirectory();
    database->serverString_ = serverString;
    // Stored as PostgreSQL even for the native path; DropStatement only tells MariaDB apart.
    database->backend_ = Backend::PostgreSQL;
    // The process id and a per-process counter keep names apart across parallel processes and
    // across several databases in one.
    static std::atomic<unsigned> counter = 0;
    std::string name = "orlc_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    std::unique_ptr<db::Connection> server = OpenConnection(serverString);
    try {
        // template0 with UTF8 and C collation gives every test database the same encoding and
        // ordering whatever the server's defaults.
        server->Execute("create database " + name +
                        " template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C'");
        // Set only after the database exists, so the destructor never drops one that was not
        // created.
        database->databaseName_ = name;
        database->connectionString_ = WithAttribute(serverString, "Database", name);
        return database;
    } catch (const db::DbError& refused) {
        try {
            server->Execute("create schema " + name);
        } catch (const db::DbError& error) {
            throw std::runtime_error("creating database " + name + ": " + refused.what() +
                                     "\ncreating schema " + name + ": " + error.what());
        }
    }
    // databaseName_ stays empty on this path, so DropStatement chooses the schema.
    database->schema_ = name;
    // The driver runs ConnSettings on every connect.
    database->connectionString_ =
        WithAttribute(serverString, "ConnSettings", "set search_path to " + name);
    return database;
}

std::unique_ptr<ScratchDatabase> ScratchDatabase::CreateMariaDb(const std::string& serverString) {
    std::unique_ptr<ScratchDatabase> database(new ScratchDatabase);
    database->directory_ = NewTemporaryDirectory();
    database->serverString_ = serverString;
    database->backend_ = Backend::MariaDB;
    // The name begins with the server string's Database value, followed by process id and counter.
    std::string name = NewMariaDbDatabaseName(AttributeOf(serverString, "Database"));
    try {
        OpenConnection(serverString)
            ->Execute("create database `" + name + "` character set utf8mb4");
    } catch (const db::DbError& error) {
        throw std::runtime_error("creating database " + name + ": " + error.what());
    }
    database->databaseName_ = name;
    database->connectionString_ = WithAttribute(serverString, "Database", name);
    return database;
}

std::string ScratchDatabase::DropStatement() const {
    // Checked first because MariaDB also sets databaseName_ but needs backtick quoting; "with
    // (force)" is PostgreSQL syntax.
    if (backend_ == Backend::MariaDB)
        return "drop database if exists `" + databaseName_ + "`";
    if (!databaseName_.empty())
        return "drop database " + databaseName_ + " with (force)";
    if (!schema_.empty())
        return "drop schema " + schema_ + " cascade";
    return "";
}

ScratchDatabase::~ScratchDatabase() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(directory_, ignored);
    std::string drop = DropStatement();
    if (drop.empty())
        return;
    try {
        // The drop goes through the server string, not the test's own database, which PostgreSQL
        // cannot drop while connected to it.
        OpenConnection(serverString_)->Execute(drop);
    } catch (const db::DbError& error) {
        // A failed drop is reported as a non-fatal test failure rather than thrown from the
        // destructor.
        ADD_FAILURE() << drop << ": " << error.what();
    }
}

void ScratchDatabase::Run(const std::vector<std::string>& statements) const {
    // One connection serves every statement, so session state carries from one to the next; the
    // first failure stops the rest.
    std::unique_ptr<db::Connection> connection = OpenConnection(connectionString_);
    for (const std::string& sql : statements) {
        try {
            connection->Execute(sql);
        } catch (const db::DbError& error) {
            throw std::runtime_error(sql + "\n" + error.what());
        }
    }
}

std::vector<std::string> ScratchDatabase::Query(const std::string& sql) const {
    std::unique_ptr<db::Connection> connection = OpenConnection(connectionString_);
    return RowsAsText(*connection->Execute(sql).recordset);
}

void BackendTest::SetUp() {
    // SQLite needs no server, so its tests are never skipped.
    if (IsSqlite()) {
        database_ = ScratchDatabase::CreateSqlite(GetParam());
        return;
    }
    if (IsMariaDb()) {
        std::optional<std::string> server = EnvironmentValue("ORLENTIS_TEST_MARIADB");
        if (!server)
            GTEST_SKIP() << "ORLENTIS_TEST_MARIADB is not set: no MariaDB server to test against";
        database_ = ScratchDatabase::CreateMariaDb(*server);
        return;
    }
    std::optional<std::string> server = EnvironmentValue("ORLENTIS_TEST_PG");
    if (!server)
        GTEST_SKIP() << "ORLENTIS_TEST_PG is not set: no PostgreSQL server to test against";
    // OnPath appends Native=No for the ODBC PostgreSQL backend.
    database_ = ScratchDatabase::CreatePostgres(OnPath(GetParam(), *server));
}

} // namespace orl::test
