#pragma once

#include <algorithm>
#include <sql.h>
#include <string>
#include <string_view>

namespace orl::db {

// The bytes of `text` as the narrow ODBC functions take them.
inline SQLCHAR* OdbcText(const std::string& text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// The length of `text` for a parameter of a narrow ODBC type. ODBC takes the length of
// a connection string or a catalogue name in 16 bits and that of a statement in 32: a
// longer text is refused with a DbError naming `what`, since passing it would wrap the
// length or cut the text.
SQLSMALLINT SmallTextLength(std::string_view text, std::string_view what);
SQLINTEGER TextLength(std::string_view text, std::string_view what);

// Reads text that an ODBC function writes into a buffer whose size it takes in 16 bits.
// `call(buffer, bufferBytes, &length)` is repeated with a larger buffer when the text did
// not fit; text longer than the largest buffer ends in "…" so the cut shows.
template <typename Call> std::string ReadSmallText(Call call) {
    constexpr std::size_t kLargest = 32767;
    std::string text(256, '\0');
    for (;;) {
        SQLSMALLINT length = 0;
        call(text.data(), static_cast<SQLSMALLINT>(text.size()), &length);
        const auto needed = static_cast<std::size_t>(length < 0 ? 0 : length);
        if (needed < text.size()) {
            text.resize(needed);
            return text;
        }
        if (text.size() == kLargest) {
            text.resize(kLargest - 1);
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
                text.pop_back(); // no half character before the mark
            if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
                text.pop_back();
            return text + "…";
        }
        text.assign(std::min(needed + 1, kLargest), '\0');
    }
}

} // namespace orl::db
