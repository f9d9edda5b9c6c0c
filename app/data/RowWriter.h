#pragma once

#include "Connection.h"
#include "DbError.h"
#include "Recordset.h"
#include "Value.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orl::db {

class Transaction;

// Where one column of a result comes from, as the driver describes it and the table's
// own column list confirms. `column` is empty when the column is not a table's column
// (an expression, or an alias the table does not have).
struct ColumnOrigin {
    std::string catalog; // only where the database has no schemas
    std::string schema;
    std::string table;
    std::string column;
    bool autoIncrement = false;
};

// A change the database did not take as it stands: nothing was changed.
class PostRefused : public DbError {
public:
    enum class Reason { ChangedSinceRead, SeveralRows, ReadOnly };
    PostRefused(Reason reason, const std::string& message) : DbError(message), reason_(reason) {}
    Reason WhyRefused() const { return reason_; }

private:
    Reason reason_;
};

// Writes changes to the rows of one result back to the table they were read from. Each
// change is one parameterised statement that takes effect only when exactly one row was
// affected: where the row is found by a key (which no two rows share) the statement alone
// can reach no more than one row and runs as it is; otherwise it runs in a transaction of
// its own that is committed only then. The row is then read again by its key, in the same
// statement where the database returns rows from it. A result drawn from several tables
// takes changes to the columns of one table at a time, of a table whose key is in it.
// The value a column of `kind` had when its exact text (the driver's own text, binary
// bytes as they are) was `text`, ready to find the row by.
FieldValue ValueFromExactText(ValueKind kind, std::string_view text);
// The text of `value` from which ValueFromExactText makes the same value again.
std::string ExactText(const ValueView& value);
// The exact text a reader keeps beside `shown`, the text it shows of `value`, so that the
// row is found again: none where the shown text already is it.
std::optional<std::string> ExactTextBeside(const ValueView& value, std::string_view shown);

class RowWriter {
public:
    using Row = std::vector<FieldValue>;
    // A new value as the user typed it, in the text the console prints; nullopt is NULL.
    using Typed = std::optional<std::string>;
    using Changes = std::map<std::size_t, Typed>;

    // Reads where each column of `rows` comes from and how the table's rows are found.
    // The connection must outlive the writer.
    RowWriter(Connection& connection, const Recordset& rows);

    const std::vector<ColumnOrigin>& Origins() const { return origins_; }
    // Empty when the column can be changed; otherwise why not.
    std::string ColumnReadOnlyReason(std::size_t column) const;
    // Empty when rows can be appended and deleted; otherwise why not.
    const std::string& TableReadOnlyReason() const { return tableReason_; }
    // The columns that find a row of the (first) table: the key, or empty when the row's
    // values must.
    const std::vector<std::size_t>& KeyColumns() const {
        return targets_.empty() ? keyColumns_ : targets_.front().key;
    }

    // Each returns the row as the database holds it afterwards, in the result's column
    // order; a column the table does not have keeps the value it had. Throw PostRefused
    // when the change was not made for a reason of the data, DbError when the driver
    // refused it.
    Row Update(const Row& original, const Changes& changes);
    Row Insert(const Row& shape, const Changes& values);
    void Delete(const Row& original);
    // Whether the row the last Insert made was read back from the database. When it was
    // not (no key to find it by), that Insert's row holds only what was typed: it must not
    // be used to find the row again, since columns the database filled in are missing.
    bool LastInsertFound() const { return lastInsertFound_; }
    // What the last change that was made leaves to say (the connection could not be
    // put back in autocommit); empty when nothing.
    const std::string& Notice() const { return notice_; }

private:
    struct Statement;
    // A table the result draws on, and the result's columns that find its rows.
    struct Target {
        std::string catalog;
        std::string schema;
        std::string table;
        std::vector<std::size_t> key;
        std::string whyReadOnly; // for every column of the table; empty when it can change
    };
    void ReadOrigins(const Recordset& rows);
    void ChooseTable();
    void VerifyColumns(std::size_t target);
    void UseTarget(std::size_t target);
    bool InTarget(std::size_t column) const;
    std::vector<std::size_t> TargetColumns() const;
    std::string ReadColumnList(std::vector<std::size_t>& read) const;
    Row RowFrom(const Row& shape, Recordset& rows, const std::vector<std::size_t>& read) const;
    bool ReturnsRows() const;
    Statement UpdateStatement(const Changes& changes, const Statement& locator) const;
    Statement KeyAfter(const Row& original, const Changes& changes) const;
    Row UpdateByKey(const Row& original, const Changes& changes, const Statement& locator);
    Row UpdateInTransaction(const Row& original, const Changes& changes, Statement& locator);
    void FindKey();
    bool IsThisTable(const Recordset& rows) const;
    std::map<std::string, SQLSMALLINT> TableColumns();
    std::vector<std::string> PrimaryKey();
    std::vector<std::vector<std::string>> UniqueNonNullIndexes();
    std::unique_ptr<Recordset> CatalogColumns();
    std::string TableReference() const;
    std::string Quoted(const std::string& name) const;
    void AppendMatch(Statement& statement, std::size_t column, const FieldValue& value) const;
    void AppendSqliteNumber(Statement& statement, const std::string& name,
                            const ValueView& view) const;
    void AppendLocator(Statement& statement, const Row& original,
                       const std::vector<std::size_t>& extra) const;
    void BindTyped(Statement& statement, std::size_t column, const Typed& value) const;
    long long RunCounted(Statement& statement);
    ExecuteResult SelectWhere(const std::string& columns, const Statement& where);
    long long CountMatching(const Statement& locator);
    [[noreturn]] void RefuseSeveralRows(Transaction& transaction, const Statement& locator,
                                        long long affected);
    void Commit(Transaction& transaction);
    Row ReadBack(const Row& shape, Statement& where);
    void RequireWritable(const Changes& changes);
    bool IsSqlite() const;
    class Session& Native() const;
    bool IsPostgres() const;

    Connection& connection_;
    std::vector<ColumnOrigin> origins_;
    struct ColumnType {
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        ValueKind kind = ValueKind::Text;
        std::string typeName;
        // SQLite through libsqlite3: the table's column stores a text that reads as a number
        // as that number (its declared type gives it INTEGER, REAL or NUMERIC affinity).
        bool numberAffinity = false;
    };
    std::vector<ColumnType> types_;
    std::vector<std::string> columnReasons_;
    std::string tableReason_;
    std::vector<Target> targets_;
    std::vector<int> targetOf_; // per column: its table in targets_, -1 for none
    // The table the statements being built are about, one of targets_.
    std::size_t target_ = 0;
    std::string catalog_;
    std::string schema_;
    std::string table_;
    std::vector<std::size_t> keyColumns_;
    bool lastInsertFound_ = false;
    std::string notice_;
};

} // namespace orl::db
