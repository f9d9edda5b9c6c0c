#pragma once

#include <string>

namespace orl::workbench {

// What the user's locale says; the process itself runs with a UTF-8 character type,
// so the entry hands these over before the window is made.
struct UserLocaleInfo {
    std::string codeset = "UTF-8"; // for the list files
    char decimalSeparator = '.';   // for numbers in the grid
};

const UserLocaleInfo& UserLocale();
void SetUserLocale(UserLocaleInfo info);

} // namespace orl::workbench
