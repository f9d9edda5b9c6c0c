#pragma once

#include <string>
#include <string_view>

namespace orl::text {

// Converts between the program's UTF-8 and the user's character set (the locale's
// codeset; a C/POSIX locale counts as UTF-8, so nothing is converted then).
class UserEncoding {
public:
    explicit UserEncoding(std::string codeset);

    bool IsUtf8() const { return utf8_; }
    const std::string& Codeset() const { return codeset_; }
    // Characters the target cannot hold become '?'.
    std::string FromUtf8(std::string_view text) const;
    std::string ToUtf8(std::string_view text) const;

private:
    std::string codeset_;
    bool utf8_;
};

// Converts `text` between two iconv character sets, replacing what cannot be
// converted with '?'.
std::string ConvertText(std::string_view text, const char* from, const char* to);

} // namespace orl::text
