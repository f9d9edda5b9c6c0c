// Long statements in the window: it answers while they run, Esc and the stop button stop
// them, and closing the window or losing the server leaves it in order.
#include "Eventually.h"
#include "GridDataSet.h"
#include "KxApplication.h"
#include "ListFiles.h"
#include "Main.h"
#include "ModalAnswers.h"
#include "SilentServer.h"
#include "TestDatabase.h"
#include "UserInput.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace {

using orl::test::PressKey;

class RunningWindowTest : public orl::test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        orl::workbench::SetListDirectoryForTesting(lists_.path().toStdString());
        auto setup = Connect();
        Run(*setup,
            {"create table t(id integer, v varchar(20))", "insert into t values (1,'a'),(2,'b')"});
    }
    void TearDown() override {
        window_.reset();
        orl::workbench::SetListDirectoryForTesting({});
        DatabaseTest::TearDown();
    }

    orl::workbench::TfrmMain& Window() {
        if (!window_) {
            window_.reset(orl::framework::CreateForm<orl::workbench::TfrmMain>());
            EXPECT_TRUE(orl::test::ShowActive(*window_));
        }
        return *window_;
    }
    void ConnectWindow(const std::string& connectionString) {
        Window().cboConnection->setEditText(QString::fromStdString(connectionString));
        QTest::mouseClick(Window().btnConnect, Qt::LeftButton);
        ASSERT_FALSE(Window().cboConnection->isEnabled()) << LastBox();
    }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void RunStatement(QAbstractButton* button, const std::string& sql) {
        Window().cboSQL->setEditText(QString::fromStdString(sql));
        answers_.boxes.clear();
        Click(button);
    }

    // Runs `action` once from the event loop, a moment after a statement started running
    // (a click on Open or Execute returns only once its statement has ended).
    void WhileRunning(std::function<void()> action) {
        auto* timer = new QTimer(&Window());
        auto since = std::make_shared<QElapsedTimer>();
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, since, action] {
            if (!window_->StatementRunning())
                return;
            if (!since->isValid())
                since->start();
            if (since->elapsed() < 300)
                return;
            timer->stop();
            timer->deleteLater();
            action();
        });
        timer->start(20);
    }
    void Stop(bool byEsc) {
        if (byEsc)
            PressKey(Qt::Key_Escape);
        else
            Click(window_->btnStop);
    }

    std::string LastBox() const {
        return answers_.boxes.empty() ? std::string("(no box)")
                                      : answers_.boxes.back().text.toStdString();
    }
    int GridRows() { return Window().dbgMain->model()->rowCount(); }
    QStringList History() {
        QStringList items;
        for (int i = 0; i < Window().cboSQL->count(); ++i)
            items << Window().cboSQL->itemText(i);
        return items;
    }
    std::string ListFile(const char* name) const {
        std::ifstream in(lists_.filePath(QString::fromLatin1(name)).toStdString(),
                         std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The driver's words for a statement stopped by the user.
    bool SaysStopped(const std::string& text) const {
        for (const char* words : {"cancel", "interrupt"})
            if (text.find(words) != std::string::npos)
                return true;
        return false;
    }
    // The connection string of the backend's kind for a server that never answers.
    std::string SilentServerString(const orl::test::SilentServer& silent) const {
        return "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=" + std::to_string(silent.Port()) +
               ";Database=orlentis_test;UID=orlentis;PWD=none" + (IsNative() ? "" : ";Native=No");
    }
    // More rows than a test waits for, for a result read while it is being fetched.
    std::string ManyRows() const {
        if (IsPostgres())
            return "select n, 'row ' || n from (select generate_series(1, 100000000) n) s";
        return "with recursive c(n) as (select 1 union all select n + 1 from c "
               "where n < 100000000) select n, 'row ' || n from c";
    }
    // The driver hands rows over as they are fetched (both drivers otherwise read every
    // row before the first is given).
    std::string StreamingConnectionString() const {
        return ConnectionString() + (IsPostgres() ? ";UseDeclareFetch=1;Fetch=1000" : ";StepAPI=1");
    }

    QTemporaryDir lists_;
    ModalAnswers answers_;
    std::unique_ptr<orl::workbench::TfrmMain> window_;
};

struct StopCase {
    bool open; // Open, or Execute
    bool byEsc;
};

// A stopped Open leaves the grid empty and a stopped Execute its grid as it was; neither
// goes into the statement list, and the driver's message is shown as any error is.
TEST_P(RunningWindowTest, EscAndTheStopButtonStopOpenAndExecute) {
    ConnectWindow(ConnectionString());
    for (StopCase stop : {StopCase{true, true}, StopCase{true, false}, StopCase{false, true},
                          StopCase{false, false}}) {
        SCOPED_TRACE(std::string(stop.open ? "Open" : "Execute") +
                     (stop.byEsc ? " by Esc" : " by the button"));
        RunStatement(Window().btnOpenSQL, "select id, v from t order by id");
        ASSERT_EQ(GridRows(), 2) << LastBox();
        const QStringList history = History();
        bool stopShown = false;
        WhileRunning([&] {
            stopShown = window_->btnStop->isVisible() && !window_->btnOpenSQL->isVisible() &&
                        !window_->lstTable->isEnabled();
            Stop(stop.byEsc);
        });
        RunStatement(stop.open ? Window().btnOpenSQL : Window().btnExecSQL, EndlessStatement());
        EXPECT_TRUE(stopShown);
        ASSERT_EQ(answers_.boxes.size(), 1u);
        EXPECT_TRUE(SaysStopped(LastBox())) << LastBox();
        EXPECT_EQ(answers_.boxes[0].flags & 0xF0, orl::framework::mb::ICONERROR);
        EXPECT_EQ(History(), history);
        EXPECT_EQ(GridRows(), stop.open ? 0 : 2);
        EXPECT_FALSE(Window().StatementRunning());
        EXPECT_TRUE(Window().btnOpenSQL->isVisible() && Window().btnOpenSQL->isEnabled());
        EXPECT_FALSE(Window().btnStop->isVisible());
    }
    // The connection is as good as before.
    RunStatement(Window().btnOpenSQL, "select id, v from t order by id");
    EXPECT_EQ(GridRows(), 2) << LastBox();
    EXPECT_EQ(History().value(0), QStringLiteral("select id, v from t order by id"));
}

// While a statement runs, the statement box takes typing and the status panel counts the
// time; the controls that would use the connection wait.
TEST_P(RunningWindowTest, TheWindowAnswersWhileAStatementRuns) {
    ConnectWindow(ConnectionString());
    QString statusEarly;
    QString statusLater;
    QString typed;
    bool connectionControlsWait = false;
    WhileRunning([&] {
        orl::test::ClickToFocus(window_->cboSQL);
        PressKey(Qt::Key_End);
        orl::test::TypeText(QStringLiteral(" -- typed"));
        typed = window_->cboSQL->currentText();
        connectionControlsWait = !window_->btnConnect->isEnabled() &&
                                 !window_->btnExecBatch->isEnabled() &&
                                 !window_->lstTable->isEnabled() && window_->dbgMain->isEnabled();
        QTest::qWait(300); // the status panel showed the hint of the box clicked
        statusEarly = window_->pnlStatusBar->Caption();
        QTest::qWait(700);
        statusLater = window_->pnlStatusBar->Caption();
        PressKey(Qt::Key_Escape);
    });
    RunStatement(Window().btnOpenSQL, EndlessStatement());
    EXPECT_EQ(typed, QString::fromStdString(EndlessStatement()) + QStringLiteral(" -- typed"));
    EXPECT_TRUE(connectionControlsWait);
    EXPECT_TRUE(statusEarly.startsWith(QStringLiteral("正在执行: 打开 ")))
        << statusEarly.toStdString();
    EXPECT_TRUE(statusLater.startsWith(QStringLiteral("正在执行: 打开 ")))
        << statusLater.toStdString();
    EXPECT_NE(statusEarly, statusLater); // the seconds went on
    EXPECT_TRUE(SaysStopped(LastBox())) << LastBox();
    EXPECT_EQ(Window().pnlStatusBar->Caption(), QString());
    EXPECT_EQ(orl::test::FocusedControl(), Window().cboSQL);
}

// The first rows show while the rest are still read; Esc then stops the reading and the
// grid is empty, as for any stopped Open.
TEST_P(RunningWindowTest, AHugeResultIsStoppedWhileItsRowsArrive) {
    ConnectWindow(StreamingConnectionString());
    const QStringList history = History();
    RunStatement(Window().btnOpenSQL, ManyRows());
    // The click returned with the first rows shown; the rest come in the background.
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_TRUE(Window().StatementRunning());
    EXPECT_GT(GridRows(), 0);
    ASSERT_EVENTUALLY_TRUE(GridRows() > orl::workbench::RecordsetModel::kBlockRows);
    EXPECT_EQ(Window().dbgMain->model()->data(Window().dbgMain->model()->index(0, 1)),
              QStringLiteral("row 1"));
    EXPECT_EVENTUALLY_TRUE(Window().pnlStatusBar->Caption().contains(QStringLiteral("已读取")));
    // Scrolling keeps its place while rows are appended.
    Window().dbgMain->setFocus();
    Window().dbgMain->setCurrentIndex(Window().dbgMain->model()->index(5, 0));
    const int rowsBefore = GridRows();
    EXPECT_EVENTUALLY_TRUE(GridRows() > rowsBefore);
    EXPECT_EQ(Window().dbgMain->currentIndex().row(), 5);

    PressKey(Qt::Key_Escape);
    ASSERT_EVENTUALLY_TRUE(!Window().StatementRunning());
    EXPECT_EQ(GridRows(), 0);
    EXPECT_EQ(History(), history);
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_TRUE(SaysStopped(LastBox())) << LastBox();
}

// A batch stopped at its second line is rolled back like any failing batch.
TEST_P(RunningWindowTest, ABatchStoppedAtItsSecondLineLeavesTheDatabaseAsBefore) {
    std::ofstream(lists_.filePath(QStringLiteral("batch.lst")).toStdString()) << "Long=long.sql\n";
    std::ofstream(lists_.filePath(QStringLiteral("long.sql")).toStdString())
        << "insert into t values (3, 'c')\n"
        << EndlessStatement() << "\n"
        << "insert into t values (4, 'd')\n";
    ConnectWindow(ConnectionString());
    Window().cboBatch->setCurrentIndex(0);
    WhileRunning([&] { Stop(true); });
    answers_.boxes.clear();
    Click(Window().btnExecBatch);
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_TRUE(answers_.boxes[0].text.startsWith(QStringLiteral("批处理执行失败!\r")))
        << LastBox();
    EXPECT_TRUE(SaysStopped(LastBox())) << LastBox();
    auto check = Connect();
    EXPECT_EQ(Query(*check, "select count(*) from t"), std::vector<std::string>{"2"});
}

// Closing the window while a statement runs stops it, closes the window and writes the
// lists, as an ordinary close does.
TEST_P(RunningWindowTest, ClosingTheWindowWhileAStatementRunsWritesTheListsAndEnds) {
    ConnectWindow(ConnectionString());
    WhileRunning([&] { window_->close(); });
    RunStatement(Window().btnOpenSQL, EndlessStatement());
    EXPECT_TRUE(SaysStopped(LastBox())) << LastBox();
    ASSERT_EVENTUALLY_TRUE(!Window().isVisible());
    window_.reset();
    EXPECT_NE(ListFile(orl::workbench::kConnectionListName).find(ConnectionString()),
              std::string::npos);
}

// A connect to a server that never answers waits, with Esc shown as its way out, and Esc
// stops it: the window stays disconnected and connects again at once.
TEST_P(RunningWindowTest, EscStopsAConnectToAServerThatDoesNotAnswer) {
    if (!IsPostgres())
        GTEST_SKIP() << "a database file answers at once";
    orl::test::SilentServer silent;
    const std::string nowhere = SilentServerString(silent);
    Window().cboConnection->setEditText(QString::fromStdString(nowhere));
    QString status;
    WhileRunning([&] {
        status = window_->pnlStatusBar->Caption();
        PressKey(Qt::Key_Escape);
    });
    Click(Window().btnConnect); // returns once the connect has ended
    EXPECT_TRUE(status.contains(QStringLiteral("连接")) && status.contains(QStringLiteral("Esc")))
        << status.toStdString();
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_TRUE(SaysStopped(LastBox())) << LastBox();
    EXPECT_FALSE(Window().StatementRunning());
    EXPECT_TRUE(Window().cboConnection->isEnabled());
    EXPECT_EQ(Window().btnConnect->text(), QStringLiteral("连接(&C)"));

    answers_.boxes.clear();
    ConnectWindow(ConnectionString());
    RunStatement(Window().btnOpenSQL, "select id, v from t order by id");
    EXPECT_EQ(GridRows(), 2) << LastBox();
}

// Closing the window while it connects to a server that never answers stops the connect
// and closes the window as usual (a connect that kept it would end the program).
TEST_P(RunningWindowTest, ClosingTheWindowWhileItConnectsClosesIt) {
    if (!IsPostgres())
        GTEST_SKIP() << "a database file answers at once";
    orl::test::SilentServer silent;
    Window().cboConnection->setEditText(QString::fromStdString(SilentServerString(silent)));
    WhileRunning([&] { window_->close(); });
    Click(Window().btnConnect);
    EXPECT_TRUE(SaysStopped(LastBox())) << LastBox();
    ASSERT_EVENTUALLY_TRUE(!Window().isVisible());
    window_.reset();
}

// The server ends the session while a statement runs: its error is shown, and the window
// can disconnect and connect again.
TEST_P(RunningWindowTest, AServerThatEndsTheSessionLeavesTheWindowUsable) {
    if (!IsPostgres())
        GTEST_SKIP() << "only a server can end a session";
    ConnectWindow(ConnectionString());
    const std::string marked = "select pg_sleep(600) as ended_by_the_server";
    WhileRunning([&] {
        auto other = Connect();
        Run(*other, {"select pg_terminate_backend(pid) from pg_stat_activity "
                     "where query = '" +
                     marked + "'"});
    });
    RunStatement(Window().btnOpenSQL, marked);
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_NE(LastBox().find("terminat"), std::string::npos) << LastBox();
    answers_.boxes.clear();
    Click(Window().btnConnect); // Disconnect
    ASSERT_TRUE(Window().cboConnection->isEnabled()) << LastBox();
    Click(Window().btnConnect); // Connect
    ASSERT_FALSE(Window().cboConnection->isEnabled()) << LastBox();
    RunStatement(Window().btnOpenSQL, "select id, v from t order by id");
    EXPECT_EQ(GridRows(), 2) << LastBox();
}

// The first rows of a large result show while the server still holds the rest back (a
// lock the test holds stops it at row 3001): nothing waits for rows not yet wanted, such
// as the catalogue reads of write-back, which come once every row is there. Then a
// changed cell is written back.
TEST_P(RunningWindowTest, TheFirstRowsShowWhileTheServerHoldsTheRestBack) {
    if (!IsPostgres())
        GTEST_SKIP() << "a lock of the server's holds the rows back";
    auto locker = Connect();
    Run(*locker, {"create table wide (id integer primary key, v varchar(40))",
                  "insert into wide select g, 'row ' || g from generate_series(1, 5000) g",
                  "select pg_advisory_lock(7301)"});
    ConnectWindow(StreamingConnectionString());
    // Were the first rows not shown before the rest arrive, the click would never return:
    // then the lock is let go, to end the test with a failure rather than hang.
    bool returned = false;
    bool letGo = false;
    QTimer::singleShot(20000, &Window(), [&] {
        if (returned)
            return;
        letGo = true;
        Run(*locker, {"select pg_advisory_unlock(7301)"});
    });
    RunStatement(Window().btnOpenSQL, "select id, v from wide where case when id <= 3000 then true "
                                      "else pg_advisory_lock_shared(7301)::text = '' end");
    returned = true;
    ASSERT_FALSE(letGo) << "the first rows waited for the rest";
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_TRUE(Window().StatementRunning());
    EXPECT_GE(GridRows(), orl::workbench::RecordsetModel::kBlockRows);
    EXPECT_LE(GridRows(), 3000);
    Run(*locker, {"select pg_advisory_unlock(7301)"});
    ASSERT_EVENTUALLY_TRUE(!Window().StatementRunning());
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    ASSERT_EQ(GridRows(), 5000);

    // Row 4000 of the grid: its value typed anew, written back when the row is left.
    QTableView& grid = *Window().dbgMain;
    const QModelIndex changed = grid.model()->index(3999, 1);
    grid.scrollTo(changed);
    const QRect cell = grid.visualRect(changed);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    PressKey(Qt::Key_F2);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    orl::test::TypeText(QStringLiteral("changed"));
    PressKey(Qt::Key_Return);
    PressKey(Qt::Key_Up);
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_EQ(Query(*Connect(), "select v from wide where id = 4000"),
              std::vector<std::string>{"changed"});
}

// The server fails the statement after the first rows have been shown: the error is
// reported, the rows read stay, and a change to them is refused, saying why.
TEST_P(RunningWindowTest, RowsOfAResultWhoseReadFailedTakeNoChange) {
    if (!IsPostgres())
        GTEST_SKIP() << "the server fails the statement at a row of its choosing";
    Run(*Connect(), {"create table wide (id integer primary key, v varchar(40))",
                     "insert into wide select g, 'row ' || g from generate_series(1, 5000) g"});
    ConnectWindow(StreamingConnectionString());
    RunStatement(Window().btnOpenSQL, "select id, v from wide where case when id <= 3000 then true "
                                      "else 1 / (id - 3001) = 0 end");
    ASSERT_EVENTUALLY_TRUE(!Window().StatementRunning());
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_NE(LastBox().find("division by zero"), std::string::npos) << LastBox();
    ASSERT_GE(GridRows(), orl::workbench::RecordsetModel::kBlockRows);

    QTableView& grid = *Window().dbgMain;
    const QRect cell = grid.visualRect(grid.model()->index(0, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // The grid's hint shows once the mouse rests on it; the reason comes after it.
    EXPECT_EVENTUALLY_TRUE(Window().pnlStatusBar->Caption() ==
                           QStringLiteral("SQL执行返回的记录集"));
    PressKey(Qt::Key_F2);
    EXPECT_EQ(orl::test::FocusedControl(), &grid) << "an editor opened";
    EXPECT_EQ(Window().pnlStatusBar->Caption(),
              QStringLiteral("结果的行没有全部读出, 不能修改; 重新打开后再修改"));
    EXPECT_EQ(Query(*Connect(), "select v from wide where id = 1"),
              std::vector<std::string>{"row 1"});
}

INSTANTIATE_TEST_SUITE_P(, RunningWindowTest,
                         ::testing::Values(orl::test::Backend::SQLite,
                                           orl::test::Backend::PostgreSQL,
                                           orl::test::Backend::PostgreSQLNative,
                                           orl::test::Backend::SQLiteNative),
                         orl::test::BackendName);

} // namespace
