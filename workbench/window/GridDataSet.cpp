#include "GridDataSet.h"

#include "DbError.h"
#include "PreparedStatement.h"

#include <optional>

namespace orl::workbench {
namespace {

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

void GridDataSet::Show(std::unique_ptr<db::Recordset> recordset) {
    while (recordset && recordset->State() != db::Recordset::kStateOpen)
        if (!recordset->NextRecordset())
            recordset.reset();
    if (!recordset)
        throw db::DbError(kNoResultSet);
    // Where the rows came from is asked once, before any is read.
    std::unique_ptr<db::RowWriter> writer;
    std::string whyReadOnly;
    try {
        writer = std::make_unique<db::RowWriter>(connection_, *recordset);
    } catch (const db::DbError& error) {
        whyReadOnly = std::string(kWriteBackUnsupported) + ": " + error.what();
    }
    model_->Open(std::move(recordset), std::move(writer), std::move(whyReadOnly));
    emit ActiveChanged(true);
}

} // namespace orl::workbench
