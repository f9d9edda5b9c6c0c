#pragma once

#include "ConsoleIo.h"
#include "TextEncoding.h"

#include <memory>
#include <string>

namespace orl::console {

// The process's standard input and output, with line editing and history when the
// input is a terminal, and the login asked on the controlling terminal.
class TerminalIo : public ConsoleIo {
public:
    TerminalIo(text::UserEncoding encoding, char decimalSeparator);
    ~TerminalIo() override;

    bool ReadLine(std::string_view prompt, std::string& line) override;
    bool ReadStatement(std::string_view prompt, std::string& line) override;
    bool ReadSecret(std::string_view prompt, std::string& line) override;
    void Write(std::string_view text) override;
    void Flush() override;
    void DropPendingInput() override;
    db::LoginPrompt* Login() override;
    bool Interactive() const override { return inputIsTerminal_; }
    char DecimalSeparator() const override { return decimalSeparator_; }

private:
    // Shows the prompt and reads a line of input that is no terminal.
    bool ReadPipedLine(std::string_view prompt, std::string& line);
    // Reads with line editing on the terminal; `remember` adds the line to the history.
    bool ReadEditedLine(std::string_view prompt, std::string& line, bool remember);

    text::UserEncoding encoding_;
    char decimalSeparator_;
    bool inputIsTerminal_;
    std::string pending_;
    std::unique_ptr<db::LoginPrompt> login_;
};

// Sets the terminal window's title when standard output is a terminal.
void SetTerminalTitle(const std::string& title, const text::UserEncoding& encoding);

} // namespace orl::console
