#include "GridFixture.h"
#include "ModalAnswers.h"
#include "UserInput.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {

using orl::test::CellText;
using orl::test::ConsoleRows;
using orl::test::FocusedControl;
using orl::test::GridTest;
using orl::test::PressKey;
using orl::test::ProcessEvents;
using orl::test::TypeText;
namespace db = orl::db;
namespace wb = orl::workbench;

const QString kRefusal = QString::fromUtf8(wb::kWriteBackUnsupported) + u'.';

// Edits through a real table view, typed with key events, as a user would: until
// changes can be written back, each is refused and the grid keeps what it showed.
class EditTest : public GridTest {
protected:
    static constexpr const char* kQuery = "select id, name, amount from t order by id";

    void SetUp() override {
        GridTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        CreateSampleTable(3);
        before_ = ConsoleRows(Db(), kQuery);
        OpenGrid(kQuery);
        view_ = std::make_unique<QTableView>();
        view_->setModel(&Model());
        view_->resize(600, 300);
        view_->show();
        view_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    }

    void TearDown() override {
        view_.reset();
        GridTest::TearDown();
    }

    // Clicks the cell and presses F2.
    QLineEdit* OpenEditor(int row, int column) {
        const QRect cell = view_->visualRect(Model().index(row, column));
        QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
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

    void ExpectDatabaseUnchanged() { EXPECT_EQ(ConsoleRows(Db(), kQuery), before_); }

    std::unique_ptr<QTableView> view_;
    std::vector<std::string> before_;
};
ORL_INSTANTIATE_BACKENDS(EditTest);

TEST_P(EditTest, ChangedCellIsRefusedAndKeepsItsValueAndTheNextEditIsRefusedToo) {
    ModalAnswers answers;
    Type(0, 1, "changed", Qt::Key_Return);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, kRefusal);
    EXPECT_EQ(answers.boxes[0].flags & 0xF0, orl::framework::mb::ICONERROR);
    EXPECT_FALSE(answers.shownWhileCatching[0]) << "the refusal was thrown through the view";
    EXPECT_EQ(CellText(Model(), 0, 1), "customer 1");
    EXPECT_EQ(Editor(), nullptr);

    // The view still commits: a refusal left nothing of its editing machinery behind.
    Type(1, 2, "7", Qt::Key_Enter);
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[1].text, kRefusal);
    EXPECT_EQ(CellText(Model(), 1, 2), before_[1].substr(before_[1].rfind('\t') + 1));

    // Closing an editor without a change posts nothing.
    Type(2, 1, "", Qt::Key_Return);
    EXPECT_EQ(answers.boxes.size(), 2u);
    ExpectDatabaseUnchanged();
}

TEST_P(EditTest, DeletingAStoredRowIsRefused) {
    try {
        Model().removeRows(1, 1);
        FAIL() << "the row was removed";
    } catch (const db::DbError& error) {
        EXPECT_STREQ(error.what(), wb::kWriteBackUnsupported);
    }
    EXPECT_EQ(Model().rowCount(), 3);
    EXPECT_EQ(CellText(Model(), 1, 1), "customer 2");
    ExpectDatabaseUnchanged();
}

TEST_P(EditTest, AppendedRowKeepsWhatIsTypedUntilCompletedAndIsThenRefused) {
    ModalAnswers answers;
    ASSERT_TRUE(Model().insertRows(Model().rowCount(), 1));
    ASSERT_EQ(Model().rowCount(), 4);
    EXPECT_EQ(Model().headerData(3, Qt::Vertical).toString(), "*");
    EXPECT_FALSE(Model().insertRows(4, 1)) << "one new row at a time";

    // Moving onto the new row and Tab from cell to cell complete nothing.
    Type(3, 1, "new name", Qt::Key_Tab);
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(CellText(Model(), 3, 1), "new name");
    EXPECT_TRUE(Model().data(Model().index(3, 0), wb::RecordsetModel::IsNullRole).toBool());
    ASSERT_NE(Editor(), nullptr);
    ASSERT_EQ(FocusedControl(), Editor());
    TypeText("12.5");
    PressKey(Qt::Key_Return);
    ProcessEvents();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, kRefusal);
    EXPECT_EQ(Model().rowCount(), 3);
    ExpectDatabaseUnchanged();
}

TEST_P(EditTest, AppendedRowIsRefusedWhenTheViewLeavesItAndGoesQuietlyWhenBlank) {
    ModalAnswers answers;
    ASSERT_TRUE(Model().insertRows(3, 1));
    Type(3, 2, "1", Qt::Key_Tab);
    view_->setCurrentIndex(Model().index(0, 0));
    ProcessEvents();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, kRefusal);
    EXPECT_EQ(Model().rowCount(), 3);

    ASSERT_TRUE(Model().insertRows(3, 1));
    view_->setCurrentIndex(Model().index(3, 1));
    view_->setCurrentIndex(Model().index(1, 1));
    ProcessEvents();
    EXPECT_EQ(Model().rowCount(), 3);

    // Escape in an editor of the new row cancels it.
    ASSERT_TRUE(Model().insertRows(3, 1));
    Type(3, 0, "5", Qt::Key_Escape);
    EXPECT_EQ(Model().rowCount(), 3);
    EXPECT_EQ(answers.boxes.size(), 1u);
    ExpectDatabaseUnchanged();
}

} // namespace
