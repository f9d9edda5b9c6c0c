#pragma once

#include "Session.h"

namespace orl::db {

// A session over libpq. Statements stream in single-row mode, so a result of any size
// holds one row in memory at a time.
std::shared_ptr<Session> OpenPgSession(const std::string& connectionString,
                                       std::shared_ptr<StatementCancel> cancel);
// Whether the session reads the connection-string keyword `key`.
bool PgUnderstands(std::string_view key);

} // namespace orl::db
