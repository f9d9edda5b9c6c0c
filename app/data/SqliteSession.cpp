#include "SqliteSession.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "RowWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <sqlext.h>
#include <sqlite3.h>
#include <variant>

namespace orl::db {
namespace {

// How long a statement waits for a lock another connection holds, in milliseconds: the
// ODBC driver's default, and what its Timeout keyword sets.
constexpr int kDefaultBusyTimeout = 100000;

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The SQL type the ODBC driver reports for a column declared `declared`: the first of
// these prefixes the lower-case name starts with decides; anything else is text.
SQLSMALLINT DeclaredSqlType(std::string_view declared) {
    struct Prefix {
        std::string_view name;
        SQLSMALLINT type;
    };
    static constexpr Prefix kPrefixes[] = {
        {"inter", SQL_VARCHAR},
        {"int", SQL_INTEGER},
        {"mediumint", SQL_INTEGER},
        {"numeric", SQL_DOUBLE},
        {"tinyint", SQL_TINYINT},
        {"smallint", SQL_SMALLINT},
        {"float", SQL_DOUBLE},
        {"double", SQL_DOUBLE},
        {"real", SQL_DOUBLE},
        {"timestamp", SQL_TYPE_TIMESTAMP},
        {"datetime", SQL_TYPE_TIMESTAMP},
        {"time", SQL_TYPE_TIME},
        {"date", SQL_TYPE_DATE},
        {"text", SQL_LONGVARCHAR},
        {"memo", SQL_LONGVARCHAR},
        {"longvarchar", SQL_LONGVARCHAR},
        {"bool", SQL_BIT},
        {"bit", SQL_BIT},
        {"bigint", SQL_BIGINT},
        {"blob", SQL_BINARY},
        {"varbinary", SQL_VARBINARY},
        {"longvarbinary", SQL_LONGVARBINARY},
    };
    std::string lower = Lower(declared);
    SQLSMALLINT type = SQL_VARCHAR;
    for (const Prefix& prefix : kPrefixes) {
        if (lower.starts_with(prefix.name)) {
            type = prefix.type;
            break;
        }
    }
    // A declared size over 255 makes a long type of a short one.
    int size = 0;
    if ((type == SQL_VARCHAR || type == SQL_VARBINARY) &&
        std::sscanf(lower.c_str(), "%*[^(](%d)", &size) == 1 && size > 255)
        type = type == SQL_VARCHAR ? SQL_LONGVARCHAR : SQL_LONGVARBINARY;
    return type;
}

// The type a computed column (no declared type) takes from its first value.
const char* TypeOfValue(int storageClass) {
    switch (storageClass) {
    case SQLITE_INTEGER:
        return "integer";
    case SQLITE_FLOAT:
        return "double";
    case SQLITE_BLOB:
        return "blob";
    default:
        return "varchar";
    }
}

// The type's name as the ODBC driver reports it: without its size.
std::string TypeNameOf(std::string_view declared) {
    std::string_view name = declared.substr(0, declared.find('('));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    return std::string(name);
}

// How the ODBC driver reads a value's text as a bit: a leading digit other than 0, or
// the first letter of yes or true.
bool DriverBit(std::string_view text) {
    return !text.empty() && std::strchr("123456789YyTt", text.front()) != nullptr;
}

// Whether a finite real's shortest text has at most 15 significant digits, as SQLite's
// text of it has.
bool HasFewDigits(double number) {
    if (!std::isfinite(number) || (number == 0 && std::signbit(number)))
        return false;
    return ShortestDigitCount(number) <= 15;
}

// SQLite's text of a real ("%!.15g": rounded to 15 significant digits, at least one digit
// after the point) is known without SQLite's printing for a normal number (or 0) whose
// shortest digits are at most 15: those are the 15 digits rounded to, laid out as the
// general format does (AppendShortReal), with ".0" added to a whole mantissa.
bool RealTextMayBeKnown(double number) {
    return number == 0 ? !std::signbit(number)
                       : std::fabs(number) >= std::numeric_limits<double>::min();
}

// Makes SQLite's text of the general layout of a real at `start` of `text`.
void AddPointToWholeMantissa(std::string& text, std::size_t start) {
    std::size_t mantissaEnd = text.find('e', start);
    if (mantissaEnd == std::string::npos)
        mantissaEnd = text.size();
    if (text.find('.', start) >= mantissaEnd)
        text.insert(mantissaEnd, ".0");
}

// Appends nothing and returns false where SQLite's text is not known so (-0.0, subnormals,
// more digits, infinities).
bool AppendSqliteRealText(std::string& out, double number) {
    const std::size_t start = out.size();
    if (!RealTextMayBeKnown(number) || !AppendShortReal(out, number, {'.'}))
        return false;
    AddPointToWholeMantissa(out, start);
    return true;
}

DbError LibraryError(sqlite3* db) {
    return DbError(
        std::vector<DiagRecord>{{"HY000", db ? sqlite3_extended_errcode(db) : SQLITE_ERROR,
                                 db ? sqlite3_errmsg(db) : "out of memory"}});
}

struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, Finalizer>;

class SqliteSession;

// The results of one text: each statement of it a result, run in turn. Statements without
// columns that follow a result run as soon as that result's rows are read (or at once after
// a command), so their failures show before the text seems done; the statements the
// reader never reaches run when the results are closed, as they would in one call.
class SqliteResult final : public ResultSource {
public:
    SqliteResult(std::shared_ptr<SqliteSession> session, std::string sql);
    ~SqliteResult() override;

    void Start(StmtPtr first);
    const std::vector<ResultColumn>& Columns() const override { return columns_; }
    bool AtEnd() const override { return atEnd_; }
    void Next() override;
    ValueView View(std::size_t column) const override;
    void AppendText(std::size_t column, std::string& out,
                    const ValueTextFormat& format) const override;
    void AppendRowText(std::string& out, const ValueTextFormat& format) const override;
    // The columns are described as the ODBC driver describes them, and their text is the
    // driver's: where its text is the value's own there, it is here.
    bool TextIsExact(std::size_t column) const override { return columns_[column].TextIsExact(); }
    bool ShownTextIsExact(std::size_t column, std::string_view shown) const override;
    bool ReadRowCells(RowCells& cells, const ValueTextFormat& format,
                      bool withExact) const override;
    bool NextResult() override;
    long long Affected() const override { return affected_; }
    void Close() override;
    const std::vector<Session::Origin>& Origins() const { return origins_; }

private:
    using Pending = std::variant<long long, StmtPtr>; // a command's count, or a query
    bool BeginResult();
    void BeginQuery(StmtPtr stmt);
    void Describe();
    void Step();
    void ReachedEnd();
    void RunAhead();
    Pending RunCommand(StmtPtr stmt);
    StmtPtr PrepareNext();
    void Fail();
    void EndIfDone();
    std::string_view DriverText(std::size_t column, sqlite3_value* value) const;
    ValueView ViewOf(std::size_t column, sqlite3_value* value) const;
    void AppendValue(std::size_t column, sqlite3_value* value, std::string& out,
                     const ValueTextFormat& format) const;
    bool IsExactNumber(std::size_t column, sqlite3_value* value) const;
    bool ShownValueTextIsExact(std::size_t column, sqlite3_value* value,
                               std::string_view shown) const;
    void KeepExactText(std::size_t column, sqlite3_value* value, std::string_view shown,
                       RowCells& cells) const;
    bool AddRealCell(std::size_t column, double number, RowCells& cells,
                     const ValueTextFormat& format, bool withExact) const;

    std::shared_ptr<SqliteSession> session_;
    std::string sql_;
    std::size_t tail_ = 0;      // where the statements not yet prepared start
    bool preparedAll_ = false;  // no statement is left to prepare
    bool failed_ = false;       // a statement failed or was stopped: nothing more runs
    std::deque<Pending> ahead_; // results run or prepared before they were wanted
    StmtPtr current_;
    std::vector<ResultColumn> columns_;
    std::vector<Session::Origin> origins_;
    std::vector<char> numberAffinity_; // per column: declared with HasSqliteNumberAffinity
    bool atEnd_ = true;
    long long affected_ = 0;
    std::optional<RunningStatement> running_;
    mutable std::vector<std::string> exactTexts_; // per column: a real's exact text
    // Per column: the text DriverText made of the current value (a blob's in a column that
    // is not binary, a real's), valid as SQLite's own text would be until the next row.
    mutable std::vector<std::string> texts_;
};

class SqliteSession final : public Session, public std::enable_shared_from_this<SqliteSession> {
public:
    SqliteSession(sqlite3* db, std::shared_ptr<StatementCancel> cancel, int busyTimeout)
        : db_(db), cancel_(std::move(cancel)), busyTimeout_(busyTimeout) {
        sqlite3_busy_handler(db_, &SqliteSession::WaitForLock, this);
        info_.driverName = "libsqlite3";
        info_.dbmsName = "SQLite";
        info_.identifierQuote = "\"";
        info_.identifierCase = SQL_IC_SENSITIVE;
        info_.numbersAsText = true;
        info_.hasSchemas = false;
        cancel_->UseStop([db] { sqlite3_interrupt(db); });
    }
    ~SqliteSession() override { Close(); }

    const DriverInfo& Info() const override { return info_; }

    std::unique_ptr<ResultSource> Execute(const std::string& sql) override {
        // The text the ODBC driver manager refuses.
        if (sql.empty())
            throw DbError(std::vector<DiagRecord>{{"HY090", 0, "Invalid string or buffer length"}});
        (void)Db();
        auto result = std::make_unique<SqliteResult>(shared_from_this(), sql);
        result->Start(nullptr);
        return result;
    }

    std::unique_ptr<ResultSource>
    ExecuteWith(const std::string& sql, const std::vector<SessionParameter>& parameters) override {
        auto result = std::make_unique<SqliteResult>(shared_from_this(), sql);
        StmtPtr stmt = PrepareOne(sql);
        for (std::size_t i = 0; i < parameters.size(); ++i)
            Bind(stmt.get(), static_cast<int>(i + 1), parameters[i]);
        result->Start(std::move(stmt));
        return result;
    }

    int DescribeColumnCount(const std::string& sql) override {
        return sqlite3_column_count(PrepareOne(sql).get());
    }

    void Begin() override { Run("BEGIN"); }
    void Commit() override { Run("COMMIT"); }
    void Rollback() override {
        // A transaction SQLite already ended (a failed COMMIT, a full disk) has nothing to undo.
        if (db_ && !sqlite3_get_autocommit(db_))
            Run("ROLLBACK");
    }
    void Cancel() override { cancel_->Cancel(); }

    void Close() override {
        if (!db_)
            return;
        cancel_->UseStop(nullptr);
        sqlite3_close_v2(db_); // closes when the last statement still open is finalized
        db_ = nullptr;
    }

    std::string DefaultSchema() override { return {}; }

    std::vector<TableName> Tables(const std::string* schema, const std::string* table) override {
        std::vector<TableName> tables;
        if (schema && !schema->empty())
            return tables;
        for (std::vector<std::string>& row :
             Query("select name from sqlite_master where type in ('table', 'view') "
                   "and (?1 is null or name = ?1) order by rowid",
                   {table}))
            tables.push_back({"", std::move(row[0])});
        return tables;
    }

    std::vector<ColumnInfo> Columns(const TableName& table) override {
        std::vector<ColumnInfo> columns;
        for (std::vector<std::string>& row :
             Query("select name, type, \"notnull\" from pragma_table_info(?1) order by cid",
                   {&table.table})) {
            ColumnInfo column;
            column.name = std::move(row[0]);
            column.typeName = std::move(row[1]);
            column.nullable = row[2] == "0";
            ResultColumn described;
            described.sqlType = DeclaredSqlType(column.typeName);
            described.typeName = column.typeName;
            ChooseFetch(described, info_);
            column.kind = described.kind;
            columns.push_back(std::move(column));
        }
        return columns;
    }

    std::vector<std::string> PrimaryKey(const TableName& table) override {
        std::vector<std::string> key;
        for (std::vector<std::string>& row : Query(
                 "select name from pragma_table_info(?1) where pk > 0 order by pk", {&table.table}))
            key.push_back(std::move(row[0]));
        return key;
    }

    std::vector<std::vector<std::string>> UniqueIndexes(const TableName& table) override {
        std::vector<std::vector<std::string>> indexes;
        std::vector<std::vector<std::string>> rows =
            Query("select l.name, i.name from pragma_index_list(?1) l "
                  "join pragma_index_info(l.name) i "
                  "where l.\"unique\" and not l.partial and i.name is not null "
                  "order by l.origin <> 'pk', l.seq, i.seqno",
                  {&table.table});
        std::string lastIndex;
        for (std::vector<std::string>& row : rows) {
            if (indexes.empty() || row[0] != lastIndex)
                indexes.emplace_back();
            lastIndex = row[0];
            indexes.back().push_back(std::move(row[1]));
        }
        return indexes;
    }

    std::vector<Origin> Origins(const ResultSource& rows) override {
        return static_cast<const SqliteResult&>(rows).Origins();
    }

    std::string Marker(std::size_t) const override { return "?"; }

    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* Db() const {
        if (!db_)
            throw DbError("Connection is closed");
        return db_;
    }
    const DriverInfo& Driver() const { return info_; }
    const std::shared_ptr<StatementCancel>& Canceller() const { return cancel_; }

    // The error of a step or prepare that failed: the stop's when a stop ended it.
    [[noreturn]] void ThrowFailure(int code) const {
        if (code == SQLITE_INTERRUPT || cancel_->Requested()) {
            cancel_->ThrowIfRequested();
        }
        throw LibraryError(db_);
    }

private:
    // SQLite's own wait for a lock does not heed sqlite3_interrupt: this one waits as long
    // (the busy timeout) and gives up at once when the statement is stopped.
    static int WaitForLock(void* data, int attempt) {
        constexpr int kPauseMs = 10;
        auto* session = static_cast<SqliteSession*>(data);
        if (session->cancel_->Requested() || attempt * kPauseMs >= session->busyTimeout_)
            return 0;
        sqlite3_sleep(kPauseMs);
        return 1;
    }

    // The first statement of `sql`, prepared; what follows it is not run.
    StmtPtr PrepareOne(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(Db(), sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK)
            throw LibraryError(db_);
        if (!stmt)
            throw DbError(std::vector<DiagRecord>{{"HY000", 0, "The text holds no statement"}});
        return StmtPtr(stmt);
    }

    void Bind(sqlite3_stmt* stmt, int number, const SessionParameter& parameter) {
        const std::string& text = parameter.text;
        int rc = SQLITE_OK;
        std::int64_t integer = 0;
        double real = 0;
        auto parses = [&](auto& value) {
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            return ec == std::errc() && end == text.data() + text.size();
        };
        switch (parameter.kind) {
        case ValueKind::Null:
            rc = sqlite3_bind_null(stmt, number);
            break;
        case ValueKind::Binary:
            rc = sqlite3_bind_blob64(stmt, number, text.data(), text.size(), SQLITE_TRANSIENT);
            break;
        case ValueKind::Integer:
        case ValueKind::Boolean:
            if (parses(integer)) {
                rc = sqlite3_bind_int64(stmt, number, integer);
                break;
            }
            [[fallthrough]];
        case ValueKind::Real:
            if (parameter.kind == ValueKind::Real && parses(real)) {
                rc = sqlite3_bind_double(stmt, number, real);
                break;
            }
            [[fallthrough]];
        default:
            rc = sqlite3_bind_text64(stmt, number, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        if (rc != SQLITE_OK)
            throw LibraryError(db_);
    }

    // Runs one statement to its end; a stop reaches it.
    void Run(const char* sql) {
        RunningStatement running(cancel_, reinterpret_cast<SQLHSTMT>(this));
        StmtPtr stmt = PrepareOne(sql);
        int rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            ThrowFailure(rc);
    }

    // The rows of a catalogue query, each value as text; a stop reaches it.
    std::vector<std::vector<std::string>> Query(const std::string& sql,
                                                const std::vector<const std::string*>& args) {
        RunningStatement running(cancel_, reinterpret_cast<SQLHSTMT>(this));
        StmtPtr stmt = PrepareOne(sql);
        for (std::size_t i = 0; i < args.size(); ++i) {
            SessionParameter parameter;
            parameter.kind = args[i] ? ValueKind::Text : ValueKind::Null;
            if (args[i])
                parameter.text = *args[i];
            Bind(stmt.get(), static_cast<int>(i + 1), parameter);
        }
        std::vector<std::vector<std::string>> rows;
        const int columns = sqlite3_column_count(stmt.get());
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int i = 0; i < columns; ++i) {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i));
                row.emplace_back(text ? text : "");
            }
        }
        if (rc != SQLITE_DONE)
            ThrowFailure(rc);
        return rows;
    }

    sqlite3* db_;
    std::shared_ptr<StatementCancel> cancel_;
    int busyTimeout_; // milliseconds
    DriverInfo info_;
};

SqliteResult::SqliteResult(std::shared_ptr<SqliteSession> session, std::string sql)
    : session_(std::move(session)), sql_(std::move(sql)) {}

SqliteResult::~SqliteResult() {
    try {
        Close();
    } catch (...) {
        // The statements nobody reads any more have nobody to report their failure to.
    }
}

void SqliteResult::Start(StmtPtr first) {
    running_.emplace(session_->Canceller(), reinterpret_cast<SQLHSTMT>(this));
    if (first) {
        preparedAll_ = true; // a statement with parameters stands alone
        ahead_.push_back(RunCommand(std::move(first)));
    }
    if (!BeginResult())
        return;
    // A command's count is all the caller sees of the text: any later failure must show.
    if (columns_.empty())
        RunAhead();
    EndIfDone();
}

// Nothing of the text is left to run: a stop has nothing to stop any more.
void SqliteResult::EndIfDone() {
    if (!current_ && ahead_.empty() && preparedAll_)
        running_.reset();
}

StmtPtr SqliteResult::PrepareNext() {
    sqlite3* db = session_->Db();
    while (!preparedAll_) {
        const char* begin = sql_.c_str() + tail_;
        const char* end = nullptr;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, begin, static_cast<int>(sql_.size() - tail_), &stmt, &end);
        tail_ = end ? static_cast<std::size_t>(end - sql_.c_str()) : sql_.size();
        preparedAll_ = tail_ >= sql_.size();
        if (rc != SQLITE_OK) {
            Fail();
            session_->ThrowFailure(rc);
        }
        if (stmt) // null for white space and comments
            return StmtPtr(stmt);
    }
    return nullptr;
}

// Runs the commands that follow, up to the next statement with columns, which is only
// prepared.
void SqliteResult::RunAhead() {
    while (!failed_ && !std::any_of(ahead_.begin(), ahead_.end(), [](const Pending& p) {
        return std::holds_alternative<StmtPtr>(p);
    })) {
        StmtPtr stmt = PrepareNext();
        if (!stmt)
            return;
        ahead_.push_back(RunCommand(std::move(stmt)));
    }
}

// A statement without columns runs at once and gives its count; a query waits its turn.
SqliteResult::Pending SqliteResult::RunCommand(StmtPtr stmt) {
    if (sqlite3_column_count(stmt.get()) > 0)
        return stmt;
    sqlite3* db = session_->Db();
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        Fail();
        session_->ThrowFailure(rc);
    }
    // The count of a statement that changed no row is 0 even where SQLite keeps the
    // count of the last one that did (after CREATE TABLE, for example).
    return sqlite3_total_changes64(db) != before ? sqlite3_changes64(db) : 0LL;
}

void SqliteResult::Fail() {
    failed_ = true;
    ahead_.clear();
    current_.reset();
    atEnd_ = true;
    running_.reset();
}

bool SqliteResult::BeginResult() {
    if (failed_)
        return false;
    current_.reset();
    columns_.clear();
    origins_.clear();
    numberAffinity_.clear();
    exactTexts_.clear();
    atEnd_ = true;
    affected_ = 0;
    if (ahead_.empty())
        RunAhead();
    if (ahead_.empty()) {
        running_.reset();
        return false;
    }
    Pending next = std::move(ahead_.front());
    ahead_.pop_front();
    if (long long* count = std::get_if<long long>(&next)) {
        affected_ = *count;
        return true;
    }
    BeginQuery(std::move(std::get<StmtPtr>(next)));
    return true;
}

void SqliteResult::BeginQuery(StmtPtr stmt) {
    current_ = std::move(stmt);
    Step();
    Describe();
    if (atEnd_)
        ReachedEnd();
}

void SqliteResult::Step() {
    int rc = sqlite3_step(current_.get());
    if (rc == SQLITE_ROW) {
        atEnd_ = false;
        return;
    }
    atEnd_ = true;
    if (rc != SQLITE_DONE) {
        Fail();
        session_->ThrowFailure(rc);
    }
}

// The columns as the ODBC driver describes them: by their declared types, and a computed
// column by its first value.
void SqliteResult::Describe() {
    sqlite3_stmt* stmt = current_.get();
    const int count = sqlite3_column_count(stmt);
    sqlite3* db = session_->Db();
    for (int i = 0; i < count; ++i) {
        ResultColumn column;
        const char* name = sqlite3_column_name(stmt, i);
        column.name = name ? name : "";
        const char* declared = sqlite3_column_decltype(stmt, i);
        numberAffinity_.push_back(declared && HasSqliteNumberAffinity(declared));
        exactTexts_.emplace_back();
        if (!declared)
            declared = TypeOfValue(atEnd_ ? SQLITE_NULL : sqlite3_column_type(stmt, i));
        column.typeName = TypeNameOf(declared);
        column.sqlType = DeclaredSqlType(declared);
        ChooseFetch(column, session_->Driver());
        columns_.push_back(std::move(column));
        texts_.resize(columns_.size());

        Session::Origin origin;
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* base = sqlite3_column_origin_name(stmt, i);
        if (table && base) {
            origin.table = table;
            origin.column = base;
            int autoIncrement = 0;
            if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(stmt, i), table,
                                              base, nullptr, nullptr, nullptr, nullptr,
                                              &autoIncrement) == SQLITE_OK)
                origin.autoIncrement = autoIncrement != 0;
        }
        origins_.push_back(std::move(origin));
    }
}

void SqliteResult::Next() {
    if (atEnd_)
        return;
    Step();
    if (atEnd_)
        ReachedEnd();
}

// The rows are read: the statement lets go of the database, and the commands after it run.
void SqliteResult::ReachedEnd() {
    current_.reset();
    RunAhead();
    EndIfDone();
}

bool SqliteResult::NextResult() {
    return BeginResult();
}

void SqliteResult::Close() {
    current_.reset();
    columns_.clear();
    atEnd_ = true;
    // What the text holds still runs, as the statements of one call would have; rows of
    // queries nobody reads are stepped over.
    while (!failed_ && session_->IsOpen() && (!ahead_.empty() || !preparedAll_) &&
           !session_->Canceller()->Requested()) {
        if (ahead_.empty())
            RunAhead();
        if (ahead_.empty())
            break;
        Pending next = std::move(ahead_.front());
        ahead_.pop_front();
        if (StmtPtr* stmt = std::get_if<StmtPtr>(&next)) {
            current_ = std::move(*stmt);
            do
                Step();
            while (!atEnd_);
            current_.reset();
        }
    }
    ahead_.clear();
    running_.reset();
}

// The value's text as the ODBC driver gives it: SQLite's own text, a blob's bytes in a
// binary column and X'..' in upper-case hex elsewhere. A real's text is made here where it
// is known without SQLite's printing, which takes as long as the rest of reading the value.
std::string_view SqliteResult::DriverText(std::size_t column, sqlite3_value* value) const {
    const ResultColumn& described = columns_[column];
    const int storage = sqlite3_value_type(value);
    std::string& text = texts_[column];
    if (storage == SQLITE_BLOB && described.kind != ValueKind::Binary) {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(value));
        const int size = sqlite3_value_bytes(value);
        static constexpr char kDigits[] = "0123456789ABCDEF";
        text.assign("X'");
        for (int i = 0; i < size; ++i) {
            text += kDigits[bytes[i] >> 4];
            text += kDigits[bytes[i] & 15];
        }
        text += '\'';
        return text;
    }
    if (storage == SQLITE_FLOAT) {
        text.clear();
        if (AppendSqliteRealText(text, sqlite3_value_double(value)))
            return text;
    }
    if (described.kind == ValueKind::Binary) {
        const void* bytes = sqlite3_value_blob(value);
        return {static_cast<const char*>(bytes),
                static_cast<std::size_t>(sqlite3_value_bytes(value))};
    }
    const auto* chars = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return {chars, static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

// The values of the current row are read through sqlite3_column_value: one call into the
// statement per value, where each sqlite3_column_* call enters and leaves the connection
// (a connection is used by one thread at a time, see OpenSqliteSession).
ValueView SqliteResult::View(std::size_t column) const {
    return ViewOf(column, sqlite3_column_value(current_.get(), static_cast<int>(column)));
}

ValueView SqliteResult::ViewOf(std::size_t column, sqlite3_value* value) const {
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return {};
    const ResultColumn& described = columns_[column];
    // Asked before SQLite's text of the value is made, which may change its type.
    const bool exactNumber = IsExactNumber(column, value);
    const double number = exactNumber ? sqlite3_value_double(value) : 0;
    std::string_view text = DriverText(column, value);
    if (!described.variableLength) { // a bit
        ValueView view;
        view.kind = ValueKind::Boolean;
        view.boolean = DriverBit(text);
        return view;
    }
    ValueView view = FetchedTextView(described, text);
    if (exactNumber && number != 0 && !HasFewDigits(number)) {
        // SQLite's text of a real has 15 digits: a real of more keeps the number's own
        // shortest text, which finds it again on write-back, and prints as SQLite's text.
        char buffer[40];
        std::string& kept = exactTexts_[column];
        kept.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
        view.bytes = kept;
    }
    return view;
}

void SqliteResult::AppendText(std::size_t column, std::string& out,
                              const ValueTextFormat& format) const {
    AppendValue(column, sqlite3_column_value(current_.get(), static_cast<int>(column)), out,
                format);
}

void SqliteResult::AppendRowText(std::string& out, const ValueTextFormat& format) const {
    sqlite3_stmt* stmt = current_.get();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0)
            out += '\t';
        AppendValue(i, sqlite3_column_value(stmt, static_cast<int>(i)), out, format);
    }
}

void SqliteResult::AppendValue(std::size_t column, sqlite3_value* value, std::string& out,
                               const ValueTextFormat& format) const {
    const int storage = sqlite3_value_type(value);
    if (storage == SQLITE_NULL)
        return;
    const ResultColumn& described = columns_[column];
    using Parse = ResultColumn::TextParse;
    // The common cases without SQLite's text of the number: an integer printed as it is, a
    // real of a real column with at most 15 digits as any real (SQLite's text of it has 15
    // digits, so it is that number's; SQLite writes -0.0 as 0.0).
    if (storage == SQLITE_INTEGER && described.variableLength &&
        (described.textParse == Parse::Integer ||
         (described.textParse == Parse::None && described.kind != ValueKind::Binary))) {
        char buffer[24];
        out.append(buffer,
                   std::to_chars(buffer, buffer + sizeof buffer, sqlite3_value_int64(value)).ptr);
        return;
    }
    if (storage == SQLITE_TEXT && described.variableLength && described.textParse == Parse::None &&
        described.kind != ValueKind::Binary) {
        out.append(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                   static_cast<std::size_t>(sqlite3_value_bytes(value)));
        return;
    }
    if (storage == SQLITE_FLOAT && described.textParse == Parse::Real) {
        const double number = sqlite3_value_double(value);
        if (!(number == 0 && std::signbit(number)) && AppendShortReal(out, number, format))
            return;
    }
    if (!described.variableLength)
        return AppendValueText(out, ViewOf(column, value), format);
    AppendFetchedText(described, DriverText(column, value), out, format);
}

// A finite real in a real column that holds numbers as numbers: write-back finds it by the
// number (any text that reads back to it), where elsewhere it compares SQLite's text of it.
bool SqliteResult::IsExactNumber(std::size_t column, sqlite3_value* value) const {
    return sqlite3_value_type(value) == SQLITE_FLOAT &&
           columns_[column].textParse == ResultColumn::TextParse::Real && numberAffinity_[column] &&
           std::isfinite(sqlite3_value_double(value));
}

bool SqliteResult::ShownTextIsExact(std::size_t column, std::string_view shown) const {
    return ShownValueTextIsExact(
        column, sqlite3_column_value(current_.get(), static_cast<int>(column)), shown);
}

// Without the View of the value: a value's exact text is SQLite's text of it unless it is a
// blob, and an exact number's is any text that reads back to it, its shortest one included.
bool SqliteResult::ShownValueTextIsExact(std::size_t column, sqlite3_value* value,
                                         std::string_view shown) const {
    const int storage = sqlite3_value_type(value);
    const ResultColumn& described = columns_[column];
    if (storage == SQLITE_NULL || storage == SQLITE_BLOB || !described.variableLength ||
        described.kind == ValueKind::Binary)
        return false;
    if (IsExactNumber(column, value))
        return IsShortestRealText(sqlite3_value_double(value), shown);
    return shown == DriverText(column, value);
}

// As the grid keeps a value read on its own: the exact text of its View where the shown
// text is not known to be it and differs from it.
void SqliteResult::KeepExactText(std::size_t column, sqlite3_value* value, std::string_view shown,
                                 RowCells& cells) const {
    if (ShownValueTextIsExact(column, value, shown))
        return;
    if (const std::optional<std::string> exact = ExactTextBeside(ViewOf(column, value), shown))
        cells.AddExact(column, *exact);
}

// A real of a real column as the other values are added (AppendValue's text, and its View's
// exact text where it differs), from one printing of the number: the View's exact text is
// SQLite's text, which is the shown one with a point for a decimal separator and ".0" on a
// whole mantissa. False, having added nothing, where SQLite's text is not known so.
bool SqliteResult::AddRealCell(std::size_t column, double number, RowCells& cells,
                               const ValueTextFormat& format, bool withExact) const {
    const ResultColumn& described = columns_[column];
    if (described.textParse != ResultColumn::TextParse::Real || !described.variableLength ||
        described.kind == ValueKind::Binary || !RealTextMayBeKnown(number))
        return false;
    const std::size_t start = cells.text.size();
    if (!AppendShortReal(cells.text, number, {'.'}))
        return false;
    const std::size_t exactStart = cells.exactText.size();
    if (withExact) {
        cells.exactText.append(cells.text, start);
        AddPointToWholeMantissa(cells.exactText, exactStart);
    }
    if (format.decimalSeparator != '.')
        std::replace(cells.text.begin() + static_cast<std::ptrdiff_t>(start), cells.text.end(), '.',
                     format.decimalSeparator);
    cells.cells.push_back({cells.text.size(), false});
    if (withExact) {
        const std::string_view shown = std::string_view(cells.text).substr(start);
        // As ShownValueTextIsExact and the View decide it for a value read on its own.
        if ((numberAffinity_[column] && ShortRealTextIsShortest(number, shown)) ||
            std::string_view(cells.exactText).substr(exactStart) == shown)
            cells.exactText.resize(exactStart);
        else
            cells.exact.push_back({column, cells.exactText.size()});
    }
    return true;
}

// Each value is read once through sqlite3_column_value, as AppendRowText reads it.
bool SqliteResult::ReadRowCells(RowCells& cells, const ValueTextFormat& format,
                                bool withExact) const {
    cells.Clear();
    sqlite3_stmt* stmt = current_.get();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        sqlite3_value* value = sqlite3_column_value(stmt, static_cast<int>(i));
        const int storage = sqlite3_value_type(value);
        if (storage == SQLITE_FLOAT &&
            AddRealCell(i, sqlite3_value_double(value), cells, format, withExact))
            continue;
        const bool isNull = storage == SQLITE_NULL;
        const std::size_t start = cells.text.size();
        if (!isNull)
            AppendValue(i, value, cells.text, format);
        cells.cells.push_back({cells.text.size(), isNull});
        if (withExact && !isNull && !columns_[i].TextIsExact())
            KeepExactText(i, value, std::string_view(cells.text).substr(start), cells);
    }
    return true;
}

// The keywords the native path reads, and those of the ODBC driver's it may pass over:
// StepAPI asks for rows one at a time, which is how the session always reads them.
constexpr std::string_view kKeywords[] = {"Driver", "Database", "Timeout", "StepAPI", "Native"};

} // namespace

bool HasSqliteNumberAffinity(std::string_view declared) {
    const std::string lower = Lower(declared);
    auto has = [&](const char* part) { return lower.find(part) != std::string::npos; };
    return has("int") || !(has("char") || has("clob") || has("text") || has("blob") ||
                           lower.find_first_not_of(' ') == std::string::npos);
}

bool SqliteUnderstands(std::string_view key) {
    return std::any_of(std::begin(kKeywords), std::end(kKeywords),
                       [&](std::string_view k) { return EqualsIgnoringAsciiCase(k, key); });
}

std::shared_ptr<Session> OpenSqliteSession(const std::string& connectionString,
                                           std::shared_ptr<StatementCancel> cancel) {
    std::vector<ConnectionAttribute> attributes = ParseConnectionString(connectionString);
    std::string path = FindAttribute(attributes, {"Database"});
    std::string timeoutText = FindAttribute(attributes, {"Timeout"});
    int timeout = kDefaultBusyTimeout;
    if (!timeoutText.empty()) {
        auto [end, ec] =
            std::from_chars(timeoutText.data(), timeoutText.data() + timeoutText.size(), timeout);
        if (ec != std::errc() || end != timeoutText.data() + timeoutText.size() || timeout < 0)
            throw DbError("Timeout=" + timeoutText + " is not a number of milliseconds");
    }
    sqlite3* db = nullptr;
    // Like the ODBC driver, a file that does not exist yet is created.
    int rc =
        // One thread at a time uses a connection, as with libpq: no mutex around each call
        // (a third of the time of printing a result). sqlite3_interrupt needs none.
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        DbError error(std::vector<DiagRecord>{
            {"08001", rc,
             std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ": " + path}});
        sqlite3_close_v2(db);
        throw error;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, timeout); // until the session's own wait takes over
    // SQLite reads the file at the first statement: read it now, so that a file that is
    // no database fails here and a lock another connection holds is waited for here, as
    // through the ODBC driver.
    if (sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        DbError error(std::vector<DiagRecord>{
            {"08001", sqlite3_extended_errcode(db), sqlite3_errmsg(db) + (": " + path)}});
        sqlite3_close_v2(db);
        throw error;
    }
    return std::make_shared<SqliteSession>(db, std::move(cancel), timeout);
}

} // namespace orl::db
