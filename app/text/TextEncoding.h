#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orl::text {

// Whether text in the user's character set `codeset` (a locale's codeset name) is taken
// as UTF-8: UTF-8 itself in any spelling, the C/POSIX locale's ASCII in its names, an
// empty name and a name iconv does not know.
bool CountsAsUtf8(std::string_view codeset);

// Converts between the program's UTF-8 and the user's character set (the locale's
// codeset; see CountsAsUtf8 for the sets that need no conversion).
class UserEncoding {
public:
    explicit UserEncoding(std::string codeset);

    bool IsUtf8() const { return utf8_; }
    const std::string& Codeset() const { return codeset_; }
    // Each byte of a character the target cannot hold becomes '?'.
    std::string FromUtf8(std::string_view text) const;
    std::string ToUtf8(std::string_view text) const;

private:
    std::string codeset_;
    bool utf8_;
};

// Converts `text` between two iconv character sets, replacing what cannot be
// converted with '?', one for each byte.
std::string ConvertText(std::string_view text, const char* from, const char* to);

// Converts the whole input, or nothing: nullopt when the sets are unknown, the input is
// not valid in `from`, or some character would not convert exactly.
std::optional<std::string> ConvertStrictly(std::string_view input, const std::string& from,
                                           const std::string& to);

} // namespace orl::text
