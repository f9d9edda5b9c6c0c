#pragma once

// A fixture that gives each test a database of its own: a fresh SQLite file in a
// temporary directory, a fresh schema in the PostgreSQL database named by
// ORLENTIS_TEST_PG, or a fresh database on the MariaDB server named by
// ORLENTIS_TEST_MARIADB (tests run as parallel processes, so nothing is shared).

#include "Backends.h"
#include "DbError.h"
#include "ScratchDatabase.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace orl::test {

// Long text cut to a size a failure message can show.
inline std::string Abbreviated(std::string_view text, std::size_t limit = 300) {
    if (text.size() <= limit)
        return std::string(text);
    return std::string(text.substr(0, limit)) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Compares long text and reports where it first differs instead of printing it whole.
inline ::testing::AssertionResult SameText(std::string_view actual, std::string_view expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    std::size_t from = at < 20 ? 0 : at - 20;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << " (expected); first "
           << "difference at byte " << at << ": got \"" << Abbreviated(actual.substr(from), 60)
           << "\", expected \"" << Abbreviated(expected.substr(from), 60) << "\"";
}

// Text in which a lost, repeated or shifted piece shows: decimal counters with a
// three-byte character between them, padded to `bytes`.
inline std::string CountingText(std::size_t bytes) {
    std::string text;
    for (unsigned n = 0;; ++n) {
        std::string piece = std::to_string(n) + "中";
        if (text.size() + piece.size() > bytes)
            break;
        text += piece;
    }
    text.append(bytes - text.size(), 'z');
    return text;
}

// Binary data with zero bytes and every byte value, in no short repeating pattern.
inline std::string CountingBytes(std::size_t bytes) {
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return data;
}

class DatabaseTest : public BackendParamTest {
protected:
    void SetUp() override {
        if (IsSqlite())
            SetUpSqlite();
        else if (IsMariaDb())
            SetUpMariaDb();
        else
            SetUpPostgres();
    }

    void TearDown() override {
        if (!directory_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
        if (mariaDb_) {
            RunCleanup(mariaDb_->ConnectionString());
            mariaDb_.reset();
        }
        if (!schema_.empty()) {
            cleanup_.push_back("drop schema " + schema_ + " cascade");
            auto connection = OpenConnection(*serverString_);
            for (const std::string& sql : cleanup_) {
                try {
                    connection->Execute(sql);
                } catch (const db::DbError& error) {
                    ADD_FAILURE() << sql << ": " << error.what();
                }
            }
        }
    }

    // A statement that runs far longer than any test: it only ends when stopped.
    std::string EndlessStatement() const {
        if (IsPostgres())
            return "select pg_sleep(600)";
        if (IsMariaDb()) // its recursive queries stop at 1,000 levels
            return "select sleep(600)";
        return "with recursive c(n) as (select 1 union all select n + 1 from c) "
               "select count(*) from c";
    }
    // `name` in the backend's identifier quotes: MariaDB reads double quotes as a string.
    std::string Quoted(const std::string& name) const {
        return IsMariaDb() ? "`" + name + "`" : "\"" + name + "\"";
    }
    // The name of this test's own MariaDB database; empty on the other backends.
    std::string MariaDbDatabaseName() const {
        return mariaDb_ ? mariaDb_->DatabaseName() : std::string();
    }

    // Reaches this test's own database file or PostgreSQL schema (its search path).
    const std::string& ConnectionString() const { return connectionString_; }
    std::unique_ptr<db::Connection> Connect() const { return OpenConnection(connectionString_); }

    // The server's connection string given without credentials, with this test's
    // search path or database; nullopt for SQLite or when ORLENTIS_TEST_PG_NOPWD is unset.
    std::optional<std::string> ConnectionStringWithoutPassword() const {
        if (IsMariaDb())
            return WithoutAttributes(connectionString_, {"UID", "PWD"});
        std::optional<std::string> text = EnvironmentValue("ORLENTIS_TEST_PG_NOPWD");
        if (!IsPostgres() || !text)
            return std::nullopt;
        return OnPath(GetParam(), WithSearchPath(*text));
    }

    // The catalogue functions see every schema of the PostgreSQL database, where tests
    // run side by side: names the catalogue is asked about carry the test's own prefix.
    std::string UniqueName(const std::string& name) const { return prefix_ + name; }
    std::vector<std::string> OwnNames(const std::vector<std::string>& names) const {
        std::vector<std::string> own;
        for (const std::string& name : names)
            if (name.starts_with(prefix_))
                own.push_back(name);
        return own;
    }

    // A statement to run when the test ends, before its schema is dropped: for objects
    // that live outside a schema.
    void AtTearDown(std::string sql) { cleanup_.push_back(std::move(sql)); }

    // Runs each statement, failing the test on the first error.
    static void Run(db::Connection& connection, const std::vector<std::string>& statements) {
        for (const std::string& sql : statements) {
            try {
                connection.Execute(sql);
            } catch (const db::DbError& error) {
                FAIL() << Abbreviated(sql) << "\n" << Abbreviated(error.what());
            }
        }
    }

    static std::vector<std::string> Query(db::Connection& connection, const std::string& sql) {
        return RowsAsText(*connection.Execute(sql).recordset);
    }

private:
    void SetUpSqlite() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orlentis-data-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "mkdtemp " << pattern;
        directory_ = pattern;
        connectionString_ =
            OnPath(GetParam(), "Driver=SQLite3;Database=" + (directory_ / "x.db").string());
    }

    // MariaDB has no schemas, and its catalogue calls are given the current database: a
    // database of the test's own needs no prefix on its names.
    void SetUpMariaDb() {
        std::optional<std::string> server = EnvironmentValue("ORLENTIS_TEST_MARIADB");
        if (!server)
            GTEST_SKIP() << "ORLENTIS_TEST_MARIADB is not set: no MariaDB server to test against";
        try {
            mariaDb_ = ScratchDatabase::CreateMariaDb(*server);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        connectionString_ = mariaDb_->ConnectionString();
    }

    void RunCleanup(const std::string& connectionString) {
        if (cleanup_.empty())
            return;
        auto connection = OpenConnection(connectionString);
        for (const std::string& sql : cleanup_) {
            try {
                connection->Execute(sql);
            } catch (const db::DbError& error) {
                ADD_FAILURE() << sql << ": " << error.what();
            }
        }
    }

    void SetUpPostgres() {
        serverString_ = EnvironmentValue("ORLENTIS_TEST_PG");
        if (!serverString_)
            GTEST_SKIP() << "ORLENTIS_TEST_PG is not set: no PostgreSQL server to test against";
        static std::atomic<unsigned> counter = 0;
        std::string name = "orl_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        try {
            OpenConnection(*serverString_)->Execute("create schema " + name);
        } catch (const db::DbError& error) {
            FAIL() << "creating schema " << name << ": " << error.what();
        }
        schema_ = name;
        prefix_ = name + "_";
        connectionString_ = OnPath(GetParam(), WithSearchPath(*serverString_));
    }

    // The driver runs ConnSettings on every connect, reopening included.
    std::string WithSearchPath(const std::string& connectionString) const {
        return connectionString + ";ConnSettings=set search_path to " + schema_;
    }

    std::filesystem::path directory_;
    std::optional<std::string> serverString_;
    std::string schema_;
    std::string prefix_;
    std::string connectionString_;
    std::vector<std::string> cleanup_;
    std::unique_ptr<ScratchDatabase> mariaDb_;
};

} // namespace orl::test
