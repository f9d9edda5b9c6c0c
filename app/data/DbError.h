#pragma once

#include <sql.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orl::db {

// One diagnostic record as the driver (or the driver manager) reported it.
struct DiagRecord {
    std::string sqlState;
    SQLINTEGER nativeError = 0;
    std::string message;
};

// The single failure type of the data access layer. what() is the text the user
// sees: the driver's messages, unchanged, one per line.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& message);
    explicit DbError(std::vector<DiagRecord> records);

    const std::vector<DiagRecord>& Records() const { return records_; }
    // SQLSTATE of the first record, empty when the error did not come from a driver.
    std::string SqlState() const;
    SQLINTEGER NativeError() const;

private:
    std::vector<DiagRecord> records_;
};

// UTF-8 text of a diagnostic message the driver manager gave as UTF-16.
std::string DiagnosticText(std::u16string_view units);

// Every diagnostic record attached to a handle, in order.
std::vector<DiagRecord> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// Throws DbError for SQL_ERROR and SQL_INVALID_HANDLE; passes every other code through.
// `call` names the ODBC function for the rare failure that carries no diagnostics.
SQLRETURN Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call);

inline bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

} // namespace orl::db
