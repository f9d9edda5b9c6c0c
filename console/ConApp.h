#pragma once

#include "ConsoleIo.h"
#include "ValueText.h"

#include <string>

namespace orl::console {

// The console conversation: a connection string at "CS>" until a connection opens,
// then statements and commands at "SQL>" until Exit or the end of input. Ctrl-C stops the
// running statement; when the input is a script, it also ends the dialogue. The exit
// status: 0, or kInterruptedStatus when Ctrl-C ended a script.
int RunConsole(ConsoleIo& io);
inline constexpr int kInterruptedStatus = 128 + 2; // as a shell reports SIGINT

class ConsoleDialogue {
public:
    explicit ConsoleDialogue(ConsoleIo& io) : io_(io) {}

    // Both return false when the input ended.
    bool ConnectDatabase();
    bool RunStatements();
    void CloseDatabase();
    std::string PromptConnectionString();
    // True when the line was a List command (whatever it printed).
    bool HandleListCommand(const std::string& line);
    bool StoppedByInterrupt() const { return stoppedByInterrupt_; }

private:
    void WriteLine(std::string_view text);
    void WriteNames(const std::vector<std::string>& names);
    void ExecuteStatement(const std::string& line);
    void PrintTable(db::Recordset& recordset);
    void PrintRows(db::Recordset& recordset, const db::ValueTextFormat& format, std::string& out);
    bool ReadTrimmed(std::string_view prompt, std::string& line);
    bool ReadTrimmedStatement(std::string& line);

    ConsoleIo& io_;
    db::Connection DBConnection;
    bool stoppedByInterrupt_ = false;
};

// The line reporting a statement's affected-row count, the count in full.
std::string AffectedRowsText(long long affected);

// The line without leading and trailing characters up to and including the space.
std::string TrimControlAndSpace(std::string_view text);

} // namespace orl::console
