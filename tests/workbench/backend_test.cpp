// The window's statements against SQLite and PostgreSQL alike.
#include "KxApplication.h"
#include "ListFiles.h"
#include "Main.h"
#include "ModalAnswers.h"
#include "TestDatabase.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

class BackendWindowTest : public orl::test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        orl::workbench::SetListDirectoryForTesting(lists_.path().toStdString());
        auto setup = Connect();
        Run(*setup, {"create table t(id integer, v varchar(20))",
                     "insert into t values (1,'a'),(2,'b'),(3,NULL),(4,'中文'),(5,'e')",
                     "create table \"Order Details\"(line integer)",
                     "insert into \"Order Details\" values (7)"});
        window_.reset(orl::framework::CreateForm<orl::workbench::TfrmMain>());
        window_->show();
        window_->cboConnection->setEditText(QString::fromStdString(ConnectionString()));
        QTest::mouseClick(window_->btnConnect, Qt::LeftButton);
        ASSERT_FALSE(window_->cboConnection->isEnabled()) << LastBox();
    }
    void TearDown() override {
        window_.reset();
        orl::workbench::SetListDirectoryForTesting({});
        DatabaseTest::TearDown();
    }

    void RunStatement(QAbstractButton* button, const QString& sql) {
        window_->cboSQL->setEditText(sql);
        answers_.boxes.clear();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::string LastBox() const {
        return answers_.boxes.empty() ? std::string("(no box)")
                                      : answers_.boxes.back().text.toStdString();
    }
    int GridRows() const {
        QAbstractItemModel* model = window_->dbgMain->model();
        while (model->canFetchMore({}))
            model->fetchMore({});
        return model->rowCount();
    }
    QString Cell(int row, int column) const {
        QAbstractItemModel* model = window_->dbgMain->model();
        return model->data(model->index(row, column)).toString();
    }

    QTemporaryDir lists_;
    ModalAnswers answers_;
    std::unique_ptr<orl::workbench::TfrmMain> window_;
};

TEST_P(BackendWindowTest, ExecuteCountsAndShowsAQuerysRows) {
    RunStatement(window_->btnExecSQL, QStringLiteral("update t set v = v"));
    EXPECT_EQ(LastBox(), "命令的执行影响了 5 行记录.");
    RunStatement(window_->btnExecSQL, QStringLiteral("update t set v = v where id > 99"));
    EXPECT_EQ(LastBox(), "命令执行完毕.");
    RunStatement(window_->btnExecSQL, QStringLiteral("select id, v from t order by id"));
    EXPECT_EQ(LastBox(), "命令执行完毕.");
    ASSERT_EQ(GridRows(), 5);
    EXPECT_EQ(Cell(3, 1), QStringLiteral("中文"));
    EXPECT_EQ(Cell(2, 1), QString());
    EXPECT_EQ(window_->cboSQL->itemText(0), QStringLiteral("select id, v from t order by id"));
}

TEST_P(BackendWindowTest, OpenOfAnUpdateIsRefusedBeforeItRuns) {
    RunStatement(window_->btnOpenSQL, QStringLiteral("update t set v = 'changed'"));
    EXPECT_EQ(LastBox(), "CommandText does not return a result set.");
    EXPECT_EQ(GridRows(), 0);
    EXPECT_EQ(window_->cboSQL->count(), 0);
    auto check = Connect();
    EXPECT_EQ(Query(*check, "select count(*) from t where v = 'changed'"),
              std::vector<std::string>{"0"});
}

TEST_P(BackendWindowTest, PreviewQuotesTheTableName) {
    QListWidgetItem* item =
        window_->lstTable->findItems(QStringLiteral("Order Details"), Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr);
    QRect place = window_->lstTable->visualItemRect(item);
    QTest::mouseClick(window_->lstTable->viewport(), Qt::LeftButton, {}, place.center());
    ASSERT_EQ(window_->lstField->count(), 1);
    EXPECT_EQ(window_->lstField->item(0)->text(), "line");
    QTest::mouseDClick(window_->lstTable->viewport(), Qt::LeftButton, {}, place.center());
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    ASSERT_EQ(GridRows(), 1);
    EXPECT_EQ(Cell(0, 0), "7");
}

ORL_INSTANTIATE_BACKENDS(BackendWindowTest);

} // namespace
