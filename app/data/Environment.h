#pragma once

#include <sql.h>

namespace orl::db {

// The process's one ODBC environment (ODBC 3 behaviour), made on first use.
SQLHENV SharedEnvironment();

} // namespace orl::db
