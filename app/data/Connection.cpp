#include "Connection.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "Environment.h"
#include "OdbcText.h"
#include "Session.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <sqlext.h>
#include <thread>

namespace orl::db {
namespace {

// Reads the text of column `number` of every row of a catalogue result.
template <typename Keep>
void CollectCatalogue(Recordset& rows, std::size_t number, std::vector<std::string>& list,
                      Keep keep) {
    for (; !rows.Eof(); rows.MoveNext())
        if (keep(rows))
            list.push_back(std::string(rows.FieldView(number).bytes));
}

std::string_view TextAt(const Recordset& rows, std::size_t index) {
    return rows.FieldView(index).bytes;
}

// The error of a connection attempt with the passwords of `attempt` hidden: the driver
// manager quotes a string it could not use in its message.
DbError WithoutPasswords(const DbError& error, std::string_view attempt) {
    if (error.Records().empty())
        return DbError(MaskPasswordsInMessage(error.what(), attempt));
    std::vector<DiagRecord> records = error.Records();
    for (DiagRecord& record : records)
        record.message = MaskPasswordsInMessage(record.message, attempt);
    return DbError(std::move(records));
}

// Connects `dbc` with the connection string `attempt`.
void DriverConnect(SQLHDBC dbc, const std::string& attempt) {
    try {
        // The completed output string is never asked for: drivers list the password in it.
        Check(SQLDriverConnect(dbc, nullptr, OdbcText(attempt), SmallTextLength(attempt, "连接串"),
                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    } catch (const DbError& error) {
        throw WithoutPasswords(error, attempt);
    }
}

// One SQLDriverConnect on a thread of its own. The call cannot be stopped (drivers take no
// cancel for it, nor an asynchronous connect): a stop leaves it to end on its thread,
// which then closes a connection that came too late and frees the handle itself.
struct ConnectAttempt {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool abandoned = false;
    DbcHandle dbc;
    std::string text;
    std::exception_ptr failure;

    void Run() {
        try {
            DriverConnect(dbc.Get(), text);
        } catch (...) {
            failure = std::current_exception();
        }
        std::fill(text.begin(), text.end(), '\0');
        {
            std::lock_guard lock(mutex);
            done = true;
            ended.notify_all();
            if (!abandoned)
                return; // the handle is the waiting thread's now
        }
        if (!failure)
            SQLDisconnect(dbc.Get());
        dbc.Reset();
    }
};

// Connects a new handle with `attempt`, or throws the stop's error as soon as `cancel` is
// asked to stop the work it runs in.
DbcHandle ConnectStoppably(const std::string& attempt,
                           const std::shared_ptr<StatementCancel>& cancel) {
    auto state = std::make_shared<ConnectAttempt>();
    state->dbc = AllocateHandle<SQL_HANDLE_DBC, SQL_HANDLE_ENV>(SharedEnvironment());
    StopBy wakeOnStop(cancel, [state] {
        std::lock_guard lock(state->mutex);
        state->ended.notify_all();
    });
    RunningStatement running(cancel, reinterpret_cast<SQLHSTMT>(state.get()));
    state->text = attempt;
    std::thread connecting([state] { state->Run(); });
    std::unique_lock lock(state->mutex);
    state->ended.wait(lock, [&] { return state->done || cancel->Requested(); });
    if (!state->done) {
        state->abandoned = true;
        lock.unlock();
        connecting.detach();
        cancel->ThrowIfRequested();
        throw DbError("The connect was stopped");
    }
    lock.unlock();
    // The attempt's thread ends here, so that nothing of it (the handle, the driver's
    // per-thread memory) outlives the connect.
    connecting.join();
    if (state->failure)
        std::rethrow_exception(state->failure);
    return std::move(state->dbc);
}

// Whether a catalogue row of `catalog` belongs to the connection's own database.
bool InCatalog(std::string_view catalog, const std::string& current) {
    return current.empty() || catalog.empty() || catalog == current;
}

std::string UserName(SQLHDBC dbc) {
    char buffer[256] = {};
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLGetInfo(dbc, SQL_USER_NAME, buffer, sizeof buffer, &length)))
        return {};
    return std::string(
        buffer, static_cast<std::size_t>(std::clamp<SQLSMALLINT>(length, 0, sizeof buffer - 1)));
}

bool IsPlainNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Whether SQL needs `name` in quotes: a character beyond letters, digits and "_", a
// leading digit, or a letter of the case the database folds unquoted names away from.
bool NeedsQuotes(const std::string& name, const DriverInfo& driver) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return true;
    for (char c : name) {
        if (!IsPlainNameCharacter(c))
            return true;
        if (driver.identifierCase == SQL_IC_LOWER && c >= 'A' && c <= 'Z')
            return true;
        if (driver.identifierCase == SQL_IC_UPPER && c >= 'a' && c <= 'z')
            return true;
    }
    return false;
}

std::string QuotedWhereNeeded(const std::string& name, const DriverInfo& driver) {
    return NeedsQuotes(name, driver) ? QuoteIdentifier(name, driver) : name;
}

} // namespace

Connection::Connection() : core_(std::make_shared<ConnectionCore>()) {}

Connection::~Connection() {
    try {
        Close();
    } catch (...) {
        // Closing on destruction has nobody to report to.
    }
}

void Connection::Open(LoginPrompt* prompt) {
    Close();
    // A connect is a new piece of work: a stop of an earlier statement does not stop it.
    core_->cancel->Clear();
    std::string attempt = connectionString_;
    if (prompt) {
        std::optional<Credentials> credentials = prompt->Ask(UserNameOf(connectionString_));
        if (!credentials)
            throw DbError("登录已取消");
        // An empty answer keeps the password the string already holds.
        if (credentials->password.empty())
            credentials->password = PasswordOf(connectionString_);
        attempt = WithCredentials(connectionString_, credentials->user, credentials->password);
        std::fill(credentials->password.begin(), credentials->password.end(), '\0');
    }
    if (ConnectionPath path = ChoosePath(connectionString_); path != ConnectionPath::Odbc)
        return OpenNative(path, attempt);
    DbcHandle dbc;
    try {
        dbc = ConnectStoppably(attempt, core_->cancel);
    } catch (...) {
        std::fill(attempt.begin(), attempt.end(), '\0');
        throw;
    }
    std::fill(attempt.begin(), attempt.end(), '\0');
    core_->driver = ReadDriverInfo(dbc.Get());
    core_->dbc = std::move(dbc);
    core_->connected = true;
    if (core_->driver.cancelClosesStatement) {
        core_->cancelHandle = NewStatement();
        core_->cancel->UseIdleHandle(core_->cancelHandle.Get());
    }
    inTransaction_ = false;
    autocommit_ = true;
}

void Connection::OpenNative(ConnectionPath path, std::string& attempt) {
    try {
        core_->session = OpenSession(path, attempt, core_->cancel);
    } catch (...) {
        std::fill(attempt.begin(), attempt.end(), '\0');
        throw;
    }
    std::fill(attempt.begin(), attempt.end(), '\0');
    core_->driver = core_->session->Info();
    core_->connected = true;
    inTransaction_ = false;
    autocommit_ = true;
}

void Connection::CloseNative() {
    std::shared_ptr<Session> session = std::move(core_->session);
    if (inTransaction_) {
        try {
            session->Rollback();
        } catch (const DbError&) {
            // Closing ends the transaction anyway: the server rolls it back.
        }
    }
    inTransaction_ = false;
    ++core_->generation;
    core_->connected = false;
    session->Close();
}

void Connection::Close() {
    if (!core_->connected)
        return;
    if (core_->session)
        return CloseNative();
    SQLHDBC dbc = core_->dbc.Get();
    if (inTransaction_)
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    inTransaction_ = false;
    core_->cancel->UseIdleHandle(SQL_NULL_HSTMT);
    core_->cancelHandle.Reset();
    for (SQLHSTMT stmt : core_->liveStatements)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    core_->liveStatements.clear();
    ++core_->generation; // result sets still alive no longer own their statements
    Check(SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc, "SQLDisconnect");
    core_->connected = false;
    core_->dbc.Reset();
}

void Connection::RequireConnected() const {
    if (!core_->connected)
        throw DbError("Connection is closed");
}

StmtHandle Connection::NewStatement() {
    RequireConnected();
    if (core_->session)
        throw DbError("The connection does not go through ODBC: it has no statement handles");
    return AllocateHandle<SQL_HANDLE_STMT, SQL_HANDLE_DBC>(core_->dbc.Get());
}

ExecuteResult Connection::Execute(const std::string& sql) {
    if (core_->session) {
        RequireConnected();
        core_->cancel->Clear();
        return NativeResult(core_, core_->session->Execute(sql));
    }
    StmtHandle stmt = NewStatement();
    core_->cancel->Clear();
    SQLRETURN rc = SQL_SUCCESS;
    {
        RunningStatement running(core_->cancel, stmt.Get());
        core_->cancel->ThrowIfRequested();
        rc = Check(SQLExecDirect(stmt.Get(), OdbcText(sql), TextLength(sql, "语句")),
                   SQL_HANDLE_STMT, stmt.Get(), "SQLExecDirect");
    }
    return ExecutedResult(core_, std::move(stmt), rc);
}

ExecuteResult ExecutedResult(std::shared_ptr<ConnectionCore> core, StmtHandle stmt, SQLRETURN rc,
                             SQLULEN blockRows) {
    ExecuteResult result;
    bool hasResult = rc != SQL_NO_DATA; // an UPDATE that matched no row
    result.recordset =
        std::make_unique<Recordset>(std::move(core), std::move(stmt), hasResult, blockRows);
    if (!hasResult)
        result.affected = 0;
    else if (result.recordset->State() == Recordset::kStateOpen)
        result.affected = -1;
    else
        result.affected = result.recordset->RowCount();
    return result;
}

ExecuteResult NativeResult(std::shared_ptr<ConnectionCore> core,
                           std::unique_ptr<ResultSource> source) {
    ExecuteResult result;
    result.recordset = std::make_unique<Recordset>(std::move(core), std::move(source));
    result.affected =
        result.recordset->State() == Recordset::kStateOpen ? -1 : result.recordset->RowCount();
    return result;
}

std::string Connection::EscapePattern(const std::string& name) const {
    const std::string& escape = core_->driver.searchPatternEscape;
    if (escape.empty())
        return name;
    std::string pattern;
    for (std::size_t i = 0; i < name.size(); ++i) {
        bool isEscape = name.compare(i, escape.size(), escape) == 0;
        if (name[i] == '_' || name[i] == '%' || isEscape)
            pattern += escape;
        pattern += name[i];
    }
    return pattern;
}

Connection::CatalogScope Connection::Scope() {
    RequireConnected();
    CatalogScope scope;
    if (core_->session) {
        scope.defaultSchema = core_->session->DefaultSchema();
        return scope;
    }
    char buffer[1024] = {};
    SQLINTEGER length = 0;
    if (Succeeded(SQLGetConnectAttr(core_->dbc.Get(), SQL_ATTR_CURRENT_CATALOG, buffer,
                                    sizeof buffer, &length)))
        scope.catalog.assign(
            buffer, static_cast<std::size_t>(std::clamp<SQLINTEGER>(length, 0, sizeof buffer - 1)));
    scope.defaultSchema = DefaultSchema();
    return scope;
}

// ODBC has no question for the schema that bare names find; the databases that have
// schemas answer it in SQL, and elsewhere the user's own schema is the usual default.
std::string Connection::DefaultSchema() {
    if (!core_->driver.hasSchemas)
        return {};
    const std::string& dbms = core_->driver.dbmsName;
    const char* query = EqualsIgnoringAsciiCase(dbms, "PostgreSQL") ? "select current_schema()"
                        : EqualsIgnoringAsciiCase(dbms, "Microsoft SQL Server")
                            ? "select schema_name()"
                            : nullptr;
    if (!query)
        return UserName(core_->dbc.Get());
    std::unique_ptr<Recordset> rows = Execute(query).recordset;
    return rows->Eof() ? std::string() : std::string(rows->FieldView(0).bytes);
}

// The catalog to name in a catalogue call: without schemas, the current database. Named
// nowhere else: MariaDB lists the tables of every database when none is named.
const std::string* Connection::CatalogArgument(const CatalogScope& scope) const {
    return core_->driver.hasSchemas || scope.catalog.empty() ? nullptr : &scope.catalog;
}

std::vector<TableName> Connection::ListTables(const CatalogScope& scope, const std::string* schema,
                                              const std::string* table) {
    if (core_->session)
        return core_->session->Tables(schema, table);
    StmtHandle stmt = NewStatement();
    std::string schemaPattern = schema ? EscapePattern(*schema) : std::string();
    std::string tablePattern = table ? EscapePattern(*table) : std::string();
    const std::string* catalog = CatalogArgument(scope);
    {
        RunningStatement running(core_->cancel, stmt.Get());
        Check(SQLTables(stmt.Get(), catalog ? OdbcText(*catalog) : nullptr,
                        catalog ? SmallTextLength(*catalog, "数据库名") : 0,
                        schema ? OdbcText(schemaPattern) : nullptr,
                        schema ? SmallTextLength(schemaPattern, "模式名") : 0,
                        table ? OdbcText(tablePattern) : nullptr,
                        table ? SmallTextLength(tablePattern, "表名") : 0, nullptr, 0),
              SQL_HANDLE_STMT, stmt.Get(), "SQLTables");
    }
    Recordset rows(core_, std::move(stmt));
    std::vector<TableName> tables;
    for (; !rows.Eof(); rows.MoveNext()) {
        std::string_view type = TextAt(rows, 3);
        if ((type != "TABLE" && type != "VIEW") || !InCatalog(TextAt(rows, 0), scope.catalog))
            continue;
        TableName name{std::string(TextAt(rows, 1)), std::string(TextAt(rows, 2))};
        // The name checks also guard against a driver that ignores the escape.
        if ((schema && name.schema != *schema) || (table && name.table != *table))
            continue;
        tables.push_back(std::move(name));
    }
    return tables;
}

std::string Connection::ShownName(const TableName& name, const CatalogScope& scope) const {
    if (name.schema.empty() || name.schema == scope.defaultSchema)
        return name.table;
    return QuotedWhereNeeded(name.schema, core_->driver) + "." +
           QuotedWhereNeeded(name.table, core_->driver);
}

void Connection::GetTableNames(std::vector<std::string>& list) {
    list.clear();
    CancelScope work(core_->cancel); // a cancel stops each of the catalogue's calls
    CatalogScope scope = Scope();
    for (const TableName& name : ListTables(scope, nullptr, nullptr))
        list.push_back(ShownName(name, scope));
}

// A name is first the bare name of a table of the default schema (which may hold a dot),
// then schema.table.
TableName Connection::Resolve(const std::string& shownName, const CatalogScope& scope) {
    TableName bare{scope.defaultSchema, shownName};
    if (!core_->driver.hasSchemas) // a dot is part of the name
        return bare;
    std::optional<TableName> qualified =
        SplitQualifiedName(shownName, core_->driver.identifierQuote);
    if (!qualified)
        return bare;
    const std::string* schema = bare.schema.empty() ? nullptr : &bare.schema;
    if (!ListTables(scope, schema, &bare.table).empty())
        return bare;
    return *qualified;
}

TableName Connection::ResolveTableName(const std::string& shownName) {
    return Resolve(shownName, Scope());
}

std::string Connection::TableReference(const std::string& shownName) {
    CatalogScope scope = Scope();
    TableName name = Resolve(shownName, scope);
    std::string table = QuoteIdentifier(name.table, core_->driver);
    if (name.schema.empty() || name.schema == scope.defaultSchema)
        return table;
    return QuoteIdentifier(name.schema, core_->driver) + "." + table;
}

void Connection::GetFieldNames(const std::string& tableName, std::vector<std::string>& list) {
    list.clear();
    CancelScope work(core_->cancel);
    CatalogScope scope = Scope();
    TableName name = Resolve(tableName, scope);
    if (core_->session) {
        for (const Session::ColumnInfo& column : core_->session->Columns(name))
            list.push_back(column.name);
        return;
    }
    const bool bySchema = !name.schema.empty();
    std::string schemaPattern = EscapePattern(name.schema);
    std::string tablePattern = EscapePattern(name.table);
    const std::string* catalog = CatalogArgument(scope);
    StmtHandle stmt = NewStatement();
    {
        RunningStatement running(core_->cancel, stmt.Get());
        Check(SQLColumns(stmt.Get(), catalog ? OdbcText(*catalog) : nullptr,
                         catalog ? SmallTextLength(*catalog, "数据库名") : 0,
                         bySchema ? OdbcText(schemaPattern) : nullptr,
                         bySchema ? SmallTextLength(schemaPattern, "模式名") : 0,
                         OdbcText(tablePattern), SmallTextLength(tablePattern, "表名"), nullptr, 0),
              SQL_HANDLE_STMT, stmt.Get(), "SQLColumns");
    }
    Recordset rows(core_, std::move(stmt));
    CollectCatalogue(rows, 3, list, [&](const Recordset& r) {
        return TextAt(r, 2) == name.table && (!bySchema || TextAt(r, 1) == name.schema) &&
               InCatalog(TextAt(r, 0), scope.catalog);
    });
}

void Connection::BeginTrans() {
    RequireConnected();
    if (core_->session) {
        core_->session->Begin();
        inTransaction_ = true;
        autocommit_ = false;
        return;
    }
    Check(SQLSetConnectAttr(core_->dbc.Get(), SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, core_->dbc.Get(), "SQLSetConnectAttr");
    inTransaction_ = true;
    autocommit_ = false;
}

AutocommitState Connection::RestoreAutocommit() {
    if (core_->session) { // the end of the transaction is all it takes
        autocommit_ = true;
        return {};
    }
    SQLHDBC dbc = core_->dbc.Get();
    try {
        Check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER),
              SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr");
    } catch (const DbError& error) {
        return {.restored = false, .error = error.what()};
    }
    autocommit_ = true;
    return {};
}

AutocommitState Connection::CommitTrans() {
    RequireConnected();
    if (core_->session) {
        core_->session->Commit();
        inTransaction_ = false;
        return RestoreAutocommit();
    }
    SQLHDBC dbc = core_->dbc.Get();
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc, "SQLEndTran");
    inTransaction_ = false;
    return RestoreAutocommit();
}

AutocommitState Connection::RollbackTrans() {
    RequireConnected();
    if (core_->session) {
        inTransaction_ = false;
        AutocommitState state = RestoreAutocommit();
        core_->session->Rollback();
        return state;
    }
    SQLHDBC dbc = core_->dbc.Get();
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    std::vector<DiagRecord> failure;
    if (!Succeeded(rc))
        failure = ReadDiagnostics(SQL_HANDLE_DBC, dbc);
    inTransaction_ = false;
    AutocommitState state = RestoreAutocommit();
    if (Succeeded(rc))
        return state;
    if (failure.empty())
        throw DbError("SQLEndTran failed without a diagnostic message");
    throw DbError(std::move(failure));
}

namespace {

// Reads a quoted part starting at text[pos] == quote into `part`; the position after its
// closing quote, or npos when it has none.
std::size_t ReadQuoted(std::string_view text, std::size_t pos, std::string_view quote,
                       std::string& part) {
    for (pos += quote.size(); pos < text.size();) {
        if (text.substr(pos, quote.size()) != quote) {
            part += text[pos++];
            continue;
        }
        if (text.substr(pos + quote.size(), quote.size()) != quote)
            return pos + quote.size();
        part += quote;
        pos += 2 * quote.size();
    }
    return std::string_view::npos;
}

} // namespace

std::optional<TableName> SplitQualifiedName(std::string_view text, const std::string& quote) {
    const bool canQuote = !quote.empty() && quote != " ";
    std::vector<std::string> parts(1);
    for (std::size_t pos = 0; pos < text.size();) {
        if (canQuote && parts.back().empty() && text.substr(pos, quote.size()) == quote) {
            pos = ReadQuoted(text, pos, quote, parts.back());
            if (pos == std::string_view::npos || (pos < text.size() && text[pos] != '.') ||
                parts.back().empty())
                return std::nullopt;
        } else if (text[pos] == '.') {
            parts.emplace_back();
            ++pos;
        } else {
            parts.back() += text[pos++];
        }
    }
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty())
        return std::nullopt;
    return TableName{parts[0], parts[1]};
}

std::string QuoteIdentifier(const std::string& name, const DriverInfo& driver) {
    const std::string& quote = driver.identifierQuote;
    if (quote.empty() || quote == " ")
        return name;
    std::string quoted = quote;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, quote.size(), quote) == 0)
            quoted += quote;
        quoted += name[i];
    }
    return quoted + quote;
}

} // namespace orl::db
