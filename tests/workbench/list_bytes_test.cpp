// List files read, edited and closed through the window, byte for byte: what the user did
// not change is never rewritten, a file that could not be read is never written over, and
// a replaced file leaves its previous version beside it.
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>

#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

// Keys go where a user's keys go: to the widget that has the focus.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}
void Keys(const QString& text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
}

class ListBytesTest : public WindowTest {
protected:
    // The text with "$CONN" standing for the test database's connection string.
    std::string Expand(std::string text) const {
        for (size_t at; (at = text.find("$CONN")) != std::string::npos;)
            text.replace(at, 5, connectionString_);
        return text;
    }
    QStringList Expand(const QStringList& items) const {
        QStringList expanded;
        for (const QString& item : items)
            expanded << QString::fromStdString(Expand(item.toStdString()));
        return expanded;
    }

    // Clicks into a box's text and replaces it, by typing or by pasting.
    void EnterText(QComboBox* box, const QString& text, bool paste) {
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        Key(Qt::Key_A, Qt::ControlModifier);
        if (paste) {
            QApplication::clipboard()->setText(text);
            Key(Qt::Key_V, Qt::ControlModifier);
        } else {
            Keys(text);
        }
        ASSERT_EQ(box->currentText(), text);
    }
    // Types a new connection string and connects with Alt+C.
    void ConnectByKeys() {
        EnterText(Window().cboConnection, QString::fromStdString(connectionString_), false);
        Key(Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY2(!Window().cboConnection->isEnabled(), LastBox().c_str());
    }
    // Puts a statement in the statement box (pasted, so it may hold line breaks) and opens
    // it with Alt+O.
    void OpenByKeys(const QString& statement) {
        EnterText(Window().cboSQL, statement, true);
        const int before = Window().cboSQL->count();
        Key(Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY2(Window().cboSQL->itemText(0) == statement && Window().cboSQL->count() > before,
                     LastBox().c_str());
    }
    mode_t Mode(const std::string& name) const {
        struct stat info {};
        return stat(Path(name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
};

enum class Edit { None, Connect, OpenStatements };

struct ListCase {
    const char* name;
    const char* file;
    std::string before;
    Edit edit = Edit::None;
    // What the file holds after the close; nullopt: exactly `before`, and no copy made.
    std::optional<std::string> after = std::nullopt;
    bool unreadable = false; // shown once at start, left alone at close
    QStringList items = {};  // what the box showed at start, when given
};

const std::string kUtf16Le = "\xFF\xFE"
                             "D\0S\0N\0=\0-N\x87"
                             "e\r\0\n\0"s;                // DSN=中文 CR LF
const std::string kGbk = "select '\xD6\xD0\xCE\xC4'\r\n"; // select '中文'

const ListCase kCases[] = {
    {"unchanged: connected with its first entry, LF line ends",
     "dbc.lst",
     "$CONN\nDSN=b\n",
     Edit::OpenStatements,
     {},
     false,
     {"$CONN", "DSN=b"}},
    {"NUL inside",
     "sql.lst",
     "select 1\r\nselect 2\0tail\r\nselect 3\r\n"s,
     Edit::None,
     {},
     false,
     {"select 1", "select 2"}},
    {"leading NUL", "dbc.lst", "\0DSN=hidden\r\n"s},
    {"leading NUL, then a connection made", "dbc.lst", "\0DSN=hidden\r\n"s, Edit::Connect,
     "$CONN\r\n"},
    {"UTF-16 with a byte-order mark",
     "dbc.lst",
     kUtf16Le,
     Edit::None,
     {},
     false,
     {QStringLiteral("DSN=中文")}},
    {"UTF-16 without a byte-order mark",
     "dbc.lst",
     "D\0S\0N\0=\0x\0\r\0\n\0"s,
     Edit::None,
     {},
     false,
     {"D"}},
    {"UTF-8 with a byte-order mark",
     "sql.lst",
     "\xEF\xBB\xBFselect '中文'\r\n",
     Edit::None,
     {},
     false,
     {QStringLiteral("select '中文'")}},
    {"GBK", "sql.lst", kGbk, Edit::None, {}, false, {QStringLiteral("select '中文'")}},
    {"Latin-1, then a connection made",
     "dbc.lst",
     "DSN=x;PWD=p\xE4sswort\r\n",
     Edit::Connect,
     {},
     true},
    {"invalid UTF-8, then statements run",
     "sql.lst",
     "select '\x80'\r\n",
     Edit::OpenStatements,
     {},
     true},
    {"a multi-line statement run beside others", "sql.lst", "select 1\r\n", Edit::OpenStatements,
     "select 4\r\nselect 1\r\n"},
    {"no file, statements run", "sql.lst", "", Edit::OpenStatements, "select 4\r\n"},
};

// The window is driven as a user would; the files are compared byte for byte afterwards.
TEST_F(ListBytesTest, EachListFileKeepsEveryByteTheUserDidNotChange) {
    for (const ListCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string before = Expand(c.before);
        const std::optional<std::string> after =
            c.after ? std::optional(Expand(*c.after)) : std::nullopt;
        std::filesystem::remove(Path("dbc.lst"));
        std::filesystem::remove(Path("dbc.lst.bak"));
        std::filesystem::remove(Path("sql.lst"));
        std::filesystem::remove(Path("sql.lst.bak"));
        const bool fileAtStart = !(before.empty() && after);
        if (fileAtStart) {
            WriteFile(c.file, before);
            chmod(Path(c.file).c_str(), 0644);
        }
        answers_.boxes.clear();

        {
            auto& window = Window();
            if (!c.items.isEmpty()) {
                EXPECT_EQ(
                    Items(std::string(c.file) == "dbc.lst" ? window.cboConnection : window.cboSQL),
                    Expand(c.items));
            }
            ASSERT_EQ(answers_.boxes.size(), c.unreadable ? 1u : 0u) << LastBox();
            if (c.unreadable) {
                const QString text = answers_.boxes[0].text;
                EXPECT_TRUE(text.contains(QString::fromStdString(Path(c.file).string())))
                    << LastBox();
                EXPECT_TRUE(text.contains(QStringLiteral("不会改写"))) << LastBox();
            }
            if (c.edit != Edit::None)
                ConnectByKeys();
            if (c.edit == Edit::OpenStatements) {
                OpenByKeys(QStringLiteral("select 2\nunion select 3"));
                OpenByKeys(QStringLiteral("select 4"));
                EXPECT_EQ(window.cboSQL->itemText(1), QStringLiteral("select 2\nunion select 3"))
                    << "the statement box keeps it for the session";
            }
        }
        CloseWindow();
        EXPECT_EQ(answers_.boxes.size(), c.unreadable ? 1u : 0u)
            << "said once, at start: " << LastBox();

        if (!after) {
            EXPECT_EQ(ReadFile(c.file), before);
            EXPECT_EQ(Mode(c.file), 0644u) << "not rewritten";
            EXPECT_FALSE(Exists(std::string(c.file) + ".bak"));
        } else {
            EXPECT_EQ(ReadFile(c.file), *after);
            EXPECT_EQ(Mode(c.file), 0600u);
            if (fileAtStart) {
                EXPECT_EQ(ReadFile(std::string(c.file) + ".bak"), before);
                EXPECT_EQ(Mode(std::string(c.file) + ".bak"), 0600u);
            } else {
                EXPECT_FALSE(Exists(std::string(c.file) + ".bak"));
            }
        }
        if (c.edit != Edit::None && std::string(c.file) == "sql.lst") {
            EXPECT_EQ(ReadFile("dbc.lst"), connectionString_ + "\r\n") << "the other list is saved";
        }
    }
}

TEST_F(ListBytesTest, EachSaveKeepsOneGenerationBeside) {
    WriteFile("dbc.lst", "DSN=old\r\n");
    WriteFile("dbc.lst.bak", "DSN=older\r\n");
    ConnectByKeys();
    CloseWindow();
    EXPECT_EQ(ReadFile("dbc.lst"), connectionString_ + "\r\nDSN=old\r\n");
    EXPECT_EQ(ReadFile("dbc.lst.bak"), "DSN=old\r\n");
}

// Runs this very test again as an unprivileged user (root reads any file), with a driver
// list and a temporary directory that user can read.
int RunAsUnprivilegedUser(const char* testName) {
    const std::string filter = "--gtest_filter=ListBytesTest."s + testName;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const pid_t child = fork();
    if (child == 0) {
        setenv("ODBCSYSINI", "/etc", 1);
        setenv("TMPDIR", "/tmp", 1);
        setenv("HOME", "/tmp", 1);
        execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
              self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ListBytesTest, FileTheUserCannotReadIsLeftAloneAtClose) {
    if (geteuid() == 0) {
        ASSERT_EQ(RunAsUnprivilegedUser("FileTheUserCannotReadIsLeftAloneAtClose"), 0);
        return;
    }
    WriteFile("dbc.lst", "DSN=secret;PWD=kept\r\n");
    ASSERT_EQ(chmod(Path("dbc.lst").c_str(), 0000), 0);
    Window();
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_TRUE(answers_.boxes[0].text.contains(QStringLiteral("dbc.lst"))) << LastBox();
    ConnectByKeys(); // the list changes: it is still not written
    CloseWindow();
    EXPECT_EQ(answers_.boxes.size(), 1u) << LastBox();
    EXPECT_EQ(Mode("dbc.lst"), 0000u);
    ASSERT_EQ(chmod(Path("dbc.lst").c_str(), 0600), 0);
    EXPECT_EQ(ReadFile("dbc.lst"), "DSN=secret;PWD=kept\r\n");
    EXPECT_FALSE(Exists("dbc.lst.bak"));
}

} // namespace
