#pragma once

// Runs the built program (or another command) as a child process: fed through pipes in
// a session of its own (so it has no controlling terminal), or on a pseudo-terminal.
// Every wait has a deadline, so a child that hangs fails the test instead of blocking.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace orl::test {

using namespace std::chrono_literals;

// Variables to set (a value) or remove (nullopt) in the child's environment.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Finished {
    std::string out;
    std::string err;
    std::optional<int> exitCode; // nullopt when killed by a signal or at the deadline
    bool timedOut = false;
};

// Called with the child's standard output so far each time more of it arrives; the
// child's standard input is closed once it returns true.
using InputEndCondition = std::function<bool(pid_t pid, const std::string& out)>;

// Runs `arguments` (the first found through PATH when it has no slash) with `input` as its
// standard input, reading its output until it ends. Standard input is closed after
// `input`, or with `endInputWhen` once that holds. Killed at the deadline.
Finished RunWithPipes(const std::vector<std::string>& arguments, std::string_view input,
                      const EnvironmentChanges& environment = {}, std::chrono::seconds limit = 60s,
                      const InputEndCondition& endInputWhen = {});

// A child on a pseudo-terminal that is its controlling terminal.
class TerminalSession {
public:
    TerminalSession(const std::vector<std::string>& arguments,
                    const EnvironmentChanges& environment);
    ~TerminalSession(); // kills the child if it still runs
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    pid_t Pid() const { return pid_; }
    // Whether the terminal echoes what is typed now.
    bool Echoing() const;
    void Type(std::string_view keys);
    // Waits until `text` appears after what earlier waits matched, and moves past it.
    // False at the deadline or when the terminal closes first.
    bool WaitFor(std::string_view text, std::chrono::seconds limit = 30s);
    // Reads the output meanwhile until `condition` holds; false at the deadline.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 30s);
    // Reads the output until the child ends; its exit code, nullopt when killed or at the
    // deadline.
    std::optional<int> WaitForExit(std::chrono::seconds limit = 30s);
    // Everything the terminal showed so far.
    const std::string& Output() const { return output_; }
    // What follows the last match of WaitFor.
    std::string Unmatched() const { return output_.substr(matched_); }

private:
    // Reads what is there within `timeout`; false when the terminal closed.
    bool ReadSome(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int master_ = -1;
    bool closed_ = false;
    bool reaped_ = false;
    std::string output_;
    std::size_t matched_ = 0;
};

} // namespace orl::test
