// The built program on a pseudo-terminal that is its controlling terminal: the window
// title, the login asked on the terminal, keys typed during a connection attempt, and
// line editing. The terminal turns "\n" into "\r\n" on output.

#include "ChildProcess.h"
#include "Connection.h"
#include "ScratchDatabase.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace orl::test {
namespace {

const std::string kProgram = ORLENTIS_EXECUTABLE;
const std::string kTitle = "\033]0;Morvane Orlentis 工具 v1.0\007";
const char kEndOfInput[] = "\x04"; // Ctrl-D

std::string Visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\033')
            out += "\\e";
        else if (static_cast<unsigned char>(c) < 0x20 && c != '\n')
            out += "^" + std::string(1, static_cast<char>(c + '@'));
        else
            out += c;
    }
    return out;
}

// True when the process has `path` open.
bool HasOpen(pid_t pid, const std::filesystem::path& path) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == path)
            return true;
    }
    return false;
}

class TerminalTest : public ::testing::Test {
protected:
    void Start() {
        session_ = std::make_unique<TerminalSession>(
            std::vector<std::string>{kProgram},
            EnvironmentChanges{{"TERM", "dumb"}, {"LC_ALL", "C.UTF-8"}});
    }

    TerminalSession& Session() { return *session_; }

    // The next thing the terminal shows is eventually `text`.
    ::testing::AssertionResult Shows(const std::string& text) {
        if (session_->WaitFor(text))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the terminal never showed \"" << Visible(text)
                                             << "\" after what it matched; it showed:\n"
                                             << Visible(session_->Output());
    }

    // Waits until `prompt` is shown and the program reads with echo off: line editing at
    // CS> and SQL>, the hidden password at its prompt. Both prompts appear before echo is
    // switched off, and keys typed in between would be echoed by the terminal or lost.
    ::testing::AssertionResult Prompted(const std::string& prompt) {
        if (auto shown = Shows(prompt); !shown)
            return shown;
        if (session_->WaitUntil([&] { return !session_->Echoing(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "echo stayed on after \"" << Visible(prompt) << "\":\n"
               << Visible(session_->Output());
    }

    // Starts the program and connects with `connectionString`, answering both login
    // prompts with Enter, up to the first SQL> prompt.
    ::testing::AssertionResult StartConnected(const std::string& connectionString) {
        Start();
        if (auto shown = Prompted("CS>"); !shown)
            return shown;
        session_->Type(connectionString + "\n");
        if (auto shown = Shows("用户名："); !shown)
            return shown;
        session_->Type("\n");
        if (auto shown = Prompted("密码："); !shown)
            return shown;
        session_->Type("\n");
        return Prompted("SQL>");
    }

    ::testing::AssertionResult EndsWithExitCodeZero() {
        std::optional<int> code = session_->WaitForExit();
        if (code == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "exit code " << (code ? std::to_string(*code) : "none (killed)") << ":\n"
               << Visible(session_->Output());
    }

    std::unique_ptr<ScratchDatabase> database_ = ScratchDatabase::CreateSqlite();
    std::unique_ptr<TerminalSession> session_;
};

TEST_F(TerminalTest, TitleComesFirstThenTheGreeting) {
    Start();
    ASSERT_TRUE(Prompted("CS>"));
    EXPECT_EQ(Session().Output(),
              kTitle + "\r\n请输入数据连接串，直接回车则使用对话框进行设置\r\nCS>");
    Session().Type(kEndOfInput);
    EXPECT_TRUE(EndsWithExitCodeZero());
}

TEST_F(TerminalTest, LoginOffersTheStringsUserAndDoesNotEchoThePassword) {
    Start();
    ASSERT_TRUE(Prompted("CS>"));
    Session().Type(database_->ConnectionString() + ";UID=string_user\n");
    ASSERT_TRUE(Shows("\r\n用户名 [string_user]："));
    Session().Type("typed_user\n");
    ASSERT_TRUE(Shows("typed_user\r\n"));
    ASSERT_TRUE(Prompted("密码："));
    Session().Type("typed-secret-42\n");
    ASSERT_TRUE(Shows("\r\n连接成功！\r\n"));
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("exit\n");
    EXPECT_TRUE(EndsWithExitCodeZero());
    EXPECT_EQ(Session().Output().find("typed-secret-42"), std::string::npos)
        << Visible(Session().Output());
}

TEST_F(TerminalTest, EndOfInputAtALoginPromptCancelsThatAttempt) {
    for (bool atPassword : {false, true}) {
        SCOPED_TRACE(atPassword ? "Ctrl-D at the password" : "Ctrl-D at the user name");
        Start();
        ASSERT_TRUE(Prompted("CS>"));
        Session().Type(database_->ConnectionString() + "\n");
        ASSERT_TRUE(Shows("\r\n用户名："));
        if (atPassword) {
            Session().Type("\n");
            ASSERT_TRUE(Prompted("密码："));
        }
        Session().Type(kEndOfInput);
        ASSERT_TRUE(Prompted("\r\n连接错误：登录已取消\r\nCS>"));

        // The next attempt asks again.
        Session().Type(database_->ConnectionString() + "\n");
        ASSERT_TRUE(Shows("\r\n用户名："));
        Session().Type("\n");
        ASSERT_TRUE(Prompted("密码："));
        Session().Type("\n");
        ASSERT_TRUE(Shows("\r\n连接成功！\r\n"));
        ASSERT_TRUE(Prompted("SQL>"));
        Session().Type(kEndOfInput);
        EXPECT_TRUE(EndsWithExitCodeZero());
    }
}

// The attempt is held up by a lock on the database, so the keys surely arrive while it
// runs; the terminal's echo shows that they were received.
TEST_F(TerminalTest, KeysTypedWhileConnectingAreDropped) {
    database_->Run({"create table t (a integer)"});
    db::Connection lockHolder;
    lockHolder.SetConnectionString(database_->ConnectionString());
    lockHolder.Open();
    lockHolder.Execute("begin exclusive");

    Start();
    ASSERT_TRUE(Prompted("CS>"));
    Session().Type(database_->ConnectionString() + ";Timeout=100000\n");
    ASSERT_TRUE(Shows("用户名："));
    Session().Type("\n");
    ASSERT_TRUE(Prompted("密码："));
    Session().Type("\n");
    std::filesystem::path file = AttributeOf(database_->ConnectionString(), "Database");
    ASSERT_TRUE(Session().WaitUntil([&] { return HasOpen(Session().Pid(), file); }))
        << "the connection attempt never opened " << file;
    Session().Type("select 1 as typed_ahead\n");
    ASSERT_TRUE(Shows("select 1 as typed_ahead\r\n"));
    lockHolder.Execute("commit");

    ASSERT_TRUE(Shows("连接成功！\r\n"));
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("select 2 as typed_after\n");
    ASSERT_TRUE(Shows("执行成功.\r\ntyped_after\r\n2\r\n"));
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("exit\n");
    EXPECT_TRUE(EndsWithExitCodeZero());
    EXPECT_EQ(Session().Output().find("typed_ahead\r\n1"), std::string::npos)
        << Visible(Session().Output());
}

TEST_F(TerminalTest, StatementPromptHasLineEditingAndHistory) {
    ASSERT_TRUE(StartConnected(database_->ConnectionString()));
    Session().Type("elect 7 as seven\x01s\n"); // Ctrl-A: to the start of the line
    ASSERT_TRUE(Shows("执行成功.\r\nseven\r\n7\r\n"));
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("\x10\n"); // Ctrl-P: the previous line again
    ASSERT_TRUE(Shows("执行成功.\r\nseven\r\n7\r\n"));
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("EXIT\n");
    EXPECT_TRUE(EndsWithExitCodeZero());
}

// The connection string typed at CS> holds a password: recalling lines at SQL> never
// brings it back.
TEST_F(TerminalTest, ConnectionStringStaysOutOfTheStatementHistory) {
    ASSERT_TRUE(StartConnected(database_->ConnectionString() + ";PWD=Hidden-42"));
    Session().Type("\x10\n"); // Ctrl-P: the previous line, of which there is none
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("select 3 as three\n");
    ASSERT_TRUE(Shows("执行成功.\r\nthree\r\n3\r\n"));
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("\x10\x10\n"); // twice back: only the statement is there
    ASSERT_TRUE(Shows("执行成功.\r\nthree\r\n3\r\n"));
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("exit\n");
    EXPECT_TRUE(EndsWithExitCodeZero());
    const std::string afterConnecting =
        Session().Output().substr(Session().Output().find("连接成功"));
    EXPECT_EQ(afterConnecting.find("Hidden-42"), std::string::npos) << Visible(afterConnecting);
    EXPECT_EQ(afterConnecting.find("执行错误"), std::string::npos) << Visible(afterConnecting);
}

// Ctrl-C at the hidden password ends the program; the terminal echoes again afterwards.
TEST_F(TerminalTest, InterruptAtThePasswordLeavesTheTerminalEchoing) {
    Start();
    ASSERT_TRUE(Prompted("CS>"));
    Session().Type(database_->ConnectionString() + "\n");
    ASSERT_TRUE(Shows("用户名："));
    Session().Type("\n");
    ASSERT_TRUE(Prompted("密码："));
    Session().Type("\x03"); // Ctrl-C
    EXPECT_EQ(Session().WaitForExit(), std::nullopt) << Visible(Session().Output());
    EXPECT_TRUE(Session().Echoing());
}

class PostgresTerminalTest : public TerminalTest {
protected:
    void SetUp() override {
        withPassword_ = EnvironmentValue("ORLENTIS_TEST_PG").value_or("");
        withoutPassword_ = EnvironmentValue("ORLENTIS_TEST_PG_NOPWD").value_or("");
        if (withPassword_.empty() || withoutPassword_.empty())
            GTEST_SKIP() << "ORLENTIS_TEST_PG and ORLENTIS_TEST_PG_NOPWD are needed";
    }

    std::string withPassword_;
    std::string withoutPassword_;
};

// Through libpq (the default) and through the ODBC driver alike.
TEST_F(PostgresTerminalTest, TypedCredentialsLogIn) {
    for (const char* path : {"", ";Native=No"}) {
        SCOPED_TRACE(path);
        const std::string withoutPassword = withoutPassword_ + path;
        std::string user = AttributeOf(withPassword_, "UID");
        std::string password = AttributeOf(withPassword_, "PWD");
        Start();
        ASSERT_TRUE(Prompted("CS>"));
        Session().Type(withoutPassword + "\n");
        ASSERT_TRUE(Shows("\r\n用户名："));
        Session().Type(user + "\n");
        ASSERT_TRUE(Prompted("密码："));
        Session().Type("wrong-" + password + "\n");
        ASSERT_TRUE(Shows("连接错误："));
        ASSERT_TRUE(Shows("password authentication failed for user \"" + user + "\""));
        ASSERT_TRUE(Prompted("CS>"));

        Session().Type(withoutPassword + "\n");
        ASSERT_TRUE(Shows("\r\n用户名："));
        Session().Type(user + "\n");
        ASSERT_TRUE(Prompted("密码："));
        Session().Type(password + "\n");
        ASSERT_TRUE(Shows("\r\n连接成功！\r\n"));
        ASSERT_TRUE(Prompted("SQL>"));
        Session().Type("select current_user as who\n");
        ASSERT_TRUE(Shows("who\r\n" + user + "\r\n"));
        ASSERT_TRUE(Prompted("SQL>"));
        Session().Type("exit\n");
        EXPECT_TRUE(EndsWithExitCodeZero());
        EXPECT_EQ(Session().Output().find(password), std::string::npos)
            << Visible(Session().Output());
    }
}

TEST_F(PostgresTerminalTest, EmptyAnswersKeepTheStringsCredentials) {
    std::string user = AttributeOf(withPassword_, "UID");
    Start();
    ASSERT_TRUE(Prompted("CS>"));
    Session().Type(withPassword_ + "\n");
    ASSERT_TRUE(Shows("\r\n用户名 [" + user + "]："));
    Session().Type("\n");
    ASSERT_TRUE(Prompted("密码："));
    Session().Type("\n");
    ASSERT_TRUE(Shows("\r\n连接成功！\r\n"));
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("select current_user as who\n");
    ASSERT_TRUE(Shows("who\r\n" + user + "\r\n"));
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type(kEndOfInput);
    EXPECT_TRUE(EndsWithExitCodeZero());
}

// The server ends the session under a statement: libpq's message (the ODBC driver's on
// that path) is shown, the next statement says the connection is gone, the dialogue goes
// on to Exit, and the program connects again at CS> when it is started anew.
TEST_F(PostgresTerminalTest, ALostServerIsReportedAndTheProgramGoesOn) {
    // Enter at both login prompts keeps the string's credentials.
    auto startConnected = [this](const std::string& connection) {
        Start();
        if (auto shown = Prompted("CS>"); !shown)
            return shown;
        Session().Type(connection + "\n");
        if (auto shown = Shows("用户名 ["); !shown)
            return shown;
        Session().Type("\n");
        if (auto shown = Prompted("密码："); !shown)
            return shown;
        Session().Type("\n");
        return Prompted("SQL>");
    };
    for (const std::string& connection : {withPassword_, withPassword_ + ";Native=No"}) {
        SCOPED_TRACE(connection);
        const bool native = connection == withPassword_;
        ASSERT_TRUE(startConnected(connection));
        Session().Type("select pg_terminate_backend(pg_backend_pid()) as ended\n");
        ASSERT_TRUE(Shows("执行错误："));
        if (native)
            ASSERT_TRUE(Shows("FATAL:  57P01: terminating connection due to administrator "
                              "command\r\n"));
        ASSERT_TRUE(Prompted("SQL>"));
        Session().Type("select 1 as one\n");
        ASSERT_TRUE(Shows("执行错误："));
        if (native)
            ASSERT_TRUE(Shows("no connection to the server\r\n"));
        ASSERT_TRUE(Prompted("SQL>"));
        Session().Type("exit\n");
        EXPECT_TRUE(EndsWithExitCodeZero());

        ASSERT_TRUE(startConnected(connection));
        Session().Type("select 2 as two\n");
        ASSERT_TRUE(Shows("two\r\n2\r\n"));
        ASSERT_TRUE(Prompted("SQL>"));
        Session().Type("exit\n");
        EXPECT_TRUE(EndsWithExitCodeZero());
    }
}

} // namespace
} // namespace orl::test

namespace orl::test {
namespace {

const char kInterrupt[] = "\x03"; // Ctrl-C

// On both ways to SQLite: through ODBC (streaming with StepAPI) and through libsqlite3.
class TerminalPathTest : public TerminalTest, public ::testing::WithParamInterface<Backend> {
protected:
    std::string Streaming() const {
        return OnPath(GetParam(), database_->ConnectionString()) + ";StepAPI=1";
    }
};
INSTANTIATE_TEST_SUITE_P(, TerminalPathTest,
                         ::testing::Values(Backend::SQLite, Backend::SQLiteNative), BackendName);

// Ctrl-C stops a statement while the database works on it and while its rows are
// printed; each time the driver's message follows whole lines and the dialogue goes on.
TEST_P(TerminalPathTest, CtrlCStopsTheStatementAndTheDialogueGoesOn) {
    ASSERT_TRUE(StartConnected(Streaming()));

    Session().Type("with recursive c(n) as (select 1 union all select n + 1 from c) "
                   "select count(*) from c\n");
    ASSERT_TRUE(Shows("from c\r\n"));
    std::this_thread::sleep_for(1s); // let the statement reach the database
    Session().Type(kInterrupt);
    ASSERT_TRUE(Shows("执行错误："));
    ASSERT_TRUE(Prompted("SQL>"));

    Session().Type("with recursive c(n) as (select 1 union all select n + 1 from c) "
                   "select n, 'row' as tail from c\n");
    ASSERT_TRUE(Shows("\trow\r\n"));
    Session().Type(kInterrupt);
    ASSERT_TRUE(Shows("执行错误："));
    std::string printed = Session().Output();
    std::string beforeMessage = printed.substr(0, printed.rfind("执行错误："));
    // The terminal echoes Ctrl-C as ^C wherever the output was at the time.
    for (std::size_t at; (at = beforeMessage.find("^C")) != std::string::npos;)
        beforeMessage.erase(at, 2);
    EXPECT_TRUE(beforeMessage.ends_with("\trow\r\n"))
        << Visible(beforeMessage.substr(beforeMessage.size() - 200));
    ASSERT_TRUE(Prompted("SQL>"));

    Session().Type("select 'still here' as after_stop\n");
    ASSERT_TRUE(Shows("still here\r\n"));
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("exit\n");
    EXPECT_TRUE(EndsWithExitCodeZero());
}

// As in a shell, Ctrl-C at the statement prompt drops what was typed and asks again.
TEST_F(TerminalTest, CtrlCAtThePromptDropsTheTypedLine) {
    ASSERT_TRUE(StartConnected(database_->ConnectionString()));
    Session().Type("select 'dropped' as 列");
    ASSERT_TRUE(Shows("as 列"));
    Session().Type(kInterrupt);
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("select '中文' as 列\n");
    ASSERT_TRUE(Shows("执行成功.\r\n列\r\n中文\r\n"));
    ASSERT_TRUE(Prompted("SQL>"));
    Session().Type("exit\n");
    EXPECT_TRUE(EndsWithExitCodeZero());
    EXPECT_EQ(Session().Output().find("dropped\r\n"), std::string::npos)
        << Visible(Session().Output());
}

} // namespace
} // namespace orl::test
