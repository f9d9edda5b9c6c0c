#include "GridDataSet.h"

#include "ConnectionRunner.h"
#include "DbError.h"
#include "PreparedStatement.h"

#include <optional>

namespace orl::workbench {
namespace {

// Rows handed to the window at a time while the rest of a result arrives: the first few
// at once, then whatever came within a moment.
constexpr std::size_t kLaterBlockRows = 100000;
constexpr auto kHandOverInterval = std::chrono::milliseconds(200);

// Why a result whose rows were not all read takes no change.
const char* const kNotAllRowsRead = "结果的行没有全部读出, 不能修改; 重新打开后再修改";

const char* const kUnwrittenEditsText =
    "表格中还有未能写入数据库的修改, 已保留在表格中; 请改正它们或按 Esc 取消后再继续";

} // namespace

GridDataSet::GridDataSet(db::Connection& connection, QObject* parent)
    : QObject(parent), connection_(connection), model_(new RecordsetModel(this)) {}

GridDataSet::~GridDataSet() = default;

void GridDataSet::Open() {
    Close();
    Show(Run());
}

void GridDataSet::WriteTyped() {
    if (!model_->PostTyped())
        throw db::DbError(kUnwrittenEditsText);
}

void GridDataSet::Close() {
    WriteTyped();
    bool wasActive = Active();
    lastOpenPath_ = OpenPath::None;
    model_->Close();
    if (wasActive)
        emit ActiveChanged(false);
}

void GridDataSet::SetRecordset(std::unique_ptr<db::Recordset> recordset) {
    Close();
    Show(std::move(recordset));
}

std::unique_ptr<db::Recordset> GridDataSet::Run() {
    // Drivers describe only the first statement of several: those run as they are.
    if (DescribesBeforeRunning() && !db::MayHoldSeveralStatements(commandText_))
        if (std::unique_ptr<db::Recordset> rows = RunDescribed())
            return rows;
    lastOpenPath_ = OpenPath::Executed;
    return connection_.Execute(commandText_).recordset;
}

// Prepares the statement and runs it only when the driver describes columns. Null when
// the driver turns out unable to describe; the connection is then no longer asked.
std::unique_ptr<db::Recordset> GridDataSet::RunDescribed() {
    std::optional<db::PreparedStatement> statement;
    int columns = 0;
    try {
        statement.emplace(connection_, commandText_);
        columns = statement->DescribedColumnCount();
    } catch (const db::DbError& error) {
        if (!db::IsNotSupported(error))
            throw; // the driver found the statement at fault without running it
        describes_ = false;
        return nullptr;
    }
    if (columns == 0)
        throw db::DbError(kNoResultSet);
    lastOpenPath_ = OpenPath::Described;
    return statement->Execute().recordset;
}

// Decided from what the driver reports: the functions it has, and whether preparing or
// describing failed as unsupported since the connection was opened.
bool GridDataSet::DescribesBeforeRunning() {
    if (!connection_.Connected())
        return false;
    unsigned generation = connection_.Core()->generation;
    if (describesGeneration_ != generation) {
        describes_ = db::OffersPrepare(connection_);
        describesGeneration_ = generation;
    }
    return describes_;
}

// Where the rows came from is asked once: before any is read, or where the connection
// would have to read every row first (libpq), once they are read. It may then run from
// inside a view's layout, so no failure leaves it.
std::unique_ptr<db::RowWriter> GridDataSet::MakeWriter(const db::Recordset& recordset,
                                                       std::string& whyReadOnly) {
    try {
        return std::make_unique<db::RowWriter>(connection_, recordset);
    } catch (const std::exception& error) {
        whyReadOnly = std::string(kWriteBackUnsupported) + ": " + error.what();
        return nullptr;
    }
}

void GridDataSet::Show(std::unique_ptr<db::Recordset> recordset) {
    recordset = db::FirstWithColumns(std::move(recordset));
    if (recordset->HoldsConnection()) {
        // The catalogue reads the writer needs would first read every row into memory
        // while the connection is busy with them: it is made once the grid has read them.
        model_->OpenWriterLater(std::move(recordset), [this](const db::Recordset& all) {
            std::string whyReadOnly;
            std::unique_ptr<db::RowWriter> writer = MakeWriter(all, whyReadOnly);
            model_->SetWriter(std::move(writer), std::move(whyReadOnly));
        });
    } else {
        std::string whyReadOnly;
        std::unique_ptr<db::RowWriter> writer = MakeWriter(*recordset, whyReadOnly);
        model_->Open(std::move(recordset), std::move(writer), std::move(whyReadOnly));
    }
    emit ActiveChanged(true);
}

GridDataSet::ReadRows GridDataSet::RunAndRead() {
    lastOpenPath_ = OpenPath::None;
    return Read(Run());
}

GridDataSet::ReadRows GridDataSet::Read(std::unique_ptr<db::Recordset> recordset) {
    ReadRows rows;
    recordset = db::FirstWithColumns(std::move(recordset));
    auto made = std::make_shared<WriterMade>();
    auto makeWriter = [this, made](const db::Recordset& all) {
        made->writer = MakeWriter(all, made->whyReadOnly);
    };
    // Exact values are kept until the writer says whether they are wanted.
    rows.reader = std::make_unique<RowReader>(std::move(recordset), true, format_, makeWriter);
    rows.first = rows.reader->Read(RecordsetModel::kBlockRows);
    if (rows.reader->Finished()) {
        rows.writer = std::move(made->writer);
        rows.whyReadOnly = std::move(made->whyReadOnly);
    } else {
        rows.writerLater = std::move(made);
        rows.whyReadOnly = kConnectionBusyText;
    }
    return rows;
}

void GridDataSet::ShowInBackground(ConnectionRunner& runner, const QString& what, ReadRows rows,
                                   std::function<void(std::exception_ptr)> finished) {
    model_->OpenReading(rows.reader->Columns(), std::move(rows.writer), std::move(rows.whyReadOnly),
                        rows.writerLater != nullptr);
    model_->AppendRows(*rows.first);
    emit ActiveChanged(true);
    if (rows.reader->Finished()) {
        finished(nullptr);
        return;
    }
    reading_ = true;
    std::shared_ptr<RowReader> reader = std::move(rows.reader);
    auto read = [this, &runner, reader, made = std::move(rows.writerLater)] {
        auto lastHandOver = std::chrono::steady_clock::now();
        while (!reader->Finished()) {
            // Blocks of a moment's rows, so that the window is not asked a thousand times.
            auto block = std::make_shared<RowBlock>();
            do
                reader->ReadInto(*block, RecordsetModel::kBlockRows);
            while (!reader->Finished() && block->shown.RowCount() < kLaterBlockRows &&
                   std::chrono::steady_clock::now() - lastHandOver < kHandOverInterval);
            lastHandOver = std::chrono::steady_clock::now();
            runner.HandOver([this, block = std::move(block)] { model_->AppendRows(*block); });
        }
        if (made)
            runner.HandOver([this, made] {
                model_->SetWriter(std::move(made->writer), std::move(made->whyReadOnly));
            });
    };
    runner.Start(what, std::move(read), [this, &runner, finished](std::exception_ptr failure) {
        reading_ = false;
        if (failure && runner.Cancelled()) {
            model_->Close();
            emit ActiveChanged(false);
        } else if (failure && model_->WaitsForWriter()) {
            model_->SetWriter(nullptr, kNotAllRowsRead);
        }
        finished(failure);
    });
}

} // namespace orl::workbench
