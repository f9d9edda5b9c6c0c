#include "Session.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "PgSession.h"
#include "SqliteSession.h"

#include <algorithm>

namespace orl::db {
namespace {

bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return EqualsIgnoringAsciiCase(name, value); });
}

// The value of our own keyword that asks for the database's own library.
bool OptsIn(std::string_view value) {
    return IsOneOf(value, {"Yes", "1", "True", "On"});
}

// The value of our own keyword that keeps a string on ODBC.
bool OptsOut(std::string_view value) {
    return IsOneOf(value, {"No", "0", "False", "Off"});
}

bool GoesToSqlite(const std::vector<ConnectionAttribute>& attributes) {
    if (!EqualsIgnoringAsciiCase(FindAttribute(attributes, {"Driver"}), "SQLite3") ||
        FindAttribute(attributes, {"Database"}).empty())
        return false;
    for (const ConnectionAttribute& attribute : attributes)
        if (!SqliteUnderstands(attribute.key)) // a data source name among them
            return false;
    return !OptsOut(FindAttribute(attributes, {"Native"}));
}

} // namespace

ConnectionPath ChoosePath(std::string_view connectionString) {
    std::vector<ConnectionAttribute> attributes = ParseConnectionString(connectionString);
    if (GoesToSqlite(attributes))
        return ConnectionPath::SQLite;
    std::string driver = FindAttribute(attributes, {"Driver"});
    if (!IsOneOf(driver, {"PostgreSQL Unicode", "PostgreSQL ANSI", "PostgreSQL"}))
        return ConnectionPath::Odbc;
    for (const ConnectionAttribute& attribute : attributes)
        if (!PgUnderstands(attribute.key)) // a data source name among them
            return ConnectionPath::Odbc;
    return OptsIn(FindAttribute(attributes, {"Native"})) ? ConnectionPath::PostgreSQL
                                                         : ConnectionPath::Odbc;
}

std::shared_ptr<Session> OpenSession(ConnectionPath path, const std::string& connectionString,
                                     std::shared_ptr<StatementCancel> cancel) {
    if (path == ConnectionPath::SQLite)
        return OpenSqliteSession(connectionString, std::move(cancel));
    return OpenPgSession(connectionString, std::move(cancel));
}

} // namespace orl::db
