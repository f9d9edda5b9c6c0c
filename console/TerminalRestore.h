#pragma once

#include <termios.h>

namespace orl::console {

// Keeps the controlling terminal's settings as they were when the console started and
// puts them back on every way out: when this object ends (a return or an exception), and
// when a signal that ends the program arrives (Ctrl-C, Ctrl-\, a hang-up, kill). Without
// it, a signal at the password prompt would leave the user's terminal without echo.
// The signal then ends the program as it would have without this handler.
class TerminalRestore {
public:
    TerminalRestore();
    ~TerminalRestore();
    TerminalRestore(const TerminalRestore&) = delete;
    TerminalRestore& operator=(const TerminalRestore&) = delete;

private:
    int fd_ = -1;
};

} // namespace orl::console
