#include "Transaction.h"

namespace orl::db {

Transaction::Transaction(Connection& connection) : connection_(connection) {
    connection_.BeginTrans();
}

Transaction::~Transaction() {
    if (!open_)
        return;
    try {
        (void)connection_.RollbackTrans();
    } catch (...) {
        // Unwinding already carries the error that ended the transaction early.
    }
}

AutocommitState Transaction::Commit() {
    AutocommitState state = connection_.CommitTrans();
    open_ = false;
    return state;
}

AutocommitState Transaction::Rollback() {
    open_ = false;
    return connection_.RollbackTrans();
}

} // namespace orl::db
