#pragma once

#include "Connection.h"

#include <string>
#include <string_view>

namespace orl::console {

// What the console dialogue needs from the outside world. The real program reads the
// process's standard input and terminal; tests give their own streams.
class ConsoleIo {
public:
    virtual ~ConsoleIo() = default;

    // Shows `prompt` (without a line end) and reads one line, its line end removed.
    // False at end of input.
    // Nothing read this way enters the line-editing history: a connection string or a
    // keyword's value may hold a password.
    virtual bool ReadLine(std::string_view prompt, std::string& line) = 0;
    // As ReadLine for a statement, which the line-editing history keeps for recall.
    virtual bool ReadStatement(std::string_view prompt, std::string& line) = 0;
    // As ReadLine, without echoing what is typed when the input is a terminal.
    virtual bool ReadSecret(std::string_view prompt, std::string& line) = 0;
    // Appends UTF-8 text to the output; Flush sends it on in the user's encoding.
    virtual void Write(std::string_view text) = 0;
    virtual void Flush() = 0;
    // Drops keys typed ahead on an interactive input.
    virtual void DropPendingInput() = 0;
    // Asks for the login of each connection attempt; nullptr when there is no
    // terminal to ask on, and the connection string's own credentials are used.
    virtual db::LoginPrompt* Login() = 0;
    // Whether a person types the input (a terminal) rather than a script.
    virtual bool Interactive() const { return false; }
    // The user's decimal separator for floating-point values.
    virtual char DecimalSeparator() const = 0;
};

} // namespace orl::console
