#pragma once

#include "Session.h"

namespace orl::db {

// A session over libsqlite3. Rows are stepped one at a time as they are read, so a result
// of any size holds one row in memory; values are read and printed as the SQLite ODBC
// driver gives them.
std::shared_ptr<Session> OpenSqliteSession(const std::string& connectionString,
                                           std::shared_ptr<StatementCancel> cancel);
// Whether the session reads (or may ignore) the connection-string keyword `key`.
bool SqliteUnderstands(std::string_view key);
// Whether SQLite keeps a value that reads as a number as that number in a column declared
// `declared` (INTEGER, REAL or NUMERIC affinity): such a column holds no text of a number.
bool HasSqliteNumberAffinity(std::string_view declared);

} // namespace orl::db
