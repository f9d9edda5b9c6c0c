#include "DbError.h"

#include <sqlext.h>

namespace orl::db {
namespace {

std::string JoinMessages(const std::vector<DiagRecord>& records) {
    std::string text;
    for (const DiagRecord& record : records) {
        if (!text.empty())
            text += '\n';
        text += record.message;
    }
    return text;
}

bool ReadOneRecord(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT index, DiagRecord& out) {
    SQLCHAR state[6] = {};
    std::string message(512, '\0');
    SQLSMALLINT length = 0;
    for (;;) {
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, index, state, &out.nativeError,
                                     reinterpret_cast<SQLCHAR*>(message.data()),
                                     static_cast<SQLSMALLINT>(message.size()), &length);
        if (!Succeeded(rc))
            return false;
        if (length < static_cast<SQLSMALLINT>(message.size()) || message.size() >= 32000) {
            message.resize(std::min<std::size_t>(static_cast<std::size_t>(length), message.size() - 1));
            break;
        }
        message.resize(static_cast<std::size_t>(length) + 1);
    }
    out.sqlState = reinterpret_cast<const char*>(state);
    out.message = std::move(message);
    return true;
}

} // namespace

DbError::DbError(const std::string& message) : std::runtime_error(message) {}

DbError::DbError(std::vector<DiagRecord> records)
    : std::runtime_error(JoinMessages(records)), records_(std::move(records)) {}

std::string DbError::SqlState() const { return records_.empty() ? std::string() : records_.front().sqlState; }

SQLINTEGER DbError::NativeError() const { return records_.empty() ? 0 : records_.front().nativeError; }

std::vector<DiagRecord> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<DiagRecord> records;
    if (handle == SQL_NULL_HANDLE)
        return records;
    for (SQLSMALLINT index = 1;; ++index) {
        DiagRecord record;
        if (!ReadOneRecord(handleType, handle, index, record))
            break;
        records.push_back(std::move(record));
    }
    return records;
}

SQLRETURN Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call) {
    if (rc != SQL_ERROR && rc != SQL_INVALID_HANDLE)
        return rc;
    std::vector<DiagRecord> records;
    if (rc == SQL_ERROR)
        records = ReadDiagnostics(handleType, handle);
    if (records.empty())
        throw DbError(std::string(call) + (rc == SQL_ERROR ? " failed without a diagnostic message"
                                                           : " was given an invalid handle"));
    throw DbError(std::move(records));
}

} // namespace orl::db
