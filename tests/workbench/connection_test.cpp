/*
 * Tests the workbench main window's connection handling through the WindowTest fixture. The tests
 * connect and disconnect by button and by Alt+C, check which controls each state enables and the
 * layout at creation, and check the list of connection strings stored in dbc.lst. They also cover
 * the New, Modify and Delete prompts. Most tests act on the window and then call ExpectState,
 * which checks the whole enabled/disabled split and the connect button's caption and hint for one
 * state. Splitters are tested by sending raw mouse events straight to the splitter widget.
 */
#include "Eventually.h"
#include "WindowFixture.h"

#include <QMouseEvent>

using orl::framework::HintOf;
using orl::test::PressKey;

namespace {

// The connection-picking controls must be enabled only while disconnected, and the query and
// result controls only while connected. The connect button stays enabled in both states; its
// caption and hint switch between the connect and disconnect texts. Each failure names the control
// by its object name.
void ExpectState(orl::workbench::TfrmMain& w, bool connected) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{w.cboConnection, w.btnNew, w.btnModify, w.btnDelete})
        EXPECT_EQ(control->isEnabled(), !connected) << control->objectName().toStdString();
    for (QWidget* control :
         std::initializer_list<QWidget*>{w.cboBatch, w.btnExecBatch, w.cboSQL, w.btnOpenSQL,
                                         w.btnExecSQL, w.lstTable, w.lstField, w.dbgMain})
        EXPECT_EQ(control->isEnabled(), connected) << control->objectName().toStdString();
    EXPECT_TRUE(w.btnConnect->isEnabled());
    EXPECT_EQ(w.btnConnect->text(),
              connected ? QStringLiteral("断开(&C)") : QStringLiteral("连接(&C)"));
    EXPECT_EQ(HintOf(w.btnConnect),
              connected ? QStringLiteral("断开数据库连接") : QStringLiteral("连接到数据库"));
    // Only the disconnected state has a known list content, since disconnecting must empty both
    // lists; when connected, their contents depend on the database.
    if (!connected) {
        EXPECT_EQ(w.lstTable->count(), 0);
        EXPECT_EQ(w.lstField->count(), 0);
    }
}

TEST_F(WindowTest, CreatedWindowIsTitledFittedAndDisconnected) {
    auto& w = Window();
    EXPECT_EQ(w.Caption(), QStringLiteral("Morvane Orlentis 工具 v1.0.0"));
    // frameGeometry includes the window frame, so position and size are checked as the window
    // manager placed it.
    EXPECT_EQ(w.frameGeometry(), QRect(8, 8, 1008, 722));
    ExpectState(w, false);
    EXPECT_EQ(w.pnlStatusBar->geometry().bottom(), w.height() - 1);
    // Right edges are checked as offsets from the container's width, so they hold at any window
    // width: here 512 - 505 = 7 pixels in from the status bar's right edge.
    EXPECT_EQ(w.Author->geometry().right(), w.pnlStatusBar->width() - 1 - (512 - 505));
    // Same rule for the toolbar: 512 - 508 = 4 pixels in from its right edge.
    EXPECT_EQ(w.btnConnect->geometry().right(), w.pnlToolBar->width() - 1 - (512 - 508));
    EXPECT_EQ(w.cboConnection->geometry().left(), 40);
}

TEST_F(WindowTest, ConnectFillsTablesAndDisconnectEmptiesThem) {
    Sqlite("create table Orders(Id integer, Name text); create view v as select * from Orders;");
    Connect();
    ExpectState(Window(), true);
    // The list holds both the table and the view, so a view counts as a table here: 2 items.
    EXPECT_EQ(Window().lstTable->count(), 2);
    // A successful connect saves the typed string as the one entry of the connection list.
    EXPECT_EQ(Items(Window().cboConnection),
              QStringList{QString::fromStdString(connectionString_)});
    Click(Window().btnConnect);
    ExpectState(Window(), false);
}

TEST_F(WindowTest, AltCTogglesTheConnection) {
    TypeInto(Window().cboConnection, QString::fromStdString(connectionString_));
    // An accelerator clicks its button the way a mouse does, a moment later.
    PressKey(Qt::Key_C, Qt::AltModifier);
    // The disabled connection box is the sign that the connect finished; the full state is checked
    // only after it.
    ASSERT_EVENTUALLY_TRUE(!Window().cboConnection->isEnabled());
    ExpectState(Window(), true);
    PressKey(Qt::Key_C, Qt::AltModifier);
    ASSERT_EVENTUALLY_TRUE(Window().cboConnection->isEnabled());
    ExpectState(Window(), false);
}

// With the connection box focused and its text selected, the chords of disabled buttons
// (and of none) neither run anything nor type into the box: the next Alt+C connects.
TEST_F(WindowTest, AltChordsOfDisabledButtonsNeitherRunNorType) {
    const QString saved = QString::fromStdString(connectionString_);
    TypeInto(Window().cboConnection, saved);
    // Ctrl+A selects the whole text, so any character typed by a chord would replace the string
    // and the check below would see it.
    PressKey(Qt::Key_A, Qt::ControlModifier);
    for (Qt::Key key : {Qt::Key_E, Qt::Key_O, Qt::Key_B, Qt::Key_Q, Qt::Key_5})
        PressKey(key, Qt::AltModifier);
    EXPECT_EQ(Window().cboConnection->currentText(), saved);
    PressKey(Qt::Key_C, Qt::AltModifier);
    ASSERT_EVENTUALLY_TRUE(!Window().cboConnection->isEnabled());
    // No message box came up, so none of the chords above ran a command, and the connect itself
    // succeeded.
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_EQ(Items(Window().cboConnection), QStringList{saved});
}

// The status panel follows the hint under a still mouse: Alt+C turns Connect into
// Disconnect under it.
TEST_F(WindowTest, StatusFollowsAHintThatChangesUnderAStillMouse) {
    Window().resize(600, 400); // all on the test screen, where the mouse can be
    TypeInto(Window().cboConnection, QString::fromStdString(connectionString_));
    QTest::mouseMove(Window().btnConnect);
    // Polled, because the status panel picks up the hint only once the resting mouse has been
    // noticed.
    EXPECT_EVENTUALLY_EQ(Window().pnlStatusBar->Caption(), QStringLiteral("连接到数据库"));
    PressKey(Qt::Key_C, Qt::AltModifier);
    ASSERT_EVENTUALLY_TRUE(!Window().cboConnection->isEnabled());
    EXPECT_EVENTUALLY_EQ(Window().pnlStatusBar->Caption(), QStringLiteral("断开数据库连接"));
}

TEST_F(WindowTest, TheWindowIsNeverSmallerThan520By384FrameIncluded) {
    Window().resize(100, 100);
    // Asked for 100 by 100, the window stops at its minimum; polled because the resize may settle
    // after the call returns.
    EXPECT_EVENTUALLY_EQ(Window().frameGeometry().size(), QSize(520, 384));
}

TEST_F(WindowTest, BlankConnectionBoxDoesNothing) {
    // Whitespace only counts as blank: no connect attempt, no box, and nothing added to the list.
    TypeInto(Window().cboConnection, QStringLiteral("  \t "));
    Click(Window().btnConnect);
    ExpectState(Window(), false);
    EXPECT_TRUE(answers_.boxes.empty());
    EXPECT_EQ(Window().cboConnection->count(), 0);
}

TEST_F(WindowTest, FailedConnectShowsTheDriverMessageAndSavesNothing) {
    TypeInto(Window().cboConnection, QStringLiteral("Driver=NoSuchDriver;Database=x"));
    Click(Window().btnConnect);
    ExpectState(Window(), false);
    // Exactly one box, carrying the driver's own message, and the failed string is not saved to
    // the list.
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_TRUE(answers_.boxes[0].text.contains(QStringLiteral("NoSuchDriver"))) << LastBox();
    EXPECT_EQ(Window().cboConnection->count(), 0);
}

// The connection opens but the table list cannot be read: the connection is closed
// again, so the disconnected controls match the state there is.
TEST_F(WindowTest, TableListFailureClosesTheConnectionAgain) {
    // The variable gives a connection string for a server whose table list cannot be read; the
    // test is skipped when it is unset or empty.
    const char* noCatalog = std::getenv("ORLENTIS_TEST_PG_NOCATALOG");
    if (!noCatalog || !*noCatalog)
        GTEST_SKIP() << "ORLENTIS_TEST_PG_NOCATALOG is not set (scripts/test sets it)";
    TypeInto(Window().cboConnection, QString::fromUtf8(noCatalog));
    Click(Window().btnConnect);
    ASSERT_EQ(answers_.boxes.size(), 1u);
    ExpectState(Window(), false);
    EXPECT_FALSE(Window().ADOConnection.Connected());
    // Unlike a failed connect, the string is saved, since the connection itself opened.
    EXPECT_EQ(Items(Window().cboConnection), QStringList{QString::fromUtf8(noCatalog)});
}

TEST_F(WindowTest, MostRecentlyUsedRule) {
    Sqlite("create table t(x);");
    const QString exact = QString::fromStdString(connectionString_);
    // The same string as exact in other letter case, stored ahead of exact in the file.
    const QString otherCase = QString::fromStdString("DRIVER=SQLite3;Database=" + database_);
    // Lines are CRLF-terminated and load into the list in file order: first, otherCase, middle,
    // exact.
    WriteFile("dbc.lst", "first\r\n" + otherCase.toStdString() + "\r\nmiddle\r\n" +
                             exact.toStdString() + "\r\n");
    TypeInto(Window().cboConnection, exact);
    Click(Window().btnConnect);
    // The first entry equal ignoring letter case moves up, in its stored spelling.
    EXPECT_EQ(Items(Window().cboConnection),
              (QStringList{otherCase, QStringLiteral("first"), QStringLiteral("middle"), exact}));
    EXPECT_EQ(Window().cboConnection->currentIndex(), 0);
    // This click disconnects, so the next one connects again.
    Click(Window().btnConnect);
    TypeInto(Window().cboConnection, otherCase);
    Click(Window().btnConnect); // already at index 0: the order stays
    EXPECT_EQ(Items(Window().cboConnection),
              (QStringList{otherCase, QStringLiteral("first"), QStringLiteral("middle"), exact}));
}

TEST_F(WindowTest, NewModifyAndDelete) {
    WriteFile("dbc.lst", "one\r\ntwo\r\nthree\r\n");
    auto& w = Window();
    // Replaces the dialogs: New yields "built", and Modify appends ";edited" and reports
    // acceptance.
    w.SetConnectionPrompts([](QWidget*) { return std::optional<QString>(QStringLiteral("built")); },
                           [](QWidget*, QString& text) {
                               text += QStringLiteral(";edited");
                               return true;
                           });
    Click(w.btnNew);
    EXPECT_EQ(w.cboConnection->currentText(), "built");
    EXPECT_EQ(w.cboConnection->count(), 3); // not saved until it connects

    Click(w.btnModify); // nothing selected: nothing happens
    EXPECT_EQ(Items(w.cboConnection), (QStringList{"one", "two", "three"}));

    w.cboConnection->setCurrentIndex(1);
    Click(w.btnModify);
    EXPECT_EQ(Items(w.cboConnection), (QStringList{"one", "two;edited", "three"}));
    EXPECT_EQ(w.cboConnection->currentText(), "two;edited");

    w.cboConnection->setCurrentIndex(0);
    Click(w.btnDelete);
    EXPECT_EQ(Items(w.cboConnection), (QStringList{"two;edited", "three"}));
    // Closing the window writes the list back to dbc.lst, which is read below.
    CloseWindow();
    // Modified and never connected, the edited string is kept in the old one's place.
    EXPECT_EQ(ReadFile("dbc.lst"), "two;edited\r\nthree\r\n");
}

TEST_F(WindowTest, ModifyCancelledChangesNothing) {
    WriteFile("dbc.lst", "one\r\n");
    auto& w = Window();
    // Both prompts report cancel: New returns an empty optional and Modify returns false, so
    // neither the box text nor the list may change.
    w.SetConnectionPrompts([](QWidget*) { return std::optional<QString>(); },
                           [](QWidget*, QString&) { return false; });
    w.cboConnection->setCurrentIndex(0);
    Click(w.btnModify);
    Click(w.btnNew);
    EXPECT_EQ(Items(w.cboConnection), QStringList{"one"});
    EXPECT_EQ(w.cboConnection->currentText(), "one");
}

} // namespace

namespace {

// Dragging a splitter resizes the control before it; 30 pixels or less snaps it shut.
TEST_F(WindowTest, SplittersResizeAndSnapShut) {
    auto& w = Window();
    // Press, move and release go straight to the splitter in its own coordinates, starting at (1,
    // 1). Global positions come from the origin taken before the drag, so the moving widget does
    // not shift them.
    auto drag = [](QWidget* splitter, QPoint by) {
        const QPointF origin =
            splitter->mapToGlobal(QPointF(0, 0)); // the splitter moves as it drags
        auto send = [splitter, origin](QEvent::Type type, QPoint at, Qt::MouseButton button,
                                       Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), origin + QPointF(at), button, held,
                              Qt::NoModifier);
            QApplication::sendEvent(splitter, &event);
        };
        const QPoint start(1, 1);
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, start + by, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + by, Qt::LeftButton, Qt::NoButton);
    };
    const int width = w.pnlLeft->width();
    drag(w.splMain, QPoint(40, 0));
    EXPECT_EQ(w.pnlLeft->width(), width + 40);
    // The grid starts 3 pixels past the left panel's new right edge.
    EXPECT_EQ(w.dbgMain->geometry().left(), width + 40 + 3);
    // Moving by -(width + 15) leaves the panel 25 pixels wide, under the 30-pixel limit, so it
    // snaps to 0.
    drag(w.splMain, QPoint(-(width + 40 - 25), 0)); // to 25 pixels: shut
    EXPECT_EQ(w.pnlLeft->width(), 0);
    const int height = w.lstTable->height();
    drag(w.splLeft, QPoint(0, 20));
    EXPECT_EQ(w.lstTable->height(), height + 20);
    // The same 3-pixel gap holds vertically between the table list and the field list.
    EXPECT_EQ(w.lstField->geometry().top(), height + 20 + 3);
}

} // namespace
