#include "Session.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "PgSession.h"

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

} // namespace

ConnectionPath ChoosePath(std::string_view connectionString) {
    std::vector<ConnectionAttribute> attributes = ParseConnectionString(connectionString);
    std::string driver = FindAttribute(attributes, {"Driver"});
    if (!IsOneOf(driver, {"PostgreSQL Unicode", "PostgreSQL ANSI", "PostgreSQL"}))
        return ConnectionPath::Odbc;
    for (const ConnectionAttribute& attribute : attributes)
        if (!PgUnderstands(attribute.key)) // a data source name among them
            return ConnectionPath::Odbc;
    return GoesNative(FindAttribute(attributes, {"Native"})) ? ConnectionPath::PostgreSQL
                                                             : ConnectionPath::Odbc;
}

std::shared_ptr<Session> OpenSession(ConnectionPath path, const std::string& connectionString,
                                     std::shared_ptr<StatementCancel> cancel) {
    (void)path; // PostgreSQL is the one database reached this way so far
    return OpenPgSession(connectionString, std::move(cancel));
}

} // namespace orl::db
