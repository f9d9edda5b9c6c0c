#pragma once

#include "Connection.h"
#include "OdbcHandle.h"

#include <string>

namespace orl::db {

// Runs many statements one after another on a connection through a single statement
// handle, dropping whatever rows they return unread. A batch of many thousand lines
// costs one handle instead of one per line.
class StatementRunner {
public:
    explicit StatementRunner(Connection& connection);

    // Executes `sql`; throws DbError carrying the driver's messages when it fails.
    void Run(const std::string& sql);

private:
    void DiscardResults();

    StmtHandle stmt_;
};

} // namespace orl::db
