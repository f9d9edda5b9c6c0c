#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace orl::app {

// Turns SIGTERM, SIGHUP and SIGINT into a call on the event loop (also the loop of an
// open modal dialog), so a polite request to stop (a logout, kill, Ctrl+C in the launching
// terminal) ends the program the ordinary way and its lists are written. Several signals
// in a row make one call; once the object is gone they are ignored.
class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void()> onStop, QObject* parent = nullptr);
    ~StopSignals() override;

private:
    void Drain();

    std::function<void()> onStop_;
    QSocketNotifier* notifier_;
};

} // namespace orl::app
