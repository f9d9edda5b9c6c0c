#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sql.h>
#include <thread>

namespace orl::db {

// Stops what a connection's statements are doing, from any thread. The thread that runs
// the statements marks each statement handle as running while it executes or fetches;
// Cancel calls SQLCancel on those (the one ODBC call made for another thread) and keeps
// the request, so that a statement caught between two driver calls stops at its next one.
//
// A request holds for the piece of work that runs when it comes: the statement (or batch)
// since the last Clear, or, while a CancelScope is open, everything the scope runs, so that
// the statements a scope starts never drop a request made for it. A statement marked
// running before the request that reaches the driver only after SQLCancel went out (which
// the driver then ignores) is sent SQLCancel again, for a few seconds, until it ends.
class StatementCancel {
public:
    StatementCancel() = default;
    ~StatementCancel();
    StatementCancel(const StatementCancel&) = delete;
    StatementCancel& operator=(const StatementCancel&) = delete;

    // Any thread. Work that starts after this call is not affected.
    void Cancel();

    // The thread that runs the statements. Running throws the cancel's DbError instead
    // of marking the handle when the work was cancelled.
    void Running(SQLHSTMT stmt);
    void Finished(SQLHSTMT stmt); // before the handle is freed
    // A new statement (or batch) starts: earlier requests go. Inside a CancelScope a
    // statement is part of the scope's work, and nothing goes.
    void Clear();
    // For a driver whose SQLCancel closes the cursor of the statement it is given (and
    // stops every statement of the connection): Cancel then gives it this idle handle of
    // the same connection instead of the running ones. Null before it is freed.
    void UseIdleHandle(SQLHSTMT stmt);
    // For a connection through a database's own library: Cancel calls `stop` (null
    // before what it stops goes away) while a statement runs instead of SQLCancel.
    void UseStop(std::function<void()> stop);
    bool Requested() const { return requested_.load(); }
    // Throws the cancel's DbError when the work that runs was cancelled.
    void ThrowIfRequested() const;

private:
    friend class CancelScope;
    void BeginWork();
    void EndWork();
    void StartWork();  // with mutex_ held
    void SendCancel(); // with mutex_ held
    void Resend();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multiset<SQLHSTMT> running_;
    SQLHSTMT idle_ = SQL_NULL_HSTMT; // a handle once for each scope that runs it
    std::function<void()> stop_;
    std::atomic<bool> requested_ = false;
    std::uint64_t work_ = 1; // counts the pieces of work begun, from 1
    int scopes_ = 0;
    // The piece of work whose running statements are sent SQLCancel again (0: none), and
    // until when.
    std::uint64_t resendWork_ = 0;
    std::chrono::steady_clock::time_point resendUntil_;
    bool ending_ = false;
    std::thread resender_; // started by the first cancel that finds a statement running
};

// One piece of work for the time of a scope: a request made while it is open stops every
// statement it runs, however many start and clear meanwhile. Scopes nest; the outermost
// starts the work, dropping earlier requests.
class CancelScope {
public:
    explicit CancelScope(std::shared_ptr<StatementCancel> cancel) : cancel_(std::move(cancel)) {
        cancel_->BeginWork();
    }
    ~CancelScope() { cancel_->EndWork(); }
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    std::shared_ptr<StatementCancel> cancel_;
};

// Marks a statement handle as running for the time of a scope (declared after the handle,
// so that it ends first). Throws the cancel's DbError when the work was cancelled before.
class RunningStatement {
public:
    RunningStatement(std::shared_ptr<StatementCancel> cancel, SQLHSTMT stmt)
        : cancel_(std::move(cancel)), stmt_(stmt) {
        cancel_->Running(stmt_);
    }
    ~RunningStatement() { cancel_->Finished(stmt_); }
    RunningStatement(const RunningStatement&) = delete;
    RunningStatement& operator=(const RunningStatement&) = delete;

private:
    std::shared_ptr<StatementCancel> cancel_;
    SQLHSTMT stmt_;
};

// Has Cancel call `stop` (UseStop) for the time of a scope.
class StopBy {
public:
    StopBy(std::shared_ptr<StatementCancel> cancel, std::function<void()> stop)
        : cancel_(std::move(cancel)) {
        cancel_->UseStop(std::move(stop));
    }
    ~StopBy() { cancel_->UseStop(nullptr); }
    StopBy(const StopBy&) = delete;
    StopBy& operator=(const StopBy&) = delete;

private:
    std::shared_ptr<StatementCancel> cancel_;
};

} // namespace orl::db
