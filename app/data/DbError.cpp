#include "DbError.h"

#include "Utf8.h"

#include <algorithm>
#include <sqlext.h>
#include <sqlucode.h>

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

// Length of the well-formed UTF-8 sequence spelled by the units at the start of `units`,
// each unit holding one byte; 0 when there is none.
std::size_t Utf8SequenceLength(std::u16string_view units) {
    std::string bytes;
    for (std::size_t i = 0; i < units.size() && i < 4 && units[i] >= 0x80 && units[i] <= 0xFF; ++i)
        bytes += static_cast<char>(units[i]);
    return bytes.empty() ? 0 : orl::text::Utf8SequenceLength(bytes, 0);
}

} // namespace

// The driver manager turns the messages of a driver without wide entry points into
// UTF-16 through the locale and, when that fails (a character outside the basic
// plane), copies the bytes one to a code unit. Such runs are decoded as the UTF-8
// they were.
std::string DiagnosticText(std::u16string_view units) {
    std::string text;
    for (std::size_t i = 0; i < units.size();) {
        if (std::size_t length = Utf8SequenceLength(units.substr(i)); length > 0) {
            for (std::size_t k = 0; k < length; ++k)
                text += static_cast<char>(units[i + k]);
            i += length;
            continue;
        }
        char32_t c = units[i++];
        if (c >= 0xD800 && c < 0xDC00 && i < units.size() && units[i] >= 0xDC00 &&
            units[i] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
        orl::text::AppendUtf8(text, c);
    }
    return text;
}

namespace {

bool ReadOneRecord(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT index, DiagRecord& out) {
    SQLWCHAR state[6] = {};
    // One large buffer from the start: the PostgreSQL driver cuts a long message into
    // as many records as the buffer of the first call needs.
    constexpr SQLSMALLINT kMessageUnits = 16384;
    std::u16string message(kMessageUnits, u'\0');
    SQLSMALLINT length = 0;
    SQLRETURN rc =
        SQLGetDiagRecW(handleType, handle, index, state, &out.nativeError,
                       reinterpret_cast<SQLWCHAR*>(message.data()), kMessageUnits, &length);
    if (!Succeeded(rc))
        return false;
    message.resize(static_cast<std::size_t>(std::clamp<SQLSMALLINT>(length, 0, kMessageUnits - 1)));
    for (SQLWCHAR unit : state)
        if (unit)
            out.sqlState += static_cast<char>(unit);
    out.message = DiagnosticText(message);
    return true;
}

} // namespace

DbError::DbError(const std::string& message) : std::runtime_error(message) {}

DbError::DbError(std::vector<DiagRecord> records)
    : std::runtime_error(JoinMessages(records)), records_(std::move(records)) {}

std::string DbError::SqlState() const {
    return records_.empty() ? std::string() : records_.front().sqlState;
}

SQLINTEGER DbError::NativeError() const {
    return records_.empty() ? 0 : records_.front().nativeError;
}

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
