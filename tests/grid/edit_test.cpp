#include "GridFixture.h"
#include "ModalAnswers.h"
#include "UserInput.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

using orl::test::CellText;
using orl::test::ConsoleRows;
using orl::test::FocusedControl;
using orl::test::GridTest;
using orl::test::ModelRows;
using orl::test::PressKey;
using orl::test::ProcessEvents;
using orl::test::TypeText;
namespace db = orl::db;
namespace wb = orl::workbench;

// Edits through a real table view, typed with key events, as a user would; what the
// database holds is read back on a second connection.
class EditTest : public GridTest {
protected:
    static constexpr const char* kQuery = "select id, name, amount from t order by id";

    void SetUp() override {
        GridTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        CreateSampleTable(3);
        before_ = Seen(kQuery);
        ShowGrid(kQuery);
    }

    void TearDown() override {
        view_.reset();
        GridTest::TearDown();
    }

    void ShowGrid(const std::string& sql) {
        view_.reset();
        OpenGrid(sql);
        view_ = std::make_unique<QTableView>();
        view_->setModel(&Model());
        view_->resize(600, 300);
        view_->show();
        view_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    }

    std::vector<std::string> Seen(const std::string& sql) {
        auto other = Connect();
        return ConsoleRows(*other, sql);
    }

    void ClickCell(int row, int column) {
        const QRect cell = view_->visualRect(Model().index(row, column));
        QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    // Clicks the cell and presses F2.
    QLineEdit* OpenEditor(int row, int column) {
        ClickCell(row, column);
        PressKey(Qt::Key_F2);
        QLineEdit* editor = Editor();
        EXPECT_TRUE(editor == nullptr || FocusedControl() == editor);
        return editor;
    }

    QLineEdit* Editor() const {
        for (QLineEdit* editor : view_->viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    }

    // Opens the editor of a cell, types `text` over its content and presses `key`.
    void Type(int row, int column, const QString& text, Qt::Key key) {
        QLineEdit* editor = OpenEditor(row, column);
        ASSERT_NE(editor, nullptr) << "no editor on " << row << "," << column;
        PressKey(Qt::Key_A, Qt::ControlModifier);
        TypeText(text);
        PressKey(key);
        ProcessEvents();
    }

    // Esc in the cell's editor drops a typed change the database refused.
    void DropRefusedTyping(int row, int column) {
        ASSERT_NE(OpenEditor(row, column), nullptr);
        PressKey(Qt::Key_Escape);
        ProcessEvents();
    }

    std::string Header(int row) {
        return Model().headerData(row, Qt::Vertical).toString().toStdString();
    }

    std::unique_ptr<QTableView> view_;
    std::vector<std::string> before_;
};
ORL_INSTANTIATE_BACKENDS(EditTest);

TEST_P(EditTest, EnterPostsTheRowAndTheNextEditWorksAtOnce) {
    ModalAnswers answers;
    Type(0, 1, "甲 '乙'", Qt::Key_Return);
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text.toStdString();
    EXPECT_EQ(CellText(Model(), 0, 1), "甲 '乙'");
    EXPECT_EQ(Seen(kQuery)[0], "1\t甲 '乙'\t0.37");
    Type(0, 2, "7", Qt::Key_Enter);
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(Seen(kQuery)[0], "1\t甲 '乙'\t7");
    EXPECT_EQ(Seen(kQuery)[1], before_[1]);
}

TEST_P(EditTest, ANumberIsTypedWithTheSeparatorItIsShownWith) {
    DataSet().SetValueTextFormat({','});
    ShowGrid(kQuery);
    EXPECT_EQ(CellText(Model(), 0, 2), "0,37");
    ModalAnswers answers;
    Type(0, 2, "12,5", Qt::Key_Return);
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text.toStdString();
    EXPECT_EQ(CellText(Model(), 0, 2), "12,5");
    EXPECT_EQ(Seen(kQuery)[0], "1\tcustomer 1\t12.5");
}

TEST_P(EditTest, ARowIsPostedWhenTheUserLeavesItAndEscCancelsIt) {
    ModalAnswers answers;
    Type(1, 1, "typed", Qt::Key_Tab);
    EXPECT_EQ(Header(1), "✎");
    PressKey(Qt::Key_Escape);
    ProcessEvents();
    EXPECT_EQ(CellText(Model(), 1, 1), "customer 2");
    EXPECT_EQ(Header(1), "2");

    Type(1, 1, "kept", Qt::Key_Tab);
    ASSERT_NE(Editor(), nullptr) << "Tab opens the next cell of the row";
    EXPECT_EQ(Seen(kQuery), before_) << "posted before the row was left";
    ClickCell(2, 0);
    ProcessEvents();
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(Seen(kQuery)[1], "2\tkept\t0.74");
    EXPECT_EQ(Header(1), "2");
}

TEST_P(EditTest, AChangeFromElsewhereIsRefusedAndTheTypedValueStays) {
    ModalAnswers answers;
    Run(*Connect(), {"update t set name = 'theirs' where id = 1"});
    Type(0, 1, "mine", Qt::Key_Return);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_TRUE(answers.boxes[0].text.contains(QStringLiteral("已被他人修改或删除")))
        << answers.boxes[0].text.toStdString();
    EXPECT_FALSE(answers.shownWhileCatching[0]) << "the refusal was thrown through the view";
    EXPECT_EQ(CellText(Model(), 0, 1), "mine");
    EXPECT_EQ(Header(0), "✎");
    EXPECT_EQ(Seen(kQuery)[0], "1\ttheirs\t0.37");
}

TEST_P(EditTest, TypingInAnotherRowWhileARefusedRowWaitsKeepsBoth) {
    ModalAnswers answers;
    Run(*Connect(), {"update t set name = 'theirs' where id = 1"});
    Type(0, 1, "mine", Qt::Key_Return);
    ASSERT_EQ(answers.boxes.size(), 1u);
    Type(1, 1, "second", Qt::Key_Return);
    EXPECT_EQ(CellText(Model(), 1, 1), "second");
    EXPECT_EQ(Seen(kQuery)[1], "2\tsecond\t0.74");
    EXPECT_EQ(CellText(Model(), 0, 1), "mine");
    EXPECT_EQ(Header(0), "✎");
    EXPECT_EQ(Seen(kQuery)[0], "1\ttheirs\t0.37");
    // Back on the refused row, Esc in its editor drops what was typed there.
    ASSERT_NE(OpenEditor(0, 1), nullptr);
    PressKey(Qt::Key_Escape);
    ProcessEvents();
    EXPECT_EQ(CellText(Model(), 0, 1), "customer 1");
    EXPECT_EQ(Header(0), "1");
}

// The grid finds a row without a key by the values it read, not by the text it shows.
TEST_P(EditTest, FindsARowByValuesItShowsOnlyRounded) {
    const std::string binary = IsPostgres() ? "bytea" : "blob";
    const std::string bytes = IsPostgres() ? "'\\x00ff'::bytea" : "x'00ff'";
    const std::string timestamp = IsMariaDb() ? "datetime(6)" : "timestamp";
    Run(*Connect(), {"create table k (f double precision, g double precision, b " + binary +
                         ", ts " + timestamp + ", note varchar(10))",
                     "insert into k values (0.1 + 0.2, 1e-300, " + bytes +
                         ", '2024-01-02 03:04:05.123456', 'old')"});
    ShowGrid("select * from k");
    ModalAnswers answers;
    Type(0, 4, "new", Qt::Key_Return);
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text.toStdString();
    EXPECT_EQ(Seen("select count(*) from k where note = 'new' and f = 0.1 + 0.2"),
              (std::vector<std::string>{"1"}));
}

// Shown with a decimal comma, a row without a key is still found by the values read.
TEST_P(EditTest, FindsARowByNumbersShownWithADecimalComma) {
    Run(*Connect(), {"create table c (f double precision, d decimal(8,3), note varchar(10))",
                     "insert into c values (1.5, 12.5, 'old')"});
    DataSet().SetValueTextFormat({','});
    ShowGrid("select * from c");
    ASSERT_EQ(CellText(Model(), 0, 0), "1,5");
    ModalAnswers answers;
    Type(0, 2, "new", Qt::Key_Return);
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text.toStdString();
    EXPECT_EQ(Seen("select count(*) from c where note = 'new'"), (std::vector<std::string>{"1"}));
}

TEST_P(EditTest, AColumnThatIsNoTableColumnSaysSoAndKeepsTheDatabase) {
    ShowGrid("select id, upper(name) as shout from t order by id");
    QSignalSpy refusals(&Model(), &wb::RecordsetModel::EditRefused);
    ModalAnswers answers;
    Type(0, 1, "x", Qt::Key_Return);
    EXPECT_TRUE(answers.boxes.empty()) << "the reason belongs in the status panel";
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0][0].toString().contains(QStringLiteral("不是表中的列")))
        << refusals[0][0].toString().toStdString();
    EXPECT_EQ(Seen(kQuery), before_);
}

// A result of more rows than the grid reads at first: the rest is read before the first
// change (through libpq, the writer's catalogue reads wait for it), the last row and a row without
// a key found by a value shown rounded are written, and a column that is no table column is refused
// with its own reason.
TEST_P(EditTest, ChangesRowsOfAResultLargerThanTheFirstRowsRead) {
    constexpr int kRows = 2500;
    Run(*Connect(), {"drop table t"});
    CreateSampleTable(kRows);
    Run(*Connect(), {"update t set amount = 0.1 + 0.2, name = 'rounded' where id = 2000"});
    ShowGrid(kQuery);
    ModalAnswers answers;
    Type(0, 1, "first", Qt::Key_Return);
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text.toStdString();
    ASSERT_EQ(Model().rowCount(), kRows);
    EXPECT_EQ(Seen("select name from t where id = 1"), std::vector<std::string>{"first"});

    view_->scrollToBottom();
    ProcessEvents();
    Type(kRows - 1, 1, "last", Qt::Key_Return);
    view_->scrollTo(Model().index(1999, 1));
    ProcessEvents();
    ASSERT_EQ(CellText(Model(), 1999, 2), "0.3");
    Type(1999, 1, "found", Qt::Key_Return);
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text.toStdString();
    EXPECT_EQ(Seen("select id from t where name in ('last', 'found') order by id"),
              (std::vector<std::string>{"2000", std::to_string(kRows)}));

    ShowGrid("select id, upper(name) as shout from t order by id");
    QSignalSpy refusals(&Model(), &wb::RecordsetModel::EditRefused);
    Type(0, 1, "x", Qt::Key_Return);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0][0].toString().contains(QStringLiteral("不是表中的列")))
        << refusals[0][0].toString().toStdString();
}

// Opening the editor of a NULL cell and leaving it without typing changes nothing.
TEST_P(EditTest, ANullCellLeftWithoutTypingStaysNull) {
    Run(*Connect(), {"create table n (id int primary key, v varchar(10))",
                     "insert into n values (1, null)", "insert into n values (2, 'b')"});
    ShowGrid("select id, v from n order by id");
    ModalAnswers answers;
    ASSERT_NE(OpenEditor(0, 1), nullptr);
    PressKey(Qt::Key_Return);
    ProcessEvents();
    ClickCell(1, 0);
    ProcessEvents();
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text.toStdString();
    EXPECT_EQ(Header(0), "1");
    EXPECT_EQ(Seen("select count(*) from n where v is null"), (std::vector<std::string>{"1"}));
}

// SQLite keeps in each row whatever kind of number it was given, whatever the column's
// declared type; its text of a real has 15 digits. Each case is a keyless table holding the
// row to change and, where there is one, a second row whose number only differs beyond
// what the grid shows. The change must reach the first row alone, or be refused with both
// rows as they were: never the other row, never both.
class SqliteNumberEditTest : public EditTest {};
ORL_INSTANTIATE_SQLITE(SqliteNumberEditTest);

TEST_P(SqliteNumberEditTest, AKeylessRowIsFoundByTheNumberItHolds) {
    struct Case {
        const char* declared;
        const char* value;
        const char* other; // nullptr: no second row
        bool foundNative;  // through libsqlite3 the row is told from the other
        bool foundOdbc;    // through the driver, which gives 15 digits of a real
    };
    const Case cases[] = {
        {"double precision", "0.1 + 0.2", "0.3", true, false},
        {"double precision", "0.3", "0.1 + 0.2", true, false},
        {"double precision", "1e-300", nullptr, true, true},
        {"real", "37.0", "37.00000000000001", true, false},
        {"float", "1e20", "1e20 + 16384", true, false},
        {"double", "-2.5", "2.5", true, true},
        {"double", "9e999", "-9e999", true, true},
        {"double precision", "'not a number'", "1", true, true},
        {"numeric", "12345678901234567", "12345678901234568", true, true},
        {"numeric", "37.0", "37.5", true, true},
        {"numeric", "0.1 + 0.2", "0.3", true, false},
        {"decimal(10,2)", "2.5", "37", true, true},
        {"integer", "1.5", "2", true, true},
        {"integer", "9007199254740993", "9007199254740992", true, true},
        {"", "0.1 + 0.2", "0.3", false, false},
        {"", "4", "4.0", false, false}, // a number and a real of it are equal numbers
        {"", "'1e5'", "100000.0", true, true},
        {"", "2.5", "'2.5'", false, false}, // the same text
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string table = "n" + std::to_string(++number);
        SCOPED_TRACE(table + ": " + c.declared + " " + c.value);
        std::vector<std::string> fill = {
            "create table " + table + " (v " + c.declared + ", note varchar(10))",
            "insert into " + table + " values (" + c.value + ", 'old')"};
        if (c.other)
            fill.push_back("insert into " + table + " values (" + c.other + ", 'old')");
        Run(*Connect(), fill);
        const std::string query = "select v, note from " + table + " order by rowid";
        const std::vector<std::string> before = Seen(query);
        ShowGrid(query);
        EXPECT_EQ(ModelRows(Model()), before);

        ModalAnswers answers;
        Type(0, 1, "new", Qt::Key_Return);
        const bool found = IsNative() ? c.foundNative : c.foundOdbc;
        std::vector<std::string> after = before;
        if (found)
            after[0].replace(after[0].size() - 3, 3, "new");
        EXPECT_EQ(answers.boxes.size(), found ? 0u : 1u);
        for (const auto& box : answers.boxes) {
            if (found || !box.text.contains(QStringLiteral("不止一行")))
                ADD_FAILURE() << box.text.toStdString();
        }
        if (found) {
            EXPECT_EQ(ModelRows(Model()), after) << "the grid shows the row as the console does";
        }
        if (!answers.boxes.empty()) // the refused typing stays: Esc drops it
            DropRefusedTyping(0, 1);
        EXPECT_EQ(Seen(query), after);
    }
}

// A row changed once is found again by the values it was read back with: after the first
// change the two rows differ only beyond the digits SQLite's text of a real has.
TEST_P(SqliteNumberEditTest, ARowChangedTwiceIsFoundByItsNumberAgain) {
    Run(*Connect(), {"create table r (v double precision, note varchar(10))",
                     "insert into r values (0.1 + 0.2, 'old'), (0.3, 'new')"});
    const std::string query = "select v, note from r order by rowid";
    ShowGrid(query);
    ModalAnswers answers;
    Type(0, 1, "new", Qt::Key_Return);
    ASSERT_TRUE(answers.boxes.empty()) << answers.boxes[0].text.toStdString();
    Type(0, 1, "again", Qt::Key_Return);
    if (IsNative()) {
        EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text.toStdString();
        EXPECT_EQ(Seen(query), (std::vector<std::string>{"0.3\tagain", "0.3\tnew"}));
        EXPECT_EQ(Seen("select note from r where v = 0.1 + 0.2"),
                  (std::vector<std::string>{"again"}));
    } else { // the driver's 15 digits match both rows
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_TRUE(answers.boxes[0].text.contains(QStringLiteral("不止一行")));
        EXPECT_EQ(Seen(query), (std::vector<std::string>{"0.3\tnew", "0.3\tnew"}));
        DropRefusedTyping(0, 1);
    }
}

} // namespace
