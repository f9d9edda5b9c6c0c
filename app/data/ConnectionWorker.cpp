#include "ConnectionWorker.h"

#include "VectorRegisters.h"

#include <optional>

namespace orl::db {

ConnectionWorker::ConnectionWorker(std::shared_ptr<StatementCancel> cancel)
    : cancel_(std::move(cancel)), thread_([this] { Loop(); }) {}

ConnectionWorker::~ConnectionWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    cancel_->Cancel();
    thread_.join();
}

void ConnectionWorker::Post(Work work, Done done) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(work), std::move(done)});
    }
    changed_.notify_all();
}

bool ConnectionWorker::Busy() const {
    std::lock_guard lock(mutex_);
    return running_ || !queue_.empty();
}

bool ConnectionWorker::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return !running_ && queue_.empty(); });
}

void ConnectionWorker::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        // Begun under the lock that Cancel and the destructor take: a request made from
        // now on is for this piece, whatever statements it starts and clears.
        std::optional<CancelScope> scope(std::in_place, cancel_);
        lock.unlock();
        std::exception_ptr failure;
        try {
            // A thread starts with the vector registers' state of the one that started
            // it, and the window's thread leaves them in use at times (Qt's image code).
            text::ClearUpperVectorState();
            task.work();
        } catch (...) {
            failure = std::current_exception();
        }
        if (task.done)
            task.done(std::move(failure)); // the receiver may hand it to another thread
        scope.reset();
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

} // namespace orl::db
