#pragma once

#include <string>

namespace orl::app {

// What the user's locale says, read before the process switches its own text
// handling to UTF-8.
struct UserLocale {
    std::string codeset;         // nl_langinfo(CODESET) of the user's locale
    char decimalSeparator = '.'; // of the user's numeric locale
};

// Reads the user's locale, then makes the process's character type UTF-8 (the drivers
// and the driver manager convert narrow text through it) and its numeric locale "C"
// (drivers parse numbers with strtod).
UserLocale SetUpProcessLocale();

// Re-applies the process settings after a library (Qt) reset the locale.
void UseProcessTextLocale();

} // namespace orl::app
