// Editing the window's grid on SQLite, PostgreSQL and MariaDB, with the keys a user
// presses going where the keyboard focus is; what the database holds is read back on a
// second connection.
#include "Eventually.h"
#include "KxApplication.h"
#include "Main.h"
#include "ModalAnswers.h"
#include "TestDatabase.h"
#include "UserInput.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

using orl::test::FocusedControl;
using orl::test::KeyboardWindow;
using orl::test::PressKey;

// Types `text` one character at a time; a character beyond the 16-bit range (an emoji)
// comes as one key event, as an input method gives it.
void TypeText(const QString& text) {
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = text[at].isHighSurrogate() ? 2 : 1;
        const QString character = text.mid(at, length);
        const Qt::Key key = length == 1 ? orl::test::KeyOf(character[0]) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, KeyboardWindow(), key, character, Qt::NoModifier);
        at += length;
    }
}

class GridEditWindowTest : public orl::test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Run(*Connect(), {"create table t (id integer primary key, v varchar(20))",
                         "insert into t values (1, 'a'), (2, 'b'), (3, 'c')"});
    }
    void TearDown() override {
        window_.reset();
        DatabaseTest::TearDown();
    }

    // Shows the window connected with the test's connection string and `options`.
    void ConnectWindow(const std::string& options = {}) {
        window_.reset(orl::framework::CreateForm<orl::workbench::TfrmMain>());
        ASSERT_TRUE(orl::test::ShowActive(*window_));
        window_->cboConnection->setEditText(QString::fromStdString(ConnectionString() + options));
        QTest::mouseClick(window_->btnConnect, Qt::LeftButton);
        ASSERT_FALSE(window_->cboConnection->isEnabled()) << LastBox();
    }

    void Open(const std::string& sql) {
        if (!window_)
            ConnectWindow();
        window_->cboSQL->setEditText(QString::fromStdString(sql));
        QTest::mouseClick(window_->btnOpenSQL, Qt::LeftButton);
        // The grid takes changes once every row of the result has arrived.
        EXPECT_EVENTUALLY_TRUE(!window_->StatementRunning());
        answers_.boxes.clear();
    }

    QTableView& Grid() { return *window_->dbgMain; }
    QString Cell(int row, int column) {
        return Grid().model()->index(row, column).data().toString();
    }
    QString Header(int row) { return Grid().model()->headerData(row, Qt::Vertical).toString(); }
    QString Status() const { return window_->pnlStatusBar->Caption(); }
    std::string LastBox() const {
        return answers_.boxes.empty() ? std::string("(no box)")
                                      : answers_.boxes.back().text.toStdString();
    }
    std::vector<std::string> Seen(const std::string& sql) { return Query(*Connect(), sql); }

    // Clicks a cell of the grid, which gives the grid the focus.
    void ClickCell(int row, int column) {
        const QRect cell = Grid().visualRect(Grid().model()->index(row, column));
        QTest::mouseClick(Grid().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        // The status panel shows the grid's hint once the mouse over it has been noticed,
        // at the next idle moment: let that come before what the test looks for there.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        ASSERT_EQ(FocusedControl(), &Grid());
    }
    // F2 on the cell, its text replaced by `text`, then `key`.
    void Type(int row, int column, const QString& text, Qt::Key key = Qt::Key_Return) {
        ClickCell(row, column);
        PressKey(Qt::Key_F2);
        ASSERT_NE(qobject_cast<QLineEdit*>(FocusedControl()), nullptr)
            << "no editor on " << row << "," << column << ": " << Status().toStdString();
        PressKey(Qt::Key_A, Qt::ControlModifier);
        TypeText(text);
        PressKey(key);
    }
    // Scrolls the grid to its end, which reads every row.
    int ScrollToEnd() {
        PressKey(Qt::Key_End, Qt::ControlModifier);
        QAbstractItemModel* model = Grid().model();
        while (model->canFetchMore({}))
            model->fetchMore({});
        return model->rowCount();
    }
    // Ctrl+Delete on the current row, answering the confirmation with OK.
    void DeleteCurrentRow() {
        answers_.answer = orl::framework::id::OK;
        PressKey(Qt::Key_Delete, Qt::ControlModifier);
    }

    ModalAnswers answers_;
    std::unique_ptr<orl::workbench::TfrmMain> window_;
};
ORL_INSTANTIATE_BACKENDS(GridEditWindowTest);

// Each case: tables, the query opened, the cell typed into, and then what the grid and the
// database show.
TEST_P(GridEditWindowTest, RowsFoundByEveryKindOfKeyAreEditedThroughTheKeyboard) {
    // MariaDB takes no character beyond the 16-bit range in a name.
    const std::string emoji = IsMariaDb() ? "☀" : "😀";
    const std::string emojiTable = Quoted("表 " + emoji);
    std::vector<std::string> trigger;
    if (IsPostgres())
        trigger = {"create function tr_touch() returns trigger language plpgsql as "
                   "$$ begin new.touched := upper(new.v); return new; end $$",
                   "create trigger tr_touch before update on tr for each row "
                   "execute function tr_touch()"};
    else if (IsMariaDb())
        trigger = {"create trigger tr_touch before update on tr for each row "
                   "set new.touched = upper(new.v)"};
    else
        trigger = {"create trigger tr_touch after update on tr begin "
                   "update tr set touched = upper(new.v) where id = new.id; end"};
    struct Case {
        const char* what;
        std::vector<std::string> setup;
        std::string query;
        int row;
        int column;
        QString typed;
        QString shown; // the row in the grid afterwards, TAB between cells
        std::string check;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases = {
        {"composite key",
         {"create table ck (a int not null, b int not null, v varchar(10), primary key (a, b))",
          "insert into ck values (1, 1, 'x'), (1, 2, 'y')"},
         "select a, b, v from ck order by b",
         1,
         2,
         "z",
         "1\t2\tz",
         "select b, v from ck order by b",
         {"1\tx", "2\tz"}},
        {"a column of the composite key itself",
         {},
         "select a, b, v from ck order by b",
         1,
         1,
         "5",
         "1\t5\tz",
         "select b, v from ck order by b",
         {"1\tx", "5\tz"}},
        {"unique index without NULLs, no primary key",
         {"create table ui (code varchar(5) not null, v int)",
          "create unique index ui_code on ui (code)", "insert into ui values ('a', 1), ('b', 1)"},
         "select code, v from ui order by code",
         1,
         1,
         "2",
         "b\t2",
         "select code, v from ui order by code",
         {"a\t1", "b\t2"}},
        {"emoji and Chinese in the table's and columns' names",
         {"create table " + emojiTable + " (" + Quoted("键 " + emoji) + " int primary key, " +
              Quoted("值 " + emoji) + " varchar(20))",
          "insert into " + emojiTable + " values (1, 'old'), (2, 'other')"},
         "select * from " + emojiTable + " order by 1",
         0,
         1,
         "新 😀",
         "1\t新 😀",
         "select " + Quoted("值 " + emoji) + " from " + emojiTable + " order by " +
             Quoted("键 " + emoji),
         {"新 😀", "other"}},
        {"a trigger that changes another column",
         {"create table tr (id int primary key, v varchar(10), touched varchar(10))",
          "insert into tr values (1, 'a', null)"},
         "select id, v, touched from tr",
         0,
         1,
         "abc",
         "1\tabc\tABC",
         "select touched from tr",
         {"ABC"}},
    };
    cases.back().setup.insert(cases.back().setup.end(), trigger.begin(), trigger.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(*Connect(), c.setup);
        Open(c.query);
        Type(c.row, c.column, c.typed);
        EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
        QStringList shown;
        for (int column = 0; column < Grid().model()->columnCount(); ++column)
            shown << Cell(c.row, column);
        EXPECT_EQ(shown.join('\t'), c.shown);
        EXPECT_EQ(Seen(c.check), c.expected);
    }
}

// The reason shows as soon as the user starts to edit a cell that cannot change: no editor
// opens, and nothing waits for Enter.
TEST_P(GridEditWindowTest, ACellThatCannotChangeSaysWhyWhenTheEditorWouldOpen) {
    Open("select id, upper(v) as shout from t order by id");
    ClickCell(0, 1);
    // The grid's hint shows once the mouse rests on it; the reason comes after it.
    EXPECT_EVENTUALLY_TRUE(Status() == QStringLiteral("SQL执行返回的记录集"));
    PressKey(Qt::Key_F2);
    EXPECT_EQ(FocusedControl(), &Grid()) << "an editor opened";
    EXPECT_TRUE(Status().contains(QStringLiteral("不是表中的列"))) << Status().toStdString();
    // Typing over the cell asks again (the status panel shows what the model says).
    QSignalSpy refusals(Grid().model(), SIGNAL(EditRefused(QString)));
    TypeText(QStringLiteral("x"));
    EXPECT_EQ(FocusedControl(), &Grid()) << "an editor opened";
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0][0].toString().contains(QStringLiteral("不是表中的列")));
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_EQ(Cell(0, 1), QStringLiteral("A"));
}

// A join: the columns of a table whose key is in the result change; the others, and
// deleting a row, say why not in the status panel.
TEST_P(GridEditWindowTest, AJoinEditsTheKeyedTablesColumnsAndSaysWhyForTheRest) {
    Run(*Connect(), {"create table u (id int primary key, w varchar(10))",
                     "insert into u values (1, 'p'), (2, 'q'), (3, 'r')"});
    Open("select t.id, t.v, u.w from t join u on u.id = t.id order by t.id");
    Type(1, 1, "甲");
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_EQ(Seen("select v from t order by id"), (std::vector<std::string>{"a", "甲", "c"}));

    ClickCell(0, 2);
    PressKey(Qt::Key_F2);
    EXPECT_EQ(FocusedControl(), &Grid()) << "an editor opened";
    EXPECT_TRUE(Status().contains(QStringLiteral("表 u"))) << Status().toStdString();

    DeleteCurrentRow();
    EXPECT_TRUE(answers_.boxes.empty()) << "neither asked nor refused in a box: " << LastBox();
    EXPECT_TRUE(Status().contains(QStringLiteral("不止一个表"))) << Status().toStdString();
    EXPECT_EQ(Grid().model()->rowCount(), 3);
    EXPECT_EQ(Seen("select count(*) from t"), (std::vector<std::string>{"3"}));
}

// Insert appends a row, Enter inserts it, Ctrl+Delete deletes a row once the database
// did; a row deleted elsewhere meanwhile stays, with the refusal.
TEST_P(GridEditWindowTest, InsertAndCtrlDeleteAppendAndDeleteRows) {
    Open("select id, v from t order by id");
    ClickCell(2, 0);
    PressKey(Qt::Key_Insert);
    EXPECT_EQ(Header(3), QStringLiteral("*"));
    PressKey(Qt::Key_F2);
    TypeText(QStringLiteral("4"));
    PressKey(Qt::Key_Tab);
    TypeText(QStringLiteral("新"));
    PressKey(Qt::Key_Return);
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_EQ(Header(3), QStringLiteral("▶")) << "no longer new";
    EXPECT_EQ(Cell(3, 0), QStringLiteral("4"));
    EXPECT_EQ(Seen("select v from t where id = 4"), std::vector<std::string>{"新"});

    ClickCell(1, 0);
    DeleteCurrentRow();
    ASSERT_EQ(answers_.boxes.size(), 1u) << "the confirmation";
    EXPECT_EQ(Grid().model()->rowCount(), 3);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("3"));
    EXPECT_EQ(Seen("select id from t order by id"), (std::vector<std::string>{"1", "3", "4"}));

    Run(*Connect(), {"delete from t where id = 3"});
    ClickCell(1, 0);
    DeleteCurrentRow();
    EXPECT_EVENTUALLY_TRUE(answers_.boxes.size() == 3u);
    EXPECT_TRUE(answers_.boxes.back().text.contains(QStringLiteral("已被他人修改或删除")))
        << LastBox();
    EXPECT_EQ(Grid().model()->rowCount(), 3);

    // One new row at a time; Esc in its editor gives it up.
    answers_.boxes.clear();
    ClickCell(0, 0);
    PressKey(Qt::Key_Insert);
    PressKey(Qt::Key_Insert);
    EXPECT_EQ(Grid().model()->rowCount(), 4);
    PressKey(Qt::Key_F2);
    TypeText(QStringLiteral("9"));
    PressKey(Qt::Key_Escape);
    EXPECT_EQ(Grid().model()->rowCount(), 3);
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_EQ(Seen("select count(*) from t"), (std::vector<std::string>{"2"}));
}

// A new row goes below every row of the result, however many there are.
TEST_P(GridEditWindowTest, AnAppendedRowComesAfterRowsNotReadYet) {
    Run(*Connect(), {IsPostgres()  ? "insert into t select g, 'x' from generate_series(4, 2500) g"
                     : IsMariaDb() ? "insert into t select seq, 'x' from seq_4_to_2500"
                                   : "with recursive s(i) as (select 4 union all select i + 1 "
                                     "from s where i < 2500) insert into t select i, 'x' from s"});
    Open("select id, v from t order by id");
    ClickCell(0, 0);
    PressKey(Qt::Key_Insert);
    EXPECT_EQ(Grid().model()->rowCount(), 2501);
    EXPECT_EQ(Header(2500), QStringLiteral("*"));
    EXPECT_EQ(Cell(2499, 0), QStringLiteral("2500"));
}

// A row appended to a table without a key, which the database cannot tell from others
// holding its values, is never looked for by them: changing or deleting it says why.
TEST_P(GridEditWindowTest, AnAppendedRowTheDatabaseCannotGiveBackIsLeftAlone) {
    Run(*Connect(),
        {"create table nk (a varchar(5), b int default 5)", "insert into nk values ('x', null)"});
    Open("select a, b from nk");
    ClickCell(0, 0);
    PressKey(Qt::Key_Insert);
    PressKey(Qt::Key_F2);
    TypeText(QStringLiteral("x"));
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_EQ(Seen("select count(*) from nk where b = 5"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("5")) << "shown as the database made it";
    if (IsSqlite())
        return; // its rowid finds the new row
    ClickCell(1, 1);
    DeleteCurrentRow();
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_TRUE(Status().contains(QStringLiteral("重新打开结果"))) << Status().toStdString();
    QSignalSpy refusals(Grid().model(), SIGNAL(EditRefused(QString)));
    PressKey(Qt::Key_F2);
    EXPECT_EQ(FocusedControl(), &Grid()) << "an editor opened";
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0][0].toString().contains(QStringLiteral("重新打开结果")));
    EXPECT_EQ(Seen("select count(*) from nk"), (std::vector<std::string>{"2"}));
}

// Rows that arrive after the first ones are found again by the values they had, where
// the grid shows them rounded, as the first rows are.
TEST_P(GridEditWindowTest, ARowReadInTheBackgroundIsFoundByValuesItShowsOnlyRounded) {
    // Odd rows hold a third, which the grid rounds to 15 digits; even rows a half.
    const std::string value = "case when i % 2 = 1 then i + 1e0/3 else i + 0.5 end, 'old'";
    Run(*Connect(),
        {"create table r (f double precision, note varchar(10))",
         IsPostgres() ? "insert into r select " + value + " from generate_series(1, 2500) i"
         : IsMariaDb()
             ? "insert into r select " + value + " from (select seq as i from seq_1_to_2500) s"
             : "with recursive s(i) as (select 1 union all select i + 1 "
               "from s where i < 2500) insert into r select " +
                   value + " from s"});
    Open("select f, note from r order by f");
    Type(1, 1, "new");
    ASSERT_EQ(ScrollToEnd(), 2500);
    EXPECT_EQ(Cell(2498, 0), QStringLiteral("2499.33333333333"));
    Type(2498, 1, "new");
    Type(2499, 1, "new");
    ClickCell(2497, 1);
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_EQ(Seen("select f from r where note = 'new' order by f"),
              (std::vector<std::string>{"2.5", "2499.33333333333", "2500.5"}));
}

// A result read through a cursor of the database (more rows than the driver fetches at a
// time): a post, by a key or in a transaction of its own, must neither close the cursor nor
// leave the change uncommitted.
TEST_P(GridEditWindowTest, APostOnAResultReadThroughACursorKeepsEveryRow) {
    if (IsMariaDb())
        GTEST_SKIP() << "MariaDB's driver here reads a whole result inside the execute";
    Run(*Connect(), {IsPostgres() ? "insert into t select g, 'x' from generate_series(4, 2500) g"
                                  : "with recursive s(i) as (select 4 union all select i + 1 "
                                    "from s where i < 2500) insert into t select i, 'x' from s",
                     "create table t_nokey as select * from t"});
    ConnectWindow(IsPostgres() ? ";UseDeclareFetch=1;Fetch=100" : ";StepAPI=1");
    for (const std::string table : {"t", "t_nokey"}) {
        SCOPED_TRACE(table);
        Open("select id, v from " + table + " order by id");
        Type(0, 1, "edited");
        EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
        EXPECT_EQ(Seen("select v from " + table + " where id = 1"),
                  std::vector<std::string>{"edited"});
        Type(2, 1, "again");
        EXPECT_EQ(ScrollToEnd(), 2500);
        EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
        EXPECT_EQ(Cell(2499, 0), QStringLiteral("2500"));
        EXPECT_EQ(Seen("select count(*) from " + table + " where v in ('edited', 'again')"),
                  std::vector<std::string>{"2"});
    }
}

} // namespace
