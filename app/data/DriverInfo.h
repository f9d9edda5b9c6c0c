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
    // A statement that changes the schema commits the transaction it runs in.
    bool ddlCommitsTransaction = false;
    // Fetch numbers as text: faster on drivers that keep every value as text and
    // right for dynamically typed columns (SQLite stores 'abc' in an integer column).
    bool numbersAsText = false;
    // SQLCancel also closes the cursor of the statement it is given, racing with the thread
    // that fetches from it; the stop itself reaches every statement of the connection.
    bool cancelClosesStatement = false;
    // SQL_SCHEMA_USAGE is not 0. MariaDB has none: its databases are catalogs, and its
    // driver refuses a schema name in catalogue calls.
    bool hasSchemas = false;
    // Fetch dates and times as the server's text. MariaDB's zero dates ('0000-00-00',
    // '2024-00-00') have no date structure, so the driver gives them as NULL there; its
    // text also keeps the fraction digits the column declares, as its own client prints.
    bool datesAsText = false;
    // Dates and timestamps may be bound as structures and printed as the server writes them:
    // the driver gives a zero date as NULL over an all-zero structure and leaves the buffer
    // of a real NULL untouched, so the two stay apart (MariaDB's own driver).
    bool zeroDatesOverZeroStructs = false;
    // Fetch DOUBLE values as text. MariaDB's driver does not keep the server's text but
    // formats the number again, at twice the cost of reading it as a double.
    bool doublesAsText = true;
    // The server refuses values longer than their column's declared size, so a bound
    // buffer that size never cuts a value.
    bool declaredSizesHold = false;

    bool CanRepairInBlock() const { return (getDataExtensions & SQL_GD_BLOCK) != 0; }
    bool CanGetBoundColumns() const { return (getDataExtensions & SQL_GD_BOUND) != 0; }
};

DriverInfo ReadDriverInfo(SQLHDBC dbc);

} // namespace orl::db
