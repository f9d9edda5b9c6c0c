#pragma once

#include "ConsoleIo.h"

#include <string>

namespace orl::console {

// The connection-string builder as a text dialogue: numbered drivers and data
// sources, then that target's keywords. Gives the empty string when the user
// answers the choice with nothing or the input ends.
std::string RunConnectionBuilder(ConsoleIo& io);

} // namespace orl::console
