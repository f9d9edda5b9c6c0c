#include "TerminalIo.h"

#include "FdText.h"
#include "TerminalLogin.h"

#include <cerrno>
#include <cstdlib>
#include <editline/readline.h>
#include <termios.h>
#include <unistd.h>

namespace orl::console {

TerminalIo::TerminalIo(text::UserEncoding encoding, char decimalSeparator)
    : encoding_(std::move(encoding)), decimalSeparator_(decimalSeparator),
      inputIsTerminal_(isatty(0) == 1) {
    if (inputIsTerminal_)
        using_history();
}

TerminalIo::~TerminalIo() {
    Flush();
}

void TerminalIo::Write(std::string_view text) {
    pending_.append(text);
}

void TerminalIo::Flush() {
    if (pending_.empty())
        return;
    // A standard output that takes no more has nowhere to be told about it.
    if (encoding_.IsUtf8())
        text::WriteAll(1, pending_);
    else
        text::WriteAll(1, encoding_.FromUtf8(pending_));
    pending_.clear();
}

bool TerminalIo::ReadPipedLine(std::string_view prompt, std::string& line) {
    Write(prompt);
    Flush();
    if (!text::ReadLineFrom(0, line))
        return false;
    line = encoding_.ToUtf8(line);
    return true;
}

bool TerminalIo::ReadLine(std::string_view prompt, std::string& line) {
    return ReadEditedLine(prompt, line, false);
}

bool TerminalIo::ReadStatement(std::string_view prompt, std::string& line) {
    return ReadEditedLine(prompt, line, true);
}

bool TerminalIo::ReadEditedLine(std::string_view prompt, std::string& line, bool remember) {
    if (!inputIsTerminal_)
        return ReadPipedLine(prompt, line);
    Flush();
    std::string shownPrompt = encoding_.FromUtf8(prompt);
    char* typed = readline(shownPrompt.c_str());
    if (!typed) {
        text::WriteAll(1, "\n"); // the shell's prompt starts on a line of its own
        return false;
    }
    line = encoding_.ToUtf8(typed);
    if (remember && *typed)
        add_history(typed);
    std::free(typed);
    return true;
}

bool TerminalIo::ReadSecret(std::string_view prompt, std::string& line) {
    if (!inputIsTerminal_)
        return ReadPipedLine(prompt, line);
    Flush();
    if (!ReadSecretLine(0, 1, encoding_.FromUtf8(prompt), line))
        return false;
    line = encoding_.ToUtf8(line);
    return true;
}

void TerminalIo::DropPendingInput() {
    if (inputIsTerminal_)
        tcflush(0, TCIFLUSH);
}

db::LoginPrompt* TerminalIo::Login() {
    if (!TerminalLogin::Available())
        return nullptr;
    if (!login_)
        login_ = std::make_unique<TerminalLogin>(encoding_);
    return login_.get();
}

void SetTerminalTitle(const std::string& title, const text::UserEncoding& encoding) {
    if (isatty(1) != 1)
        return;
    text::WriteAll(1, "\033]0;" + encoding.FromUtf8(title) + "\007");
}

} // namespace orl::console
