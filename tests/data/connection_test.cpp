/*
 * Exercises Connection end to end against real drivers: failures on open and execute, the login
 * prompt, transactions, result sets that outlive a close, length limits and passwords in error
 * messages. Helpers capture the DbError that an open or a statement must throw, and
 * DriverDiagnostics reads the driver's own ODBC records so the library's copy can be compared with
 * them field by field. TransactionTest opens two connections so that what one writes can be
 * checked from outside its transaction. Tests of ODBC-only behaviour skip themselves when IsNative
 * is set.
 */
#include "ConnectionString.h"
#include "TestDatabase.h"
#include "Transaction.h"

#include <netinet/in.h>
#include <sqlext.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

using orl::db::Connection;
using orl::db::Credentials;
using orl::db::DbError;
using orl::db::DiagRecord;
using orl::test::DatabaseTest;
using orl::test::SameText;

// Puts a newline between messages, none before the first or after the last; this is the exact form
// DbError::what is expected to take.
std::string JoinedMessages(const std::vector<DiagRecord>& records) {
    std::string text;
    for (const DiagRecord& record : records)
        text += (text.empty() ? "" : "\n") + record.message;
    return text;
}

// State, native code and length of each record: what a failure shows.
std::vector<std::string> Summary(const std::vector<DiagRecord>& records) {
    std::vector<std::string> lines;
    for (const DiagRecord& record : records)
        lines.push_back(record.sqlState + " " + std::to_string(record.nativeError) + ", " +
                        std::to_string(record.message.size()) + " bytes");
    return lines;
}

// Opens `connectionString` and returns the error it must fail with.
DbError OpenFailure(const std::string& connectionString) {
    Connection connection;
    connection.SetConnectionString(connectionString);
    try {
        connection.Open();
    } catch (const DbError& error) {
        // A failed open must leave the connection closed; this is checked before the error is
        // handed back.
        EXPECT_FALSE(connection.Connected());
        return error;
    }
    // ADD_FAILURE marks the test failed without leaving it, so the caller's checks still run on
    // the returned error.
    ADD_FAILURE() << "connected with " << connectionString;
    return DbError("connected");
}

DbError ExecuteFailure(Connection& connection, const std::string& sql) {
    try {
        connection.Execute(sql);
    } catch (const DbError& error) {
        return error;
    }
    ADD_FAILURE() << "no error from " << sql;
    return DbError("no error");
}

// What the driver itself reports for `sql`, read straight from ODBC with room to spare.
std::vector<DiagRecord> DriverDiagnostics(Connection& connection, const std::string& sql) {
    // The handle comes from the connection itself, so the diagnostics come from the same driver
    // and session that Execute uses.
    orl::db::StmtHandle stmt = connection.NewStatement();
    SQLRETURN rc =
        SQLExecDirect(stmt.Get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                      static_cast<SQLINTEGER>(sql.size()));
    EXPECT_EQ(rc, SQL_ERROR) << sql;
    std::vector<DiagRecord> records;
    // Diagnostic records are numbered from 1; the loop ends at the first index for which
    // SQLGetDiagRec does not succeed, normally SQL_NO_DATA past the last record.
    for (SQLSMALLINT index = 1;; ++index) {
        // Five state characters plus the terminator.
        SQLCHAR state[6] = {};
        // 32000 bytes leaves room for long messages such as the repeated PostgreSQL exception
        // below, and the size minus one, 31999, still fits SQLSMALLINT's limit of 32767.
        std::string message(32000, '\0');
        SQLSMALLINT length = 0;
        DiagRecord record;
        if (!orl::db::Succeeded(
                SQLGetDiagRec(SQL_HANDLE_STMT, stmt.Get(), index, state, &record.nativeError,
                              reinterpret_cast<SQLCHAR*>(message.data()),
                              static_cast<SQLSMALLINT>(message.size() - 1), &length)))
            break;
        record.sqlState = reinterpret_cast<const char*>(state);
        // Cut at the reported length, dropping the unused zero padding of the buffer.
        record.message = message.substr(0, static_cast<std::size_t>(length));
        records.push_back(std::move(record));
    }
    return records;
}

// A port on 127.0.0.1 that nothing listens on.
int UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // sin_port is zero from the value-initialisation, so bind lets the system choose a free port,
    // which getsockname reads back; once the socket is closed nothing listens on it.
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// The driver manager's own errors arrive as exactly one record, and what() is that message with
// nothing added or cut.
TEST(ConnectionTest, UnknownDriverOrSourceThrowsTheDriverManagerText) {
    struct Case {
        std::string connectionString;
        std::string sqlState;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"Driver=Orlentis No Such Driver;Database=x", "01000",
         "[unixODBC][Driver Manager]Can't open lib 'Orlentis No Such Driver' : file not found"},
        {"DSN=orlentis_no_such_source", "IM002",
         "[unixODBC][Driver Manager]Data source name not found and no default driver specified"},
    };
    for (const Case& c : cases) {
        DbError error = OpenFailure(c.connectionString);
        ASSERT_EQ(error.Records().size(), 1u) << error.what();
        EXPECT_EQ(error.SqlState(), c.sqlState);
        EXPECT_STREQ(error.what(), c.text.c_str());
    }
}

TEST(ConnectionTest, StatementsOnAClosedConnectionThrow) {
    Connection connection;
    EXPECT_FALSE(connection.Connected());
    EXPECT_THROW(connection.Execute("select 1"), DbError);
    std::vector<std::string> names;
    EXPECT_THROW(connection.GetTableNames(names), DbError);
    EXPECT_THROW(connection.BeginTrans(), DbError);
}

class ConnectionBackendTest : public DatabaseTest {};
ORL_INSTANTIATE_BACKENDS(ConnectionBackendTest);

// For SQLite the database lies in a directory that does not exist; for the servers the configured
// string is kept but its Port, in any case, is replaced by one that nothing listens on.
TEST_P(ConnectionBackendTest, UnreachableDatabaseThrowsTheDriverText) {
    std::string target;
    std::string expectedText;
    if (IsSqlite()) {
        target = orl::test::OnPath(GetParam(),
                                   "Driver=SQLite3;Database=/nonexistent-orlentis-dir/sub/x.db");
        expectedText = IsNative() ? "unable to open database file" : "[SQLite]connect failed";
    } else {
        std::vector<orl::db::ConnectionAttribute> attributes =
            orl::db::ParseConnectionString(ConnectionString());
        std::erase_if(attributes, [](const auto& a) {
            return orl::db::EqualsIgnoringAsciiCase(a.key, "Port");
        });
        attributes.push_back({"Port", std::to_string(UnusedPort())});
        target = orl::db::ComposeConnectionString(attributes);
        expectedText = IsMariaDb() ? "Can't connect to server on" : "Connection refused";
    }
    DbError error = OpenFailure(target);
    ASSERT_FALSE(error.Records().empty()) << error.what();
    EXPECT_NE(std::string(error.what()).find(expectedText), std::string::npos) << error.what();
    // what() must be exactly the records' messages joined, so no prefix or context may be added.
    EXPECT_EQ(error.what(), JoinedMessages(error.Records()));
    if (IsPostgres()) {
        EXPECT_EQ(error.SqlState(), "08001");
    } else if (IsMariaDb()) {
        EXPECT_EQ(error.NativeError(), 2002); // CR_CONNECTION_ERROR
    } else {
        EXPECT_EQ(error.NativeError(), 14); // SQLITE_CANTOPEN
    }
}

TEST_P(ConnectionBackendTest, StatementErrorCarriesTheDriverDiagnosticsUnchanged) {
    if (IsNative())
        GTEST_SKIP() << "no ODBC driver: the errors are libpq's (NativePathTest)";
    auto connection = Connect();
    const std::string longName(1000, 'x');
    // The second name is 1000 characters long and, on PostgreSQL, the raised message is 3900 bytes
    // ("long message " is 13 bytes, times 300), so long diagnostics must come through whole.
    std::vector<std::string> failing = {"select * from no_such_table", "select * from " + longName};
    if (IsPostgres())
        failing.push_back("do $$ begin raise exception '%', repeat('long message ', 300); end $$");
    for (const std::string& sql : failing) {
        SCOPED_TRACE(sql.substr(0, 60));
        // The driver's records are read first through a statement of their own, then the same SQL
        // goes through Execute; the two must agree record for record.
        std::vector<DiagRecord> expected = DriverDiagnostics(*connection, sql);
        DbError error = ExecuteFailure(*connection, sql);
        ASSERT_FALSE(expected.empty());
        // Summaries compare state, native code and byte length of every record at once, so a
        // mismatch prints compactly instead of dumping long messages.
        ASSERT_EQ(Summary(error.Records()), Summary(expected));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(error.Records()[i].sqlState, expected[i].sqlState);
            EXPECT_EQ(error.Records()[i].nativeError, expected[i].nativeError);
            EXPECT_TRUE(SameText(error.Records()[i].message, expected[i].message));
        }
        EXPECT_EQ(error.SqlState(), expected[0].sqlState);
        EXPECT_EQ(error.NativeError(), expected[0].nativeError);
        EXPECT_TRUE(SameText(error.what(), JoinedMessages(expected)));
    }
    // The connection must still work after all the failed statements.
    EXPECT_EQ(Query(*connection, "select 1"), std::vector<std::string>{"1"});
}

// Only PostgreSQL's state is pinned; the other drivers need only give some five-character state.
TEST_P(ConnectionBackendTest, MissingTableReportsItsSqlState) {
    auto connection = Connect();
    DbError error = ExecuteFailure(*connection, "select * from no_such_table");
    EXPECT_NE(std::string(error.what()).find("no_such_table"), std::string::npos) << error.what();
    if (IsPostgres()) {
        EXPECT_EQ(error.SqlState(), "42P01");
    } else {
        EXPECT_EQ(error.SqlState().size(), 5u) << error.SqlState();
    }
    EXPECT_EQ(Query(*connection, "select 2"), std::vector<std::string>{"2"});
}

// --- Login prompt -------------------------------------------------------------------------

class ScriptedPrompt : public orl::db::LoginPrompt {
public:
    // Answers every Ask with the same fixed credentials, or with nullopt to act as a cancelled
    // login, and records each user name it was asked with.
    explicit ScriptedPrompt(std::optional<Credentials> answer) : answer_(std::move(answer)) {}
    std::optional<Credentials> Ask(const std::string& userName) override {
        asked.push_back(userName);
        return answer_;
    }
    std::vector<std::string> asked;

private:
    std::optional<Credentials> answer_;
};

// The user and password of a server's connection string, ORLENTIS_TEST_PG's by default.
Credentials ServerCredentials(std::optional<std::string> serverString = std::nullopt) {
    auto attributes = orl::db::ParseConnectionString(
        serverString ? *serverString : *orl::test::EnvironmentValue("ORLENTIS_TEST_PG"));
    return {orl::db::FindAttribute(attributes, {"UID", "User", "Username"}),
            orl::db::FindAttribute(attributes, {"PWD", "Password"})};
}

// A prompt answering nullopt makes Open throw a DbError with no records and the library's own
// fixed message, leaving the connection closed; the prompt is asked exactly once.
TEST_P(ConnectionBackendTest, CancelledPromptStopsTheConnection) {
    Connection connection;
    connection.SetConnectionString(ConnectionString());
    ScriptedPrompt prompt(std::nullopt);
    try {
        connection.Open(&prompt);
        FAIL() << "connected without credentials";
    } catch (const DbError& error) {
        EXPECT_STREQ(error.what(), "登录已取消");
        EXPECT_TRUE(error.Records().empty());
    }
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_FALSE(connection.Connected());
}

// SQLite ignores user names, so any may be given.
class SqliteConnectionTest : public DatabaseTest {};
ORL_INSTANTIATE_SQLITE(SqliteConnectionTest);

TEST_P(SqliteConnectionTest, PromptIsAskedWithTheUserNameOfTheString) {
    // Whichever keyword carries the user name, the prompt is offered that name; the answer's other
    // user is accepted because SQLite ignores it.
    for (const char* keyword : {"UID", "User", "Username"}) {
        Connection connection;
        connection.SetConnectionString(ConnectionString() + ";" + keyword + "=alice");
        ScriptedPrompt prompt(Credentials{"bob", "secret"});
        connection.Open(&prompt);
        EXPECT_EQ(prompt.asked, std::vector<std::string>{"alice"}) << keyword;
        EXPECT_TRUE(connection.Connected());
    }
}

// The prompt's answer is used to connect, yet afterwards ConnectionString is still the string as
// set and holds no trace of the typed password.
TEST_P(ConnectionBackendTest, PromptCredentialsAreUsedButNotKept) {
    std::string connectionString;
    Credentials answer;
    if (IsSqlite()) {
        connectionString = ConnectionString() + ";UID=alice";
        answer = {"bob", "s3cr3t-typed"};
    } else {
        // The servers need a string without its password so that the prompt's answer is what lets
        // them in; the test skips when none is configured.
        std::optional<std::string> withoutPassword = ConnectionStringWithoutPassword();
        if (!withoutPassword)
            GTEST_SKIP() << "ORLENTIS_TEST_PG_NOPWD is not set";
        connectionString = *withoutPassword;
        // MariaDB's credentials come from its own connection string, PostgreSQL's from
        // ORLENTIS_TEST_PG, the default of ServerCredentials.
        answer = ServerCredentials(IsMariaDb() ? std::optional(ConnectionString()) : std::nullopt);
    }
    Connection connection;
    connection.SetConnectionString(connectionString);
    ScriptedPrompt prompt(answer);
    connection.Open(&prompt);
    EXPECT_EQ(prompt.asked, std::vector<std::string>{orl::db::UserNameOf(connectionString)});
    EXPECT_EQ(Query(connection, "select 7"), std::vector<std::string>{"7"});
    EXPECT_EQ(connection.ConnectionString(), connectionString);
    EXPECT_EQ(connection.ConnectionString().find(answer.password), std::string::npos);
}

// The directory name has leading, trailing and inner blanks and multibyte characters; the prompt
// adds credentials, yet the path must reach the driver without braces, which the SQLite driver
// would keep as part of the path.
TEST_P(SqliteConnectionTest, PromptKeepsAPathWithBlanksUnbraced) {
    std::filesystem::path directory =
        std::filesystem::path(orl::db::FindAttribute(
                                  orl::db::ParseConnectionString(ConnectionString()), {"Database"}))
            .parent_path() /
        " my 数据 ";
    std::filesystem::create_directory(directory);
    std::string path = (directory / "y.db").string();
    Connection connection;
    connection.SetConnectionString("Driver=SQLite3;Database=" + path);
    ScriptedPrompt prompt(Credentials{"u", "p"});
    connection.Open(&prompt);
    Run(connection, {"create table here (a int)"});
    // The file exists at the exact path, and a second connection finds the table there, so the
    // database was created where it was asked for.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Query(*orl::test::OpenConnection("Driver=SQLite3;Database=" + path),
                    "select count(*) from here"),
              std::vector<std::string>{"0"});
}

class PostgresConnectionTest : public DatabaseTest {};
ORL_INSTANTIATE_POSTGRES(PostgresConnectionTest);

// If Open does not throw, the server does not check passwords, and the test skips instead of
// failing.
TEST_P(PostgresConnectionTest, WrongPasswordThrowsTheServerMessage) {
    Credentials credentials = ServerCredentials();
    Connection connection;
    connection.SetConnectionString(ConnectionString());
    ScriptedPrompt prompt(Credentials{credentials.user, credentials.password + "-wrong"});
    try {
        connection.Open(&prompt);
    } catch (const DbError& error) {
        EXPECT_NE(std::string(error.what()).find("password authentication failed"),
                  std::string::npos)
            << error.what();
        EXPECT_EQ(error.SqlState(), "08001");
        return;
    }
    GTEST_SKIP() << "the server accepted a wrong password: it does not check passwords";
}

// An empty typed password leaves the string's own password in use, so the open succeeds and the
// string stays as set.
TEST_P(PostgresConnectionTest, EmptyPromptPasswordKeepsTheStringsOwn) {
    Connection connection;
    connection.SetConnectionString(ConnectionString());
    ScriptedPrompt prompt(Credentials{ServerCredentials().user, ""});
    connection.Open(&prompt);
    EXPECT_EQ(Query(connection, "select 8"), std::vector<std::string>{"8"});
    EXPECT_EQ(connection.ConnectionString(), ConnectionString());
}

class MariaDbConnectionTest : public DatabaseTest {};
ORL_INSTANTIATE_MARIADB(MariaDbConnectionTest);

TEST_P(MariaDbConnectionTest, WrongPasswordThrowsTheServerMessage) {
    Credentials credentials = ServerCredentials(ConnectionString());
    Connection connection;
    connection.SetConnectionString(ConnectionString());
    ScriptedPrompt prompt(Credentials{credentials.user, credentials.password + "-wrong"});
    // Declared outside the try and assigned in the catch, so the checks below run whether or not
    // FAIL was reached.
    DbError error("");
    try {
        connection.Open(&prompt);
        FAIL() << "connected with a wrong password";
    } catch (const DbError& thrown) {
        error = thrown;
    }
    const std::string expected = "Access denied for user '" + credentials.user + "'@'" +
                                 orl::test::AttributeOf(ConnectionString(), "Server") +
                                 "' (using password: YES)";
    EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    EXPECT_EQ(error.NativeError(), 1045); // ER_ACCESS_DENIED_ERROR
    EXPECT_EQ(error.SqlState(), "28000");
    EXPECT_FALSE(connection.Connected());
}

TEST_P(MariaDbConnectionTest, EmptyPromptPasswordKeepsTheStringsOwn) {
    Connection connection;
    connection.SetConnectionString(ConnectionString());
    ScriptedPrompt prompt(Credentials{ServerCredentials(ConnectionString()).user, ""});
    connection.Open(&prompt);
    EXPECT_EQ(Query(connection, "select 8"), std::vector<std::string>{"8"});
    EXPECT_EQ(connection.ConnectionString(), ConnectionString());
}

// --- Transactions ------------------------------------------------------------------------

class TransactionTest : public DatabaseTest {
protected:
    // Returns early when the base setup skipped or failed, leaving both connections null; t is
    // created on the first connection before the second one opens.
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        first_ = Connect();
        Run(*first_, {"create table t (a int)"});
        second_ = Connect();
    }
    // Both connections are closed before the base TearDown runs its own cleanup.
    void TearDown() override {
        first_.reset();
        second_.reset();
        DatabaseTest::TearDown();
    }
    // Reads through the second connection, so rows inserted by an uncommitted transaction on the
    // first are not seen; the ordering keeps the comparison stable.
    std::vector<std::string> SeenFromSecond() {
        return Query(*second_, "select a from t order by a");
    }

    std::unique_ptr<Connection> first_;
    std::unique_ptr<Connection> second_;
};
ORL_INSTANTIATE_BACKENDS(TransactionTest);

TEST_P(TransactionTest, RollbackLeavesNoRowAndAutocommitReturns) {
    first_->BeginTrans();
    EXPECT_TRUE(first_->InTransaction());
    Run(*first_, {"insert into t values (1)"});
    EXPECT_EQ(Query(*first_, "select a from t"), std::vector<std::string>{"1"});
    // After the rollback, the insert of 2 that follows is visible from the second connection
    // without any commit, showing that autocommit is back.
    EXPECT_TRUE(first_->RollbackTrans().restored);
    EXPECT_FALSE(first_->InTransaction());
    EXPECT_EQ(Query(*first_, "select a from t"), std::vector<std::string>{});
    EXPECT_EQ(SeenFromSecond(), std::vector<std::string>{});

    Run(*first_, {"insert into t values (2)"});
    EXPECT_EQ(SeenFromSecond(), std::vector<std::string>{"2"});
}

TEST_P(TransactionTest, CommitKeepsTheRowAndAutocommitReturns) {
    first_->BeginTrans();
    Run(*first_, {"insert into t values (1)"});
    EXPECT_TRUE(first_->CommitTrans().restored);
    EXPECT_FALSE(first_->InTransaction());
    EXPECT_EQ(SeenFromSecond(), std::vector<std::string>{"1"});

    Run(*first_, {"insert into t values (2)"});
    EXPECT_EQ(SeenFromSecond(), (std::vector<std::string>{"1", "2"}));
}

TEST_P(TransactionTest, ClosingInsideATransactionRollsItBack) {
    first_->BeginTrans();
    Run(*first_, {"insert into t values (1)"});
    // Closing inside the transaction discards the insert; after reopening, 3 is visible at once,
    // so the connection is in autocommit again.
    first_->Close();
    EXPECT_FALSE(first_->InTransaction());
    EXPECT_EQ(SeenFromSecond(), std::vector<std::string>{});

    first_->Open();
    Run(*first_, {"insert into t values (3)"});
    EXPECT_EQ(SeenFromSecond(), std::vector<std::string>{"3"});
}

// --- Result sets outliving their connection ------------------------------------------------

TEST_P(ConnectionBackendTest, RecordsetOutlivesCloseAndReopen) {
    auto connection = Connect();
    Run(*connection, {"create table t (a int, s varchar(20))"});
    // 3000 rows in 30 inserts of 100 rows each, so the result set has plenty left unread when the
    // connection is closed under it.
    for (int i = 0; i < 30; ++i) {
        std::string values;
        for (int j = 0; j < 100; ++j)
            values += (values.empty() ? "(" : ",(") + std::to_string(i * 100 + j) + ", 'row')";
        Run(*connection, {"insert into t values " + values});
    }
    auto stale = connection->Execute("select a, s from t order by a").recordset;
    ASSERT_FALSE(stale->Eof());
    stale->MoveNext();
    ASSERT_NO_THROW(connection->Close());
    // After the close, the read-through result set must answer with no further result set and zero
    // rows instead of throwing.
    EXPECT_FALSE(stale->NextRecordset());
    EXPECT_EQ(stale->RowCount(), 0);

    connection->Open();
    auto fresh = connection->Execute("select a from t where a < 5 order by a").recordset;
    stale.reset(); // must not free the new connection's statements
    EXPECT_EQ(orl::test::RowsAsText(*fresh), (std::vector<std::string>{"0", "1", "2", "3", "4"}));

    // A result set whose connection object is already destroyed must still close and be destroyed
    // without error.
    auto orphan = connection->Execute("select a from t").recordset;
    connection.reset();
    orphan->Close();
    orphan.reset();
}

// A result set whose first fetch fails is gone at once: Close must not free its
// statement a second time.
TEST(SqliteStatementTest, FailedFirstFetchLeavesNoStatementBehind) {
    std::string directory =
        (std::filesystem::temp_directory_path() / "orlentis-fetch-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, hence the writable buffer rather than a copy.
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    auto connection = orl::test::OpenConnection(
        "Driver=SQLite3;StepAPI=1;Native=No;Database=" + directory + "/x.db");
    // abs of the smallest 64-bit integer overflows, so the statement is accepted but its first
    // fetch fails.
    EXPECT_THROW(connection->Execute("select abs(-9223372036854775807 - 1)"), orl::db::DbError);
    // No statement may stay registered on the core after the failed result set, so Close below has
    // nothing left to free twice.
    EXPECT_TRUE(connection->Core()->liveStatements.empty());
    connection->Close();
    std::filesystem::remove_all(directory);
}

// A transaction left without a commit, by an error passing through, is rolled back and the
// connection is back in autocommit: the next statement is committed at once.
TEST_P(TransactionTest, GuardRollsBackWhenLeftByAnError) {
    try {
        // The guard leaves its scope through the exception without a commit, and this must roll
        // the insert of 1 back.
        orl::db::Transaction transaction(*first_);
        Run(*first_, {"insert into t values (1)"});
        first_->Execute("insert into no_such_table values (1)");
        ADD_FAILURE() << "the insert into a missing table did not fail";
    } catch (const DbError&) {
    }
    EXPECT_FALSE(first_->InTransaction());
    EXPECT_TRUE(first_->Autocommit());
    EXPECT_EQ(SeenFromSecond(), std::vector<std::string>{});
    Run(*first_, {"insert into t values (2)"});
    EXPECT_EQ(SeenFromSecond(), std::vector<std::string>{"2"});
}

TEST_P(TransactionTest, GuardCommitsOnce) {
    {
        orl::db::Transaction transaction(*first_);
        Run(*first_, {"insert into t values (1)"});
        // After an explicit commit, the guard's end of scope must not undo or repeat it: the row
        // stays and autocommit is on.
        EXPECT_TRUE(transaction.Commit().restored);
    }
    EXPECT_TRUE(first_->Autocommit());
    EXPECT_EQ(SeenFromSecond(), std::vector<std::string>{"1"});
}

class PostgresTransactionTest : public TransactionTest {};
ORL_INSTANTIATE_POSTGRES(PostgresTransactionTest);

// The server ends the session inside the transaction, so the rollback fails: the error says
// so, and the connection still leaves manual commit instead of holding later statements.
TEST_P(PostgresTransactionTest, FailedRollbackThrowsAndStillTurnsAutocommitBackOn) {
    orl::db::Transaction transaction(*first_);
    Run(*first_, {"insert into t values (1)"});
    // A separate connection ends the first one's server process by its pid, so the Rollback below
    // fails at the server.
    auto killer = Connect();
    std::vector<std::string> pid = Query(*first_, "select pg_backend_pid()");
    ASSERT_EQ(pid.size(), 1u);
    Run(*killer, {"select pg_terminate_backend(" + pid[0] + ")"});
    EXPECT_THROW((void)transaction.Rollback(), DbError);
    EXPECT_FALSE(first_->InTransaction());
    EXPECT_TRUE(first_->Autocommit());
    // The insert was never committed, so the second connection sees no row.
    EXPECT_EQ(SeenFromSecond(), std::vector<std::string>{});
}

// --- Lengths the driver interface cannot carry ----------------------------------------

class LongTextTest : public DatabaseTest {};
ORL_INSTANTIATE_BACKENDS(LongTextTest);

// ODBC takes a connection string's length in 16 bits: longer strings are refused whole,
// never cut to a shorter string that might connect somewhere else.
TEST_P(LongTextTest, OverlongConnectionStringIsRefusedNotCut) {
    if (IsNative())
        GTEST_SKIP() << "libpq takes strings of any length: the server refuses the name";
    // 40,000 exceeds a signed 16-bit length, 65,556 would become 20 if taken modulo 65,536, and
    // 1,000,000 exceeds both; each string must be refused whole rather than cut.
    for (std::size_t padding : {40'000u, 65'536u + 20u, 1'000'000u}) {
        SCOPED_TRACE(padding);
        std::string text = ConnectionString() + ";Database={" + std::string(padding, 'x') + "}";
        DbError error = OpenFailure(text);
        // The message must name the whole string's byte length, configured prefix and padding
        // together.
        EXPECT_NE(std::string(error.what())
                      .find("连接串太长（" + std::to_string(text.size()) + " 字节）"),
                  std::string::npos)
            << orl::test::Abbreviated(error.what());
    }
}

TEST_P(LongTextTest, OverlongTableNameIsRefusedNotCut) {
    if (IsNative())
        GTEST_SKIP() << "libpq takes names of any length: no table has this one";
    auto connection = Connect();
    std::vector<std::string> names{"stale"};
    try {
        // 40,000 bytes is beyond what a 16-bit length can carry; the stale seed must still be
        // cleared whether or not the call throws.
        connection->GetFieldNames(std::string(40'000, 't'), names);
        ADD_FAILURE() << "a 40,000-byte table name was taken";
    } catch (const DbError& error) {
        EXPECT_NE(std::string(error.what()).find("表名太长（40000 字节）"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(names, std::vector<std::string>{});
}

// --- Passwords in messages --------------------------------------------------------------

// A string the driver manager cannot take apart comes back quoted in its message; the
// password in it is hidden, the rest of the message stays.
TEST(ConnectionErrorTest, PasswordsInTheDriverManagersMessageAreHidden) {
    // Each string opens a brace that is never closed; S3cret must vanish from what() and from
    // every record, whether the keyword is spaced or the value braced, while the driver name stays
    // in the message.
    for (std::string text :
         {"Driver={SQLite3;Database=/nowhere/x.db;PWD=S3cret-Value",
          "Driver={SQLite3;Password={S3cret;Value};UID=me", "Driver={SQLite3;pwd = S3cret-Value"}) {
        SCOPED_TRACE(text);
        DbError error = OpenFailure(text);
        std::string message = error.what();
        EXPECT_EQ(message.find("S3cret"), std::string::npos) << message;
        EXPECT_NE(message.find("******"), std::string::npos) << message;
        EXPECT_NE(message.find("SQLite3"), std::string::npos) << message;
        for (const DiagRecord& record : error.Records())
            EXPECT_EQ(record.message.find("S3cret"), std::string::npos) << record.message;
    }
}

TEST(ConnectionErrorTest, MaskingKeepsWhatIsNoPassword) {
    struct Case {
        std::string message;
        std::string connectionString;
        std::string masked;
    };
    // The password read from the connection string decides how much is masked: ab'cd is masked
    // whole despite its quote, while in ab;cd the semicolon ends it; keys must match whole, so
    // PWDX and MyPWD stay, and a line break ends a value.
    const std::vector<Case> cases = {
        {"Can't open lib 'SQLite3;PWD=ab;cd' : file not found", "Driver={SQLite3;PWD=ab;cd",
         "Can't open lib 'SQLite3;PWD=******;cd' : file not found"},
        {"Can't open lib 'SQLite3;PWD=ab'cd' : file not found", "Driver={SQLite3;PWD=ab'cd",
         "Can't open lib 'SQLite3;PWD=******' : file not found"},
        {"bad: Password={x;y}}z};UID=u", "Password={x;y}}z};UID=u", "bad: Password=******;UID=u"},
        {"no password here: PWDX=1, MyPWD=2", "", "no password here: PWDX=1, MyPWD=2"},
        {"line PWD=abc\nnext line", "", "line PWD=******\nnext line"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orl::db::MaskPasswordsInMessage(c.message, c.connectionString), c.masked)
            << c.message;
}

} // namespace
