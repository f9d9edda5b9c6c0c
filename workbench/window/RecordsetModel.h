#pragma once

#include "DbError.h"
#include "Recordset.h"
#include "RowCells.h"
#include "RowStore.h"
#include "RowWriter.h"
#include "ValueText.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orl::workbench {

// What the grid says when its rows cannot be written back at all.
inline constexpr const char* kWriteBackUnsupported = "尚不支持将修改写回数据库";
// What it says to a change while a statement uses the connection.
inline constexpr const char* kConnectionBusyText = "正在执行语句, 结束或停止后才能修改表格";

// The exact texts of the cells whose shown text would not find their value again (a
// floating-point number rounded to 15 digits, binary shown in hex), for the rows that have
// such cells; most rows have none, and take no room.
class ExactTexts {
public:
    // For the row being read: the exact text of its cell in `column` (columns ascending).
    void Add(std::size_t column, std::string_view text);
    // Ends row `row` of `columns` cells: kept if it had an exact text.
    void EndRow(std::size_t row, std::size_t columns);
    // The rows of `other`, numbered from `firstRow` on here; `other` is left empty.
    void AppendRows(ExactTexts&& other, std::size_t firstRow);
    // The exact text of a cell where it differs from the shown one.
    std::optional<std::string_view> At(std::size_t row, std::size_t column) const;
    void Clear();
    std::size_t MemoryBytes() const;

private:
    RowStore texts_;
    std::vector<std::size_t> rows_; // ascending: the row of each row of texts_
    std::size_t cells_ = 0;         // cells of the row being read so far
};

// Rows of a result set as the grid keeps them, read off the window's thread.
struct RowBlock {
    RowStore shown;
    ExactTexts exact; // filled only when the rows can be written back
};

// A column of a result set as the grid shows it.
struct GridColumn {
    std::string name;
    bool isNumber = false;
    db::ValueKind kind = db::ValueKind::Text;
};

// Reads a result set's rows for the grid, on the one thread that uses the connection.
class RowReader {
public:
    // What is done with the result set once its last row has been read, before its
    // statement goes back to the driver.
    using AtEnd = std::function<void(const db::Recordset&)>;
    // `recordset` is open, on its first row.
    RowReader(std::unique_ptr<db::Recordset> recordset, bool keepExact, db::ValueTextFormat format,
              AtEnd atEnd = {});
    ~RowReader();
    const std::vector<GridColumn>& Columns() const { return columns_; }
    // Up to `limit` rows; at the end of the result set its statement goes back to the driver.
    std::unique_ptr<RowBlock> Read(std::size_t limit);
    // Up to `limit` more rows at the end of `block`.
    void ReadInto(RowBlock& block, std::size_t limit);
    bool Finished() const { return !recordset_; }

private:
    std::unique_ptr<db::Recordset> recordset_;
    std::vector<GridColumn> columns_;
    std::vector<char> textIsExact_; // per column: its shown text is its exact text
    bool keepExact_;
    db::ValueTextFormat format_;
    AtEnd atEnd_;
    db::RowCells cells_; // the row being read
};

// An editor opens only on a cell that can be changed: on any other the model says why
// (EditRefused) as soon as the user starts to edit it.
class RecordsetDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

// The rows of one result set for a table view. Headers are the field names; a cell
// shows the text the console prints for the value (NULL as the empty cell). Rows are
// read in blocks as the view asks for them and kept as text in a RowStore, beside the
// exact text of each value where it differs from the shown one, so that a row is found
// again by the values it had.
//
// Changes are written back through a db::RowWriter: the cells typed in one row are
// posted together when the view leaves the row or an editor closes with Enter; revert
// (Esc) drops them. A refused post keeps the typed values on the row. setData and submit
// are called by the view from inside its editing machinery, which must not be unwound by
// an exception (Qt's widgets are built without exception handling): they raise the
// error from the event loop instead, where the application object's notify reports it.
// removeRows, called by the window, throws at once.
class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBlockRows = 1000;
    // Data role: true for a NULL value.
    static constexpr int IsNullRole = Qt::UserRole + 1;

    explicit RecordsetModel(QObject* parent = nullptr);
    ~RecordsetModel() override;

    // Shows the rows of `recordset`, an open result set on its first row, and reads the
    // first block. Throws DbError when that read fails; the model is then empty.
    // `writer` writes changes back; without one, `whyReadOnly` says why none are taken.
    void Open(std::unique_ptr<db::Recordset> recordset,
              std::unique_ptr<db::RowWriter> writer = nullptr,
              std::string whyReadOnly = kWriteBackUnsupported);
    // What makes the writer of a result set once its rows are all read (or reading them
    // failed), before its statement goes back to the driver: it calls SetWriter.
    using WriterAtEnd = std::function<void(const db::Recordset&)>;
    // As Open, for rows whose writer `makeWriter` makes once they are read: the rows'
    // exact values are kept meanwhile, and a change (or the question whether a cell can
    // be changed) reads the rest of the rows first.
    void OpenWriterLater(std::unique_ptr<db::Recordset> recordset, WriterAtEnd makeWriter);
    // Shows no rows yet of a result set whose rows are read elsewhere (a RowReader) and
    // arrive through AppendRows.
    // With `writerLater`, `writer` is null and the rows' exact values are kept for the
    // writer that SetWriter gives once the rows are all there; until then, and for good
    // when none comes, `whyReadOnly` says why no change is taken.
    void OpenReading(const std::vector<GridColumn>& columns, std::unique_ptr<db::RowWriter> writer,
                     std::string whyReadOnly, bool writerLater = false);
    // The writer of the rows read for OpenReading; without one, `whyReadOnly` says why.
    void SetWriter(std::unique_ptr<db::RowWriter> writer, std::string whyReadOnly);
    // Whether OpenReading's writer is still to come.
    bool WaitsForWriter() const { return writerLater_; }
    // Rows read for OpenReading, appended at the end (the block is emptied).
    void AppendRows(RowBlock& block);
    // Empties the model and releases the result set.
    void Close();
    // While a statement uses the connection, changes are refused and nothing is posted.
    void SetConnectionBusy(bool busy) { busy_ = busy; }
    // How the writer's calls are made: the window runs them on its connection's worker.
    using Caller = std::function<void(const std::function<void()>&)>;
    void SetCaller(Caller caller) { caller_ = std::move(caller); }
    // Writes what was typed into the grid and not written yet (the edited row, the new
    // row); false when the database refused it, which is reported and kept in the grid.
    bool PostTyped();
    bool IsOpen() const { return !columns_.empty(); }

    // Applies to the rows read after the call.
    void SetValueTextFormat(db::ValueTextFormat format) { format_ = format; }

    // Reads every remaining row. Throws DbError when a read fails; the rows read
    // before stay.
    void FetchAll();
    // Bytes the model holds for its rows.
    std::size_t MemoryBytes() const { return store_.MemoryBytes() + exact_.MemoryBytes(); }
    // The row appended in the grid and not stored, or -1.
    int PendingRow() const { return pending_ ? static_cast<int>(RowsBeforePending()) : -1; }
    // The stored row whose typed changes wait to be posted, or -1.
    int EditedRow() const { return editRow_; }
    // The view's current row, marked in the row header where it is not edited or new.
    void SetCurrentRow(int row);
    // Sets the cell to NULL as a typed change of its row.
    bool SetNull(const QModelIndex& index);
    // Why the cell cannot be changed, or the row deleted; empty when it can.
    // A writer still to come is made first, having read the rest of the rows.
    QString EditRefusal(const QModelIndex& index);
    QString DeleteRefusal(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // A changed cell of a stored row is refused; a cell of the appended row keeps the
    // text until the row is completed.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Appends one row at the end (row == rowCount()); one at a time.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Drops the appended row; stored rows are refused with a DbError.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Completes the appended row, unless the view's current row has just moved onto
    // it: the row goes, refused when it holds text.
    bool submit() override;
    // Drops the appended row.
    void revert() override;

signals:
    // The user tried to change what cannot be written back; `reason` says why.
    void EditRefused(const QString& reason);

private:
    struct ColumnInfo {
        QString name;
        bool isNumber = false;
        db::ValueKind kind = db::ValueKind::Text;
    };
    using Typed = db::RowWriter::Typed;

    void Open(std::unique_ptr<db::Recordset> recordset, std::unique_ptr<db::RowWriter> writer,
              std::string whyReadOnly, WriterAtEnd makeWriter);
    // Reads up to `limit` rows into the store; true when the result set is exhausted.
    bool ReadRows(std::size_t limit);
    void ReadRow();
    void CallWriter(const std::function<void()>& call);
    bool RefusedWhileBusy();
    // Makes the rows read so far visible to views.
    void ShowReadRows();
    void FinishReading();
    void Clear();
    void DropPending();
    QString StoredText(int row, int column) const;
    void ReportLater(const db::DbError& error);
    void ReportNotice();
    std::size_t RowsBeforePending() const;
    // The row as it was read or last written: nullptr for a row of the store as read.
    const db::RowWriter::Row* WrittenRow(int row) const;
    std::size_t StoreRow(int row) const;
    db::RowWriter::Row OriginalRow(int row) const;
    // Why an appended row cannot be changed or deleted (the database did not give it
    // back); empty when it can.
    std::string UnlocatableReason(int row) const;
    bool SetTyped(const QModelIndex& index, Typed value);
    const Typed* EditOf(int row, std::size_t column) const;
    Typed ForDatabase(std::size_t column, Typed value) const;
    bool Posted(const std::function<void()>& post, bool onWorker = true);
    bool PostEdits();
    bool PostPending();
    void ReadRestBeforeWriting();
    void MakeWriterNow();
    void DropEdits();
    void EmitRowChanged(int row);

    std::unique_ptr<db::Recordset> recordset_;
    std::vector<ColumnInfo> columns_;
    bool busy_ = false;
    Caller caller_;
    RowStore store_;
    std::size_t shownRows_ = 0;
    db::ValueTextFormat format_;
    std::vector<char> textIsExact_; // per column of recordset_: see ReadRowInto
    db::RowCells cells_;            // the row being read
    // The appended row: per column the text entered, nullopt where nothing was.
    std::optional<std::vector<std::optional<QString>>> pending_;
    bool droppingPending_ = false;

    int currentRow_ = -1;
    std::unique_ptr<db::RowWriter> writer_;
    bool writerLater_ = false; // a writer is to come: exact values are kept meanwhile
    WriterAtEnd writerAtEnd_;  // makes it at the end of recordset_
    std::string whyReadOnly_;
    ExactTexts exact_;
    // Rows written since they were read, by store row; rows appended in the grid.
    std::unordered_map<std::size_t, db::RowWriter::Row> written_;
    std::vector<db::RowWriter::Row> appended_;
    // Per appended row: whether the database gave it back, so that it can be found again.
    std::vector<bool> appendedFound_;
    std::vector<std::size_t> deleted_; // store rows, ascending
    int editRow_ = -1;
    // Typed changes not yet posted, by row: the row being edited, and rows whose post
    // was refused.
    std::map<int, std::map<std::size_t, Typed>> edits_;
};

} // namespace orl::workbench
