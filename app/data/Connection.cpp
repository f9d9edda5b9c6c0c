#include "Connection.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "Environment.h"

#include <sqlext.h>

namespace orl::db {
namespace {

SQLCHAR* Text(const std::string& text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

SQLINTEGER Length(const std::string& text) { return static_cast<SQLINTEGER>(text.size()); }

// Reads the text of column `number` of every row of a catalogue result.
template <typename Keep>
void CollectCatalogue(Recordset& rows, std::size_t number, std::vector<std::string>& list, Keep keep) {
    for (; !rows.Eof(); rows.MoveNext())
        if (keep(rows))
            list.push_back(std::string(rows.FieldView(number).bytes));
}

std::string_view TextAt(const Recordset& rows, std::size_t index) { return rows.FieldView(index).bytes; }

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
    DbcHandle dbc = AllocateHandle<SQL_HANDLE_DBC, SQL_HANDLE_ENV>(SharedEnvironment());
    // The completed output string is never asked for: drivers list the password in it.
    Check(SQLDriverConnect(dbc.Get(), nullptr, Text(attempt), static_cast<SQLSMALLINT>(attempt.size()), nullptr,
                           0, nullptr, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc.Get(), "SQLDriverConnect");
    std::fill(attempt.begin(), attempt.end(), '\0');
    core_->driver = ReadDriverInfo(dbc.Get());
    core_->dbc = std::move(dbc);
    core_->connected = true;
    inTransaction_ = false;
}

void Connection::Close() {
    if (!core_->connected)
        return;
    SQLHDBC dbc = core_->dbc.Get();
    if (inTransaction_)
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    inTransaction_ = false;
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
    return AllocateHandle<SQL_HANDLE_STMT, SQL_HANDLE_DBC>(core_->dbc.Get());
}

ExecuteResult Connection::Execute(const std::string& sql) {
    StmtHandle stmt = NewStatement();
    SQLRETURN rc = Check(SQLExecDirect(stmt.Get(), Text(sql), Length(sql)), SQL_HANDLE_STMT, stmt.Get(),
                         "SQLExecDirect");
    return ExecutedResult(core_, std::move(stmt), rc);
}

ExecuteResult ExecutedResult(std::shared_ptr<ConnectionCore> core, StmtHandle stmt, SQLRETURN rc) {
    ExecuteResult result;
    bool hasResult = rc != SQL_NO_DATA; // an UPDATE that matched no row
    result.recordset = std::make_unique<Recordset>(std::move(core), std::move(stmt), hasResult);
    if (!hasResult)
        result.affected = 0;
    else if (result.recordset->State() == Recordset::kStateOpen)
        result.affected = -1;
    else
        result.affected = result.recordset->RowCount();
    return result;
}

void Connection::GetTableNames(std::vector<std::string>& list) {
    list.clear();
    StmtHandle stmt = NewStatement();
    Check(SQLTables(stmt.Get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_HANDLE_STMT, stmt.Get(),
          "SQLTables");
    Recordset rows(core_, std::move(stmt));
    CollectCatalogue(rows, 2, list, [](const Recordset& r) {
        std::string_view type = TextAt(r, 3);
        return type == "TABLE" || type == "VIEW";
    });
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

void Connection::GetFieldNames(const std::string& tableName, std::vector<std::string>& list) {
    list.clear();
    StmtHandle stmt = NewStatement();
    std::string pattern = EscapePattern(tableName);
    Check(SQLColumns(stmt.Get(), nullptr, 0, nullptr, 0, Text(pattern), static_cast<SQLSMALLINT>(pattern.size()),
                     nullptr, 0),
          SQL_HANDLE_STMT, stmt.Get(), "SQLColumns");
    Recordset rows(core_, std::move(stmt));
    // The name check also guards against a driver that ignores the escape.
    CollectCatalogue(rows, 3, list, [&](const Recordset& r) { return TextAt(r, 2) == tableName; });
}

void Connection::BeginTrans() {
    RequireConnected();
    Check(SQLSetConnectAttr(core_->dbc.Get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                            SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, core_->dbc.Get(), "SQLSetConnectAttr");
    inTransaction_ = true;
}

void Connection::EndTransaction(SQLSMALLINT completion) {
    RequireConnected();
    SQLHDBC dbc = core_->dbc.Get();
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc, completion), SQL_HANDLE_DBC, dbc, "SQLEndTran");
    inTransaction_ = false;
    Check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr");
}

void Connection::CommitTrans() { EndTransaction(SQL_COMMIT); }
void Connection::RollbackTrans() { EndTransaction(SQL_ROLLBACK); }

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
