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

// Our own keyword: the database's own library unless it says otherwise. A value other
// than these keeps the string on ODBC.
bool GoesNative(std::string_view value) {
    return value.empty() || IsOneOf(value, {"Yes", "1", "True", "On"});
}

// Every keyword of the string is one the native path reads (a data source name is not).
bool AllUnderstood(const std::vector<ConnectionAttribute>& attributes,
                   bool (*understands)(std::string_view)) {
    return std::all_of(
        attributes.begin(), attributes.end(),
        [&](const ConnectionAttribute& attribute) { return understands(attribute.key); });
}

// The native path that can take the string, whatever it says of Native.
ConnectionPath NativePathFor(const std::vector<ConnectionAttribute>& attributes) {
    const std::string driver = FindAttribute(attributes, {"Driver"});
    if (EqualsIgnoringAsciiCase(driver, "SQLite3") &&
        !FindAttribute(attributes, {"Database"}).empty() &&
        AllUnderstood(attributes, SqliteUnderstands))
        return ConnectionPath::SQLite;
    if (IsOneOf(driver, {"PostgreSQL Unicode", "PostgreSQL ANSI", "PostgreSQL"}) &&
        AllUnderstood(attributes, PgUnderstands))
        return ConnectionPath::PostgreSQL;
    return ConnectionPath::Odbc;
}

} // namespace

ConnectionPath ChoosePath(std::string_view connectionString) {
    const std::vector<ConnectionAttribute> attributes = ParseConnectionString(connectionString);
    return GoesNative(FindAttribute(attributes, {"Native"})) ? NativePathFor(attributes)
                                                             : ConnectionPath::Odbc;
}

std::shared_ptr<Session> OpenSession(ConnectionPath path, const std::string& connectionString,
                                     std::shared_ptr<StatementCancel> cancel) {
    if (path == ConnectionPath::SQLite)
        return OpenSqliteSession(connectionString, std::move(cancel));
    return OpenPgSession(connectionString, std::move(cancel));
}

} // namespace orl::db
