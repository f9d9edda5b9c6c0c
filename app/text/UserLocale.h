#pragma once

#include <string>
#include <string_view>

namespace orl::text {

// What the user's locale says; the process itself runs with a UTF-8 character type,
// so the entry hands these over before the window is made.
struct UserLocaleInfo {
    std::string codeset = "UTF-8"; // for the list files
    char decimalSeparator = '.';   // for numbers in the grid
    // The locale whose letter case rules names follow ("" for the one the environment
    // names: LC_ALL, LC_CTYPE, LANG).
    std::string caseLocale;
};

const UserLocaleInfo& UserLocale();
void SetUserLocale(UserLocaleInfo info);

// Whether two UTF-8 texts are equal without regard to letter case, as the user's locale
// maps letters to lower case ("Émile" and "émile" are one name). Bytes that are no UTF-8
// compare as themselves.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The length of the start of `text` that equals `prefix` without regard to letter case,
// or npos when it does not start so. (The lengths differ where a letter's cases are
// encoded in different lengths.)
std::size_t MatchingPrefixLength(std::string_view text, std::string_view prefix);

} // namespace orl::text
