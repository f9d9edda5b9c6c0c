#include "RowWriter.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "OdbcText.h"
#include "Session.h"
#include "SqliteSession.h"
#include "Transaction.h"
#include "ValueText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <sqlext.h>
#include <tuple>

namespace orl::db {
namespace {

const char* const kChangedSinceRead =
    "该行在读取之后已被他人修改或删除, 没有修改任何数据. 请重新打开结果后再改.";
const char* const kSeveralRows = "有不止一行与该行的值完全相同, 无法只改这一行, 没有修改任何数据.";
const char* const kSeveralRowsKept =
    "有不止一行与该行的值完全相同, 而数据库没有撤销这次修改 (该表不支持事务): 这些行都已被修改.";
const char* const kAutocommitNotRestored =
    "连接未能恢复自动提交，此后执行的语句不会被提交，请断开后重新连接。";
const char* const kNotATableColumn = "该列不是表中的列 (表达式, 别名或常量), 不能修改.";
const char* const kNoTable = "结果不来自任何表, 不能修改.";
// The rows fetched at a time from a result of a row or two (a count, a row read back):
// the buffers of a whole block would cost more than the statement.
constexpr SQLULEN kFewRows = 2;
const char* const kSeveralTablesInOnePost =
    "这一行改动的列来自不止一个表, 一次只能修改一个表的列; 没有修改任何数据.";

std::string ColumnText(SQLHSTMT stmt, SQLUSMALLINT number, SQLUSMALLINT field) {
    return ReadSmallText([&](char* buffer, SQLSMALLINT bytes, SQLSMALLINT* length) {
        if (!Succeeded(SQLColAttribute(stmt, number, field, buffer, bytes, length, nullptr)))
            *length = 0;
    });
}

bool ColumnFlag(SQLHSTMT stmt, SQLUSMALLINT number, SQLUSMALLINT field) {
    SQLLEN value = 0;
    if (!Succeeded(SQLColAttribute(stmt, number, field, nullptr, 0, nullptr, &value)))
        return false;
    return value == SQL_TRUE;
}

std::string_view TextOf(const Recordset& rows, std::size_t index) {
    ValueView view = rows.FieldView(index);
    return view.IsNull() ? std::string_view() : view.bytes;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Binary values are typed as the console prints them: 0x and hex digits.
std::string BytesFromHex(const std::string& text) {
    if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
        text.size() % 2 != 0)
        throw DbError("二进制值要写成 0x 加偶数个十六进制数字: " + text);
    std::string bytes;
    for (std::size_t i = 2; i < text.size(); i += 2) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            throw DbError("二进制值要写成 0x 加偶数个十六进制数字: " + text);
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// SQLite's rule for a column that keeps what it is given as text: its declared type
// names no INT and names CHAR, CLOB or TEXT.
bool HasSqliteTextAffinity(std::string typeName) {
    for (char& c : typeName)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto has = [&](const char* part) { return typeName.find(part) != std::string::npos; };
    return !has("INT") && (has("CHAR") || has("CLOB") || has("TEXT"));
}

// A catalogue call's name argument: null for an empty name, which matches any.
SQLCHAR* NameArgument(const std::string& name) {
    return name.empty() ? nullptr : OdbcText(name);
}

SQLSMALLINT NameLength(const std::string& name, const char* what) {
    return name.empty() ? 0 : SmallTextLength(name, what);
}

// A whole number from a catalogue call's result, however the driver types the column.
long long CatalogInteger(const ValueView& value, const char* what) {
    if (value.kind == ValueKind::Integer)
        return value.integer;
    if (value.kind == ValueKind::Unsigned && value.unsignedInteger <= INT64_MAX)
        return static_cast<long long>(value.unsignedInteger);
    long long number = 0;
    const char* end = value.bytes.data() + value.bytes.size();
    if (!value.bytes.empty() && std::from_chars(value.bytes.data(), end, number).ptr == end)
        return number;
    throw DbError(std::string("驱动程序给出的") + what + "不是整数: \"" + std::string(value.bytes) +
                  "\"");
}

// `sql` with its "?" markers numbered as the session writes them; quoted names and strings
// are passed over.
std::string NumberedMarkers(const std::string& sql, const Session& session) {
    std::string numbered;
    std::size_t count = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '?') {
            numbered += session.Marker(++count);
            continue;
        }
        numbered += c;
    }
    return numbered;
}

} // namespace

std::string ExactText(const ValueView& value) {
    if (value.kind == ValueKind::Real && value.bytes.empty()) {
        char buffer[40];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value.real).ptr;
        return std::string(buffer, end); // shortest text that reads back to the same bits
    }
    if (!value.bytes.empty() || value.kind == ValueKind::Binary || value.kind == ValueKind::Text)
        return std::string(value.bytes);
    return ValueText(value, {});
}

std::optional<std::string> ExactTextBeside(const ValueView& value, std::string_view shown) {
    if (value.bytes == shown && value.kind != ValueKind::Binary)
        return std::nullopt;
    std::string exact = ExactText(value);
    if (exact == shown)
        return std::nullopt;
    return exact;
}

FieldValue ValueFromExactText(ValueKind kind, std::string_view text) {
    ValueView view;
    view.kind = kind;
    view.bytes = text;
    const char* end = text.data() + text.size();
    switch (kind) {
    case ValueKind::Integer:
        if (std::from_chars(text.data(), end, view.integer).ptr != end || text.empty())
            view.kind = ValueKind::Text;
        break;
    case ValueKind::Unsigned:
        if (std::from_chars(text.data(), end, view.unsignedInteger).ptr != end || text.empty())
            view.kind = ValueKind::Text;
        break;
    case ValueKind::Real:
        if (std::from_chars(text.data(), end, view.real).ptr != end || text.empty())
            view.kind = ValueKind::Text;
        break;
    case ValueKind::Boolean:
        view.boolean = text == "True" || text == "1" || text == "true";
        break;
    default:
        break;
    }
    return FieldValue(view);
}

// SQL text and the values of its parameter markers, kept alive until it has run.
struct RowWriter::Statement {
    struct Parameter {
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLSMALLINT sqlType = SQL_VARCHAR;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        std::string bytes; // text or binary; the value of fixed types is copied in here
        SQLLEN indicator = 0;
    };
    std::string sql;
    std::deque<Parameter> parameters;
    // False once a value is compared in a way that two different values may pass (as
    // SQLite's text of a number): then even a key may match more than one row.
    bool exact = true;

    Parameter& Add(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits) {
        Parameter& parameter = parameters.emplace_back();
        parameter.sqlType = sqlType;
        parameter.size = size;
        parameter.digits = digits;
        return parameter;
    }
    template <typename T> void AddFixed(SQLSMALLINT cType, SQLSMALLINT sqlType, T value) {
        Parameter& parameter = Add(sqlType, 0, 0);
        parameter.cType = cType;
        parameter.bytes.assign(reinterpret_cast<const char*>(&value), sizeof value);
        parameter.indicator = sizeof value;
    }
    void AddBytes(SQLSMALLINT cType, SQLSMALLINT sqlType, SQLSMALLINT digits,
                  std::string_view bytes) {
        Parameter& parameter = Add(sqlType, std::max<SQLULEN>(bytes.size(), 1), digits);
        parameter.cType = cType;
        parameter.bytes = bytes;
        parameter.indicator = static_cast<SQLLEN>(parameter.bytes.size());
    }
    void AddNull(SQLSMALLINT sqlType) {
        Parameter& parameter = Add(sqlType, 1, 0);
        parameter.indicator = SQL_NULL_DATA;
    }

    // The value of a parameter as the database's own library takes it.
    SessionParameter Native(const Parameter& p) const {
        SessionParameter parameter;
        if (p.indicator == SQL_NULL_DATA) {
            parameter.kind = ValueKind::Null;
            return parameter;
        }
        auto fixed = [&](auto value) {
            std::memcpy(&value, p.bytes.data(), sizeof value);
            char buffer[40];
            parameter.text.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
        };
        switch (p.cType) {
        case SQL_C_SBIGINT:
            parameter.kind = ValueKind::Integer;
            fixed(std::int64_t{});
            break;
        case SQL_C_UBIGINT:
            parameter.kind = ValueKind::Integer;
            fixed(std::uint64_t{});
            break;
        case SQL_C_DOUBLE:
            parameter.kind = ValueKind::Real;
            fixed(double{});
            break;
        case SQL_C_BIT:
            parameter.kind = ValueKind::Boolean;
            parameter.text = p.bytes[0] ? "1" : "0";
            break;
        case SQL_C_BINARY:
            parameter.kind = ValueKind::Binary;
            parameter.text = p.bytes;
            break;
        default:
            parameter.text = p.bytes;
            break;
        }
        return parameter;
    }

    // `blockRows`, when not 0, caps the rows fetched at a time (see Recordset).
    ExecuteResult Run(Connection& connection, SQLULEN blockRows = 0) {
        std::shared_ptr<ConnectionCore> core = connection.Core();
        if (core->session) {
            std::vector<SessionParameter> values;
            for (const Parameter& p : parameters)
                values.push_back(Native(p));
            core->cancel->Clear();
            return NativeResult(
                core, core->session->ExecuteWith(NumberedMarkers(sql, *core->session), values));
        }
        SQLRETURN rc = SQL_SUCCESS;
        StmtHandle stmt = connection.NewStatement();
        SQLUSMALLINT number = 1;
        for (Parameter& p : parameters) {
            // Never a null pointer: that would make an empty text NULL.
            Check(SQLBindParameter(stmt.Get(), number++, SQL_PARAM_INPUT, p.cType, p.sqlType,
                                   p.size, p.digits, p.bytes.data(),
                                   static_cast<SQLLEN>(p.bytes.size()), &p.indicator),
                  SQL_HANDLE_STMT, stmt.Get(), "SQLBindParameter");
        }
        {
            // Run at once, not prepared first: a statement that runs once needs no plan of
            // its own, and the PostgreSQL driver spends a round trip on each step of preparing.
            RunningStatement running(connection.Canceller(), stmt.Get());
            rc = Check(SQLExecDirect(stmt.Get(), OdbcText(sql), TextLength(sql, "语句")),
                       SQL_HANDLE_STMT, stmt.Get(), "SQLExecDirect");
        }
        return ExecutedResult(std::move(core), std::move(stmt), rc, blockRows);
    }
};

RowWriter::RowWriter(Connection& connection, const Recordset& rows) : connection_(connection) {
    ReadOrigins(rows);
    ChooseTable();
    for (std::size_t target = 0; target < targets_.size(); ++target) {
        UseTarget(target);
        Target& chosen = targets_[target];
        if (!chosen.whyReadOnly.empty())
            continue;
        FindKey();
        chosen.key = keyColumns_;
        // Among several tables a row is found only by its key: all the values of a row of
        // the result would be values of several tables.
        if (targets_.size() > 1 && chosen.key.empty())
            chosen.whyReadOnly = "该列来自表 " + chosen.table +
                                 ", 而结果中没有这个表的主键 (或非空唯一索引) 的全部列, "
                                 "无法确定要改哪一行, 不能修改.";
    }
    for (std::size_t i = 0; i < origins_.size(); ++i) {
        if (targetOf_[i] >= 0)
            columnReasons_[i] = targets_[static_cast<std::size_t>(targetOf_[i])].whyReadOnly;
        else
            columnReasons_[i] = targets_.empty() ? kNoTable : kNotATableColumn;
    }
    if (targets_.size() == 1 && tableReason_.empty())
        tableReason_ = targets_.front().whyReadOnly;
    if (!targets_.empty())
        UseTarget(0);
}

void RowWriter::UseTarget(std::size_t target) {
    const Target& chosen = targets_[target];
    target_ = target;
    catalog_ = chosen.catalog;
    schema_ = chosen.schema;
    table_ = chosen.table;
    keyColumns_ = chosen.key;
}

bool RowWriter::InTarget(std::size_t column) const {
    return targetOf_[column] == static_cast<int>(target_);
}

std::vector<std::size_t> RowWriter::TargetColumns() const {
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < origins_.size(); ++i)
        if (InTarget(i))
            columns.push_back(i);
    return columns;
}

bool RowWriter::ReturnsRows() const {
    // SQLite's driver gives no rows from a statement other than a query; MariaDB has no
    // UPDATE ... RETURNING.
    return IsPostgres();
}

bool RowWriter::IsSqlite() const {
    return EqualsIgnoringAsciiCase(connection_.Driver().dbmsName, "SQLite");
}

bool RowWriter::IsPostgres() const {
    return EqualsIgnoringAsciiCase(connection_.Driver().dbmsName, "PostgreSQL");
}

void RowWriter::ReadOrigins(const Recordset& rows) {
    SQLHSTMT stmt = rows.Handle();
    const std::size_t count = rows.Fields().Count();
    std::vector<Session::Origin> native;
    if (const ResultSource* source = rows.Source())
        native = Native().Origins(*source);
    for (std::size_t i = 0; i < count; ++i) {
        if (!native.empty()) {
            const Session::Origin& from = native[i];
            origins_.push_back({.catalog = {},
                                .schema = from.schema,
                                .table = from.table,
                                .column = from.column,
                                .autoIncrement = from.autoIncrement});
            const ResultColumn& column = rows.Column(i);
            types_.push_back({column.sqlType, column.columnSize, column.decimalDigits, column.kind,
                              column.typeName});
            continue;
        }
        auto number = static_cast<SQLUSMALLINT>(i + 1);
        ColumnOrigin origin;
        origin.table = ColumnText(stmt, number, SQL_DESC_BASE_TABLE_NAME);
        if (!origin.table.empty()) {
            // Without schemas (MariaDB) a table is named by its database, the catalog;
            // SQLite's driver names its database file there, which no statement takes.
            if (connection_.Driver().hasSchemas)
                origin.schema = ColumnText(stmt, number, SQL_DESC_SCHEMA_NAME);
            else if (!IsSqlite())
                origin.catalog = ColumnText(stmt, number, SQL_DESC_CATALOG_NAME);
            origin.column = ColumnText(stmt, number, SQL_DESC_BASE_COLUMN_NAME);
        }
        origin.autoIncrement = ColumnFlag(stmt, number, SQL_DESC_AUTO_UNIQUE_VALUE);
        origins_.push_back(std::move(origin));
        const ResultColumn& column = rows.Column(i);
        types_.push_back({column.sqlType, column.columnSize, column.decimalDigits, column.kind,
                          column.typeName});
    }
    columnReasons_.assign(count, std::string());
}

// Each column belongs to the table the driver names for it, provided that table has a
// column of its name. Rows are appended and deleted only in a result of one table.
void RowWriter::ChooseTable() {
    std::map<std::tuple<std::string, std::string, std::string>, std::size_t> tables;
    targetOf_.assign(origins_.size(), -1);
    for (std::size_t i = 0; i < origins_.size(); ++i) {
        const ColumnOrigin& origin = origins_[i];
        if (origin.table.empty() || origin.column.empty())
            continue;
        auto [found, added] =
            tables.try_emplace({origin.catalog, origin.schema, origin.table}, targets_.size());
        if (added)
            targets_.push_back({origin.catalog, origin.schema, origin.table, {}, {}});
        targetOf_[i] = static_cast<int>(found->second);
    }
    if (targets_.empty()) {
        tableReason_ = kNoTable;
    } else if (targets_.size() > 1) {
        tableReason_ = "结果来自不止一个表 (";
        for (const auto& [name, target] : tables)
            tableReason_ += (target == tables.begin()->second ? "" : ", ") + std::get<2>(name);
        tableReason_ += "), 不能插入或删除行.";
    }
    for (std::size_t target = 0; target < targets_.size(); ++target)
        VerifyColumns(target);
}

// Keeps the columns the table really has. A column of the table that the result holds
// twice may be the same table joined to itself: which row is which cannot be told.
void RowWriter::VerifyColumns(std::size_t target) {
    UseTarget(target);
    std::map<std::string, SQLSMALLINT> real = TableColumns();
    if (IsSqlite() && connection_.Core()->session) {
        for (const Session::ColumnInfo& column : Native().Columns({schema_, table_}))
            for (std::size_t i = 0; i < origins_.size(); ++i)
                if (InTarget(i) && origins_[i].column == column.name)
                    types_[i].numberAffinity = HasSqliteNumberAffinity(column.typeName);
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < origins_.size(); ++i) {
        if (!InTarget(i))
            continue;
        auto found = real.find(origins_[i].column);
        // The SQLite driver names an alias as the base column, while the type it
        // reports is that of the column the alias stands for: a column of that name
        // but of another type is not where the value came from.
        if (found == real.end() ||
            (IsSqlite() && !connection_.Core()->session && found->second != types_[i].sqlType)) {
            origins_[i].column.clear();
            targetOf_[i] = -1;
        } else if (!seen.insert(origins_[i].column).second) {
            targets_[target].whyReadOnly = "表 " + table_ + " 的列 " + origins_[i].column +
                                           " 在结果中出现不止一次 (例如表与自身连接), "
                                           "无法确定要改哪一行, 不能修改.";
        }
    }
}

std::string RowWriter::ColumnReadOnlyReason(std::size_t column) const {
    return column < columnReasons_.size() ? columnReasons_[column] : kNotATableColumn;
}

// Whether a row of a catalogue call's result (catalog, schema and table in its first three
// columns) is about this table, not one of a like name elsewhere.
bool RowWriter::IsThisTable(const Recordset& rows) const {
    return TextOf(rows, 2) == table_ && (schema_.empty() || TextOf(rows, 1) == schema_) &&
           (catalog_.empty() || TextOf(rows, 0) == catalog_);
}

// The catalogue's rows (SQLColumns) of the table's columns.
std::unique_ptr<Recordset> RowWriter::CatalogColumns() {
    StmtHandle stmt = connection_.NewStatement();
    Check(SQLColumns(stmt.Get(), NameArgument(catalog_), NameLength(catalog_, "数据库名"),
                     NameArgument(schema_), NameLength(schema_, "模式名"), OdbcText(table_),
                     SmallTextLength(table_, "表名"), nullptr, 0),
          SQL_HANDLE_STMT, stmt.Get(), "SQLColumns");
    return std::make_unique<Recordset>(connection_.Core(), std::move(stmt));
}

// The table's columns by name, each with its SQL type.
Session& RowWriter::Native() const {
    return *connection_.Core()->session;
}

std::map<std::string, SQLSMALLINT> RowWriter::TableColumns() {
    std::map<std::string, SQLSMALLINT> columns;
    if (connection_.Core()->session) {
        for (const Session::ColumnInfo& column : Native().Columns({schema_, table_}))
            columns[column.name] = 0;
        return columns;
    }
    std::unique_ptr<Recordset> columnRows = CatalogColumns();
    Recordset& rows = *columnRows;
    for (; !rows.Eof(); rows.MoveNext())
        if (IsThisTable(rows))
            columns[std::string(TextOf(rows, 3))] =
                static_cast<SQLSMALLINT>(CatalogInteger(rows.FieldView(4), "列的类型"));
    return columns;
}

std::vector<std::string> RowWriter::PrimaryKey() {
    if (connection_.Core()->session)
        return Native().PrimaryKey({schema_, table_});
    StmtHandle stmt = connection_.NewStatement();
    Check(SQLPrimaryKeys(stmt.Get(), NameArgument(catalog_), NameLength(catalog_, "数据库名"),
                         NameArgument(schema_), NameLength(schema_, "模式名"), OdbcText(table_),
                         SmallTextLength(table_, "表名")),
          SQL_HANDLE_STMT, stmt.Get(), "SQLPrimaryKeys");
    Recordset rows(connection_.Core(), std::move(stmt));
    std::map<long long, std::string> bySequence;
    for (; !rows.Eof(); rows.MoveNext()) {
        if (!IsThisTable(rows))
            continue;
        ValueView sequence = rows.FieldView(4);
        long long at = CatalogInteger(sequence, "主键列序号");
        bySequence[at] = std::string(TextOf(rows, 3));
    }
    std::vector<std::string> key;
    for (auto& [sequence, name] : bySequence)
        key.push_back(std::move(name));
    return key;
}

// The unique indexes whose columns are all declared NOT NULL: a NULL in a unique index
// may repeat, so only those find one row.
std::vector<std::vector<std::string>> RowWriter::UniqueNonNullIndexes() {
    std::set<std::string> nullable;
    if (connection_.Core()->session) {
        for (const Session::ColumnInfo& column : Native().Columns({schema_, table_}))
            if (column.nullable)
                nullable.insert(column.name);
        std::vector<std::vector<std::string>> result;
        for (std::vector<std::string>& index : Native().UniqueIndexes({schema_, table_}))
            if (std::none_of(index.begin(), index.end(),
                             [&](const std::string& c) { return nullable.count(c) != 0; }))
                result.push_back(std::move(index));
        return result;
    }
    {
        std::unique_ptr<Recordset> columnRows = CatalogColumns();
        Recordset& rows = *columnRows;
        for (; !rows.Eof(); rows.MoveNext()) {
            bool noNulls = CatalogInteger(rows.FieldView(10), "可否为空") == SQL_NO_NULLS;
            if (IsThisTable(rows) && !noNulls)
                nullable.emplace(TextOf(rows, 3));
        }
    }
    StmtHandle stmt = connection_.NewStatement();
    Check(SQLStatistics(stmt.Get(), NameArgument(catalog_), NameLength(catalog_, "数据库名"),
                        NameArgument(schema_), NameLength(schema_, "模式名"), OdbcText(table_),
                        SmallTextLength(table_, "表名"), SQL_INDEX_UNIQUE, SQL_QUICK),
          SQL_HANDLE_STMT, stmt.Get(), "SQLStatistics");
    Recordset rows(connection_.Core(), std::move(stmt));
    std::map<std::string, std::map<long long, std::string>> indexes;
    for (; !rows.Eof(); rows.MoveNext()) {
        std::string_view column = TextOf(rows, 8);
        if (column.empty() || !IsThisTable(rows))
            continue; // the table's statistics row
        ValueView position = rows.FieldView(7);
        long long at = CatalogInteger(position, "索引列序号");
        indexes[std::string(TextOf(rows, 5))][at] = std::string(column);
    }
    std::vector<std::vector<std::string>> result;
    for (auto& [name, columns] : indexes) {
        std::vector<std::string> index;
        for (auto& [at, column] : columns)
            index.push_back(column);
        if (std::none_of(index.begin(), index.end(),
                         [&](const std::string& c) { return nullable.count(c) != 0; }))
            result.push_back(std::move(index));
    }
    return result;
}

// The primary key, else the first unique index without NULLs, provided the result holds
// every column of it; otherwise rows are found by all their values.
void RowWriter::FindKey() {
    auto resultColumns = [&](const std::vector<std::string>& names) {
        std::vector<std::size_t> columns;
        const std::vector<std::size_t> own = TargetColumns();
        for (const std::string& name : names) {
            auto found = std::find_if(own.begin(), own.end(), [&](std::size_t column) {
                return origins_[column].column == name;
            });
            if (found == own.end())
                return std::vector<std::size_t>();
            columns.push_back(*found);
        }
        return columns;
    };
    keyColumns_ = resultColumns(PrimaryKey());
    if (!keyColumns_.empty())
        return;
    for (const std::vector<std::string>& index : UniqueNonNullIndexes()) {
        keyColumns_ = resultColumns(index);
        if (!keyColumns_.empty())
            return;
    }
}

std::string RowWriter::Quoted(const std::string& name) const {
    return QuoteIdentifier(name, connection_.Driver());
}

std::string RowWriter::TableReference() const {
    if (!schema_.empty())
        return Quoted(schema_) + "." + Quoted(table_);
    if (!catalog_.empty())
        return Quoted(catalog_) + "." + Quoted(table_);
    return Quoted(table_);
}

// "column = ?" with the value as it was read, bound in its own type so that it compares
// exactly; NULL as IS NULL.
void RowWriter::AppendMatch(Statement& statement, std::size_t column,
                            const FieldValue& value) const {
    const std::string name = Quoted(origins_[column].column);
    const ColumnType& type = types_[column];
    const ValueView& view = value.View();
    if (view.IsNull()) {
        statement.sql += name + " IS NULL";
        return;
    }
    statement.sql += name + " = ?";
    switch (view.kind) {
    case ValueKind::Integer:
        return statement.AddFixed(SQL_C_SBIGINT, SQL_BIGINT, view.integer);
    case ValueKind::Unsigned:
        return statement.AddFixed(SQL_C_UBIGINT, SQL_BIGINT, view.unsignedInteger);
    case ValueKind::Boolean:
        return statement.AddFixed(SQL_C_BIT, SQL_BIT, static_cast<unsigned char>(view.boolean));
    case ValueKind::Binary:
        return statement.AddBytes(SQL_C_BINARY, type.sqlType, 0, view.bytes);
    case ValueKind::Real:
        if (view.bytes.empty())
            return statement.AddFixed(SQL_C_DOUBLE, SQL_DOUBLE, view.real);
        if (IsSqlite() && type.numberAffinity)
            return AppendSqliteNumber(statement, name, view);
        if (IsSqlite())
            break;
        // The server's own shortest text of the double reads back to the same bits.
        return statement.AddBytes(SQL_C_CHAR, SQL_DOUBLE, 0, view.bytes);
    default:
        break;
    }
    if (IsSqlite() && !view.bytes.empty() &&
        (view.kind != ValueKind::Text || !HasSqliteTextAffinity(type.typeName))) {
        // The SQLite driver gives a stored REAL (in any column not of a text type) as
        // SQLite's own text of it, to 15 digits: compare that text, which the database
        // makes the same way, not a number rounded from it against the stored bits.
        statement.sql.erase(statement.sql.size() - name.size() - 4);
        statement.sql += "CAST(" + name + " AS TEXT) = ?";
        statement.exact = false;
        return statement.AddBytes(SQL_C_CHAR, SQL_VARCHAR, 0, view.bytes);
    }
    std::string text = view.bytes.empty() ? ValueText(view, {}) : std::string(view.bytes);
    statement.AddBytes(SQL_C_CHAR, type.sqlType, type.digits, text);
}

// Through libsqlite3 a real of a column of numbers is the number itself (its shortest text),
// or SQLite's text of a whole number (a NUMERIC column keeps whole numbers as integers, of
// any size): compared as that number it finds the value exactly, where SQLite's text of a
// real has only 15 digits. Such a column holds no text that reads as a number, so anything
// else (a text the column holds, SQLite's "Inf") is compared as SQLite's text of the value.
void RowWriter::AppendSqliteNumber(Statement& statement, const std::string& name,
                                   const ValueView& view) const {
    const std::string_view text = view.bytes;
    const char* end = text.data() + text.size();
    const bool plain =
        !text.empty() &&
        (std::isdigit(static_cast<unsigned char>(text[0])) ||
         (text.size() > 1 && text[0] == '-' && std::isdigit(static_cast<unsigned char>(text[1]))));
    std::int64_t integer = 0;
    double real = 0;
    if (plain && std::from_chars(text.data(), end, integer).ptr == end)
        return statement.AddFixed(SQL_C_SBIGINT, SQL_BIGINT, integer);
    if (plain && std::from_chars(text.data(), end, real).ptr == end)
        return statement.AddFixed(SQL_C_DOUBLE, SQL_DOUBLE, real);
    statement.sql.erase(statement.sql.size() - name.size() - 4);
    statement.sql += "CAST(" + name + " AS TEXT) = ?";
    statement.exact = false;
    statement.AddBytes(SQL_C_CHAR, SQL_VARCHAR, 0, view.bytes);
}

void RowWriter::BindTyped(Statement& statement, std::size_t column, const Typed& value) const {
    const ColumnType& type = types_[column];
    if (!value)
        return statement.AddNull(type.sqlType);
    if (type.kind == ValueKind::Binary)
        return statement.AddBytes(SQL_C_BINARY, type.sqlType, 0, BytesFromHex(*value));
    if (type.kind == ValueKind::Boolean && (*value == "True" || *value == "False"))
        return statement.AddBytes(SQL_C_CHAR, type.sqlType, 0, *value == "True" ? "1" : "0");
    statement.AddBytes(SQL_C_CHAR, type.sqlType, type.digits, *value);
}

// WHERE with the key's original values, or every column's where there is no key, and
// the original values of `extra` columns.
void RowWriter::AppendLocator(Statement& statement, const Row& original,
                              const std::vector<std::size_t>& extra) const {
    std::vector<std::size_t> columns = keyColumns_;
    if (columns.empty()) {
        columns = TargetColumns();
    } else {
        for (std::size_t column : extra)
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                columns.push_back(column);
    }
    statement.sql += " WHERE ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            statement.sql += " AND ";
        AppendMatch(statement, columns[i], original.at(columns[i]));
    }
}

long long RowWriter::RunCounted(Statement& statement) {
    return statement.Run(connection_).affected;
}

// Runs SELECT `columns` FROM the table with the WHERE clause of `where` and its parameters.
ExecuteResult RowWriter::SelectWhere(const std::string& columns, const Statement& where) {
    Statement select;
    select.sql = "SELECT " + columns + " FROM " + TableReference() + where.sql;
    select.parameters = where.parameters;
    return select.Run(connection_, kFewRows);
}

// How many rows `locator` finds now. Some drivers (MariaDB's by default) count only the
// rows an UPDATE changed, so a value set to what it was counts none.
long long RowWriter::CountMatching(const Statement& locator) {
    ExecuteResult result = SelectWhere("COUNT(*)", locator);
    Recordset& rows = *result.recordset;
    return rows.Eof() ? 0 : CatalogInteger(rows.FieldView(0), "行数");
}

// Rolls back a change that reached several rows and says so. Where the rollback did not
// undo it (a table without transactions, a driver that ends the transaction at each
// statement) the rows no longer match as they did, and the message says they changed.
void RowWriter::RefuseSeveralRows(Transaction& transaction, const Statement& locator,
                                  long long affected) {
    std::string message = kSeveralRows;
    try {
        AutocommitState state = transaction.Rollback();
        if (CountMatching(locator) < affected)
            message = kSeveralRowsKept;
        if (!state.restored)
            message += std::string("\n") + kAutocommitNotRestored + "\n" + state.error;
    } catch (const DbError& error) {
        message += std::string("\n回滚失败：") + error.what();
    }
    throw PostRefused(PostRefused::Reason::SeveralRows, message);
}

// Commits the change; a connection left out of autocommit is told in Notice().
void RowWriter::Commit(Transaction& transaction) {
    AutocommitState state = transaction.Commit();
    if (!state.restored)
        notice_ = std::string(kAutocommitNotRestored) + "\n" + state.error;
}

// Throws when a change of `changes` cannot be made, and makes the table of the changed
// columns the one the statements are about.
void RowWriter::RequireWritable(const Changes& changes) {
    if (changes.empty() && !tableReason_.empty())
        throw PostRefused(PostRefused::Reason::ReadOnly, tableReason_);
    for (const auto& [column, value] : changes)
        if (!ColumnReadOnlyReason(column).empty())
            throw PostRefused(PostRefused::Reason::ReadOnly, ColumnReadOnlyReason(column));
    if (changes.empty())
        return UseTarget(0);
    const int target = targetOf_[changes.begin()->first];
    for (const auto& [column, value] : changes)
        if (targetOf_[column] != target)
            throw PostRefused(PostRefused::Reason::ReadOnly, kSeveralTablesInOnePost);
    UseTarget(static_cast<std::size_t>(target));
}

// The table's columns in the result, quoted and separated for a select list; `read`
// gets their places in the result.
std::string RowWriter::ReadColumnList(std::vector<std::size_t>& read) const {
    std::string columns;
    read = TargetColumns();
    for (std::size_t column : read)
        columns += (columns.empty() ? "" : ", ") + Quoted(origins_[column].column);
    return columns;
}

// `shape` with the values of the current row of `rows`, read as ReadColumnList listed
// them.
RowWriter::Row RowWriter::RowFrom(const Row& shape, Recordset& rows,
                                  const std::vector<std::size_t>& read) const {
    Row row = shape;
    for (std::size_t i = 0; i < read.size(); ++i)
        row[read[i]] = rows.Fields()[i].Value();
    return row;
}

// The row found by `where` (a WHERE clause with its parameters), read again; columns the
// table does not have keep the value they have in `shape`.
RowWriter::Row RowWriter::ReadBack(const Row& shape, Statement& where) {
    std::vector<std::size_t> read;
    ExecuteResult result = SelectWhere(ReadColumnList(read), where);
    Recordset& rows = *result.recordset;
    if (rows.Eof())
        return shape;
    return RowFrom(shape, rows, read);
}

// "UPDATE table SET column = ?, ..." with the typed values, then `locator`.
RowWriter::Statement RowWriter::UpdateStatement(const Changes& changes,
                                                const Statement& locator) const {
    Statement update;
    update.sql = "UPDATE " + TableReference() + " SET ";
    for (const auto& [column, value] : changes) {
        if (&value != &changes.begin()->second)
            update.sql += ", ";
        update.sql += Quoted(origins_[column].column) + " = ?";
        BindTyped(update, column, value);
    }
    update.sql += locator.sql;
    update.parameters.insert(update.parameters.end(), locator.parameters.begin(),
                             locator.parameters.end());
    return update;
}

// WHERE with the key as it is after `changes`.
RowWriter::Statement RowWriter::KeyAfter(const Row& original, const Changes& changes) const {
    Statement again;
    again.sql = " WHERE ";
    for (std::size_t column : keyColumns_) {
        if (column != keyColumns_.front())
            again.sql += " AND ";
        auto typed = changes.find(column);
        if (typed == changes.end()) {
            AppendMatch(again, column, original[column]);
        } else {
            again.sql += Quoted(origins_[column].column) + " = ?";
            BindTyped(again, column, typed->second);
        }
    }
    return again;
}

RowWriter::Row RowWriter::Update(const Row& original, const Changes& changes) {
    notice_.clear();
    if (changes.empty())
        return original;
    RequireWritable(changes);
    CancelScope work(connection_.Canceller());
    Statement locator;
    std::vector<std::size_t> changed;
    for (const auto& [column, value] : changes)
        changed.push_back(column);
    AppendLocator(locator, original, changed);
    if (!keyColumns_.empty() && locator.exact)
        return UpdateByKey(original, changes, locator);
    return UpdateInTransaction(original, changes, locator);
}

// The key finds one row at most, so the UPDATE alone can change no other: it runs in
// autocommit, and where the database returns rows from it, reads the row back at once.
RowWriter::Row RowWriter::UpdateByKey(const Row& original, const Changes& changes,
                                      const Statement& locator) {
    Statement update = UpdateStatement(changes, locator);
    if (ReturnsRows()) {
        std::vector<std::size_t> read;
        update.sql += " RETURNING " + ReadColumnList(read);
        ExecuteResult result = update.Run(connection_, kFewRows);
        Recordset& rows = *result.recordset;
        if (rows.State() != Recordset::kStateOpen || rows.Eof())
            throw PostRefused(PostRefused::Reason::ChangedSinceRead, kChangedSinceRead);
        return RowFrom(original, rows, read);
    }
    long long affected = RunCounted(update);
    if (affected == 0 && CountMatching(locator) != 1)
        throw PostRefused(PostRefused::Reason::ChangedSinceRead, kChangedSinceRead);
    if (affected > 1) // a key no two rows share: only a driver at fault says so
        throw PostRefused(PostRefused::Reason::SeveralRows, kSeveralRowsKept);
    Statement again = KeyAfter(original, changes);
    return ReadBack(original, again);
}

// Rows found by their values (or a key compared inexactly) may be several: the UPDATE
// runs in a transaction that is committed only when it reached exactly one.
RowWriter::Row RowWriter::UpdateInTransaction(const Row& original, const Changes& changes,
                                              Statement& locator) {
    Transaction transaction(connection_);
    if (keyColumns_.empty() && IsSqlite()) {
        // Without a key SQLite's rowid tells the matching rows apart.
        ExecuteResult found = SelectWhere("rowid", locator);
        std::vector<long long> rowids;
        for (Recordset& rows = *found.recordset; !rows.Eof(); rows.MoveNext())
            rowids.push_back(rows.FieldView(0).integer);
        if (rowids.size() > 1)
            throw PostRefused(PostRefused::Reason::SeveralRows, kSeveralRows);
        if (rowids.empty())
            throw PostRefused(PostRefused::Reason::ChangedSinceRead, kChangedSinceRead);
        locator = Statement();
        locator.sql = " WHERE rowid = ?";
        locator.AddFixed(SQL_C_SBIGINT, SQL_BIGINT, static_cast<std::int64_t>(rowids[0]));
    }
    Statement update = UpdateStatement(changes, locator);
    long long affected = RunCounted(update);
    if (affected == 0 && CountMatching(locator) != 1)
        throw PostRefused(PostRefused::Reason::ChangedSinceRead, kChangedSinceRead);
    if (affected > 1)
        RefuseSeveralRows(transaction, locator, affected);
    // Found again by the key as it is now.
    Statement again;
    if (!keyColumns_.empty()) {
        again = KeyAfter(original, changes);
    } else if (IsSqlite()) {
        again = locator;
    } else {
        again.sql = " WHERE ";
        for (std::size_t i : TargetColumns()) {
            if (again.sql.size() > 7)
                again.sql += " AND ";
            auto typed = changes.find(i);
            if (typed == changes.end())
                AppendMatch(again, i, original[i]);
            else if (!typed->second)
                again.sql += Quoted(origins_[i].column) + " IS NULL";
            else {
                again.sql += Quoted(origins_[i].column) + " = ?";
                BindTyped(again, i, typed->second);
            }
        }
    }
    Row row = ReadBack(original, again);
    Commit(transaction);
    return row;
}

RowWriter::Row RowWriter::Insert(const Row& shape, const Changes& values) {
    notice_.clear();
    if (!tableReason_.empty())
        throw PostRefused(PostRefused::Reason::ReadOnly, tableReason_);
    RequireWritable(values);
    CancelScope work(connection_.Canceller());
    Statement insert;
    insert.sql = "INSERT INTO " + TableReference();
    if (values.empty()) {
        insert.sql += " DEFAULT VALUES";
    } else {
        std::string names;
        std::string markers;
        for (const auto& [column, value] : values) {
            names += (names.empty() ? "" : ", ") + Quoted(origins_[column].column);
            markers += markers.empty() ? "?" : ", ?";
            BindTyped(insert, column, value);
        }
        insert.sql += " (" + names + ") VALUES (" + markers + ")";
    }
    Row row = shape;
    for (std::size_t column : TargetColumns())
        row[column] = FieldValue();
    if (!IsSqlite()) {
        // One row goes in whatever happens, so the statement runs alone; the row comes
        // back from it as the database made it (serial, identity, defaults, triggers).
        std::vector<std::size_t> read;
        insert.sql += " RETURNING " + ReadColumnList(read);
        ExecuteResult result = insert.Run(connection_, kFewRows);
        Recordset& rows = *result.recordset;
        // Without a key the row cannot be told apart from others holding its values.
        lastInsertFound_ =
            !keyColumns_.empty() && rows.State() == Recordset::kStateOpen && !rows.Eof();
        if (rows.State() == Recordset::kStateOpen && !rows.Eof())
            return RowFrom(row, rows, read);
        for (const auto& [column, value] : values)
            row[column] = value ? ValueFromExactText(ValueKind::Text, *value) : FieldValue();
        return row;
    }
    // SQLite's driver gives no rows from an INSERT: its rowid finds the row, in the same
    // transaction.
    Transaction transaction(connection_);
    insert.Run(connection_);
    Statement again;
    again.sql = " WHERE rowid = last_insert_rowid()";
    lastInsertFound_ = true;
    row = ReadBack(row, again);
    Commit(transaction);
    return row;
}

void RowWriter::Delete(const Row& original) {
    notice_.clear();
    RequireWritable({});
    CancelScope work(connection_.Canceller());
    Statement locator;
    AppendLocator(locator, original, {});
    Statement remove = locator;
    remove.sql = "DELETE FROM " + TableReference() + locator.sql;
    if (!keyColumns_.empty() && locator.exact) {
        // The key finds one row at most: the statement runs alone.
        if (RunCounted(remove) == 0)
            throw PostRefused(PostRefused::Reason::ChangedSinceRead, kChangedSinceRead);
        return;
    }
    Transaction transaction(connection_);
    long long affected = RunCounted(remove);
    if (affected == 0)
        throw PostRefused(PostRefused::Reason::ChangedSinceRead, kChangedSinceRead);
    if (affected > 1)
        RefuseSeveralRows(transaction, locator, affected);
    Commit(transaction);
}

} // namespace orl::db
