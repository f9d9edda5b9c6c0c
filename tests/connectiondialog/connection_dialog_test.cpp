/*
 * Drives the connection dialog with real key and mouse events, as a user would, and checks what
 * PromptNew and PromptEdit give back, the fields and preview on show, and the message boxes
 * raised. Each test registers an action with WhenShown before calling a prompt; the prompt blocks
 * in the dialog's modal loop, and the action runs inside it. The boxes raised while a dialog runs
 * are recorded in answers_.boxes. Expected error text is not spelled out: OpenError opens a
 * Connection on the same string, so each box is compared with the driver's own message. The
 * fixture gives each test a fresh temporary directory whose name holds a blank, and removes it
 * afterwards.
 */
#include "Connection.h"
#include "ConnectionDialog.h"
#include "DbError.h"
#include "ModalAnswers.h"
#include "UserDataSource.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// Failure messages show QStrings as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace orl::framework;
using orl::workbench::TfrmConnection;
using Kind = orl::db::ConnectionTarget::Kind;

namespace {

// fromStdString reads the bytes as UTF-8, so paths with Chinese characters keep them.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Types text as key events, one character at a time, into the focused control;
// QTest::keyClicks would turn characters outside Latin-1 into nothing.
void TypeText(const QString& text) {
    for (QChar c : text) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        // ASCII characters get the key code of their upper-case form, because Qt's letter keys
        // share upper-case codes: 'a' becomes Qt::Key_A (0x41). Any other character gets
        // Key_unknown. The text argument carries the character itself, and that is what a line
        // edit inserts.
        Qt::Key key = c.unicode() < 0x80 ? Qt::Key(QChar(c).toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, target, key, QString(c), Qt::NoModifier);
    }
}

void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    // A failed ASSERT here returns only from this helper. The calling test goes on, and its later
    // checks report what follows.
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
}

// Clicks into a field and replaces what it holds by typing.
void Retype(QLineEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    // The click must leave the edit focused, because PressKey and TypeText send to whatever holds
    // the focus. Ctrl+A then selects the old text so the typing replaces it instead of appending.
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    TypeText(text);
}

// Chooses a driver or data source in the target list with the keyboard: Home, then
// Down until it is reached.
void ChooseTarget(TfrmConnection& dialog, const QString& name, Kind kind) {
    // The combo index of the named item; a negative value means the list does not hold it.
    int item = dialog.FindTargetItem(name, kind);
    ASSERT_GE(item, 0) << name.toStdString() << " is not in the list";
    // The dialog opens with the focus there; from a field below it, Shift+Tab leads back.
    for (int i = 0; i < 20 && QApplication::focusWidget() != dialog.cbxTarget; ++i)
        PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    // The Backtab loop stops after 20 presses, so a focus that never returns to the list fails
    // here instead of looping.
    ASSERT_EQ(QApplication::focusWidget(), dialog.cbxTarget);
    // Home selects index 0, so `item` Down presses end on index `item`: for item 3, Home and three
    // Downs give index 3. Moving by keyboard fires the same selection signals as a user's choice.
    PressKey(Qt::Key_Home);
    for (int i = 0; i < item; ++i)
        PressKey(Qt::Key_Down);
    ASSERT_EQ(dialog.cbxTarget->currentIndex(), item)
        << dialog.cbxTarget->currentText().toStdString();
}

// The labelled fields on show, top to bottom: caption and value.
std::vector<std::pair<QString, QString>> Fields(const TfrmConnection& dialog) {
    // Only visible labels whose buddy is a line edit are kept. Fields hidden for the current
    // target and controls without labels drop out.
    std::vector<QLabel*> labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible() && qobject_cast<QLineEdit*>(label->buddy()))
            labels.push_back(label);
    // Sorting by y gives the order as seen on screen, whatever the order in which the children
    // were made.
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    std::vector<std::pair<QString, QString>> fields;
    for (QLabel* label : labels)
        fields.emplace_back(label->text(), static_cast<QLineEdit*>(label->buddy())->text());
    return fields;
}

std::vector<std::pair<QString, QString>> OtherRows(const TfrmConnection& dialog) {
    // Reads the table of other keywords as key/value pairs in row order. item() is dereferenced,
    // so both cells of each row are expected to hold items.
    std::vector<std::pair<QString, QString>> rows;
    for (int row = 0; row < dialog.grdOther->rowCount(); ++row)
        rows.emplace_back(dialog.grdOther->item(row, 0)->text(),
                          dialog.grdOther->item(row, 1)->text());
    return rows;
}

QString Preview(const TfrmConnection& dialog) {
    // The preview text, with passwords masked.
    return dialog.mmoPreview->toPlainText();
}

// Returns the message of the DbError thrown while opening the string, or an empty string if it
// opened. Tests compare boxes with this, so they hold whatever the driver says.
std::string OpenError(const std::string& connectionString) {
    try {
        orl::db::Connection connection;
        connection.SetConnectionString(connectionString);
        connection.Open();
    } catch (const orl::db::DbError& error) {
        return error.what();
    }
    return {};
}

class ConnectionDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the Xs in place in pattern's buffer, so pattern names the directory it
        // made. The blank in the name makes typed paths contain one.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orlentis dialog-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        directory_ = pattern;
    }

    void TearDown() override {
        // The error_code overload keeps teardown from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    // Runs `action` on the next builder shown (see the shared WhenShown).
    void WhenShown(std::function<void(TfrmConnection&)> action) {
        ::WhenShown<TfrmConnection>(answers_, [action](TfrmConnection* form) { action(*form); });
    }

    // A SQLite database file with one table, in a directory whose name has a blank.
    std::string NewSqliteFile(const std::string& name) {
        std::string path = (directory_ / name).string();
        // Opening through the SQLite3 driver creates the file, and the table makes it a real
        // database. The connection is closed before the path is handed to the dialog.
        orl::db::Connection connection;
        connection.SetConnectionString("Driver=SQLite3;Database=" + path);
        connection.Open();
        connection.Execute("create table t(x integer)");
        connection.Close();
        return path;
    }

    void ExpectOneBox(const QString& text, const QString& title, int flags) {
        // Exactly one box must have been raised. Flags are compared as a whole value.
        ASSERT_EQ(answers_.boxes.size(), 1u);
        EXPECT_EQ(answers_.boxes[0].text, text);
        EXPECT_EQ(answers_.boxes[0].title, title);
        EXPECT_EQ(answers_.boxes[0].flags, flags);
    }

    // Holds the record of every message box raised during a prompt, in order.
    ModalAnswers answers_;
    std::filesystem::path directory_;
};

TEST_F(ConnectionDialog, SqliteDriverWithATypedPathTestsAndGivesTheStringWithoutBraces) {
    // The file name has Chinese characters and a blank, inside a directory that also has a blank.
    // Typing it checks both the key events and that the result needs no braces.
    std::string path = NewSqliteFile("数据 1.db");
    // The owner form is passed to PromptNew, and the first check confirms the dialog is parented
    // to it.
    TKxForm owner;
    WhenShown([&](TfrmConnection& d) {
        EXPECT_EQ(d.parentWidget(), &owner);
        EXPECT_EQ(d.Caption(), "数据连接");
        ChooseTarget(d, QStringLiteral("SQLite3"), Kind::Driver);
        EXPECT_TRUE(d.cbxTarget->currentText().contains(QStringLiteral("驱动程序")));
        EXPECT_EQ(Fields(d), (std::vector<std::pair<QString, QString>>{{"数据库：", ""}}));
        EXPECT_TRUE(d.btnBrowse->isVisible());
        Retype(d.FieldEdit(QStringLiteral("Database")), Q(path));
        // Test records the success box; Return then accepts through the default button.
        QTest::mouseClick(d.btnTest, Qt::LeftButton);
        PressKey(Qt::Key_Return);
    });
    std::optional<QString> result = orl::workbench::PromptNew(&owner);
    ASSERT_TRUE(result.has_value());
    // The blank in the path does not make the value braced.
    EXPECT_EQ(*result, Q("Driver=SQLite3;Database=" + path));
    ExpectOneBox(QStringLiteral("连接成功！"), QStringLiteral("信息"), mb::ICONINFORMATION);
}

TEST_F(ConnectionDialog, FailedTestShowsTheDriversMessage) {
    // The directory "missing" does not exist, so SQLite cannot create the file. An empty OpenError
    // result would mean it opened anyway.
    std::string path = (directory_ / "missing" / "x.db").string();
    std::string expected = OpenError("Driver=SQLite3;Database=" + path);
    ASSERT_FALSE(expected.empty()) << "the driver opened " << path;
    WhenShown([&](TfrmConnection& d) {
        ChooseTarget(d, QStringLiteral("SQLite3"), Kind::Driver);
        Retype(d.FieldEdit(QStringLiteral("Database")), Q(path));
        // Alt+T is the Test button's accelerator.
        PressKey(Qt::Key_T, Qt::AltModifier);
        // A button's accelerator clicks it a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answers_.boxes.empty(); }, 2000));
        // Escape cancels, so PromptNew gives nullopt while the error box stays recorded.
        PressKey(Qt::Key_Escape);
    });
    EXPECT_EQ(orl::workbench::PromptNew(nullptr), std::nullopt);
    ExpectOneBox(Q(expected), QStringLiteral("错误"), mb::ICONERROR);
}

TEST_F(ConnectionDialog, CancelEscapeAndTheCloseBoxGiveNothing) {
    const std::pair<const char*, std::function<void(TfrmConnection&)>> closers[] = {
        {"Escape", [](TfrmConnection&) { PressKey(Qt::Key_Escape); }},
        {"Cancel button",
         [](TfrmConnection& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }},
        {"Alt+C", [](TfrmConnection&) { PressKey(Qt::Key_C, Qt::AltModifier); }},
        {"close box", [](TfrmConnection& d) { d.close(); }},
    };
    // Each closer runs in a fresh dialog: WhenShown is registered again before each PromptNew.
    for (const auto& [name, closeDialog] : closers) {
        SCOPED_TRACE(name);
        WhenShown([&](TfrmConnection& d) {
            ChooseTarget(d, QStringLiteral("SQLite3"), Kind::Driver);
            // A field is typed first, so each closer discards an edited dialog, not an untouched
            // one.
            Retype(d.FieldEdit(QStringLiteral("Database")), QStringLiteral("/tmp/x.db"));
            closeDialog(d);
        });
        EXPECT_EQ(orl::workbench::PromptNew(nullptr), std::nullopt);
    }
}

TEST_F(ConnectionDialog, EditShowsTheFieldsKeepsOtherKeywordsAndChangesOne) {
    QString text =
        QStringLiteral("Driver=PostgreSQL Unicode;Server=h;Port=5433;Database=d;UID=u;PWD=p;"
                       "UseDeclareFetch=1;Fetch=10000");
    WhenShown([&](TfrmConnection& d) {
        // The dialog opens on the string's driver.
        EXPECT_EQ(d.cbxTarget->currentIndex(),
                  d.FindTargetItem(QStringLiteral("PostgreSQL Unicode"), Kind::Driver));
        EXPECT_EQ(Fields(d), (std::vector<std::pair<QString, QString>>{{"服务器：", "h"},
                                                                       {"端口：", "5433"},
                                                                       {"数据库：", "d"},
                                                                       {"用户名：", "u"},
                                                                       {"密码：", "p"}}));
        // The PWD field shows dots while holding the plain value.
        EXPECT_EQ(d.FieldEdit(QStringLiteral("PWD"))->echoMode(), QLineEdit::Password);
        // Browse is hidden for a server driver and shown for SQLite3.
        EXPECT_FALSE(d.btnBrowse->isVisible());
        // Keywords that are not the target's fields go to the table in the string's order.
        EXPECT_EQ(OtherRows(d), (std::vector<std::pair<QString, QString>>{{"UseDeclareFetch", "1"},
                                                                          {"Fetch", "10000"}}));
        EXPECT_EQ(Preview(d),
                  "Driver=PostgreSQL Unicode;Server=h;Port=5433;Database=d;UID=u;PWD=******;"
                  "UseDeclareFetch=1;Fetch=10000");
        Retype(d.FieldEdit(QStringLiteral("Database")), QStringLiteral("sales"));
        // The preview follows the typing before OK is pressed.
        EXPECT_TRUE(Preview(d).contains(QStringLiteral(";Database=sales;")));
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
    });
    // PromptEdit writes back into text; PWD=p comes back unmasked.
    EXPECT_TRUE(orl::workbench::PromptEdit(nullptr, text));
    EXPECT_EQ(text, "Driver=PostgreSQL Unicode;Server=h;Port=5433;Database=sales;UID=u;PWD=p;"
                    "UseDeclareFetch=1;Fetch=10000");
}

TEST_F(ConnectionDialog, CancelledEditLeavesTheString) {
    const QString original =
        QStringLiteral("Driver=PostgreSQL Unicode;Server=h;Database=d;Fetch=10000");
    QString text = original;
    WhenShown([&](TfrmConnection& d) {
        // The Server field and then the target are changed before Escape. The string must be
        // untouched, so nothing is written back unless the dialog is accepted.
        Retype(d.FieldEdit(QStringLiteral("Server")), QStringLiteral("elsewhere"));
        ChooseTarget(d, QStringLiteral("SQLite3"), Kind::Driver);
        PressKey(Qt::Key_Escape);
    });
    EXPECT_FALSE(orl::workbench::PromptEdit(nullptr, text));
    EXPECT_EQ(text, original);
}

// Strings opened for editing and accepted as they are: what comes back.
TEST_F(ConnectionDialog, EditAcceptedUnchangedGivesTheSameKeywords) {
    // A null expected value means the string must come back exactly as given.
    const std::pair<const char*, const char*> cases[] = {
        {"Driver=PostgreSQL "
         "Unicode;Server=h;Port=5433;Database=d;UID=u;PWD=p;UseDeclareFetch=1;Fetch=10000",
         nullptr},
        {"Driver=SQLite3;Database=/tmp/a b/c.db;Timeout=100", nullptr},
        {"DSN=orlentis_dialog_dsn;UID=u;PWD=p;Foo=1", nullptr},
        {"Driver=NoSuchDriver;Server=s;Foo=1", nullptr},
        {"Server=h;Foo=1", nullptr},
        // Keys take the dialog's spelling and the target the driver manager's; a value
        // is braced only where it must be; an empty one is left out.
        {"driver={sqlite3};DATABASE={/tmp/x;y.db};uid=", "Driver=SQLite3;Database={/tmp/x;y.db}"},
        // The target's keywords come first, the others after them in their order.
        {"Driver=PostgreSQL Unicode;B=2;Server=h;A=1",
         "Driver=PostgreSQL Unicode;Server=h;B=2;A=1"},
    };
    for (const auto& [original, expected] : cases) {
        SCOPED_TRACE(original);
        QString text = QString::fromUtf8(original);
        // OK is clicked at once, so any change comes only from taking the string apart and
        // building it again.
        WhenShown([](TfrmConnection& d) { QTest::mouseClick(d.btnOK, Qt::LeftButton); });
        EXPECT_TRUE(orl::workbench::PromptEdit(nullptr, text));
        EXPECT_EQ(text, QString::fromUtf8(expected ? expected : original));
    }
}

TEST_F(ConnectionDialog, TargetsTheDriverManagerDoesNotListAreShownAsNotFound) {
    const std::pair<const char*, const char*> cases[] = {
        {"Driver=NoSuchDriver;Server=s", "NoSuchDriver（驱动程序，未找到）"},
        {"DSN=no_such_source", "no_such_source（数据源，未找到）"},
    };
    for (const auto& [original, shown] : cases) {
        QString text = QString::fromUtf8(original);
        // The init-capture copies shown, because a lambda cannot capture a structured binding
        // before C++20.
        WhenShown([&, shown = shown](TfrmConnection& d) {
            // An unlisted target stays selected under its own name, marked with its kind and as
            // not found, instead of falling to a listed item.
            EXPECT_EQ(d.cbxTarget->currentText(), QString::fromUtf8(shown));
            PressKey(Qt::Key_Escape);
        });
        EXPECT_FALSE(orl::workbench::PromptEdit(nullptr, text));
    }
}

// The other keywords are edited in the table with the keyboard; what is still being
// typed in a cell counts when OK is clicked or Enter pressed.
TEST_F(ConnectionDialog, OtherKeywordsAreEditedAddedAndRemoved) {
    const std::pair<const char*, std::function<void(TfrmConnection&)>> endings[] = {
        {"OK clicked", [](TfrmConnection& d) { QTest::mouseClick(d.btnOK, Qt::LeftButton); }},
        {"Enter in the cell", [](TfrmConnection&) { PressKey(Qt::Key_Return); }},
    };
    for (const auto& [name, accept] : endings) {
        SCOPED_TRACE(name);
        QString text =
            QStringLiteral("Driver=SQLite3;Database=/tmp/a.db;Timeout=100;NoWCHAR=1;StepAPI=0");
        WhenShown([&](TfrmConnection& d) {
            QTableWidget* grid = d.grdOther;
            // Timeout: select its value and type over it.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualItemRect(grid->item(0, 1)).center());
            PressKey(Qt::Key_F2);
            PressKey(Qt::Key_A, Qt::ControlModifier);
            TypeText(QStringLiteral("5000"));
            PressKey(Qt::Key_Tab);
            // NoWCHAR: removed.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualItemRect(grid->item(1, 0)).center());
            // The click on NoWCHAR's key cell made row 1 current, so Remove deletes it.
            QTest::mouseClick(d.btnRemoveOther, Qt::LeftButton);
            // A new row: its key, Tab, its value.
            QTest::mouseClick(d.btnAddOther, Qt::LeftButton);
            TypeText(QStringLiteral("LongNames"));
            PressKey(Qt::Key_Tab);
            TypeText(QStringLiteral("1"));
            // The value "1" is still in an open editor when the dialog is accepted.
            accept(d);
        });
        EXPECT_TRUE(orl::workbench::PromptEdit(nullptr, text));
        // Timeout changed in place, NoWCHAR gone, StepAPI kept, and the added row last.
        EXPECT_EQ(text, "Driver=SQLite3;Database=/tmp/a.db;Timeout=5000;StepAPI=0;LongNames=1");
    }
}

// The buttons take no focus: a value still being typed in a cell must count when Test is
// clicked. Here it points the data source at a file that cannot be made.
TEST_F(ConnectionDialog, TestUsesTheCellBeingTyped) {
    std::string path = (directory_ / "missing" / "x.db").string();
    // The data source's string with Database appended. An error here means Database in the string
    // overrides the file named in odbc.ini.
    std::string expected = OpenError("DSN=orlentis_dialog_dsn;Database=" + path);
    ASSERT_FALSE(expected.empty())
        << "the connection string's Database does not replace the data source's";
    QString text = QStringLiteral("DSN=orlentis_dialog_dsn");
    WhenShown([&](TfrmConnection& d) {
        QTest::mouseClick(d.btnAddOther, Qt::LeftButton);
        TypeText(QStringLiteral("Database"));
        PressKey(Qt::Key_Tab);
        TypeText(Q(path));
        // The value cell's editor must still be open, so Test has to read the text that has not
        // yet been committed.
        ASSERT_NE(qobject_cast<QLineEdit*>(d.grdOther->indexWidget(d.grdOther->currentIndex())),
                  nullptr)
            << "the cell is not being edited";
        QTest::mouseClick(d.btnTest, Qt::LeftButton);
        // After Test the preview holds the typed Database.
        EXPECT_EQ(Preview(d), Q("DSN=orlentis_dialog_dsn;Database=" + path));
        PressKey(Qt::Key_Escape);
    });
    EXPECT_FALSE(orl::workbench::PromptEdit(nullptr, text));
    // One error box, matching the driver's message for the same string.
    ExpectOneBox(Q(expected), QStringLiteral("错误"), mb::ICONERROR);
}

TEST_F(ConnectionDialog, DataSourceAsksForUserAndPasswordAndConnects) {
    std::optional<QString> result;
    WhenShown([&](TfrmConnection& d) {
        // kName is the data source written to the odbc.ini that ODBCINI points at.
        ChooseTarget(d, QString::fromLatin1(orl::test::UserDataSource::kName), Kind::DataSource);
        // A data source item shows its name and its driver.
        EXPECT_EQ(d.cbxTarget->currentText(),
                  QStringLiteral("orlentis_dialog_dsn（数据源：SQLite3）"));
        // Only user name and password are asked for; the database comes from the data source.
        EXPECT_EQ(Fields(d),
                  (std::vector<std::pair<QString, QString>>{{"用户名：", ""}, {"密码：", ""}}));
        EXPECT_FALSE(d.btnBrowse->isVisible());
        EXPECT_EQ(Preview(d), "DSN=orlentis_dialog_dsn");
        // Test with no credentials connects, since the SQLite3 driver needs none, and records the
        // success box.
        QTest::mouseClick(d.btnTest, Qt::LeftButton);
        Retype(d.FieldEdit(QStringLiteral("PWD")), QStringLiteral("s3cret"));
        EXPECT_EQ(Preview(d), "DSN=orlentis_dialog_dsn;PWD=******");
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
    });
    result = orl::workbench::PromptNew(nullptr);
    // The password comes back in plain text; the empty UID is left out.
    EXPECT_EQ(result, QStringLiteral("DSN=orlentis_dialog_dsn;PWD=s3cret"));
    ExpectOneBox(QStringLiteral("连接成功！"), QStringLiteral("信息"), mb::ICONINFORMATION);
    // The file named in the data source now exists, so Test connected through it.
    EXPECT_TRUE(std::filesystem::exists(orl::test::UserDataSource::DatabasePath()));
}

// Fields keep what the user typed when another target is chosen; fields left at a
// default take the new target's default.
TEST_F(ConnectionDialog, ChoosingAnotherTargetKeepsTypedValuesAndTakesNewDefaults) {
    std::optional<QString> result;
    WhenShown([&](TfrmConnection& d) {
        ChooseTarget(d, QStringLiteral("PostgreSQL Unicode"), Kind::Driver);
        // PostgreSQL Unicode's defaults fill Server and Port.
        EXPECT_EQ(Fields(d), (std::vector<std::pair<QString, QString>>{{"服务器：", "127.0.0.1"},
                                                                       {"端口：", "5432"},
                                                                       {"数据库：", ""},
                                                                       {"用户名：", ""},
                                                                       {"密码：", ""}}));
        Retype(d.FieldEdit(QStringLiteral("UID")), QStringLiteral("alice"));
        ChooseTarget(d, QStringLiteral("SQLite3"), Kind::Driver);
        EXPECT_EQ(Fields(d), (std::vector<std::pair<QString, QString>>{{"数据库：", ""}}));
        ChooseTarget(d, QStringLiteral("MariaDB Unicode"), Kind::Driver);
        // Port left at its default takes MariaDB's 3306, while alice, typed by the user, survives
        // the detour through SQLite3, which has no UID field.
        EXPECT_EQ(Fields(d), (std::vector<std::pair<QString, QString>>{{"服务器：", "127.0.0.1"},
                                                                       {"端口：", "3306"},
                                                                       {"数据库：", ""},
                                                                       {"用户名：", "alice"},
                                                                       {"密码：", ""}}));
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
    });
    result = orl::workbench::PromptNew(nullptr);
    // Defaults are written into the result; the empty Database is left out.
    EXPECT_EQ(result,
              QStringLiteral("Driver=MariaDB Unicode;Server=127.0.0.1;Port=3306;UID=alice"));
}

TEST_F(ConnectionDialog, BrowseButtonFillsTheDatabaseFromTheFileChooser) {
    std::string path = NewSqliteFile("chosen.db");
    std::optional<QString> result;
    WhenShown([&](TfrmConnection& d) {
        ChooseTarget(d, QStringLiteral("SQLite3"), Kind::Driver);
        // The timer is parented to the dialog and fires every 20 ms while the chooser's modal loop
        // runs inside the Browse click.
        auto* poll = new QTimer(&d);
        QObject::connect(poll, &QTimer::timeout, [poll, &path] {
            // Waits until the active modal widget is a visible QFileDialog.
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!chooser || !chooser->isVisible())
                return;
            // Stopped at once so the chooser is filled only one time.
            poll->stop();
            // If the chooser is still open after 5 s, the test fails and the chooser is rejected
            // instead of hanging. The chooser as context object drops the call if it is destroyed
            // first.
            QTimer::singleShot(5000, chooser, [chooser] {
                ADD_FAILURE() << "the file chooser was left open";
                chooser->reject();
            });
            ASSERT_TRUE(QTest::qWaitForWindowActive(chooser, 2000));
            // fileNameEdit and buttonBox are the object names inside Qt's widget-based file
            // dialog.
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = chooser->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_TRUE(name && buttons);
            QTest::mouseClick(name, Qt::LeftButton); // it may open with the focus elsewhere
            ASSERT_TRUE(QTest::qWaitFor([name] { return name->hasFocus(); }, 2000));
            TypeText(Q(path));
            // Its button rather than Enter, which the name completer's list may take.
            QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        });
        poll->start(20);
        QTest::mouseClick(d.btnBrowse, Qt::LeftButton);
        // The click returns only after the chooser's loop ends, so a poll still running means no
        // chooser appeared.
        EXPECT_FALSE(poll->isActive()) << "no file chooser came up";
        EXPECT_EQ(d.FieldEdit(QStringLiteral("Database"))->text(), Q(path));
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
    });
    result = orl::workbench::PromptNew(nullptr);
    EXPECT_EQ(result, Q("Driver=SQLite3;Database=" + path));
}

// Wherever the password stands (its field, the other keywords, in any spelling), the
// preview masks it, and the table shows and edits it masked.
TEST_F(ConnectionDialog, PasswordIsNeverShown) {
    // The password as a field, as a table keyword under a data source, and as Password in the
    // table.
    const char* strings[] = {
        "Driver=PostgreSQL Unicode;Server=h;PWD=topsecret",
        "DSN=orlentis_dialog_dsn;pwd=topsecret",
        "Driver=SQLite3;Database=/tmp/x.db;Password=topsecret",
    };
    for (const char* original : strings) {
        SCOPED_TRACE(original);
        QString text = QString::fromUtf8(original);
        WhenShown([](TfrmConnection& d) {
            EXPECT_FALSE(Preview(d).contains(QStringLiteral("topsecret")));
            EXPECT_TRUE(Preview(d).contains(QStringLiteral("=******")));
            // Any visible line edit holding the password, whether a field or a cell editor, must
            // echo as dots.
            for (QLineEdit* edit : d.findChildren<QLineEdit*>()) {
                if (edit->isVisible() && edit->text() == QStringLiteral("topsecret")) {
                    EXPECT_EQ(edit->echoMode(), QLineEdit::Password)
                        << edit->objectName().toStdString();
                }
            }
            PressKey(Qt::Key_Escape);
        });
        EXPECT_FALSE(orl::workbench::PromptEdit(nullptr, text));
    }
}

TEST_F(ConnectionDialog, TableShowsAndEditsPasswordValuesMasked) {
    QString text = QStringLiteral("Driver=SQLite3;Database=/tmp/x.db;Password=topsecret");
    WhenShown([](TfrmConnection& d) {
        QTableWidget* grid = d.grdOther;
        ASSERT_EQ(grid->rowCount(), 1);
        // The table with the password row drawn, kept for comparison.
        QImage secret = grid->grab().toImage();
        grid->item(0, 1)->setText(QStringLiteral("something else entirely"));
        // Changing the value leaves the picture the same, so the value itself is not drawn.
        EXPECT_EQ(grid->grab().toImage(), secret) << "the value shows through";
        grid->item(0, 0)->setText(QStringLiteral("Note"));
        // Under a key that is not a password keyword, the same row draws its value, so masking
        // follows the key cell.
        EXPECT_NE(grid->grab().toImage(), secret) << "a plain value looks masked too";
        // Back to PWD so the editor check below applies to a password row.
        grid->item(0, 0)->setText(QStringLiteral("PWD"));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualItemRect(grid->item(0, 1)).center());
        PressKey(Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(0, 1)));
        ASSERT_NE(editor, nullptr);
        // The value cell's editor for a password keyword hides its text.
        EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
        PressKey(Qt::Key_Escape);
    });
    EXPECT_FALSE(orl::workbench::PromptEdit(nullptr, text));
}

// The dialog opened on each server's string finds its driver; Test connects, and with
// a port where nothing listens shows the driver's own message.
TEST_F(ConnectionDialog, TestConnectsToEachServer) {
    struct Server {
        const char* variable;
        const char* driver;
    };
    bool tested = false;
    for (Server server : {Server{"ORLENTIS_TEST_PG", "PostgreSQL Unicode"},
                          Server{"ORLENTIS_TEST_MARIADB", "MariaDB Unicode"}}) {
        SCOPED_TRACE(server.driver);
        // Each server's connection string comes from the environment; if it is unset or empty,
        // that server is skipped.
        const char* string = std::getenv(server.variable);
        if (!string || !*string)
            continue;
        tested = true;
        // Cleared for each server so the two boxes counted below are this server's.
        answers_.boxes.clear();
        QString text = QString::fromUtf8(string);
        QString refused;
        WhenShown([&](TfrmConnection& d) {
            EXPECT_EQ(d.cbxTarget->currentIndex(),
                      d.FindTargetItem(QString::fromUtf8(server.driver), Kind::Driver));
            QTest::mouseClick(d.btnTest, Qt::LeftButton);
            // Nothing is expected to listen on port 1. The string with that port is kept for the
            // comparison below.
            Retype(d.FieldEdit(QStringLiteral("Port")), QStringLiteral("1"));
            refused = d.ConnectionString();
            QTest::mouseClick(d.btnTest, Qt::LeftButton);
            PressKey(Qt::Key_Escape);
        });
        EXPECT_FALSE(orl::workbench::PromptEdit(nullptr, text));
        ASSERT_EQ(answers_.boxes.size(), 2u);
        EXPECT_EQ(answers_.boxes[0].text, QStringLiteral("连接成功！"));
        EXPECT_EQ(answers_.boxes[0].flags, mb::ICONINFORMATION);
        // The refused string is opened directly; box 1 must carry the same driver message.
        std::string expected = OpenError(refused.toStdString());
        ASSERT_FALSE(expected.empty()) << "something answers on port 1";
        EXPECT_EQ(answers_.boxes[1].text, Q(expected));
        EXPECT_EQ(answers_.boxes[1].flags, mb::ICONERROR);
    }
    // Skipped rather than passed when no server was reached.
    if (!tested)
        GTEST_SKIP() << "neither ORLENTIS_TEST_PG nor ORLENTIS_TEST_MARIADB is set: no server";
}

} // namespace
