#pragma once

#include "Connection.h"
#include "DriverInfo.h"
#include "ResultColumn.h"
#include "RowCells.h"
#include "StatementCancel.h"
#include "Value.h"
#include "ValueText.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orl::db {

// The results of one statement text on a connection that talks to its database through
// the database's own client library instead of ODBC. Positioned like a Recordset: after
// construction and after NextResult on the first row of a result with columns.
class ResultSource {
public:
    virtual ~ResultSource() = default;
    // The columns of the current result; empty when it has none (a command's count).
    virtual const std::vector<ResultColumn>& Columns() const = 0;
    virtual bool AtEnd() const = 0;
    // Moves to the next row; throws DbError when the database reports a failure.
    virtual void Next() = 0;
    virtual ValueView View(std::size_t column) const = 0;
    virtual void AppendText(std::size_t column, std::string& out,
                            const ValueTextFormat& format) const = 0;
    // The current row's values as AppendText gives them, a TAB between two.
    virtual void AppendRowText(std::string& out, const ValueTextFormat& format) const {
        for (std::size_t i = 0; i < Columns().size(); ++i) {
            if (i > 0)
                out += '\t';
            AppendText(i, out, format);
        }
    }
    // Whether the text AppendText gives of every value of the column is the value's exact
    // text (the text ExactText makes of its View); false where that is not known.
    virtual bool TextIsExact(std::size_t /*column*/) const { return false; }
    // Whether `shown`, the text AppendText gave of the current value of the column, is
    // known without the value's View to find that value again (as its exact text, or as a
    // number's text that reads back to the same number); false where that is not known.
    virtual bool ShownTextIsExact(std::size_t /*column*/, std::string_view /*shown*/) const {
        return false;
    }
    // The current row as the grid keeps it, in `cells` (emptied first): each value's text
    // as AppendText gives it, NULLs, and where `withExact` the exact text (ExactText of its
    // View) of each value whose text is not known to be it and differs from it. False,
    // having read nothing, where the source reads a row only value by value.
    virtual bool ReadRowCells(RowCells& /*cells*/, const ValueTextFormat& /*format*/,
                              bool /*withExact*/) const {
        return false;
    }
    // Moves to the next result of the text; false when there is none.
    virtual bool NextResult() = 0;
    // Rows the current result affected when it has no columns.
    virtual long long Affected() const = 0;
    virtual void Close() = 0;
    // Whether another statement on the connection reads every row still to come into
    // memory first, the connection being busy with them.
    virtual bool HoldsConnection() const { return false; }
    // Bytes of the rows read from the connection before they were wanted (the connection
    // was needed for another statement) and kept until they are.
    virtual std::size_t BytesReadAhead() const { return 0; }
};

// A value bound to a parameter marker of a statement ($1.. or ?).
struct SessionParameter {
    // Null for NULL; Binary for bytes; Integer, Real and Boolean for numbers in their text
    ValueKind kind = ValueKind::Text;
    std::string text; // the value's text; the bytes of a binary value
};

// A connection through a database's own client library: what Connection and the layer's
// other parts ask of it.
class Session {
public:
    virtual ~Session() = default;
    virtual const DriverInfo& Info() const = 0;
    // Runs `sql` (one or several statements); its rows stream as they are read. A cancel
    // asked for since the last StatementCancel::Clear stops it before it starts.
    virtual std::unique_ptr<ResultSource> Execute(const std::string& sql) = 0;
    // Runs one statement with parameter markers.
    virtual std::unique_ptr<ResultSource>
    ExecuteWith(const std::string& sql, const std::vector<SessionParameter>& parameters) = 0;
    // Columns of the first result of `sql` without running it; throws when it is at fault.
    virtual int DescribeColumnCount(const std::string& sql) = 0;
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Any thread: stops the statement running or streaming.
    virtual void Cancel() = 0;
    virtual void Close() = 0;

    // Catalogue. The schema bare names are looked up in; empty where there are none.
    virtual std::string DefaultSchema() = 0;
    // Tables and views, in the order the table list shows them; only those of `schema`
    // and named `table` where they are given.
    virtual std::vector<TableName> Tables(const std::string* schema, const std::string* table) = 0;
    struct ColumnInfo {
        std::string name;
        ValueKind kind = ValueKind::Text;
        bool nullable = true;
        std::string typeName;
    };
    // The columns of a table in their order; of any schema when `schema` is empty.
    virtual std::vector<ColumnInfo> Columns(const TableName& table) = 0;
    virtual std::vector<std::string> PrimaryKey(const TableName& table) = 0;
    // The unique indexes, each as its columns in order.
    virtual std::vector<std::vector<std::string>> UniqueIndexes(const TableName& table) = 0;
    // Where column `index` of the current result of `rows` comes from.
    struct Origin {
        std::string schema;
        std::string table;
        std::string column;
        bool autoIncrement = false;
    };
    virtual std::vector<Origin> Origins(const ResultSource& rows) = 0;
    // The text of a parameter marker for parameter `number` (from 1).
    virtual std::string Marker(std::size_t number) const = 0;
};

// Which way a connection string reaches its database.
enum class ConnectionPath { Odbc, PostgreSQL, SQLite };

// The native path a connection string takes: a PostgreSQL driver named by Driver=, no
// data source and only keywords the native path understands; the SQLite3 driver named by
// Driver= with a database file and only keywords the native path understands. Our own
// keyword Native=No (or 0, False, Off) keeps either on ODBC.
ConnectionPath ChoosePath(std::string_view connectionString);

// Opens the native session for `connectionString` (ChoosePath not Odbc); throws DbError
// with the library's text.
std::shared_ptr<Session> OpenSession(ConnectionPath path, const std::string& connectionString,
                                     std::shared_ptr<StatementCancel> cancel);

} // namespace orl::db
