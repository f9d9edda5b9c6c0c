/*
 * Starts a child process for a test, either fed through three pipes or run on a pseudo-terminal,
 * and keeps every wait under a deadline. ArgumentList and ChildEnvironment build the argument and
 * environment arrays before the fork, and ExecChild runs in the child. RunWithPipes polls the
 * child's output and error pipes while writing its input without blocking, then reaps the child
 * with Reap under the same deadline. TerminalSession collects everything the terminal shows in
 * output_ through ReadSome; WaitFor scans it from matched_ onward, and WaitForExit reads until the
 * terminal closes before reaping, which tells the destructor not to kill.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// The process's own environment, copied by ChildEnvironment as the base of the child's.
extern char** environ;

namespace orl::test {
namespace {

using Clock = std::chrono::steady_clock;

// Owns the strings an exec call points into.
class ArgumentList {
public:
    // pointers_ point into the buffers of strings_, which is never changed after this loop, so the
    // pointers stay valid as long as the object lives.
    explicit ArgumentList(std::vector<std::string> strings) : strings_(std::move(strings)) {
        for (std::string& s : strings_)
            pointers_.push_back(s.data());
        // Exec calls find the end of the array by this null pointer.
        pointers_.push_back(nullptr);
    }
    // Returns a writable char** because exec calls take char* const*, which std::string_view or
    // const data would not give.
    char** Get() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// Keeps every current variable whose name no change mentions, then appends the changes that have a
// value, so a nullopt change removes the variable. Example: with PATH=/bin and LANG=C set, the
// changes {LANG to C.UTF-8, HOME to nullopt} give PATH=/bin and LANG=C.UTF-8, and no HOME.
ArgumentList ChildEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view variable = *entry;
        // An entry without '=' makes find return npos, so the whole entry is taken as the name.
        std::string_view name = variable.substr(0, variable.find('='));
        bool changed = std::any_of(changes.begin(), changes.end(),
                                   [&](const auto& change) { return change.first == name; });
        if (!changed)
            variables.emplace_back(variable);
    }
    for (const auto& [name, value] : changes)
        if (value)
            variables.push_back(name + "=" + *value);
    return ArgumentList(std::move(variables));
}

// Runs only in the forked child.
[[noreturn]] void ExecChild(ArgumentList& arguments, ArgumentList& environment) {
    // An ignored SIGPIPE carries over through fork and exec; restoring the default lets the child
    // end on a broken pipe as it would normally.
    std::signal(SIGPIPE, SIG_DFL);
    execvpe(arguments.Get()[0], arguments.Get(), environment.Get());
    // Reached only when execvpe fails; 127 is the exit code shells use for a command not found,
    // and _exit skips the exit handlers and buffers copied from the parent.
    _exit(127);
}

// Clamps a passed deadline to 0, because poll takes a negative timeout as waiting forever.
// Example: a deadline 5 ms ago gives -5, returned as 0.
int MillisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

// nullopt when the child did not end by exit, as when a signal killed it.
std::optional<int> ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return std::nullopt;
}

// Reaps the child, killing it first when it has not ended by the deadline.
std::optional<int> Reap(pid_t pid, Clock::time_point deadline, bool& timedOut) {
    int status = 0;
    for (;;) {
        // WNOHANG with a 10 ms sleep, not a blocking wait, so the deadline still holds while the
        // child runs.
        pid_t reaped = waitpid(pid, &status, WNOHANG);
        if (reaped == pid)
            return ExitCodeOf(status);
        // A failure other than an interruption, such as no such child, ends the wait with no exit
        // code and without setting timedOut.
        if (reaped < 0 && errno != EINTR)
            return std::nullopt;
        if (Clock::now() >= deadline) {
            timedOut = true;
            // After SIGKILL the blocking waitpid only collects the dying child, so no zombie is
            // left.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        usleep(10000);
    }
}

void CreatePipe(int ends[2]) {
    // O_CLOEXEC keeps these ends out of whatever program any child execs; the child gets its own
    // ends through dup2, which clears the flag on the new descriptor.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
}

// Appends what `fd` has to `out`; false at its end.
bool Drain(int fd, std::string& out) {
    char buffer[65536];
    ssize_t count = read(fd, buffer, sizeof buffer);
    // An interrupted or not-yet-ready read leaves the stream open.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // Zero is end of file; any other read error is also taken as the stream's end.
    if (count <= 0)
        return false;
    out.append(buffer, static_cast<std::size_t>(count));
    return true;
}

} // namespace

Finished RunWithPipes(const std::vector<std::string>& arguments, std::string_view input,
                      const EnvironmentChanges& environment, std::chrono::seconds limit,
                      const InputEndCondition& endInputWhen) {
    // Built before fork, so the child does not allocate between fork and exec.
    ArgumentList argv(arguments);
    ArgumentList envp = ChildEnvironment(environment);
    int in[2], out[2], err[2];
    CreatePipe(in);
    CreatePipe(out);
    CreatePipe(err);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // A new session leaves the child without a controlling terminal.
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        ExecChild(argv, envp);
    }
    // The parent must drop the child's ends: while it held a write end of out or err, reading them
    // would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Non-blocking, so a write larger than the pipe holds returns part of it instead of stalling
    // past the deadline.
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    // The child may end without reading its input; writing then must not kill this process.
    auto previousSigpipe = std::signal(SIGPIPE, SIG_IGN);
    Finished result;
    Clock::time_point deadline = Clock::now() + limit;
    int inFd = in[1];
    bool outOpen = true, errOpen = true;
    auto endInput = [&] {
        close(inFd);
        inFd = -1;
    };
    // With a condition, input stays open after `input` until the condition holds.
    auto endInputIfDone = [&] {
        // Input ends only once all of `input` is written and, if a condition was given, once it
        // holds on the output read so far.
        if (inFd >= 0 && input.empty() && (!endInputWhen || endInputWhen(pid, result.out)))
            endInput();
    };
    // Checked before the loop, so an empty `input` with no condition closes the child's input at
    // once.
    endInputIfDone();
    while ((outOpen || errOpen) && Clock::now() < deadline) {
        // poll ignores a negative descriptor, so closed streams and a finished input drop out of
        // the set.
        pollfd fds[3] = {{outOpen ? out[0] : -1, POLLIN, 0},
                         {errOpen ? err[0] : -1, POLLIN, 0},
                         {input.empty() ? -1 : inFd, POLLOUT, 0}};
        // A poll failure other than an interruption stops reading; the child is still reaped
        // below.
        if (poll(fds, 3, MillisecondsUntil(deadline)) < 0 && errno != EINTR)
            break;
        // Any event, hangup included, goes to Drain, which sees the end of file and marks the
        // stream closed.
        if (fds[0].revents)
            outOpen = Drain(out[0], result.out);
        if (fds[1].revents)
            errOpen = Drain(err[0], result.err);
        if (inFd >= 0 && !input.empty() && fds[2].revents) {
            ssize_t written = write(inFd, input.data(), input.size());
            if (written > 0)
                input.remove_prefix(static_cast<std::size_t>(written));
            // A write error such as a broken pipe, when the child closed its input, ends the input
            // instead of retrying.
            if (written < 0 && errno != EAGAIN && errno != EINTR)
                endInput();
        }
        endInputIfDone();
    }
    std::signal(SIGPIPE, previousSigpipe);
    if (inFd >= 0)
        close(inFd);
    close(out[0]);
    close(err[0]);
    // Shares the loop's deadline: when the loop stopped at it, Reap kills the child on its first
    // check.
    result.exitCode = Reap(pid, deadline, result.timedOut);
    // An output still open means reading stopped at the deadline or on a poll failure, which
    // counts as a timeout even when Reap found an exit code.
    result.timedOut = result.timedOut || outOpen || errOpen;
    return result;
}

TerminalSession::TerminalSession(const std::vector<std::string>& arguments,
                                 const EnvironmentChanges& environment) {
    ArgumentList argv(arguments);
    ArgumentList envp = ChildEnvironment(environment);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 200; // wide enough that line editing never wraps a line
    // forkpty makes the pseudo-terminal the child's controlling terminal and its standard input,
    // output and error.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0)
        throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0)
        ExecChild(argv, envp);
    // Close-on-exec keeps the master out of any later child's program.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
}

TerminalSession::~TerminalSession() {
    // Without a WaitForExit, the child is killed and collected here so no zombie is left.
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
        close(master_);
}

bool TerminalSession::Echoing() const {
    termios settings{};
    // The master reports the settings the child made on its side, such as echo turned off for a
    // password prompt.
    return tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

void TerminalSession::Type(std::string_view keys) {
    while (!keys.empty()) {
        ssize_t written = write(master_, keys.data(), keys.size());
        // Partial writes loop until every key is written; an interruption retries, and any other
        // failure or a zero write throws.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw std::runtime_error(std::string("writing to the terminal: ") +
                                     std::strerror(errno));
        keys.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool TerminalSession::ReadSome(std::chrono::milliseconds timeout) {
    if (closed_)
        return false;
    pollfd fd{master_, POLLIN, 0};
    int ready = poll(&fd, 1, static_cast<int>(timeout.count()));
    // Nothing ready within the timeout still counts as open; only closure returns false.
    if (ready <= 0)
        return true;
    char buffer[4096];
    ssize_t count = read(master_, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (count <= 0) { // EIO once the child's side of the terminal is closed
        closed_ = true;
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(count));
    return true;
}

bool TerminalSession::WaitFor(std::string_view text, std::chrono::seconds limit) {
    Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        // Searching from matched_ makes repeated waits match in order. Example: with output "a> a>
        // ", two waits for "a>" match at 0 and then at 3, leaving matched_ at 5.
        if (std::size_t found = output_.find(text, matched_); found != std::string::npos) {
            matched_ = found + text.size();
            return true;
        }
        if (closed_ || Clock::now() >= deadline)
            return false;
        // Reads for the time left, so the loop ends at the deadline even when nothing arrives.
        ReadSome(std::chrono::milliseconds(MillisecondsUntil(deadline)));
    }
}

bool TerminalSession::WaitUntil(const std::function<bool()>& condition,
                                std::chrono::seconds limit) {
    Clock::time_point deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        // Once the terminal closed ReadSome returns at once, so the sleep keeps the loop from
        // spinning while the condition is rechecked.
        if (!ReadSome(20ms))
            usleep(20000);
    }
    return true;
}

std::optional<int> TerminalSession::WaitForExit(std::chrono::seconds limit) {
    Clock::time_point deadline = Clock::now() + limit;
    // Reads to the terminal's end first, so Output holds all the child showed before it is reaped.
    while (!closed_ && Clock::now() < deadline)
        ReadSome(std::chrono::milliseconds(MillisecondsUntil(deadline)));
    bool timedOut = false;
    std::optional<int> code = Reap(pid_, deadline, timedOut);
    // Keeps the destructor from killing and waiting for a child Reap has already waited for.
    reaped_ = true;
    return code;
}

} // namespace orl::test
