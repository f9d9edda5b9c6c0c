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
        {u"\u00f8\u00a9\u00a9", "ø©©"},             // no lead byte of UTF-8 (0xF5 and up)
        {u"" + BytesAsUnits("中") + u"文", "中文"}, // both forms in one message
        {u"", ""},
    };
    for (const auto& [units, expected] : cases)
        EXPECT_EQ(orl::db::DiagnosticText(units), expected) << expected;
}

// Units that spell bytes which are no UTF-8 are Latin-1 letters, so the text stays UTF-8.
TEST(DiagnosticTextTest, BytesThatAreNoUtf8StayLetters) {
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"\u00c0\u00af", "\u00c0\u00af"},                         // an overlong "/"
        {u"\u00e0\u0080\u00af", "\u00e0\u0080\u00af"},             // an overlong "/" in three bytes
        {u"\u00ed\u00a0\u0080", "\u00ed\u00a0\u0080"},             // an encoded surrogate
        {u"\u00f4\u0090\u0080\u0080", "\u00f4\u0090\u0080\u0080"}, // past U+10FFFF
    };
    for (const auto& [units, expected] : cases) {
        const std::string text = orl::db::DiagnosticText(units);
        EXPECT_EQ(text, expected);
    }
}

} // namespace
