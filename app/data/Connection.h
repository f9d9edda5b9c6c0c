#pragma once

#include "ConnectionCore.h"
#include "Recordset.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orl::db {

struct Credentials {
    std::string user;
    std::string password;
};

// Asks for a user name and password before a connection attempt. nullopt cancels it.
class LoginPrompt {
public:
    virtual ~LoginPrompt() = default;
    virtual std::optional<Credentials> Ask(const std::string& userName) = 0;
};

struct ExecuteResult {
    // Rows affected; -1 when the first result has columns (no count), 0 when the
    // driver reported none.
    long long affected = 0;
    std::unique_ptr<Recordset> recordset; // closed (State 0) when no rows came back
};

// A database connection over an ODBC connection string.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& ConnectionString() const { return connectionString_; }
    void SetConnectionString(std::string text) { connectionString_ = std::move(text); }

    // Connects or throws DbError. With a prompt, the user name and password it
    // gives are used for this attempt only and never kept.
    void Open(LoginPrompt* prompt = nullptr);
    bool Connected() const { return core_->connected; }
    void Close();

    void GetTableNames(std::vector<std::string>& list);
    void GetFieldNames(const std::string& tableName, std::vector<std::string>& list);

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return inTransaction_; }

    ExecuteResult Execute(const std::string& sql);

    const DriverInfo& Driver() const { return core_->driver; }
    SQLHDBC Handle() const { return core_->dbc.Get(); }
    // Allocates a statement on this connection (for the layer's other parts).
    StmtHandle NewStatement();
    std::shared_ptr<ConnectionCore> Core() const { return core_; }

private:
    void RequireConnected() const;
    void EndTransaction(SQLSMALLINT completion);
    std::string EscapePattern(const std::string& name) const;

    std::string connectionString_;
    std::shared_ptr<ConnectionCore> core_;
    bool inTransaction_ = false;
};

// The outcome of a statement that has just run with return code `rc`: the affected
// count (-1 when the first result has columns, 0 for SQL_NO_DATA) and its result set.
ExecuteResult ExecutedResult(std::shared_ptr<ConnectionCore> core, StmtHandle stmt, SQLRETURN rc);

// Quotes an identifier with the driver's quote character, doubling that character
// inside it. A driver without one gets the name as it is.
std::string QuoteIdentifier(const std::string& name, const DriverInfo& driver);

} // namespace orl::db
