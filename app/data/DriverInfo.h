#pragma once

#include <sql.h>
#include <sqlext.h>
#include <string>

namespace orl::db {

// What the layer needs to know about the driver behind a connection.
struct DriverInfo {
    std::string driverName;          // SQL_DRIVER_NAME, e.g. "psqlodbcw.so"
    std::string searchPatternEscape; // SQL_SEARCH_PATTERN_ESCAPE, empty when none
    std::string identifierQuote;     // SQL_IDENTIFIER_QUOTE_CHAR, " " when none
    std::string dbmsName;            // SQL_DBMS_NAME, e.g. "PostgreSQL"
    SQLUSMALLINT identifierCase = 0; // SQL_IDENTIFIER_CASE: how unquoted names are folded
    SQLUINTEGER getDataExtensions = 0;
    SQLUSMALLINT transactionCapable = 0;
    // Fetch numbers as text: faster on drivers that keep every value as text and
    // right for dynamically typed columns (SQLite stores 'abc' in an integer column).
    bool numbersAsText = false;

    bool CanRepairInBlock() const { return (getDataExtensions & SQL_GD_BLOCK) != 0; }
    bool CanGetBoundColumns() const { return (getDataExtensions & SQL_GD_BOUND) != 0; }
};

DriverInfo ReadDriverInfo(SQLHDBC dbc);

} // namespace orl::db
