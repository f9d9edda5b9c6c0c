#pragma once

#include "ConnectionCore.h"
#include "ResultColumn.h"
#include "Value.h"

#include <memory>
#include <string>
#include <vector>

namespace orl::db {

class Recordset;
class ResultSource;

// One field of a result set, read at the current row.
class Field {
public:
    Field(const Recordset& owner, std::size_t index) : owner_(&owner), index_(index) {}
    const std::string& Name() const;
    ValueView View() const; // valid until the row moves
    FieldValue Value() const { return FieldValue(View()); }
    ValueKind Kind() const;
    SQLSMALLINT SqlType() const;

private:
    const Recordset* owner_;
    std::size_t index_;
};

class FieldList {
public:
    std::size_t Count() const { return fields_.size(); }
    const Field& Item(std::size_t index) const { return fields_.at(index); }
    const Field& operator[](std::size_t index) const { return fields_[index]; }
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

private:
    friend class Recordset;
    std::vector<Field> fields_;
};

// A forward-only result set over one statement. Rows are fetched in blocks with
// bound columns where the driver lets values that outgrow their buffer be read whole
// afterwards; otherwise one row at a time.
class Recordset {
public:
    static constexpr int kStateClosed = 0;
    static constexpr int kStateOpen = 1;

    // `stmt` has just been executed; `hasResult` is false when the execution
    // returned SQL_NO_DATA (nothing to describe). `blockRows`, when not 0, caps the rows
    // fetched at a time, for a result known to be a row or two: its buffers stay small.
    Recordset(std::shared_ptr<ConnectionCore> core, StmtHandle stmt, bool hasResult = true,
              SQLULEN blockRows = 0);
    // The results of a statement run through a database's own library.
    Recordset(std::shared_ptr<ConnectionCore> core, std::unique_ptr<ResultSource> source);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    int State() const { return columns_.empty() ? kStateClosed : kStateOpen; }
    const FieldList& Fields() const { return fields_; }
    bool Eof() const;
    void MoveNext();
    // Moves to the statement's next result; false when there is none.
    bool NextRecordset();
    // Whether another statement on the connection reads every row still to come into
    // memory first (the database's own library has one statement at a time).
    bool HoldsConnection() const;
    // Rows affected by the current result when it has no columns (SQLRowCount).
    SQLLEN RowCount() const;
    void Close();

    const ResultColumn& Column(std::size_t index) const { return columns_[index]; }
    ValueView FieldView(std::size_t index) const;
    void AppendFieldText(std::size_t index, std::string& out, const ValueTextFormat& format) const;
    // The current row's values as AppendFieldText gives them, a TAB between two.
    void AppendRowText(std::string& out, const ValueTextFormat& format) const;
    // Whether AppendFieldText gives every value of the column as its exact text (the text
    // ExactText makes of its FieldView), so that the text alone finds the value again.
    bool FieldTextIsExact(std::size_t index) const;
    // Whether `shown`, the text AppendFieldText gave of the current value, finds that value
    // again, where this is known more cheaply than from its FieldView; false otherwise.
    bool FieldShownTextIsExact(std::size_t index, std::string_view shown) const;
    // The statement handle; null for results of a database's own library.
    SQLHSTMT Handle() const { return stmt_.Get(); }
    // The results of a database's own library; null for ODBC results.
    const ResultSource* Source() const { return source_.get(); }

private:
    void PrepareResult();
    void TakeSourceColumns();
    void Bind();
    void FetchBlock();
    void ReadUnboundColumns();
    void RepairTruncated();
    bool ReadWhole(SQLUSMALLINT number, SQLSMALLINT cType, std::string& out);
    bool StatementAlive() const;

    std::shared_ptr<ConnectionCore> core_;
    unsigned generation_;
    StmtHandle stmt_;
    std::vector<ResultColumn> columns_;
    FieldList fields_;
    std::size_t boundCount_ = 0; // columns 0 .. boundCount_-1 are bound
    SQLULEN rowArraySize_ = 1;
    SQLULEN blockRowsLimit_ = 0;
    SQLULEN rowsFetched_ = 0;
    std::size_t current_ = 0;
    bool finished_ = true;
    std::unique_ptr<ResultSource> source_;
};

// What a statement run for its rows says when it gives none.
inline constexpr const char* kNoResultSet = "CommandText does not return a result set";

// The first result of `recordset` and those after it that has columns; throws DbError
// with kNoResultSet when none has.
std::unique_ptr<Recordset> FirstWithColumns(std::unique_ptr<Recordset> recordset);

} // namespace orl::db
