#include "ConnectionBuilder.h"
#include "ConnectionString.h"

#include <gtest/gtest.h>

using namespace orl::db;

namespace {

using Kind = ConnectionTarget::Kind;

std::string Joined(const std::vector<ConnectionAttribute>& attributes) {
    std::string text;
    for (const ConnectionAttribute& a : attributes)
        text += a.key + "=" + a.value + "|";
    return text;
}

// How a string is taken apart for editing: the target, the target's keywords (in the
// keywords' order and spelling) and what is left (in the string's order).
TEST(BuilderParts, SplitsTargetKeywordsAndTheRest) {
    const std::vector<KeywordField> server = KeywordsFor({Kind::Driver, "PostgreSQL Unicode", {}});
    struct Case {
        const char* text;
        std::optional<ConnectionTarget::Kind> kind;
        const char* name;
        const char* fields; // Server, Port, Database, UID, PWD
        const char* rest;
    };
    const Case cases[] = {
        {"Driver=PostgreSQL "
         "Unicode;Server=h;Port=5433;Database=d;UID=u;PWD=p;UseDeclareFetch=1;Fetch=10000",
         Kind::Driver, "PostgreSQL Unicode", "Server=h|Port=5433|Database=d|UID=u|PWD=p|",
         "UseDeclareFetch=1|Fetch=10000|"},
        // Keys in any case; keywords taken out wherever they stand; the rest keeps its order.
        {"fetch=5;uid=u;DRIVER={PostgreSQL Unicode};A=1;server=h", Kind::Driver,
         "PostgreSQL Unicode", "Server=h|Port=|Database=|UID=u|PWD=|", "fetch=5|A=1|"},
        // The first of DSN and Driver names the target; a second one stays with the rest.
        {"DSN=src;Driver=X;UID=u", Kind::DataSource, "src", "Server=|Port=|Database=|UID=u|PWD=|",
         "Driver=X|"},
        // Only the first of a repeated keyword becomes the field.
        {"Driver=X;UID=a;UID=b", Kind::Driver, "X", "Server=|Port=|Database=|UID=a|PWD=|",
         "UID=b|"},
        {"Server=h;Foo=1", std::nullopt, "", "Server=h|Port=|Database=|UID=|PWD=|", "Foo=1|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NamedTarget split = SplitTarget(ParseConnectionString(c.text));
        ASSERT_EQ(split.target.has_value(), c.kind.has_value());
        if (c.kind) {
            EXPECT_EQ(split.target->kind, *c.kind);
            EXPECT_EQ(split.target->name, c.name);
        }
        EXPECT_EQ(Joined(TakeKeywords(split.rest, server)), c.fields);
        EXPECT_EQ(Joined(split.rest), c.rest);
    }
}

TEST(BuilderParts, FindsTargetsByKindAndNameIgnoringCase) {
    const std::vector<ConnectionTarget> targets = {
        {Kind::Driver, "SQLite3", "SQLite3 ODBC Driver"},
        {Kind::Driver, "PostgreSQL Unicode", ""},
        {Kind::DataSource, "SQLite3", "SQLite3"},
    };
    EXPECT_EQ(FindTarget(targets, {Kind::Driver, "sqlite3", {}}), 0u);
    EXPECT_EQ(FindTarget(targets, {Kind::Driver, "POSTGRESQL UNICODE", {}}), 1u);
    EXPECT_EQ(FindTarget(targets, {Kind::DataSource, "SQLite3", {}}), 2u);
    EXPECT_EQ(FindTarget(targets, {Kind::Driver, "PostgreSQL", {}}), std::nullopt);
    EXPECT_EQ(FindTarget(targets, {Kind::DataSource, "PostgreSQL Unicode", {}}), std::nullopt);
}

TEST(BuilderParts, PasswordKeywordsAreTheOnesMaskPasswordsHides) {
    for (const char* key : {"PWD", "pwd", "Password", "PASSWORD"}) {
        EXPECT_TRUE(IsPasswordKeyword(key)) << key;
        EXPECT_EQ(MaskPasswords(std::string(key) + "=s"), std::string(key) + "=******");
    }
    for (const char* key : {"UID", "PWD2", "Pass", ""})
        EXPECT_FALSE(IsPasswordKeyword(key)) << key;
}

} // namespace
