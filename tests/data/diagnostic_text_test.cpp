#include "DbError.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What the driver manager hands over as UTF-16: real UTF-16, or for a narrow driver's
// text it could not convert, the UTF-8 bytes one to a code unit.
std::u16string BytesAsUnits(const std::string& bytes) {
    std::u16string units;
    for (unsigned char byte : bytes)
        units += static_cast<char16_t>(byte);
    return units;
}

TEST(DiagnosticTextTest, RestoresUtf8FromEitherForm) {
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"[SQLite]no such table: t", "[SQLite]no such table: t"},
        {u"no such column: nosuch中文😀", "no such column: nosuch中文😀"},
        {BytesAsUnits("no such column: nosuch中文😀"), "no such column: nosuch中文😀"},
        {u"caf\u00e9 \u00e9t\u00e9", "café été"},   // Latin-1 letters, not UTF-8 bytes
        {u"\u00c3", "Ã"},                           // a lead byte with nothing after it
        {u"\u00e4\u00b8 cut", "ä¸ cut"},            // a three-byte lead cut short
        {u"\u00f8\u00a9\u00a9", "ø©©"},              // no lead byte of UTF-8 (0xF5 and up)
        {u"" + BytesAsUnits("中") + u"文", "中文"}, // both forms in one message
        {u"", ""},
    };
    for (const auto& [units, expected] : cases)
        EXPECT_EQ(orl::db::DiagnosticText(units), expected) << expected;
}

} // namespace
