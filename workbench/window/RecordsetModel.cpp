#include "RecordsetModel.h"

#include "DbError.h"
#include "KxApplication.h"

#include <QItemSelectionModel>
#include <QMetaObject>

#include <algorithm>

namespace orl::workbench {
namespace {

bool IsNumberKind(db::ValueKind kind) {
    return kind == db::ValueKind::Integer || kind == db::ValueKind::Unsigned ||
           kind == db::ValueKind::Real || kind == db::ValueKind::Decimal;
}

} // namespace

RecordsetModel::RecordsetModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordsetModel::~RecordsetModel() = default;

void RecordsetModel::Open(std::unique_ptr<db::Recordset> recordset) {
    beginResetModel();
    Clear();
    recordset_ = std::move(recordset);
    if (recordset_ && recordset_->State() == db::Recordset::kStateOpen)
        for (const db::Field& field : recordset_->Fields())
            columns_.push_back({QString::fromStdString(field.Name()), IsNumberKind(field.Kind())});
    try {
        if (IsOpen() && ReadRows(kBlockRows))
            FinishReading();
    } catch (...) {
        Clear();
        endResetModel();
        throw;
    }
    shownRows_ = store_.RowCount();
    endResetModel();
}

void RecordsetModel::Close() {
    beginResetModel();
    Clear();
    endResetModel();
}

void RecordsetModel::Clear() {
    recordset_.reset();
    columns_.clear();
    store_.Clear();
    shownRows_ = 0;
    pending_.reset();
}

bool RecordsetModel::ReadRows(std::size_t limit) {
    for (std::size_t read = 0; read < limit; ++read) {
        if (recordset_->Eof())
            return true;
        ReadRow();
        recordset_->MoveNext();
    }
    return recordset_->Eof();
}

// The text of each value is what the console prints: AppendValueText of the field's
// view, which for numbers the driver gave as text is that text, as AppendFieldText has it.
void RecordsetModel::ReadRow() {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        db::ValueView value = recordset_->FieldView(i);
        if (value.IsNull()) {
            store_.AddNull();
            continue;
        }
        cell_.clear();
        db::AppendValueText(cell_, value, format_);
        store_.AddText(cell_);
    }
    store_.EndRow();
}

void RecordsetModel::ShowReadRows() {
    std::size_t read = store_.RowCount();
    if (read == shownRows_)
        return;
    beginInsertRows(QModelIndex(), static_cast<int>(shownRows_), static_cast<int>(read - 1));
    shownRows_ = read;
    endInsertRows();
}

// The result set is exhausted: its statement goes back to the driver.
void RecordsetModel::FinishReading() {
    recordset_.reset();
    std::string().swap(cell_);
}

void RecordsetModel::FetchAll() {
    if (!recordset_)
        return;
    try {
        ReadRows(SIZE_MAX);
    } catch (...) {
        FinishReading();
        ShowReadRows();
        throw;
    }
    FinishReading();
    ShowReadRows();
}

bool RecordsetModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && recordset_;
}

// Called by views while they lay out: a failed read ends the reading and is reported
// from the event loop.
void RecordsetModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !recordset_)
        return;
    try {
        if (ReadRows(kBlockRows))
            FinishReading();
    } catch (const db::DbError& error) {
        FinishReading();
        ReportLater(error);
    } catch (const std::exception& error) {
        FinishReading();
        ReportLater(db::DbError(error.what()));
    }
    ShowReadRows();
}

int RecordsetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(shownRows_) + (pending_ ? 1 : 0);
}

int RecordsetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString RecordsetModel::StoredText(int row, int column) const {
    RowStore::Cell cell =
        store_.At(static_cast<std::size_t>(row), static_cast<std::size_t>(column));
    return QString::fromUtf8(cell.text.data(), static_cast<qsizetype>(cell.text.size()));
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    int row = index.row();
    int column = index.column();
    bool pendingRow = row == PendingRow();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (pendingRow)
            return (*pending_)[static_cast<std::size_t>(column)].value_or(QString());
        return StoredText(row, column);
    case IsNullRole:
        if (pendingRow)
            return !(*pending_)[static_cast<std::size_t>(column)].has_value();
        return store_.At(static_cast<std::size_t>(row), static_cast<std::size_t>(column)).isNull;
    case Qt::TextAlignmentRole: {
        Qt::Alignment horizontal =
            columns_[static_cast<std::size_t>(column)].isNumber ? Qt::AlignRight : Qt::AlignLeft;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Horizontal)
        return section < columnCount() ? columns_[static_cast<std::size_t>(section)].name
                                       : QVariant();
    if (section == PendingRow())
        return QStringLiteral("*");
    return section + 1;
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

bool RecordsetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    QString text = value.toString();
    if (text == data(index, Qt::EditRole).toString())
        return false; // unchanged: nothing to post
    if (index.row() != PendingRow()) {
        ReportLater(db::DbError(kWriteBackUnsupported));
        return false;
    }
    (*pending_)[static_cast<std::size_t>(index.column())] = text;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, IsNullRole});
    return true;
}

bool RecordsetModel::insertRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || count != 1 || row != rowCount() || pending_ || !IsOpen())
        return false;
    beginInsertRows(QModelIndex(), row, row);
    pending_.emplace(columns_.size());
    endInsertRows();
    return true;
}

bool RecordsetModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || count < 1 || row < 0 || row + count > rowCount())
        return false;
    if (row == PendingRow() && count == 1) {
        DropPending();
        return true;
    }
    throw db::DbError(kWriteBackUnsupported);
}

// A table view calls this when its current row changes (through its selection model)
// and when an editor closes with Enter.
bool RecordsetModel::submit() {
    if (!pending_ || droppingPending_)
        return true;
    auto* selection = qobject_cast<QItemSelectionModel*>(sender());
    if (selection && selection->currentIndex().row() == PendingRow())
        return true; // entering the new row completes nothing
    bool blank = std::none_of(pending_->begin(), pending_->end(),
                              [](const std::optional<QString>& text) { return text.has_value(); });
    DropPending();
    if (blank)
        return true;
    ReportLater(db::DbError(kWriteBackUnsupported));
    return false;
}

void RecordsetModel::revert() {
    DropPending();
}

void RecordsetModel::DropPending() {
    if (!pending_)
        return;
    // The view moves its current row off the new row while it goes, and asks to submit.
    droppingPending_ = true;
    int row = PendingRow();
    beginRemoveRows(QModelIndex(), row, row);
    pending_.reset();
    endRemoveRows();
    droppingPending_ = false;
}

// A view calls the model from inside its own event handling; the error is shown once
// that is over, by the error display itself (no exception travels through the view).
void RecordsetModel::ReportLater(const db::DbError& error) {
    const QString message = QString::fromUtf8(error.what());
    QMetaObject::invokeMethod(
        this,
        [message] {
            if (auto* application = framework::TKxApplication::Instance())
                application->ShowException(message);
        },
        Qt::QueuedConnection);
}

} // namespace orl::workbench
