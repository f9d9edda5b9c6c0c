#include "TerminalRestore.h"

#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace orl::console {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Read by the signal handler, so plain globals set before the handlers are installed.
int savedFd = -1;
termios savedSettings{};
struct sigaction previousActions[sizeof kEndingSignals / sizeof kEndingSignals[0]];

void PutBack() {
    if (savedFd >= 0)
        tcsetattr(savedFd, TCSANOW, &savedSettings);
}

void RestoreAndEnd(int signal) {
    PutBack();
    // The handler ran once (SA_RESETHAND): the signal raised again, pending until the
    // handler returns, then has the default effect and ends the program by it.
    raise(signal);
}

} // namespace

TerminalRestore::TerminalRestore() {
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    if (tcgetattr(fd, &savedSettings) != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
    savedFd = fd;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction action {};
        sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler == SIG_IGN)
            continue; // started with the signal ignored (nohup): leave it so
        action.sa_handler = RestoreAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(kEndingSignals[i], &action, nullptr);
    }
}

TerminalRestore::~TerminalRestore() {
    if (fd_ < 0)
        return;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        if (previousActions[i].sa_handler != SIG_IGN)
            sigaction(kEndingSignals[i], &previousActions[i], nullptr);
    PutBack();
    savedFd = -1;
    close(fd_);
}

} // namespace orl::console
