#pragma once

#include "Connection.h"

namespace orl::db {

// One transaction on a connection, begun by the constructor. Unless Commit or Rollback
// ended it, the destructor rolls it back; whichever way it ends, the connection is turned
// back to autocommit, so statements run after it are never held for a commit that does
// not come.
class Transaction {
public:
    explicit Transaction(Connection& connection); // throws when the driver refuses
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws when the commit fails; the transaction stays open and is rolled back by
    // Rollback or by the destructor.
    AutocommitState Commit();
    // Throws when the rollback fails, after autocommit has been turned back on.
    AutocommitState Rollback();

private:
    Connection& connection_;
    bool open_ = true;
};

} // namespace orl::db
