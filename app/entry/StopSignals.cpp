#include "StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace orl::app {
namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    int saved = errno;
    char byte = 1;
    (void)!write(g_pipe[1], &byte, 1);
    errno = saved;
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop, QObject* parent)
    : QObject(parent), onStop_(std::move(onStop)), notifier_(nullptr) {
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::Drain);
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        Handle(signal, OnSignal);
}

// The lists are written by now: a late request to stop has nothing left to do, and the
// program ends with its own exit status.
StopSignals::~StopSignals() {
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        Handle(signal, SIG_IGN);
}

void StopSignals::Drain() {
    char bytes[16];
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (onStop_)
        onStop_();
}

} // namespace orl::app
