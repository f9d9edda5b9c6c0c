/*
 * Pins down the connection-string helpers: parsing into ordered key and value attributes,
 * composing them back with braces only where a value needs them, and reading or replacing the user
 * and password under any of their keyword spellings. AsPairs flattens parsed attributes into plain
 * pairs, so a whole result compares in one expectation. The round-trip test ties compose and parse
 * together: any composed value must parse back unchanged. Masking must leave the text exactly as
 * typed wherever there is no password to hide.
 */
#include "ConnectionString.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using orl::db::ComposeConnectionString;
using orl::db::ConnectionAttribute;
using orl::db::MaskPasswords;
using orl::db::ParseConnectionString;
using orl::db::PasswordOf;
using orl::db::UserNameOf;
using orl::db::WithCredentials;

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs AsPairs(const std::vector<ConnectionAttribute>& attributes) {
    Pairs pairs;
    for (const ConnectionAttribute& attribute : attributes)
        pairs.emplace_back(attribute.key, attribute.value);
    return pairs;
}

struct ParseCase {
    std::string text;
    Pairs expected;
};

TEST(ConnectionStringTest, ParsesKeywordsAndValues) {
    // Braced values keep inner blanks and semicolons and unescape }} to }; unbraced keys and
    // values are trimmed; a keyword without = gets an empty value; empty segments are skipped;
    // keys repeated in another case stay separate, in order; an unterminated brace takes the rest
    // of the text.
    const std::vector<ParseCase> cases = {
        {"Driver={PostgreSQL Unicode};Server=127.0.0.1",
         {{"Driver", "PostgreSQL Unicode"}, {"Server", "127.0.0.1"}}},
        {"PWD={a;b}}c}", {{"PWD", "a;b}c"}}},
        {"PWD={}}}}};UID=x", {{"PWD", "}}"}, {"UID", "x"}}},
        {"PWD={ p w };UID=u", {{"PWD", " p w "}, {"UID", "u"}}},
        {"PWD={x}  ;B=2", {{"PWD", "x"}, {"B", "2"}}},
        {" Driver = SQLite3 ; Database = /tmp/a b.db ; ",
         {{"Driver", "SQLite3"}, {"Database", "/tmp/a b.db"}}},
        {"Database=/tmp/数据 1.db", {{"Database", "/tmp/数据 1.db"}}},
        {"Trusted;Driver=x", {{"Trusted", ""}, {"Driver", "x"}}},
        {"Driver=x;ReadOnly", {{"Driver", "x"}, {"ReadOnly", ""}}},
        {";;A=1;;", {{"A", "1"}}},
        {"A=;B={}", {{"A", ""}, {"B", ""}}},
        {"A=b=c", {{"A", "b=c"}}},
        {"uid=Low;UID=High", {{"uid", "Low"}, {"UID", "High"}}},
        {"PWD={unterminated", {{"PWD", "unterminated"}}},
        {"", {}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(AsPairs(ParseConnectionString(c.text)), c.expected) << "parsing: " << c.text;
}

// Braces are added when a value holds ; or }, starts with {, or has a leading or trailing blank,
// and inside them } is doubled; a path with only inner blanks stays bare.
TEST(ConnectionStringTest, ComposesWithBracesOnlyWhereNeeded) {
    const std::vector<std::pair<Pairs, std::string>> cases = {
        {{{"Driver", "SQLite3"}, {"Database", "/tmp/a b/x.db"}},
         "Driver=SQLite3;Database=/tmp/a b/x.db"},
        {{{"Driver", "PostgreSQL Unicode"}}, "Driver=PostgreSQL Unicode"},
        {{{"PWD", "a;b"}}, "PWD={a;b}"},
        {{{"PWD", "a}b"}}, "PWD={a}}b}"},
        {{{"PWD", "{x"}}, "PWD={{x}"},
        {{{"PWD", " edge"}}, "PWD={ edge}"},
        {{{"PWD", "edge "}}, "PWD={edge }"},
        {{{"A", ""}, {"B", "1"}}, "A=;B=1"},
    };
    for (const auto& [pairs, expected] : cases) {
        std::vector<ConnectionAttribute> attributes;
        for (const auto& [key, value] : pairs)
            attributes.push_back({key, value});
        EXPECT_EQ(ComposeConnectionString(attributes), expected);
    }
}

TEST(ConnectionStringTest, ComposedValuesParseBackUnchanged) {
    // The values cover each case that triggers braces, plus = inside a value, multibyte text and
    // the empty string; the keys on either side show that the PWD value's braces swallow neither
    // neighbour.
    const std::vector<std::string> values = {
        "plain", "a;b", "a}b", "a}}b", "{", "}", "{x}", " both ", "p=w", "中文😀", "",
    };
    for (const std::string& value : values) {
        std::string text = ComposeConnectionString({{"Driver", "x"}, {"PWD", value}, {"UID", "u"}});
        EXPECT_EQ(AsPairs(ParseConnectionString(text)),
                  (Pairs{{"Driver", "x"}, {"PWD", value}, {"UID", "u"}}))
            << "composed: " << text;
    }
}

// UID, User and Username match in any case; when several appear, the first in the string wins
// (User=first over UID=second), and UserAgent shows that the whole keyword must match, not a
// prefix.
TEST(ConnectionStringTest, UserNameComesFromAnyUserKeyword) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Driver=x;UID=alice;PWD=p", "alice"}, {"Driver=x;User=bob", "bob"},
        {"Driver=x;Username=carol", "carol"},  {"Driver=x;uid=dave", "dave"},
        {"Driver=x;USERNAME={e;ve}", "e;ve"},  {"Driver=x;User=first;UID=second", "first"},
        {"Driver=x;PWD=secret", ""},           {"Driver=x;UserAgent=no", ""},
    };
    for (const auto& [text, user] : cases)
        EXPECT_EQ(UserNameOf(text), user) << text;
}

// Every user and password spelling is dropped wherever it stood, the other attributes keep their
// order, and UID then PWD are appended at the end; parsing back proves the password's ; and } were
// escaped correctly.
TEST(ConnectionStringTest, CredentialsReplaceEverySpellingOfUserAndPassword) {
    std::string text = WithCredentials(
        "Driver={PostgreSQL Unicode};uid=old;Server=h;Password=old;User=old2;PWD=old3;Database=d",
        "新用户", "p;w}d");
    EXPECT_EQ(AsPairs(ParseConnectionString(text)), (Pairs{{"Driver", "PostgreSQL Unicode"},
                                                           {"Server", "h"},
                                                           {"Database", "d"},
                                                           {"UID", "新用户"},
                                                           {"PWD", "p;w}d"}}))
        << text;
}

TEST(ConnectionStringTest, CredentialsLeaveAnSqlitePathWithoutBraces) {
    // The SQLite driver takes a braced path literally, braces included.
    EXPECT_EQ(WithCredentials("Driver=SQLite3;Database=/tmp/my data/x.db", "u", "p"),
              "Driver=SQLite3;Database=/tmp/my data/x.db;UID=u;PWD=p");
}

// PasswordOf gives the first PWD or Password value; MaskPasswords replaces every password value,
// braced or not, with six asterisks and keeps each keyword's spelling, while an empty password
// stays empty.
TEST(ConnectionStringTest, PasswordsAreFoundAndMaskedForShowing) {
    struct Case {
        std::string text;
        std::string password;
        std::string masked;
    };
    const std::vector<Case> cases = {
        {"Driver=x;UID=u;PWD=secret", "secret", "Driver=x;UID=u;PWD=******"},
        {"Driver=x;Password={a;b}}c};Port=1", "a;b}c", "Driver=x;Password=******;Port=1"},
        {"Driver=x;pwd=one;PASSWORD=two", "one", "Driver=x;pwd=******;PASSWORD=******"},
        // Nothing to hide: the text is shown exactly as typed.
        {"Driver={A B} ; Database = /tmp/x.db", "", "Driver={A B} ; Database = /tmp/x.db"},
        {"Driver=x;PWD=;UID=u", "", "Driver=x;PWD=;UID=u"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PasswordOf(c.text), c.password) << c.text;
        EXPECT_EQ(MaskPasswords(c.text), c.masked) << c.text;
    }
}

} // namespace
