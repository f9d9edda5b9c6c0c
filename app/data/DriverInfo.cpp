/*
 * Asks the driver behind a connection about itself through SQLGetInfo and derives the layer's
 * per-driver flags from its answers and from the driver and DBMS names. TextInfo and NumberInfo
 * turn a failed query into an empty string or zero, so ReadDriverInfo does not throw when a driver
 * lacks an info type.
 */
#include "DriverInfo.h"

#include "ConnectionString.h"
#include "DbError.h"

#include <algorithm>
#include <sqlext.h>

namespace orl::db {
namespace {

std::string TextInfo(SQLHDBC dbc, SQLUSMALLINT info) {
    char buffer[256] = {};
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLGetInfo(dbc, info, buffer, sizeof buffer, &length)))
        return {};
    // A cut answer can report the full length, which may exceed the buffer. Clamping to 255 keeps
    // the copy inside it, and a negative length gives an empty string. For example, a reported 300
    // copies 255 bytes.
    return std::string(
        buffer, static_cast<std::size_t>(std::clamp<SQLSMALLINT>(length, 0, sizeof buffer - 1)));
}

template <typename T> T NumberInfo(SQLHDBC dbc, SQLUSMALLINT info) {
    T value{};
    if (!Succeeded(SQLGetInfo(dbc, info, &value, sizeof value, nullptr)))
        return T{};
    return value;
}

} // namespace

DriverInfo ReadDriverInfo(SQLHDBC dbc) {
    DriverInfo info;
    info.driverName = TextInfo(dbc, SQL_DRIVER_NAME);
    info.searchPatternEscape = TextInfo(dbc, SQL_SEARCH_PATTERN_ESCAPE);
    info.identifierQuote = TextInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR);
    info.dbmsName = TextInfo(dbc, SQL_DBMS_NAME);
    info.identifierCase = NumberInfo<SQLUSMALLINT>(dbc, SQL_IDENTIFIER_CASE);
    info.getDataExtensions = NumberInfo<SQLUINTEGER>(dbc, SQL_GETDATA_EXTENSIONS);
    info.ddlCommitsTransaction =
        NumberInfo<SQLUSMALLINT>(dbc, SQL_TXN_CAPABLE) == SQL_TC_DDL_COMMIT;
    // A case-insensitive substring test, so "libsqlite3odbc.so" matches.
    info.numbersAsText = ContainsIgnoringAsciiCase(info.driverName, "sqlite");
    info.cancelClosesStatement = info.numbersAsText;
    info.hasSchemas = NumberInfo<SQLUINTEGER>(dbc, SQL_SCHEMA_USAGE) != 0;
    info.datesAsText = EqualsIgnoringAsciiCase(info.dbmsName, "MariaDB") ||
                       EqualsIgnoringAsciiCase(info.dbmsName, "MySQL");
    // DOUBLE is fetched as text for every DBMS whose name is neither MariaDB nor MySQL.
    info.doublesAsText = !info.datesAsText;
    info.zeroDatesOverZeroStructs =
        info.datesAsText && ContainsIgnoringAsciiCase(info.driverName, "maodbc");
    info.declaredSizesHold = info.datesAsText;
    // MariaDB's driver claims SQLGetData for any row of a block after SQLSetPos, but it
    // gives the first row's value there and loses rows of the result afterwards.
    if (info.datesAsText)
        info.getDataExtensions &= ~static_cast<SQLUINTEGER>(SQL_GD_BLOCK);
    return info;
}

} // namespace orl::db
