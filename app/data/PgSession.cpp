#include "PgSession.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "RowWriter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sqlext.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orl::db {
namespace {

// How a column's text from the server becomes a value, by the column's type.
enum class PgFormat { Integer, Real, Decimal, Text, Boolean, Date, Time, Timestamp, Bytea, Uuid };

struct PgType {
    PgFormat format;
    ValueKind kind;
    SQLSMALLINT sqlType;
    const char* name;
};

// The types the ODBC driver reports by their own SQL type; every other type is text.
PgType TypeOf(Oid oid) {
    switch (oid) {
    case 16:
        return {PgFormat::Boolean, ValueKind::Boolean, SQL_VARCHAR, "bool"};
    case 17:
        return {PgFormat::Bytea, ValueKind::Binary, SQL_VARBINARY, "bytea"};
    case 20:
        return {PgFormat::Integer, ValueKind::Integer, SQL_BIGINT, "int8"};
    case 21:
        return {PgFormat::Integer, ValueKind::Integer, SQL_SMALLINT, "int2"};
    case 23:
        return {PgFormat::Integer, ValueKind::Integer, SQL_INTEGER, "int4"};
    case 26:
        return {PgFormat::Integer, ValueKind::Integer, SQL_INTEGER, "oid"};
    case 700:
        return {PgFormat::Real, ValueKind::Real, SQL_REAL, "float4"};
    case 701:
        return {PgFormat::Real, ValueKind::Real, SQL_DOUBLE, "float8"};
    case 1700:
        return {PgFormat::Decimal, ValueKind::Decimal, SQL_NUMERIC, "numeric"};
    case 1082:
        return {PgFormat::Date, ValueKind::Date, SQL_TYPE_DATE, "date"};
    case 1083:
        return {PgFormat::Time, ValueKind::Time, SQL_TYPE_TIME, "time"};
    case 1114:
        return {PgFormat::Timestamp, ValueKind::Timestamp, SQL_TYPE_TIMESTAMP, "timestamp"};
    case 1184:
        return {PgFormat::Timestamp, ValueKind::Timestamp, SQL_TYPE_TIMESTAMP, "timestamptz"};
    case 25:
        return {PgFormat::Text, ValueKind::Text, SQL_LONGVARCHAR, "text"};
    case 1043:
        return {PgFormat::Text, ValueKind::Text, SQL_VARCHAR, "varchar"};
    case 1042:
        return {PgFormat::Text, ValueKind::Text, SQL_CHAR, "bpchar"};
    case 19:
        return {PgFormat::Text, ValueKind::Text, SQL_VARCHAR, "name"};
    case 2950:
        return {PgFormat::Uuid, ValueKind::Text, SQL_GUID, "uuid"};
    default:
        return {PgFormat::Text, ValueKind::Text, SQL_VARCHAR, ""};
    }
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

template <typename T> bool ReadNumber(std::string_view text, T& value) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "YYYY-MM-DD" of year 1 and later.
bool ParseDate(std::string_view text, DateParts& date) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    return ReadNumber(text.substr(0, 4), date.year) && ReadNumber(text.substr(5, 2), date.month) &&
           ReadNumber(text.substr(8, 2), date.day);
}

// "HH:MM:SS" and up to six digits of a fraction, as the server writes a time of day.
bool ParseClock(std::string_view text, TimeParts& time) {
    if (text.size() < 8 || text[2] != ':' || text[5] != ':')
        return false;
    if (!ReadNumber(text.substr(0, 2), time.hour) || !ReadNumber(text.substr(3, 2), time.minute) ||
        !ReadNumber(text.substr(6, 2), time.second))
        return false;
    time.nanosecond = 0;
    if (text.size() == 8)
        return true;
    std::string_view fraction = text.substr(9);
    if (text[8] != '.' || fraction.size() > 9 || !AllDigits(fraction))
        return false;
    (void)ReadNumber(fraction, time.nanosecond);
    for (std::size_t digits = fraction.size(); digits < 9; ++digits)
        time.nanosecond *= 10;
    return true;
}

// Where a time zone offset ("+02", "-03:30") starts after the time of a timestamp.
std::size_t ZoneStart(std::string_view text) {
    std::size_t at = text.find_first_of("+-", 19);
    return at == std::string_view::npos ? text.size() : at;
}

// A timestamp the server wrote as we print it: a four-digit year, no era, no zone.
bool IsPlainTimestamp(std::string_view text) {
    if (text.size() < 19 || text[4] != '-' || text[10] != ' ')
        return false;
    if (text.size() == 19)
        return true;
    return text.size() <= 26 && text[19] == '.' && AllDigits(text.substr(20)) && text.back() != '0';
}

std::string TrimmedMessage(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The server's report: its message with the SQLSTATE after the severity, as libpq's
// default form writes the rest (detail, hint, the place in the statement).
DbError ResultError(const PGresult* result, PGconn* conn) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY);
    std::string message = TrimmedMessage(PQresultErrorMessage(result));
    if (message.empty())
        message = TrimmedMessage(PQerrorMessage(conn));
    if (state && severity) {
        std::string prefix = std::string(severity) + ":  ";
        if (message.starts_with(prefix))
            message.insert(prefix.size(), std::string(state) + ": ");
    }
    // No SQLSTATE from the server: the connection failed.
    return DbError(std::vector<DiagRecord>{{state ? state : "08006", 0, message}});
}

// libpq's message as it is, its final line end included, as the ODBC driver passes it on.
DbError ConnectionError(PGconn* conn, const char* state) {
    return DbError(std::vector<DiagRecord>{{state, 0, PQerrorMessage(conn)}});
}

bool IsError(const PGresult* result) {
    ExecStatusType status = PQresultStatus(result);
    return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE ||
           status == PGRES_NONFATAL_ERROR;
}

// Rows a result of libpq 17 and later holds while it streams: a few kilobytes at a time.
[[maybe_unused]] constexpr int kChunkRows = 256;

// A result with rows: a part of them while they stream, or all of them at the end.
bool IsRows(ExecStatusType status) {
#ifdef LIBPQ_HAS_CHUNK_MODE
    if (status == PGRES_TUPLES_CHUNK)
        return true;
#endif
    return status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK;
}

// Part of the rows of a result, more to come.
bool IsPartRows(ExecStatusType status) {
#ifdef LIBPQ_HAS_CHUNK_MODE
    if (status == PGRES_TUPLES_CHUNK)
        return true;
#endif
    return status == PGRES_SINGLE_TUPLE;
}

// Rows read ahead are kept in blocks of this many: a block is freed once it has been read.
constexpr int kAheadBlockRows = 8192;

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

class PgSession;

class PgResult final : public ResultSource {
public:
    explicit PgResult(std::shared_ptr<PgSession> session);
    ~PgResult() override;

    void Start();
    const std::vector<ResultColumn>& Columns() const override { return columns_; }
    bool AtEnd() const override { return atEnd_; }
    void Next() override;
    ValueView View(std::size_t column) const override;
    void AppendText(std::size_t column, std::string& out,
                    const ValueTextFormat& format) const override;
    bool TextIsExact(std::size_t column) const override;
    bool ShownTextIsExact(std::size_t column, std::string_view shown) const override;
    bool ReadRowCells(RowCells& cells, const ValueTextFormat& format,
                      bool withExact) const override;
    bool NextResult() override;
    long long Affected() const override { return affected_; }
    void Close() override;
    // Reads every result still to come into memory: the connection is wanted for
    // another statement.
    void ReadAhead();
    bool HoldsConnection() const override { return streaming_; }
    std::size_t BytesReadAhead() const override {
        std::size_t bytes = 0;
        for (const ResultPtr& result : ahead_)
            bytes += PQresultMemorySize(result.get());
        return bytes;
    }
    Oid TableOf(std::size_t column) const {
        return PQftable(current_.get(), static_cast<int>(column));
    }
    int TableColumnOf(std::size_t column) const {
        return PQftablecol(current_.get(), static_cast<int>(column));
    }

private:
    ResultPtr Take();
    ResultPtr Receive();
    void KeepAhead(ResultPtr result);
    ResultPtr EmptyBlockLike(const PGresult* rows) const;
    bool BeginResult();
    void Describe();
    void ReachedEnd();
    void Stop();
    void SkipRows();
    void AppendPresentText(std::size_t column, std::string_view text, std::string& out,
                           const ValueTextFormat& format) const;
    bool ShownPresentTextIsExact(std::size_t column, std::string_view shown) const;
    std::string_view Text(std::size_t column) const {
        return {
            PQgetvalue(current_.get(), row_, static_cast<int>(column)),
            static_cast<std::size_t>(PQgetlength(current_.get(), row_, static_cast<int>(column)))};
    }

    std::shared_ptr<PgSession> session_;
    std::deque<ResultPtr> ahead_; // results read before they were wanted
    bool streaming_ = true;       // results may still come from the connection
    ResultPtr current_;
    int row_ = 0;
    int rows_ = 0;
    bool complete_ = true; // every row of the current result is in current_
    bool atEnd_ = true;
    long long affected_ = 0;
    std::vector<ResultColumn> columns_;
    std::vector<PgFormat> formats_;
    std::vector<char> textIsExact_; // per column, as TextIsExact
    mutable std::string bytes_;     // View's bytes of a bytea value
};

class PgSession final : public Session, public std::enable_shared_from_this<PgSession> {
public:
    PgSession(PGconn* conn, std::shared_ptr<StatementCancel> cancel)
        : conn_(conn), cancel_(std::move(cancel)), canceller_(PQgetCancel(conn)) {
        info_.driverName = "libpq";
        info_.dbmsName = "PostgreSQL";
        info_.identifierQuote = "\"";
        info_.searchPatternEscape = "\\";
        info_.identifierCase = SQL_IC_LOWER;
        info_.hasSchemas = true;
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        cancel_->UseStop([this] {
            char error[256];
            PQcancel(canceller_, error, sizeof error);
        });
    }
    ~PgSession() override { Close(); }

    const DriverInfo& Info() const override { return info_; }

    std::unique_ptr<ResultSource> Execute(const std::string& sql) override {
        // The text the ODBC driver manager refuses; libpq would run it as nothing.
        if (sql.empty())
            throw DbError(std::vector<DiagRecord>{{"HY090", 0, "Invalid string or buffer length"}});
        return Send([&] { return PQsendQuery(conn_, sql.c_str()); });
    }

    std::unique_ptr<ResultSource>
    ExecuteWith(const std::string& sql, const std::vector<SessionParameter>& parameters) override {
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const SessionParameter& parameter : parameters) {
            values.push_back(parameter.kind == ValueKind::Null ? nullptr : parameter.text.data());
            lengths.push_back(static_cast<int>(parameter.text.size()));
            formats.push_back(parameter.kind == ValueKind::Binary ? 1 : 0);
        }
        return Send([&] {
            return PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                     values.data(), lengths.data(), formats.data(), 0);
        });
    }

    int DescribeColumnCount(const std::string& sql) override {
        ResultPtr prepared = Exec([&] { return PQprepare(Conn(), "", sql.c_str(), 0, nullptr); });
        ResultPtr described = Exec([&] { return PQdescribePrepared(Conn(), ""); });
        return PQnfields(described.get());
    }

    void Begin() override { Command("begin"); }
    void Commit() override {
        ResultPtr result = Command("commit");
        // A transaction a statement failed in ends in a rollback, which the server
        // reports as such, not as an error.
        if (std::string_view(PQcmdStatus(result.get())) == "ROLLBACK")
            throw DbError(std::vector<DiagRecord>{
                {"40000", 0, "The transaction was rolled back: a statement in it had failed"}});
    }
    void Rollback() override {
        // A connection the server ended has no transaction left to roll back.
        if (conn_ && PQstatus(conn_) == CONNECTION_BAD)
            return;
        Command("rollback");
    }
    void Cancel() override { cancel_->Cancel(); }

    void Close() override {
        if (!conn_)
            return;
        cancel_->UseStop(nullptr);
        PQfreeCancel(canceller_);
        canceller_ = nullptr;
        PQfinish(conn_);
        conn_ = nullptr;
    }

    std::string DefaultSchema() override {
        ResultPtr result = Query("select current_schema()", {});
        return PQntuples(result.get()) > 0 ? PQgetvalue(result.get(), 0, 0) : "";
    }

    std::vector<TableName> Tables(const std::string* schema, const std::string* table) override {
        std::string sql = "select n.nspname, c.relname from pg_catalog.pg_class c "
                          "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                          "where c.relkind in ('r', 'p', 'v') and n.nspname <> "
                          "'information_schema' and n.nspname not like 'pg\\_%' "
                          "and ($1::text is null or n.nspname::text = $1) "
                          "and ($2::text is null or c.relname::text = $2) "
                          "order by n.nspname, c.relname";
        ResultPtr result = Query(sql, {Optional(schema), Optional(table)});
        std::vector<TableName> tables;
        for (int row = 0; row < PQntuples(result.get()); ++row)
            tables.push_back({PQgetvalue(result.get(), row, 0), PQgetvalue(result.get(), row, 1)});
        return tables;
    }

    std::vector<ColumnInfo> Columns(const TableName& table) override {
        std::string sql =
            "select a.attname, a.atttypid, not a.attnotnull, "
            "pg_catalog.format_type(a.atttypid, a.atttypmod) "
            "from pg_catalog.pg_attribute a "
            "join pg_catalog.pg_class c on c.oid = a.attrelid "
            "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
            "where c.relname::text = $2 and ($1::text is null or n.nspname::text = $1) "
            "and a.attnum > 0 and not a.attisdropped "
            "order by n.nspname, a.attnum";
        ResultPtr result = Query(sql, {SchemaOf(table), table.table});
        std::vector<ColumnInfo> columns;
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            ColumnInfo column;
            column.name = PQgetvalue(result.get(), row, 0);
            column.kind =
                TypeOf(static_cast<Oid>(std::atoll(PQgetvalue(result.get(), row, 1)))).kind;
            column.nullable = *PQgetvalue(result.get(), row, 2) == 't';
            column.typeName = PQgetvalue(result.get(), row, 3);
            columns.push_back(std::move(column));
        }
        return columns;
    }

    std::vector<std::string> PrimaryKey(const TableName& table) override {
        std::vector<std::vector<std::string>> keys = IndexColumns(table, "i.indisprimary");
        return keys.empty() ? std::vector<std::string>() : keys.front();
    }

    std::vector<std::vector<std::string>> UniqueIndexes(const TableName& table) override {
        return IndexColumns(table, "i.indisunique");
    }

    std::vector<Origin> Origins(const ResultSource& rows) override {
        const auto& result = static_cast<const PgResult&>(rows);
        std::vector<Origin> origins;
        for (std::size_t i = 0; i < rows.Columns().size(); ++i) {
            Origin origin;
            Oid table = result.TableOf(i);
            int column = result.TableColumnOf(i);
            if (table != InvalidOid && column > 0) {
                ResultPtr found =
                    Query("select n.nspname, c.relname, a.attname, "
                          "coalesce(a.attidentity <> '' or pg_get_expr(d.adbin, d.adrelid) "
                          "like 'nextval(%', false) "
                          "from pg_catalog.pg_attribute a "
                          "join pg_catalog.pg_class c on c.oid = a.attrelid "
                          "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                          "left join pg_catalog.pg_attrdef d "
                          "on d.adrelid = a.attrelid and d.adnum = a.attnum "
                          "where a.attrelid = $1::oid and a.attnum = $2::int2",
                          {std::to_string(table), std::to_string(column)});
                if (PQntuples(found.get()) > 0) {
                    origin.schema = PQgetvalue(found.get(), 0, 0);
                    origin.table = PQgetvalue(found.get(), 0, 1);
                    origin.column = PQgetvalue(found.get(), 0, 2);
                    origin.autoIncrement = *PQgetvalue(found.get(), 0, 3) == 't';
                }
            }
            origins.push_back(std::move(origin));
        }
        return origins;
    }

    std::string Marker(std::size_t number) const override { return "$" + std::to_string(number); }

    bool CancelRequested() const { return cancel_->Requested(); }
    void ThrowCancelled() const { cancel_->ThrowIfRequested(); }
    // The result that still reads from the connection, if any.
    void Streaming(PgResult* result) { streaming_ = result; }
    void StreamEnded(PgResult* result) {
        if (streaming_ == result) {
            streaming_ = nullptr;
            running_.reset();
        }
    }
    // The next result of the statement that runs; null when it has ended.
    ResultPtr NextResult() {
        PGresult* result = PQgetResult(conn_);
        ExecStatusType status = result ? PQresultStatus(result) : PGRES_COMMAND_OK;
        if (status == PGRES_COPY_OUT || status == PGRES_COPY_IN || status == PGRES_COPY_BOTH) {
            PQclear(result);
            EndCopy(status);
            return ResultPtr(PQmakeEmptyPGresult(conn_, PGRES_FATAL_ERROR));
        }
        return ResultPtr(result);
    }
    PGconn* Conn() {
        if (!conn_)
            throw DbError("Connection is closed");
        return conn_;
    }

private:
    template <typename Sending> std::unique_ptr<ResultSource> Send(Sending send) {
        FreeConnection();
        PGconn* conn = Conn();
        cancel_->ThrowIfRequested();
        if (!send())
            throw ConnectionError(conn, "08S01");
#ifdef LIBPQ_HAS_CHUNK_MODE
        PQsetChunkedRowsMode(conn, kChunkRows);
#else
        PQsetSingleRowMode(conn);
#endif
        running_.emplace(cancel_, reinterpret_cast<SQLHSTMT>(this));
        auto result = std::make_unique<PgResult>(shared_from_this());
        streaming_ = result.get();
        result->Start();
        return result;
    }

    // Lets the result still streaming read the rest of its results, so that the
    // connection is free for another statement.
    void FreeConnection() {
        if (streaming_)
            streaming_->ReadAhead();
    }

    // COPY has no place in a statement from the console or the grid.
    void EndCopy(ExecStatusType status) {
        if (status == PGRES_COPY_IN)
            PQputCopyEnd(conn_, "COPY from the client is not supported");
        if (status == PGRES_COPY_OUT) {
            char* buffer = nullptr;
            while (PQgetCopyData(conn_, &buffer, 0) > 0)
                PQfreemem(buffer);
        }
    }

    template <typename Call> ResultPtr Exec(Call call) {
        FreeConnection();
        PGconn* conn = Conn();
        ResultPtr result(call());
        if (!result)
            throw ConnectionError(conn, "08S01");
        if (IsError(result.get()))
            throw ResultError(result.get(), conn);
        return result;
    }

    ResultPtr Command(const char* sql) {
        return Exec([&] { return PQexec(Conn(), sql); });
    }

    ResultPtr Query(const std::string& sql, const std::vector<std::optional<std::string>>& args) {
        std::vector<const char*> values;
        for (const auto& arg : args)
            values.push_back(arg ? arg->c_str() : nullptr);
        return Exec([&] {
            return PQexecParams(Conn(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                values.data(), nullptr, nullptr, 0);
        });
    }

    static std::optional<std::string> Optional(const std::string* text) {
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    static std::optional<std::string> SchemaOf(const TableName& table) {
        return table.schema.empty() ? std::nullopt : std::optional<std::string>(table.schema);
    }

    // The columns of the table's indexes that `condition` picks, the first one of each kind
    // first: the primary key before other unique indexes.
    std::vector<std::vector<std::string>> IndexColumns(const TableName& table,
                                                       const char* condition) {
        std::string sql = std::string("select i.indexrelid, a.attname "
                                      "from pg_catalog.pg_index i "
                                      "join pg_catalog.pg_class c on c.oid = i.indrelid "
                                      "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                                      "cross join lateral unnest(i.indkey) with ordinality "
                                      "as k(attnum, position) "
                                      "join pg_catalog.pg_attribute a "
                                      "on a.attrelid = c.oid and a.attnum = k.attnum "
                                      "where c.relname::text = $2 and ($1::text is null or "
                                      "n.nspname::text = $1) and i.indpred is null and ") +
                          condition + " order by i.indisprimary desc, i.indexrelid, k.position";
        ResultPtr result = Query(sql, {SchemaOf(table), table.table});
        std::vector<std::vector<std::string>> indexes;
        std::string lastIndex;
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            std::string index = PQgetvalue(result.get(), row, 0);
            if (indexes.empty() || index != lastIndex)
                indexes.emplace_back();
            lastIndex = index;
            indexes.back().push_back(PQgetvalue(result.get(), row, 1));
        }
        return indexes;
    }

    PGconn* conn_;
    std::shared_ptr<StatementCancel> cancel_;
    PGcancel* canceller_;
    DriverInfo info_;
    PgResult* streaming_ = nullptr;
    std::optional<RunningStatement> running_;
};

PgResult::PgResult(std::shared_ptr<PgSession> session) : session_(std::move(session)) {}

PgResult::~PgResult() {
    try {
        Close();
    } catch (...) {
        // The rows nobody reads any more have nobody to report their failure to.
    }
}

ResultPtr PgResult::Take() {
    if (!ahead_.empty()) {
        ResultPtr result = std::move(ahead_.front());
        ahead_.pop_front();
        return result;
    }
    return Receive();
}

ResultPtr PgResult::Receive() {
    if (!streaming_)
        return nullptr;
    ResultPtr result = session_->NextResult();
    if (!result) {
        streaming_ = false;
        session_->StreamEnded(this);
    }
    return result;
}

void PgResult::ReadAhead() {
    while (streaming_)
        if (ResultPtr result = Receive())
            KeepAhead(std::move(result));
}

// libpq gives a streaming result a row (or a chunk of rows) at a time, each with a
// result object of its own of a few kilobytes: rows read ahead are copied into blocks
// that hold them compactly instead.
void PgResult::KeepAhead(ResultPtr result) {
    if (!IsPartRows(PQresultStatus(result.get()))) {
        ahead_.push_back(std::move(result));
        return;
    }
    if (ahead_.empty() || !IsPartRows(PQresultStatus(ahead_.back().get())) ||
        PQntuples(ahead_.back().get()) >= kAheadBlockRows)
        ahead_.push_back(EmptyBlockLike(result.get()));
    PGresult* block = ahead_.back().get();
    const int fields = PQnfields(result.get());
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        const int at = PQntuples(block);
        for (int field = 0; field < fields; ++field) {
            const bool isNull = PQgetisnull(result.get(), row, field);
            if (!PQsetvalue(block, at, field,
                            isNull ? nullptr : PQgetvalue(result.get(), row, field),
                            isNull ? -1 : PQgetlength(result.get(), row, field)))
                throw DbError("Out of memory reading rows ahead");
        }
    }
}

// A result without rows with the columns of `rows`, to which rows are added.
ResultPtr PgResult::EmptyBlockLike(const PGresult* rows) const {
    ResultPtr block(PQmakeEmptyPGresult(session_->Conn(), PQresultStatus(rows)));
    const int fields = PQnfields(rows);
    std::vector<PGresAttDesc> columns(static_cast<std::size_t>(fields));
    for (int field = 0; field < fields; ++field)
        columns[static_cast<std::size_t>(field)] = {
            PQfname(rows, field),   PQftable(rows, field), PQftablecol(rows, field),
            PQfformat(rows, field), PQftype(rows, field),  PQfsize(rows, field),
            PQfmod(rows, field)};
    if (!block || !PQsetResultAttrs(block.get(), fields, columns.data()))
        throw DbError("Out of memory reading rows ahead");
    return block;
}

void PgResult::Start() {
    if (!BeginResult())
        return;
    // A command's count is all the caller sees of the text: any later failure must show.
    if (columns_.empty())
        ReachedEnd();
}

// Makes the next result the current one; false when there is none.
bool PgResult::BeginResult() {
    current_.reset();
    columns_.clear();
    formats_.clear();
    textIsExact_.clear();
    atEnd_ = true;
    affected_ = 0;
    row_ = rows_ = 0;
    ResultPtr result = Take();
    if (!result)
        return false;
    if (IsError(result.get())) {
        ReadAhead();
        ahead_.clear();
        throw ResultError(result.get(), session_->Conn());
    }
    ExecStatusType status = PQresultStatus(result.get());
    current_ = std::move(result);
    if (IsRows(status)) {
        Describe();
        rows_ = PQntuples(current_.get());
        complete_ = status == PGRES_TUPLES_OK;
        atEnd_ = rows_ == 0;
        if (atEnd_)
            ReachedEnd();
        return true;
    }
    const char* count = PQcmdTuples(current_.get());
    affected_ = *count ? std::atoll(count) : 0;
    return true;
}

void PgResult::Describe() {
    const int count = PQnfields(current_.get());
    for (int i = 0; i < count; ++i) {
        PgType type = TypeOf(PQftype(current_.get(), i));
        ResultColumn column;
        column.name = PQfname(current_.get(), i);
        column.typeName = type.name;
        column.sqlType = type.sqlType;
        column.kind = type.kind;
        columns_.push_back(std::move(column));
        formats_.push_back(type.format);
        textIsExact_.push_back(TextIsExact(columns_.size() - 1));
    }
}

void PgResult::Next() {
    if (atEnd_)
        return;
    if (++row_ < rows_)
        return;
    if (!complete_) {
        if (session_->CancelRequested()) // the server had finished: the rows stop here
            Stop();
        ResultPtr result = Take();
        if (!result || IsError(result.get())) {
            atEnd_ = true;
            complete_ = true;
            if (!result)
                return;
            ReadAhead();
            ahead_.clear();
            throw ResultError(result.get(), session_->Conn());
        }
        current_ = std::move(result);
        row_ = 0;
        rows_ = PQntuples(current_.get());
        complete_ = PQresultStatus(current_.get()) == PGRES_TUPLES_OK;
        if (row_ < rows_)
            return;
    }
    atEnd_ = true;
    ReachedEnd();
}

void PgResult::Stop() {
    atEnd_ = true;
    complete_ = true;
    ReadAhead();
    ahead_.clear();
    session_->ThrowCancelled();
}

// The rows of the current result are read: a failure of a later statement of the text
// is reported now, not lost with results nobody asks for.
void PgResult::ReachedEnd() {
    complete_ = true;
    ReadAhead();
    auto failed = std::find_if(ahead_.begin(), ahead_.end(),
                               [](const ResultPtr& result) { return IsError(result.get()); });
    if (failed == ahead_.end())
        return;
    ResultPtr error = std::move(*failed);
    ahead_.clear();
    throw ResultError(error.get(), session_->Conn());
}

void PgResult::SkipRows() {
    while (!complete_) {
        ResultPtr result = Take();
        if (!result)
            break;
        if (IsError(result.get())) {
            complete_ = true;
            throw ResultError(result.get(), session_->Conn());
        }
        complete_ = PQresultStatus(result.get()) == PGRES_TUPLES_OK;
    }
    complete_ = true;
}

bool PgResult::NextResult() {
    SkipRows();
    return BeginResult();
}

void PgResult::Close() {
    std::exception_ptr failure;
    try {
        if (current_)
            SkipRows();
    } catch (...) {
        failure = std::current_exception();
    }
    ReadAhead(); // the connection is free again whatever happened
    ahead_.clear();
    current_.reset();
    columns_.clear();
    atEnd_ = true;
    if (failure)
        std::rethrow_exception(failure);
}

ValueView PgResult::View(std::size_t column) const {
    ValueView view;
    const int field = static_cast<int>(column);
    if (PQgetisnull(current_.get(), row_, field))
        return view;
    std::string_view text = Text(column);
    view.kind = ValueKind::Text;
    view.bytes = text;
    switch (formats_[column]) {
    case PgFormat::Integer:
        ParseText(view, ResultColumn::TextParse::Integer);
        break;
    case PgFormat::Real:
        ParseText(view, ResultColumn::TextParse::Real);
        break;
    case PgFormat::Time:
        ParseText(view, ResultColumn::TextParse::Time);
        break;
    case PgFormat::Decimal:
        view.kind = ValueKind::Decimal;
        break;
    case PgFormat::Boolean:
        view.kind = ValueKind::Boolean;
        view.boolean = text == "t";
        view.bytes = view.boolean ? "1" : "0"; // as the ODBC driver gives it
        break;
    case PgFormat::Date:
        if (ParseDate(text, view.date)) {
            view.kind = ValueKind::Date;
            view.bytes = {};
        }
        break;
    case PgFormat::Timestamp:
        if (text.size() >= 19 && text[10] == ' ' && ParseDate(text.substr(0, 10), view.date) &&
            ParseClock(text.substr(11, ZoneStart(text) - 11), view.time)) {
            view.kind = ValueKind::Timestamp;
            view.bytes = {};
        }
        break;
    case PgFormat::Bytea:
        if (text.starts_with("\\x")) {
            bytes_.clear();
            for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
                unsigned byte = 0;
                std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
                bytes_ += static_cast<char>(byte);
            }
            view.kind = ValueKind::Binary;
            view.bytes = bytes_;
        }
        break;
    case PgFormat::Uuid: // in capitals, as the ODBC driver gives a GUID
        bytes_.assign(text);
        for (char& c : bytes_)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        view.bytes = bytes_;
        break;
    case PgFormat::Text:
        break;
    }
    return view;
}

void PgResult::AppendText(std::size_t column, std::string& out,
                          const ValueTextFormat& format) const {
    if (!PQgetisnull(current_.get(), row_, static_cast<int>(column)))
        AppendPresentText(column, Text(column), out, format);
}

// `text` is the server's text of the current value of the column, which is not NULL.
void PgResult::AppendPresentText(std::size_t column, std::string_view text, std::string& out,
                                 const ValueTextFormat& format) const {
    switch (formats_[column]) {
    case PgFormat::Integer:
    case PgFormat::Decimal:
    case PgFormat::Text:
        out.append(text);
        return;
    case PgFormat::Real:
        if (format.decimalSeparator == '.' && IsShortPlainDecimal(text)) {
            out.append(text);
            return;
        }
        break;
    case PgFormat::Boolean:
        out.append(text == "t" ? "True" : "False");
        return;
    case PgFormat::Bytea:
        if (text.starts_with("\\x")) { // the server's hex digits are lower-case
            out.append("0x");
            out.append(text.substr(2));
            return;
        }
        break;
    case PgFormat::Timestamp:
        if (IsPlainTimestamp(text)) {
            out.append(text);
            return;
        }
        break;
    default:
        break;
    }
    AppendValueText(out, View(column), format);
}

// Numbers as the server writes them, text, and dates parsed into parts: AppendText's text
// is the exact one. Floating point may be rounded, and the others shown in our own form.
// A real's or a time's View keeps the server's text as its exact text.
bool PgResult::ShownTextIsExact(std::size_t column, std::string_view shown) const {
    return !PQgetisnull(current_.get(), row_, static_cast<int>(column)) &&
           ShownPresentTextIsExact(column, shown);
}

bool PgResult::ShownPresentTextIsExact(std::size_t column, std::string_view shown) const {
    const PgFormat format = formats_[column];
    return (format == PgFormat::Real || format == PgFormat::Time) && Text(column) == shown;
}

// Each value's NULL and text are asked of libpq once; a value whose exact text may differ
// from the shown one is looked at again for it.
bool PgResult::ReadRowCells(RowCells& cells, const ValueTextFormat& format, bool withExact) const {
    cells.Clear();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const bool isNull = PQgetisnull(current_.get(), row_, static_cast<int>(i));
        const std::size_t start = cells.text.size();
        if (!isNull)
            AppendPresentText(i, Text(i), cells.text, format);
        cells.cells.push_back({cells.text.size(), isNull});
        if (!withExact || isNull || textIsExact_[i])
            continue;
        const std::string_view shown = std::string_view(cells.text).substr(start);
        if (ShownPresentTextIsExact(i, shown))
            continue;
        if (const std::optional<std::string> exact = ExactTextBeside(View(i), shown))
            cells.AddExact(i, *exact);
    }
    return true;
}

bool PgResult::TextIsExact(std::size_t column) const {
    switch (formats_[column]) {
    case PgFormat::Integer:
    case PgFormat::Decimal:
    case PgFormat::Text:
    case PgFormat::Uuid:
    case PgFormat::Date:
    case PgFormat::Timestamp:
        return true;
    default:
        return false;
    }
}

// Every keyword the native path understands, with libpq's name for it (null: read by
// the session itself or nothing to do, streaming being what the session always does).
struct Keyword {
    const char* odbc;
    const char* libpq;
};
constexpr Keyword kKeywords[] = {
    {"Server", "host"},       {"Servername", "host"},
    {"Port", "port"},         {"Database", "dbname"},
    {"UID", "user"},          {"User", "user"},
    {"Username", "user"},     {"PWD", "password"},
    {"Password", "password"}, {"SSLmode", "sslmode"},
    {"Driver", nullptr},      {"ConnSettings", nullptr},
    {"Native", nullptr},      {"UseDeclareFetch", nullptr},
    {"Fetch", nullptr},
};

struct PgFinisher {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using ConnPtr = std::unique_ptr<PGconn, PgFinisher>;

// A connect in progress is a piece of work a stop reaches: while it waits for the server,
// the connection's StatementCancel wakes it through an eventfd, and it gives up.
class ConnectWait {
public:
    explicit ConnectWait(const std::shared_ptr<StatementCancel>& cancel)
        : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          stop_(cancel,
                [fd = wake_.fd] {
                    const std::uint64_t one = 1;
                    (void)!write(fd, &one, sizeof one);
                }),
          running_(cancel, reinterpret_cast<SQLHSTMT>(this)) {}

    // Waits until the socket can be read (or written), the stop comes or `deadline` (when
    // set) passes: false for a stop or the deadline.
    bool Wait(int socket, bool forWrite,
              std::optional<std::chrono::steady_clock::time_point> deadline) const {
        pollfd watched[2] = {{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0},
                             {wake_.fd, POLLIN, 0}};
        for (;;) {
            int timeoutMs = -1;
            if (deadline) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
                timeoutMs = static_cast<int>(std::max<long long>(left.count(), 0));
            }
            const int ready = poll(watched, 2, timeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                throw DbError(std::string("poll: ") + std::strerror(errno));
            return ready > 0 && watched[1].revents == 0;
        }
    }

private:
    struct Descriptor {
        explicit Descriptor(int opened) : fd(opened) {
            if (fd < 0)
                throw DbError(std::string("eventfd: ") + std::strerror(errno));
        }
        ~Descriptor() { close(fd); }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        int fd;
    };
    Descriptor wake_;
    StopBy stop_;              // writes to the eventfd until it ends, before the eventfd closes
    RunningStatement running_; // last: a stop asked for before the connect throws here
};

// The connect_timeout libpq takes from the PG* variables (the string names none): libpq
// leaves it to whoever drives the connect step by step, as Connect does.
std::optional<std::chrono::steady_clock::time_point> ConnectDeadline(PGconn* conn) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    PQconninfoOption* options = PQconninfo(conn);
    for (PQconninfoOption* option = options; option && option->keyword; ++option) {
        if (std::strcmp(option->keyword, "connect_timeout") != 0 || !option->val)
            continue;
        int seconds = 0;
        const char* end = option->val + std::strlen(option->val);
        if (std::from_chars(option->val, end, seconds).ptr == end && seconds > 0)
            deadline = std::chrono::steady_clock::now() +
                       std::chrono::seconds(std::max(seconds, 2)); // libpq's least
    }
    PQconninfoFree(options);
    return deadline;
}

// Connects step by step, so that a stop (Esc in the window) ends a connect to a server
// that does not answer instead of waiting for as long as the network lets it.
ConnPtr Connect(const char* const* keys, const char* const* values,
                const std::shared_ptr<StatementCancel>& cancel) {
    ConnPtr conn(PQconnectStartParams(keys, values, 0));
    if (!conn)
        throw DbError("libpq could not allocate a connection");
    if (PQstatus(conn.get()) == CONNECTION_BAD)
        throw ConnectionError(conn.get(), "08001");
    const auto deadline = ConnectDeadline(conn.get());
    ConnectWait wait(cancel);
    PostgresPollingStatusType step = PGRES_POLLING_WRITING;
    while (step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED) {
        if (!wait.Wait(PQsocket(conn.get()), step == PGRES_POLLING_WRITING, deadline)) {
            cancel->ThrowIfRequested();
            throw DbError(std::vector<DiagRecord>{{"HYT00", 0, "timeout expired"}});
        }
        step = PQconnectPoll(conn.get());
    }
    if (step == PGRES_POLLING_FAILED)
        throw ConnectionError(conn.get(), "08001");
    return conn;
}

} // namespace

bool PgUnderstands(std::string_view key) {
    return std::any_of(std::begin(kKeywords), std::end(kKeywords),
                       [&](const Keyword& k) { return EqualsIgnoringAsciiCase(k.odbc, key); });
}

std::shared_ptr<Session> OpenPgSession(const std::string& connectionString,
                                       std::shared_ptr<StatementCancel> cancel) {
    std::vector<ConnectionAttribute> attributes = ParseConnectionString(connectionString);
    std::vector<std::string> keys;
    std::vector<std::string> values;
    for (const ConnectionAttribute& attribute : attributes)
        for (const Keyword& keyword : kKeywords)
            if (keyword.libpq && EqualsIgnoringAsciiCase(keyword.odbc, attribute.key)) {
                keys.push_back(keyword.libpq);
                values.push_back(attribute.value);
            }
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back("options");
    values.push_back("-c DateStyle=ISO");
    std::vector<const char*> keyPointers;
    std::vector<const char*> valuePointers;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keyPointers.push_back(keys[i].c_str());
        valuePointers.push_back(values[i].c_str());
    }
    keyPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);
    ConnPtr conn;
    try {
        conn = Connect(keyPointers.data(), valuePointers.data(), cancel);
    } catch (...) {
        std::fill(values.begin(), values.end(), std::string(8, '\0'));
        throw;
    }
    std::fill(values.begin(), values.end(), std::string(8, '\0'));
    auto session = std::make_shared<PgSession>(conn.release(), std::move(cancel));
    std::string settings = FindAttribute(attributes, {"ConnSettings"});
    if (!settings.empty())
        (void)session->Execute(settings);
    return session;
}

} // namespace orl::db
