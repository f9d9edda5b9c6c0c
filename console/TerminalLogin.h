#pragma once

#include "Connection.h"
#include "TextEncoding.h"

#include <string_view>

namespace orl::console {

// Asks for the user name (the string's own as the default) and the password
// (without echo) on the controlling terminal. End of input cancels.
class TerminalLogin : public db::LoginPrompt {
public:
    explicit TerminalLogin(const text::UserEncoding& encoding) : encoding_(encoding) {}
    std::optional<db::Credentials> Ask(const std::string& userName) override;

    // True when the process has a controlling terminal to ask on.
    static bool Available();

private:
    const text::UserEncoding& encoding_;
};

// Turns echo off on `inFd`, shows `prompt` on `outFd` and reads one line from `inFd`;
// false at end of input.
bool ReadSecretLine(int inFd, int outFd, std::string_view prompt, std::string& line);

} // namespace orl::console
