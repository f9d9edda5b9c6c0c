#pragma once

#include "Connection.h"
#include "RecordsetModel.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orl::workbench {

class ConnectionRunner;

// What Open says when the command text gives no rows to show.
using db::kNoResultSet;

// The rows the grid shows: the result of a command text run on the window's connection,
// or a result set opened elsewhere. Its model is the grid's.
class GridDataSet : public QObject {
    Q_OBJECT
public:
    // How the last Open ran its command text.
    enum class OpenPath {
        None,
        Described, // prepared and described by the driver first, then executed
        Executed,  // executed at once; the rows were looked for afterwards
    };

    explicit GridDataSet(db::Connection& connection, QObject* parent = nullptr);
    ~GridDataSet() override;

    void SetCommandText(const QString& text) { commandText_ = text.toStdString(); }
    void SetCommandText(std::string text) { commandText_ = std::move(text); }
    void SetCommandText(const char* text) { commandText_ = text; }
    const std::string& CommandText() const { return commandText_; }

    // Runs the command text and shows its first result that has columns. Throws DbError
    // with the driver's text when the statement fails, or with kNoResultSet when it
    // gives no such result; the grid is then empty. Where the driver describes a
    // prepared statement, a statement without columns is refused before it runs.
    void Open();
    // Empties the grid and releases the result set.
    // Writes what was typed into the grid and not written yet; throws, keeping it in
    // the grid, when the database refused it. Close does this first.
    void WriteTyped();
    void Close();
    bool Active() const { return model_->IsOpen(); }
    // Closes, then shows `recordset` (for instance a query run by a command) from its
    // first result that has columns; throws DbError with kNoResultSet when there is none.
    void SetRecordset(std::unique_ptr<db::Recordset> recordset);

    // Open in two halves for a window whose connection is used on a worker thread.
    // What the worker read: the result set's reader, its writer and its first rows.
    // The writer of a result with more rows than the first block is made once the last
    // row has been read: the catalogue reads it needs would otherwise wait on a
    // connection still busy with the rows (libpq would read every row still to come
    // into memory first).
    struct WriterMade {
        std::unique_ptr<db::RowWriter> writer;
        std::string whyReadOnly;
    };
    struct ReadRows {
        std::unique_ptr<RowReader> reader;
        std::unique_ptr<db::RowWriter> writer;
        std::string whyReadOnly;
        std::unique_ptr<RowBlock> first;
        // Where the writer is made at the end of the rows; null when it is made already.
        std::shared_ptr<WriterMade> writerLater;
    };
    // On the worker: runs the command text (as Open does) and reads the first rows.
    ReadRows RunAndRead();
    // On the worker: the first rows of a result set run elsewhere (as SetRecordset).
    ReadRows Read(std::unique_ptr<db::Recordset> recordset);
    // On the window's thread, after Close: shows the first rows and has `runner` read
    // the rest in the background, appended as they come. `finished` runs once every row
    // is there (at once when the first block was all), or when reading failed: after a
    // stop the grid is empty, after an error the rows read stay.
    void ShowInBackground(ConnectionRunner& runner, const QString& what, ReadRows rows,
                          std::function<void(std::exception_ptr)> finished);

    // Whether rows are still being read in the background.
    bool Reading() const { return reading_; }

    RecordsetModel* Model() const { return model_; }
    // The decimal separator and the like, for the rows read after the call.
    void SetValueTextFormat(db::ValueTextFormat format) {
        format_ = format;
        model_->SetValueTextFormat(format);
    }
    OpenPath LastOpenPath() const { return lastOpenPath_; }

signals:
    void ActiveChanged(bool active);

private:
    std::unique_ptr<db::Recordset> Run();
    std::unique_ptr<db::Recordset> RunDescribed();
    bool DescribesBeforeRunning();
    void Show(std::unique_ptr<db::Recordset> recordset);
    std::unique_ptr<db::RowWriter> MakeWriter(const db::Recordset& recordset,
                                              std::string& whyReadOnly);

    db::Connection& connection_;
    std::string commandText_;
    RecordsetModel* model_;
    OpenPath lastOpenPath_ = OpenPath::None;
    // Whether the driver of the connection describes prepared statements, decided
    // for the connection as it is since its last Close (its core's generation).
    bool describes_ = false;
    std::optional<unsigned> describesGeneration_;
    db::ValueTextFormat format_;
    bool reading_ = false;
};

} // namespace orl::workbench
