/*
 * Checks a text's byte count against the largest value of the ODBC length type before narrowing
 * it. An over-long text raises DbError naming the caller's `what` instead of letting the cast
 * wrap.
 */
#include "OdbcText.h"

#include "DbError.h"

#include <limits>

namespace orl::db {
namespace {

template <typename Length> Length CheckedLength(std::string_view text, std::string_view what) {
    // For SQLSMALLINT this is 32767, so a 32767-byte text passes and a 40000-byte one is refused.
    constexpr auto kMost = static_cast<std::size_t>(std::numeric_limits<Length>::max());
    if (text.size() > kMost)
        throw DbError(std::string(what) + "太长（" + std::to_string(text.size()) +
                      " 字节），ODBC 在这里最多接受 " + std::to_string(kMost) + " 字节，未执行");
    return static_cast<Length>(text.size());
}

} // namespace

SQLSMALLINT SmallTextLength(std::string_view text, std::string_view what) {
    return CheckedLength<SQLSMALLINT>(text, what);
}

SQLINTEGER TextLength(std::string_view text, std::string_view what) {
    return CheckedLength<SQLINTEGER>(text, what);
}

} // namespace orl::db
