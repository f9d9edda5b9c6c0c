#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orl::db {

// One keyword=value pair of an ODBC connection string.
struct ConnectionAttribute {
    std::string key;
    std::string value;
};

// Splits a connection string at top-level ';', honouring {braced} values with '}}'
// standing for '}'. Empty segments are dropped; keys keep their spelling.
std::vector<ConnectionAttribute> ParseConnectionString(std::string_view text);

// Joins pairs back; a value is braced only when it has to be (';', braces, edge
// blanks), since some drivers (SQLite) take a braced path literally.
std::string ComposeConnectionString(const std::vector<ConnectionAttribute>& attributes);

// The value of the first key equal to one of `keys`, ignoring ASCII case.
std::string FindAttribute(const std::vector<ConnectionAttribute>& attributes,
                          std::initializer_list<std::string_view> keys);

// The user name a login prompt starts with: UID, User or Username.
std::string UserNameOf(std::string_view connectionString);

// The string with its user and password keywords replaced by the given ones.
std::string WithCredentials(std::string_view connectionString, const std::string& user,
                            const std::string& password);

// The string with the values of its password keywords replaced by asterisks, for
// showing it to the user.
std::string MaskPasswords(std::string_view connectionString);

// `message` with every password value hidden: wherever a password keyword and "=" stand,
// what follows is replaced by asterisks, so a driver's message that quotes a connection
// string (even a malformed one) never shows a password. `connectionString` is the string
// the message is about; its password values tell exactly where each one ends.
std::string MaskPasswordsInMessage(std::string_view message, std::string_view connectionString);

// The first password keyword's value.
std::string PasswordOf(std::string_view connectionString);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// True when `text` holds `part` (lower-case ASCII) ignoring ASCII letter case.
bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view part);

// Whether the keyword carries a password (PWD or Password, in any case): the keywords
// whose values MaskPasswords hides.
bool IsPasswordKeyword(std::string_view key);

} // namespace orl::db
