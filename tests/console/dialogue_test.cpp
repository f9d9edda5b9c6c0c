// The console dialogue in memory: scripted answers in, the whole transcript out,
// against a real SQLite file and a real PostgreSQL database.

#include "ConApp.h"
#include "ScratchDatabase.h"
#include "ScriptedIo.h"
#include "Transcript.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace orl::test {
namespace {

// Asked each time the connection-string builder wants a number, again after an invalid one.
const std::string kChoicePrompt = "请选择编号（直接回车取消）：";
// Names a driver that is not installed, so the driver manager refuses it with kMissingDriverError.
const std::string kMissingDriver = "Driver=Orlentis Missing Driver;Database=x";
const std::string kMissingDriverError =
    "[unixODBC][Driver Manager]Can't open lib 'Orlentis Missing Driver' : file not found";

// The numbered driver and data source list of the connection-string builder at the
// start of `shown`, checked line by line; empty (with a failure) when it is not there.
std::string TargetListingAt(const std::string& shown, std::size_t start) {
    // Checks that the heading starts at `start`, that each line up to the choice prompt is
    // numbered from 1 in order and ends in the driver marker or the data-source marker, and
    // returns that listing without the prompt, ready to splice into an expected transcript.
    const std::string heading = "可用的驱动程序和数据源：\n";
    if (shown.compare(start, heading.size(), heading) != 0) {
        ADD_FAILURE() << "no builder listing at " << start << " in:\n" << shown;
        return {};
    }
    std::size_t end = shown.find(kChoicePrompt, start);
    if (end == std::string::npos) {
        ADD_FAILURE() << "no choice prompt in:\n" << shown;
        return {};
    }
    std::string listing = shown.substr(start, end - start);
    static const std::regex line(R"(  ([0-9]+)\. [^\n]+（(驱动程序|数据源：[^\n]*)）\n)");
    std::size_t number = 1;
    std::size_t pos = heading.size();
    // match_continuous anchors each line at pos, so a stray line between entries fails instead of
    // being skipped. Example: three good lines leave number at 4, which passes the check below.
    for (std::smatch match; pos < listing.size(); ++number) {
        std::string rest = listing.substr(pos);
        if (!std::regex_search(rest, match, line, std::regex_constants::match_continuous) ||
            match[1] != std::to_string(number)) {
            ADD_FAILURE() << "line " << number << " of the listing is wrong:\n" << listing;
            return {};
        }
        pos += match.length(0);
    }
    EXPECT_GT(number, 1U) << "no driver listed";
    return listing;
}

// The number the builder shows for the driver `name`.
std::function<std::string(const std::string&)> NumberOfDriver(const std::string& name) {
    return [name](const std::string& shown) {
        static const std::regex line(R"(\n  ([0-9]+)\. ([^\n]+)（驱动程序）)");
        for (std::sregex_iterator it(shown.begin(), shown.end(), line), end; it != end; ++it)
            if ((*it)[2] == name)
                return (*it)[1].str();
        ADD_FAILURE() << "driver " << name << " is not listed:\n" << shown;
        return std::string();
    };
}

// Runs the console over `answers` and gives what it showed.
std::string Converse(std::vector<Answer> answers, db::LoginPrompt* login = nullptr,
                     char decimalSeparator = '.') {
    ScriptedIo io(std::move(answers), login, decimalSeparator);
    console::RunConsole(io);
    // The console must flush after its last write, or a user on a real terminal could miss the end
    // of the output.
    EXPECT_TRUE(io.AllFlushed()) << "output left unflushed at the end";
    return io.Shown();
}

class DialogueTest : public BackendTest {
protected:
    // Connects with the test database's string, then answers `lines` at SQL>.
    std::string Session(std::vector<Answer> lines, char decimalSeparator = '.') {
        // The connection string answers the first prompt, CS>, so `lines` start at SQL>.
        lines.insert(lines.begin(), ConnectionString());
        return Converse(std::move(lines), nullptr, decimalSeparator);
    }

    // The driver's message for a statement the server cannot parse; MariaDB quotes the
    // statement from the token on, `rest`.
    std::string SyntaxErrorNear(const std::string& token, const std::string& rest = "") const {
        if (IsMariaDb())
            return MariaDbMessagePrefix() +
                   "You have an error in your SQL syntax; check the manual that corresponds to "
                   "your MariaDB server version for the right syntax to use near '" +
                   (rest.empty() ? token : rest) + "' at line 1";
        if (IsSqlite()) // the library's message, the driver's within its own words
            return IsNative() ? "near \"" + token + "\": syntax error"
                              : "[SQLite]near \"" + token + "\": syntax error (1)";
        if (IsNative()) // libpq's message: the SQLSTATE, then where the error is
            return "ERROR:  42601: syntax error at or near \"" + token +
                   "\"\nLINE 1: " + (rest.empty() ? token : rest) + "\n        ^";
        if (IsPostgres())
            return "ERROR: syntax error at or near \"" + token +
                   "\";\nError while executing the query";
        // SQLite reached through its ODBC driver.
        return "[SQLite]near \"" + token + "\": syntax error (1)";
    }

    // What MariaDB's driver puts before the server's text: its own version and the
    // server's, both in brackets.
    std::string MariaDbMessagePrefix() const {
        // Takes the prefix from a real error, so the expected text follows whatever versions the
        // driver and server report. Example: "[a][b]You have an error" keeps "[a][b]".
        try {
            OpenConnection(ConnectionString())->Execute("bogus");
        } catch (const db::DbError& error) {
            std::string text = error.what();
            return text.substr(0, text.rfind(']') + 1);
        }
        // Reached only when "bogus" ran without a DbError.
        ADD_FAILURE() << "the server ran \"bogus\"";
        return {};
    }

    // The transcript of a session that only listed the tables, without the tables of
    // other tests when the database is shared.
    std::string OwnTablesOnly(const std::string& shown) const {
        std::string start = Opening() + "\nSQL>";
        std::string end = "\nSQL>";
        // Unshared, or not shaped as a bare List session, the transcript is returned as it is so
        // the comparison shows the difference.
        if (!Database().Shared() || !shown.starts_with(start) || !shown.ends_with(end))
            return shown;
        std::istringstream listed(
            shown.substr(start.size(), shown.size() - start.size() - end.size()));
        std::string own;
        // Keeps only lines with this test's name prefix, dropping tables that other tests made in
        // the shared database.
        for (std::string table; std::getline(listed, table);)
            if (table.starts_with(Database().Name("")))
                own += table + "\n";
        return start + own + end;
    }

    // A connection string this backend refuses, and the driver's message for it.
    std::pair<std::string, std::string> RefusedConnection() const {
        // A SQLite file in a directory that does not exist cannot be opened or created; MariaDB
        // runs are given the SQLite driver's string for this.
        if (!IsPostgres()) { // MariaDB too: a SQLite file through the ODBC driver
            std::string path = (Database().Directory() / "missing" / "x.db").string();
            return {OnPath(IsMariaDb() ? Backend::SQLite : GetParam(),
                           "Driver=SQLite3;Database=" + path),
                    IsNative() ? "unable to open database file: " + path
                               : "[SQLite]connect failed"};
        }
        // PostgreSQL refuses the right user with a wrong password.
        std::string user = AttributeOf(ConnectionString(), "UID");
        // libpq ends its message with a line end of its own.
        return {WithAttribute(ConnectionString(), "PWD", "wrong-password"),
                "connection to server at \"" + AttributeOf(ConnectionString(), "Server") +
                    "\", port " + AttributeOf(ConnectionString(), "Port") +
                    " failed: FATAL:  password authentication failed for user \"" + user + "\"\n"};
    }
};

TEST_P(DialogueTest, RefusedConnectionsAskAgainUntilOneOpens) {
    auto [refused, message] = RefusedConnection();
    // Three attempts: the missing driver, the refused string, then the test database, which opens.
    ScriptedIo io({kMissingDriver, refused, ConnectionString()});
    console::RunConsole(io);

    std::string untilConnected = kGreeting + "CS>连接错误：" + kMissingDriverError + "\n" +
                                 "CS>连接错误：" + message + "\n" + "CS>" + kConnected;
    EXPECT_EQ(io.Shown(), untilConnected + kCommands + "\nSQL>");
    // Typed-ahead input is dropped once, between the connection and the first SQL>.
    EXPECT_EQ(io.DropsAt(), std::vector<std::size_t>{untilConnected.size()});
}

TEST_P(DialogueTest, EndOfInputAtTheConnectionPromptEndsTheDialogue) {
    // With no answers, the very first read reports end of input.
    ScriptedIo io({});
    console::RunConsole(io);
    EXPECT_EQ(io.Shown(), kGreeting + "CS>");
    EXPECT_TRUE(io.DropsAt().empty());
}

TEST_P(DialogueTest, EndOfInputAtTheStatementPromptEndsTheDialogue) {
    EXPECT_EQ(Session({}), Opening() + "\nSQL>");
    // The final SQL> is the read that reports end of input.
    EXPECT_EQ(Session({"select 1 as one"}), AfterOpening("\nSQL>执行成功.\none\n1\n"
                                                         "\nSQL>"));
}

TEST_P(DialogueTest, ListShowsTheTables) {
    std::string t1 = Database().Name("t_1");
    std::string tx1 = Database().Name("tx1");
    // Created in name order: the SQLite driver lists tables in the order they were
    // created, the PostgreSQL driver by name, the MariaDB driver by name in the server's
    // collation, where the underscore comes before letters only in binary order.
    Database().Run({"create table " + t1 + " (a integer)", "create table " + tx1 + " (c integer)"});
    std::string listed = IsMariaDb() ? tx1 + "\n" + t1 + "\n" : t1 + "\n" + tx1 + "\n";
    EXPECT_EQ(OwnTablesOnly(Session({"List"})), AfterOpening("\nSQL>" + listed + "\nSQL>"));
}

TEST_P(DialogueTest, ListShowsTheFieldsOfExactlyTheNamedTable) {
    // As a catalogue pattern "t_1" would also match "tx1".
    std::string t1 = Database().Name("t_1");
    std::string tx1 = Database().Name("tx1");
    Database().Run({"create table " + t1 + " (a integer, b varchar(10))",
                    "create table " + tx1 + " (c integer)"});
    // Only a table whose name equals the argument is listed, so "t%" matches nothing instead of
    // acting as a pattern; the command's word is taken in any letter case with extra blanks.
    EXPECT_EQ(Session({"List " + t1, "List " + tx1, "list   " + t1, "LIST " + Database().Name("t%"),
                       "List missing"}),
              AfterOpening("\nSQL>a\nb\n"
                           "\nSQL>c\n"
                           "\nSQL>a\nb\n"
                           "\nSQL>"
                           "\nSQL>"
                           "\nSQL>"));
}

TEST_P(DialogueTest, ListRefusesATableNameTooLongForTheDriver) {
    if (IsNative())
        GTEST_SKIP() << "libpq takes names of any length: no table has this one";
    // A 40,000-byte name is refused with its length shown, and the next statement still runs.
    std::string shown = Session({"List " + std::string(40'000, 't'), "select 1 as one"});
    EXPECT_NE(shown.find("\nSQL>执行错误：表名太长（40000 字节）"), std::string::npos)
        << shown.substr(0, 400);
    EXPECT_TRUE(shown.ends_with("\nSQL>执行成功.\none\n1\n\nSQL>"))
        << shown.substr(shown.size() - 200);
}

// Headings are the columns' labels: a computed column is headed by its expression.
TEST_P(DialogueTest, ComputedColumnsAreHeadedByTheirLabels) {
    std::string shown = Session({"select 2.5 as \"x.y\", 7 as seven"});
    EXPECT_NE(shown.find("\nSQL>执行成功.\nx.y\tseven\n"), std::string::npos) << shown;
    if (!IsPostgres()) {
        // An unlabelled expression is headed by its text as written.
        shown = Session({"select 1.5e300, 2.5"});
        EXPECT_NE(shown.find("\nSQL>执行成功.\n1.5e300\t2.5\n"), std::string::npos) << shown;
    }
}

// Tables of another schema are listed qualified, and List takes them that way.
TEST_P(DialogueTest, ListNamesTablesOfOtherSchemasQualified) {
    if (IsMariaDb())
        GTEST_SKIP() << "MariaDB has no schemas: its databases are catalogs, and the table "
                        "list names the connection's own database only";
    // Creates unqualified tables and the schema "other", which a shared database could already
    // hold.
    if (!IsPostgres() || Database().Shared())
        GTEST_SKIP() << "needs a PostgreSQL database of the test's own";
    Database().Run({"create table orders (own integer)", "create schema other",
                    "create table other.orders (theirs integer)",
                    "create table other.only_here (here integer)"});
    // The connection's own schema is listed unqualified and wins for "List orders"; other schemas
    // need their prefix.
    EXPECT_EQ(Session({"List", "List other.only_here", "List other.orders", "List orders",
                       "select * from other.only_here"}),
              AfterOpening("\nSQL>other.only_here\nother.orders\norders\n"
                           "\nSQL>here\n"
                           "\nSQL>theirs\n"
                           "\nSQL>own\n"
                           "\nSQL>执行成功.\nhere\n"
                           "\nSQL>"));
}

TEST(AffectedRowsTextTest, CountsAreShownInFull) {
    // Zero and -1 both give the plain success text; counts beyond 32 bits are shown with every
    // digit.
    const std::vector<std::pair<long long, std::string>> cases = {
        {3, "该语句执行影响了 3 记录"},
        {3'000'000'000LL, "该语句执行影响了 3000000000 记录"},
        {9'223'372'036'854'775'807LL, "该语句执行影响了 9223372036854775807 记录"},
        {0, "执行成功."},
        {-1, "执行成功."},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(console::AffectedRowsText(count), text) << count;
}

TEST_P(DialogueTest, UpdateOfSomeRowsReportsTheirNumber) {
    Database().Run({"create table t (a integer, b varchar(10))",
                    "insert into t values (1, 'x'), (2, 'x'), (3, 'x'), (4, 'y')"});
    // Three of the four rows have b = 'x'.
    EXPECT_EQ(Session({"update t set b = 'z' where b = 'x'"}),
              AfterOpening("\nSQL>该语句执行影响了 3 记录\n"
                           "\nSQL>"));
    // Read on a separate connection, so the update was committed and not only shown.
    EXPECT_EQ(Database().Query("select a from t where b = 'z' order by a"),
              (std::vector<std::string>{"1", "2", "3"}));
}

TEST_P(DialogueTest, UpdateOfNoRowReportsSuccess) {
    Database().Run({"create table t (a integer)", "insert into t values (1)"});
    // An update that changes nothing and a statement with no row count both give the plain success
    // text.
    EXPECT_EQ(Session({"update t set a = 2 where a = 5", "create table u (x integer)"}),
              AfterOpening("\nSQL>执行成功.\n"
                           "\nSQL>执行成功.\n"
                           "\nSQL>"));
}

TEST_P(DialogueTest, QueryPrintsAHeaderAndTabSeparatedRowsWithNullAsNothing) {
    Database().Run({"create table t (id integer, name varchar(20), note varchar(20))",
                    "insert into t values (1, '汉字', 'a b'), (2, NULL, '😀'), (3, '', NULL)"});
    EXPECT_EQ(Session({"select id, name, note from t order by id"}),
              AfterOpening("\nSQL>执行成功.\n"
                           "id\tname\tnote\n"
                           "1\t汉字\ta b\n"
                           "2\t\t😀\n"
                           "3\t\t\n"
                           "\nSQL>"));
}

TEST_P(DialogueTest, QueryWithoutRowsPrintsOnlyTheHeader) {
    Database().Run({"create table t (id integer, name varchar(20))"});
    EXPECT_EQ(Session({"select id, name from t where id > 0"}), AfterOpening("\nSQL>执行成功.\n"
                                                                             "id\tname\n"
                                                                             "\nSQL>"));
}

TEST_P(DialogueTest, FloatingPointValuesUseTheUsersDecimalSeparator) {
    Database().Run({"create table m (x double precision)", "insert into m values (1.5)"});
    // With ',' as the user's separator, 1.5 is shown as 1,5.
    EXPECT_EQ(Session({"select x from m"}, ','), AfterOpening("\nSQL>执行成功.\n"
                                                              "x\n1,5\n"
                                                              "\nSQL>"));
}

TEST_P(DialogueTest, StatementErrorIsShownAndTheNextStatementRuns) {
    EXPECT_EQ(Session({"bogus statement", "select 2 as two"}),
              AfterOpening("\nSQL>执行错误：" + SyntaxErrorNear("bogus", "bogus statement") + "\n" +
                           "\nSQL>执行成功.\ntwo\n2\n"
                           "\nSQL>"));
}

TEST_P(DialogueTest, ExitInAnyLetterCaseEndsTheDialogue) {
    // Blanks, a tab or a carriage return around Exit still end the dialogue.
    for (const char* exit : {"Exit", "exit", "EXIT", "eXiT", "  Exit\t", "Exit\r"}) {
        SCOPED_TRACE(testing::Message() << "exit typed as \"" << exit << "\"");
        ScriptedIo io({ConnectionString(), exit, "select 1"});
        console::RunConsole(io);
        EXPECT_EQ(io.Shown(), Opening() + "\nSQL>");
        // The unread "select 1" shows the dialogue stopped at Exit.
        EXPECT_EQ(io.UnreadAnswers(), 1U);
    }
}

TEST_P(DialogueTest, CommandLookalikesRunAsStatements) {
    struct Case {
        const char* line;
        const char* firstWord;
        const char* mariaDbQuotes; // MariaDB quotes the statement, the final ';' left off
    };
    // libpq shows the whole line, a tab as a blank; MariaDB leaves off the final ';'.
    auto QuotedLine = [&](const Case& lookalike) {
        std::string line = IsNative() ? lookalike.line : lookalike.mariaDbQuotes;
        std::replace(line.begin(), line.end(), '\t', ' ');
        return IsNative() ? line : std::string(lookalike.mariaDbQuotes);
    };
    // Each line only looks like a command, so it goes to the server and fails as a syntax error at
    // its first word.
    for (Case lookalike :
         {Case{"Exit now", "Exit", "Exit now"}, Case{"Listing", "Listing", "Listing"},
          Case{"List\tt", "List", "List\tt"}, Case{"Exit;", "Exit", "Exit"}}) {
        SCOPED_TRACE(lookalike.line);
        EXPECT_EQ(Session({lookalike.line}),
                  AfterOpening("\nSQL>执行错误：" +
                               SyntaxErrorNear(lookalike.firstWord, QuotedLine(lookalike)) + "\n" +
                               "\nSQL>"));
    }
}

TEST_P(DialogueTest, BlankLinesAtTheStatementPromptAskAgainAtOnce) {
    // Each of the four blank lines costs only a prompt: five prompts precede the select's result.
    EXPECT_EQ(Session({"", "   ", "\t", "\r", "select 1 as one", ""}),
              AfterOpening("\nSQL>SQL>SQL>SQL>SQL>执行成功.\none\n1\n"
                           "\nSQL>SQL>"));
}

TEST_P(DialogueTest, LinesAreTrimmedOfSpacesAndControlCharacters) {
    Database().Run({"create table t (a integer)"});
    // Leading and trailing blanks, tabs, carriage returns and the control byte are trimmed at both
    // CS> and SQL>.
    EXPECT_EQ(
        Converse({"  " + ConnectionString() + " \r", "\t List t \r", "\x01select 2 as two\r\n"}),
        AfterOpening("\nSQL>a\n"
                     "\nSQL>执行成功.\ntwo\n2\n"
                     "\nSQL>"));
}

TEST_P(DialogueTest, CancelledBuilderWritesAnEmptyLineAndAsksAgain) {
    // The first empty answer opens the builder, the second cancels its choice, and CS> asks again.
    ScriptedIo io({"", "", ConnectionString()});
    console::RunConsole(io);
    std::string start = kGreeting + "CS>";
    std::string listing = TargetListingAt(io.Shown(), start.size());
    EXPECT_EQ(io.Shown(),
              start + listing + kChoicePrompt + "\n" + "CS>" + kConnected + kCommands + "\nSQL>");
}

TEST_P(DialogueTest, LoginIsAskedAtEveryAttemptAndCanBeCancelled) {
    // The string's own user name is offered; an empty password keeps the string's own.
    std::string connection =
        IsSqlite() ? WithAttribute(ConnectionString(), "UID", "console_user") : ConnectionString();
    std::string user = AttributeOf(connection, "UID");
    // The first attempt is cancelled; the second keeps the string's own password by answering with
    // an empty one.
    ScriptedLogin login({std::nullopt, db::Credentials{user, ""}});

    EXPECT_EQ(Converse({connection, connection}, &login),
              kGreeting + "CS>连接错误：登录已取消\n" + "CS>" + kConnected + kCommands + "\nSQL>");
    EXPECT_EQ(login.AskedNames(), (std::vector<std::string>{user, user}));
}

// The server ends the session under a statement: the row it sent first is shown, then
// libpq's message; later statements report the lost connection, and the dialogue goes on.
TEST_P(DialogueTest, LostServerIsReportedAndTheDialogueGoesOn) {
    if (!IsNative() || IsSqlite())
        GTEST_SKIP() << "the ODBC driver's words for a lost server are its own; SQLite has none";
    // The session ends its own server process.
    std::string shown = Session({"select pg_terminate_backend(pg_backend_pid())", "select 1"});
    EXPECT_EQ(shown, AfterOpening("\nSQL>执行成功.\npg_terminate_backend\nTrue\n"
                                  "执行错误：FATAL:  57P01: terminating connection due to "
                                  "administrator command\n"
                                  "\nSQL>执行错误：no connection to the server\n\n"
                                  "\nSQL>"));
}

ORL_INSTANTIATE_BACKENDS(DialogueTest);

class SqliteBuilderTest : public ::testing::Test {
protected:
    // A fresh SQLite file for each test.
    std::unique_ptr<ScratchDatabase> database_ = ScratchDatabase::CreateSqlite();
};

TEST_F(SqliteBuilderTest, ChosenDriverAndDatabaseConnectAtOnce) {
    database_->Run({"create table built_here (a integer)"});
    std::string path = AttributeOf(database_->ConnectionString(), "Database");
    // An empty answer opens the builder; "0" and "x" are refused as invalid numbers, each followed
    // by the choice prompt again; then the SQLite3 driver's number, the file for its Database
    // keyword, and List.
    ScriptedIo io({"", "0", "x", NumberOfDriver("SQLite3"), path, "List"});
    console::RunConsole(io);

    std::string start = kGreeting + "CS>";
    std::string listing = TargetListingAt(io.Shown(), start.size());
    EXPECT_EQ(io.Shown(), start + listing + kChoicePrompt + "无效的编号\n" + kChoicePrompt +
                              "无效的编号\n" + kChoicePrompt + "Database：" +
                              "Driver=SQLite3;Database=" + path + "\n" + kConnected + kCommands +
                              "\nSQL>built_here\n"
                              "\nSQL>");
}

TEST_F(SqliteBuilderTest, EndOfInputAtTheChoiceEndsTheDialogue) {
    // End of input at the choice cancels the builder, and CS> then reads end of input too.
    ScriptedIo io({""});
    console::RunConsole(io);
    std::string start = kGreeting + "CS>";
    std::string listing = TargetListingAt(io.Shown(), start.size());
    EXPECT_EQ(io.Shown(), start + listing + kChoicePrompt + "\nCS>");
}

class PostgresOnlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::optional<std::string> server = EnvironmentValue("ORLENTIS_TEST_PG");
        // Without a server the test is skipped, not failed.
        if (!server)
            GTEST_SKIP() << "ORLENTIS_TEST_PG is not set: no PostgreSQL server to test against";
        database_ = ScratchDatabase::CreatePostgres(*server);
    }

    std::string Attribute(std::string_view key) const {
        return AttributeOf(database_->ConnectionString(), key);
    }

    std::unique_ptr<ScratchDatabase> database_;
};

// The builder on a server's driver: its keywords asked one by one, the password masked.
class ServerBuilderTest : public BackendTest {
protected:
    std::string Attribute(std::string_view key) const {
        return AttributeOf(ConnectionString(), key);
    }
};
ORL_INSTANTIATE_SERVERS(ServerBuilderTest);

TEST_P(ServerBuilderTest, BuilderAsksServerKeywordsAndShowsThePasswordMasked) {
    const std::string driver = IsMariaDb() ? "MariaDB Unicode" : "PostgreSQL Unicode";
    const std::string defaultPort = IsMariaDb() ? "3306" : "5432";
    // MariaDB's current user is user@host.
    const std::string whoAmI = IsMariaDb() ? "select substring_index(current_user(), '@', 1) as u"
                                           : "select current_user as u";
    // An empty Port answers with the default the builder offers.
    std::string port = Attribute("Port").empty() ? defaultPort : Attribute("Port");
    ScriptedIo io({"", NumberOfDriver(driver), Attribute("Server"), port, Attribute("Database"),
                   Attribute("UID"), Attribute("PWD"), whoAmI});
    console::RunConsole(io);

    std::string start = kGreeting + "CS>";
    std::string listing = TargetListingAt(io.Shown(), start.size());
    std::string shownString = "Driver=" + driver + ";Server=" + Attribute("Server") +
                              ";Port=" + port + ";Database=" + Attribute("Database") +
                              ";UID=" + Attribute("UID") + ";PWD=******";
    // The password is shown as six asterisks in the built string while the other keywords show as
    // typed.
    EXPECT_EQ(io.Shown(), start + listing + kChoicePrompt + "Server [127.0.0.1]：" + "Port [" +
                              defaultPort + "]：Database：UID：PWD：" + shownString + "\n" +
                              kConnected + kCommands + "\nSQL>执行成功.\nu\n" + Attribute("UID") +
                              "\n\nSQL>");
    for (const ScriptedIo::Read& read : io.Reads())
        EXPECT_EQ(read.secret, read.prompt == "PWD：") << read.prompt;
}

TEST_F(PostgresOnlyTest, TypedPasswordReplacesTheStringsOwn) {
    // The one reply's wrong password must override the correct one in the string; the refusal that
    // follows is asked again at CS>, where end of input ends the dialogue.
    ScriptedLogin login({db::Credentials{Attribute("UID"), "wrong-password"}});
    std::string shown = Converse({database_->ConnectionString()}, &login);
    EXPECT_NE(shown.find("CS>连接错误：connection to server at"), std::string::npos) << shown;
    EXPECT_NE(shown.find("password authentication failed for user \"" + Attribute("UID") + "\""),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find(kConnected), std::string::npos) << shown;
}

} // namespace
} // namespace orl::test
