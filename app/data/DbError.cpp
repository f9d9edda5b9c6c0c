#include "DbError.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>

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

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at `bytes`, 0 when there is none.
std::size_t Utf8SequenceLength(std::u16string_view units) {
    auto byte = [&](std::size_t i) -> char16_t {
        return i < units.size() && units[i] >= 0x80 && units[i] <= 0xFF ? units[i] : u'\0';
    };
    char16_t lead = byte(0);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                                                        : 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    return length;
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
        if (c >= 0xD800 && c < 0xDC00 && i < units.size() && units[i] >= 0xDC00 && units[i] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
        AppendUtf8(text, c);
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
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, index, state, &out.nativeError,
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
