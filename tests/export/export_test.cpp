// Export of the grid's whole result to a file through the save dialog, on SQLite and
// PostgreSQL: a million rows beside the built program's console, a stop in the middle,
// a failure in the middle and a target that cannot be written.
#include "GridWindow.h"
#include "ResultExport.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using orl::test::PressKey;
using orl::test::SameText;

// The save dialog's file types, in the order it lists them.
enum FileType { kCsvComma, kCsvSemicolon, kCsvTab, kCsvCommaBom, kTsv = 6 };

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs the event loop until `condition` holds or `limit` passes.
template <typename Condition> bool WaitFor(Condition condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < end)
        QTest::qWait(20);
    return condition();
}

// RFC 4180 records: fields split at `separator`, quoted fields with "" for a quote, CR LF
// between records.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text, char separator) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            record.push_back(std::move(field));
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

std::vector<std::string> SplitAt(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

class ExportTest : public GridWindowTest {
protected:
    void SetUp() override {
        GridWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(out_.isValid());
        OpenWindow();
    }

    fs::path OutPath(const std::string& name) const {
        return fs::path(out_.path().toStdString()) / name;
    }
    std::vector<std::string> OutFiles() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(OutPath("")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // `rows` rows of four columns: an integer, plain text, a double, and text holding a
    // comma and quotes that is NULL in every third row.
    std::string RowsStatement(long long rows) const {
        const std::string columns = "n as id, 'name ' || n as name, n * 0.25 as amount, "
                                    "case when n % 3 = 0 then null else 'x,\"y\" ' || n end "
                                    "as note";
        if (IsPostgres())
            return "select " + columns + " from generate_series(1, " + std::to_string(rows) + ") n";
        return "with recursive c(n) as (select 1 union all select n + 1 from c where n < " +
               std::to_string(rows) + ") select " + columns + " from c";
    }

    // Presses Ctrl+Shift+S in the grid and answers the save dialog with `path` and the
    // file type; `replace` confirms writing over a file that is there.
    void ExportWithKeys(const fs::path& path, FileType type, bool replace = false) {
        window_->activateWindow(); // as the window manager does when a dialog closes
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        ClickCell(0, 0);
        ASSERT_EQ(orl::test::FocusedControl(), Grid());
        AnswerSaveDialog(path, type, replace);
        PressKey(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(dialogAnswered_) << "no save dialog";
    }
    void AnswerSaveDialog(const fs::path& path, FileType type, bool replace) {
        dialogAnswered_ = false;
        WhenModal<QFileDialog>([this, path, type, replace](QFileDialog* dialog) {
            dialogAnswered_ = true;
            dialog->selectNameFilter(dialog->nameFilters().value(type));
            // The name typed into the file name box, as a user does (selectFile's text may be
            // replaced when the dialog's folder view finishes loading).
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setFocus();
            name->setText(QString::fromStdString(path.string()));
            if (replace)
                WhenModal<QMessageBox>([](QMessageBox* box) {
                    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                });
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QPushButton* save = buttons->button(QDialogButtonBox::Save);
            // The button waits for the dialog to have looked at the typed file's directory.
            EXPECT_TRUE(QTest::qWaitFor([save] { return save->isEnabled(); }, 10000));
            QTest::mouseClick(save, Qt::LeftButton);
        });
    }
    // Runs `action` on the next modal window of type W.
    template <class W> void WhenModal(std::function<void(W*)> action) {
        auto* poll = new QTimer(window_.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
            auto* modal = qobject_cast<W*>(QApplication::activeModalWidget());
            if (!modal)
                return;
            poll->deleteLater();
            poll->stop();
            // A window the action leaves open fails the test instead of waiting for ever.
            QTimer::singleShot(20000, modal, [modal] {
                ADD_FAILURE() << "the dialog was not answered";
                modal->close();
            });
            action(modal);
        });
        poll->start(20);
    }

    orl::workbench::GridResults& Results() const { return *window_->Results(); }
    bool WaitForExportEnd() {
        return WaitFor([this] { return !Results().Exporting(); }, std::chrono::seconds(500));
    }

    // The rows the built program's console prints for `sql`, names first, as it prints them.
    std::string ConsoleTable(const std::string& sql) const {
        // Beside the test's own directory, under its name: tests run side by side.
        const fs::path input = OutPath("").parent_path().string() + "-console-input.txt";
        const fs::path output = OutPath("").parent_path().string() + "-console-output.txt";
        std::ofstream(input, std::ios::binary) << ConnectionString() << "\n" << sql << "\n";
        const std::string command = std::string("LC_ALL=C.UTF-8 '") + ORLENTIS_EXECUTABLE +
                                    "' < '" + input.string() + "' > '" + output.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const std::string printed = ReadBytes(output);
        fs::remove(input);
        fs::remove(output);
        const std::string marker = "执行成功.\n";
        const std::size_t start = printed.find(marker);
        const std::size_t end = printed.rfind("\nSQL>");
        if (start == std::string::npos || end == std::string::npos || end < start)
            return "(no table in the console's output)\n" + orl::test::Abbreviated(printed);
        return printed.substr(start + marker.size(), end - start - marker.size());
    }

    QTemporaryDir out_;
    bool dialogAnswered_ = false;
};

TEST_P(ExportTest, AMillionRowsAsTheConsolePrintsThem) {
    const std::string sql = RowsStatement(1000000);
    OpenInGrid(sql);

    ExportWithKeys(OutPath("rows.tsv"), kTsv);
    ASSERT_TRUE(WaitForExportEnd());
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    ExportWithKeys(OutPath("rows.csv"), kCsvCommaBom);
    ASSERT_TRUE(WaitForExportEnd());
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_TRUE(Status().contains(QStringLiteral("已写入 %L1 行").arg(1000000)))
        << Status().toStdString();

    const std::string console = ConsoleTable(sql);
    const std::string tsv = ReadBytes(OutPath("rows.tsv"));
    EXPECT_TRUE(SameText(tsv, console));

    const std::string csv = ReadBytes(OutPath("rows.csv"));
    ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
    const auto records = ParseCsv(std::string_view(csv).substr(3), ',');
    std::istringstream lines(console);
    std::string line;
    std::size_t row = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(row, records.size()) << "the CSV file ends before line " << row;
        ASSERT_EQ(records[row], SplitAt(line, '\t')) << "line " << row;
        ++row;
    }
    EXPECT_EQ(row, 1000001u);
    EXPECT_EQ(records.size(), row);
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"rows.csv", "rows.tsv"}));
}

// Started from the grid's context menu; stopped from the progress box.
TEST_P(ExportTest, StopInTheMiddleLeavesNoFile) {
    OpenInGrid(RowsStatement(2000000)); // long enough to be stopped long before its end
    const QPoint at = CellCenter(0, 1);
    AnswerSaveDialog(OutPath("stopped.csv"), kCsvSemicolon, false);
    bool menuUsed = false;
    auto* poll = new QTimer(window_.get());
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll->stop();
        menuUsed = true;
        QAction* exportAction = Results().acExport;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exportAction).center());
    });
    poll->start(20);
    QTest::mouseClick(Grid()->viewport()->window()->windowHandle(), Qt::RightButton, {},
                      Grid()->viewport()->mapTo(window_.get(), at));
    ASSERT_TRUE(WaitFor([&] { return dialogAnswered_; }, std::chrono::seconds(20)));
    EXPECT_TRUE(menuUsed);
    ASSERT_TRUE(Results().Exporting());
    QDialog* box = Results().ProgressBox();
    ASSERT_NE(box, nullptr);
    auto* progress = box->findChild<QLabel*>(QStringLiteral("lblExportProgress"));
    ASSERT_TRUE(WaitFor([&] { return !progress->text().startsWith(QStringLiteral("已写入 0 行")); },
                        std::chrono::seconds(120)))
        << progress->text().toStdString();
    QTest::mouseClick(box->findChild<QAbstractButton*>(QStringLiteral("btnExportStop")),
                      Qt::LeftButton);
    ASSERT_TRUE(WaitForExportEnd());
    EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
    EXPECT_TRUE(Status().startsWith(QStringLiteral("导出已停止"))) << Status().toStdString();
    EXPECT_EQ(OutFiles(), std::vector<std::string>{});
    EXPECT_EQ(Grid()->model()->index(0, 1).data().toString(), QStringLiteral("name 1"));
}

// The driver's error after many rows were written (the data changed after the grid read
// it): the file that was there stays as it was.
TEST_P(ExportTest, FailureInTheMiddleKeepsTheFileThatWasThere) {
    auto setup = Connect();
    const std::string rows = IsPostgres() ? "select n, 1 from generate_series(1, 100000) n"
                                          : "with recursive c(n) as (select 1 union all select "
                                            "n + 1 from c where n < 100000) select n, 1 from c";
    Run(*setup, {"create table f(id integer, v bigint)", "insert into f " + rows});
    OpenInGrid(IsPostgres() ? "select id, 100 / v as q from f order by id"
                            : "select id, abs(v) as q from f order by id");
    Run(*setup, {IsPostgres() ? "update f set v = 0 where id = 50000"
                              : "update f set v = -9223372036854775807 - 1 where id = 50000"});
    std::ofstream(OutPath("kept.csv"), std::ios::binary) << "old,bytes\r\n";
    ExportWithKeys(OutPath("kept.csv"), kCsvComma, true);
    ASSERT_TRUE(WaitForExportEnd());
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].flags & 0xF0, orl::framework::mb::ICONERROR);
    EXPECT_TRUE(LastBox().find(IsPostgres() ? "division by zero" : "integer overflow") !=
                std::string::npos)
        << LastBox();
    EXPECT_EQ(ReadBytes(OutPath("kept.csv")), "old,bytes\r\n");
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"kept.csv"});
    EXPECT_TRUE(Status().startsWith(QStringLiteral("导出失败"))) << Status().toStdString();
}

// A place no one may write (the kernel's own file system, even for root): the error, and nothing
// else.
TEST_P(ExportTest, UnwritableTargetGivesTheErrorAndChangesNothing) {
    OpenInGrid("select 1 as one");
    const int rows = Grid()->model()->rowCount();
    ExportWithKeys("/sys/orlentis-export.csv", kCsvComma);
    ASSERT_TRUE(WaitForExportEnd());
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_TRUE(LastBox().starts_with("无法保存文件 \"/sys/orlentis-export.csv\"：")) << LastBox();
    EXPECT_FALSE(fs::exists("/sys/orlentis-export.csv"));
    EXPECT_EQ(Grid()->model()->rowCount(), rows);
    EXPECT_EQ(Grid()->model()->index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(window_->cboSQL->itemText(0), QStringLiteral("select 1 as one"));
}

// The export runs the grid's statement again: one that changes data changes nothing then
// (PostgreSQL's export rolls it back; SQLite's export connection refuses changes).
TEST_P(ExportTest, RunningTheStatementAgainChangesNothing) {
    if (IsSqlite())
        GTEST_SKIP() << "SQLite's driver gives no rows for UPDATE ... RETURNING: see "
                        "ExportStatementChangesNothing";
    auto setup = Connect();
    Run(*setup, {"create table g(id integer)", "insert into g values (1), (2), (3)"});
    window_->cboSQL->setEditText(QStringLiteral("update g set id = id + 10 returning id"));
    QTest::mouseClick(window_->btnExecSQL, Qt::LeftButton);
    ASSERT_EQ(Grid()->model()->rowCount(), 3) << LastBox();
    answers_.boxes.clear();
    ExportWithKeys(OutPath("changed.csv"), kCsvComma);
    ASSERT_TRUE(WaitForExportEnd());
    EXPECT_EQ(Query(*setup, "select id from g order by id"),
              (std::vector<std::string>{"11", "12", "13"}));
    if (IsPostgres()) {
        EXPECT_TRUE(answers_.boxes.empty()) << LastBox();
        EXPECT_EQ(ReadBytes(OutPath("changed.csv")), "id\r\n21\r\n22\r\n23\r\n");
    } else {
        EXPECT_NE(LastBox().find("readonly"), std::string::npos) << LastBox();
        EXPECT_EQ(OutFiles(), std::vector<std::string>{});
    }
}

// The export itself, given a statement that changes data and gives no rows: the change is
// undone (PostgreSQL) or refused (SQLite), and no file is written.
TEST_P(ExportTest, ExportStatementChangesNothing) {
    auto setup = Connect();
    Run(*setup, {"create table h(id integer)", "insert into h values (1), (2)"});
    orl::db::Connection exporting;
    exporting.SetConnectionString(ConnectionString());
    orl::workbench::ExportProgress progress;
    try {
        orl::workbench::ExportStatement(exporting, "update h set id = id + 10", OutPath("h.csv"),
                                        {}, {}, progress);
        ADD_FAILURE() << "the export ran";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what())
                      .find(IsSqlite() ? "readonly" : "does not return a result set"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(Query(*setup, "select id from h order by id"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(OutFiles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, ExportTest,
                         ::testing::Values(orl::test::Backend::SQLite,
                                           orl::test::Backend::PostgreSQL,
                                           orl::test::Backend::SQLiteNative),
                         orl::test::BackendName);

} // namespace
