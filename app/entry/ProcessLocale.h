#pragma once

#include "UserLocale.h"

namespace orl::app {

// Reads the user's locale (its codeset and decimal separator; letter case follows the
// locale the environment names), then makes the process's character type UTF-8 (the drivers
// and the driver manager convert narrow text through it) and its numeric locale "C"
// (drivers parse numbers with strtod).
text::UserLocaleInfo SetUpProcessLocale();

// Re-applies the process settings after a library (Qt) reset the locale.
void UseProcessTextLocale();

} // namespace orl::app
