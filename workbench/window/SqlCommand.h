#pragma once

#include "Connection.h"

#include <QString>

#include <memory>
#include <string>

namespace orl::workbench {

// A statement run as text on the window's connection.
class SqlCommand {
public:
    explicit SqlCommand(db::Connection& connection) : connection_(connection) {}

    void SetCommandText(const QString& text) { commandText_ = text.toStdString(); }
    void SetCommandText(std::string text) { commandText_ = std::move(text); }
    void SetCommandText(const char* text) { commandText_ = text; }
    const std::string& CommandText() const { return commandText_; }

    // Runs the command text. `affected` becomes the rows the statement affected: -1 when
    // its first result has columns, 0 when the driver reported no data. The result set
    // is open (State 1) when rows came back. Throws DbError with the driver's text.
    std::unique_ptr<db::Recordset> Execute(long long& affected);

private:
    db::Connection& connection_;
    std::string commandText_;
};

// What Execute reports for a statement's affected-row count, the count in full.
QString ExecuteReport(long long affected);

} // namespace orl::workbench
