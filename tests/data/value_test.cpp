/*
 * Checks how a fetched value is classified and printed. Each ValueCase names a column type, a SQL
 * literal to store in it, the ValueKind expected back and its text with the default and with a
 * comma separator. The table-driven test adds cases for the connected backend to the shared ones
 * and runs each through its own one-row table. Further tests cover MariaDB zero dates, FieldValue
 * copies outliving their recordset, and ValueText, IsShortPlainDecimal, AppendShortReal and
 * ShortRealTextIsShortest checked against printf's %.15g, strtod and to_chars over a fixed sample
 * of doubles.
 */
#include "TestDatabase.h"
#include "ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using orl::db::ValueKind;
using orl::db::ValueText;
using orl::test::DatabaseTest;

// One value to store and read back. text is what ValueText gives with empty options; commaText,
// when set, is the text expected with ',' as separator, and when unset text is expected for both.
struct ValueCase {
    std::string columnType;
    std::string literal;
    ValueKind kind;
    std::string text;
    std::optional<std::string> commaText = std::nullopt; // with ',' as decimal separator
};

// Cases every backend must agree on. The bigint ends are the int64 limits. 0.1 + 0.2 is
// 0.30000000000000004 as a double, but 15 significant digits round it to 0.3; 1e20 takes the
// exponent form 1e+20, and 1.0 prints as 1. Only reals use the separator: the text '1.5' keeps its
// dot. A NULL prints as empty text whatever the column type.
std::vector<ValueCase> SharedCases() {
    return {
        {"integer", "42", ValueKind::Integer, "42"},
        {"integer", "-7", ValueKind::Integer, "-7"},
        {"bigint", "-9223372036854775808", ValueKind::Integer, "-9223372036854775808"},
        {"bigint", "9223372036854775807", ValueKind::Integer, "9223372036854775807"},
        {"double precision", "0.1 + 0.2", ValueKind::Real, "0.3", "0,3"},
        {"double precision", "1e20", ValueKind::Real, "1e+20"},
        {"double precision", "-0.5", ValueKind::Real, "-0.5", "-0,5"},
        {"double precision", "1.0", ValueKind::Real, "1", "1"},
        {"double precision", "123456.789", ValueKind::Real, "123456.789", "123456,789"},
        {"varchar(20)", "'1.5'", ValueKind::Text, "1.5", "1.5"},
        {"varchar(20)", "'  padded  '", ValueKind::Text, "  padded  "},
        {"varchar(20)", "''", ValueKind::Text, ""},
        {"integer", "null", ValueKind::Null, ""},
        {"varchar(20)", "null", ValueKind::Null, ""},
    };
}

// 1.0 / 3 is exact decimal arithmetic on PostgreSQL and SQLite's doubles.
const ValueCase kThird = {"double precision", "1.0 / 3", ValueKind::Real, "0.333333333333333",
                          "0,333333333333333"};

// PostgreSQL's numeric keeps its declared scale, so -0.001 in numeric(10,5) prints as -0.00100,
// and an unbounded numeric with more digits than a double holds comes back Decimal digit for
// digit; decimals keep '.' even with ',' asked for. bytea prints as 0x and lowercase hex, the
// empty value as 0x alone, and booleans as True and False.
std::vector<ValueCase> PostgresCases() {
    return {
        kThird,
        {"smallint", "-32768", ValueKind::Integer, "-32768"},
        {"text", "E'a\\tb\\nc'", ValueKind::Text, "a\tb\nc"},
        {"numeric(20,5)", "12345678901234.56789", ValueKind::Decimal, "12345678901234.56789",
         "12345678901234.56789"},
        {"numeric(10,5)", "-0.001", ValueKind::Decimal, "-0.00100"},
        {"numeric", "123456789012345678901234567890.123456789", ValueKind::Decimal,
         "123456789012345678901234567890.123456789"},
        {"date", "'2024-02-29'", ValueKind::Date, "2024-02-29"},
        {"time", "'13:45:07'", ValueKind::Time, "13:45:07"},
        {"time", "'13:45:07.25'", ValueKind::Time, "13:45:07.25"},
        {"timestamp", "'2024-02-29 13:45:07'", ValueKind::Timestamp, "2024-02-29 13:45:07"},
        {"timestamp", "'2024-02-29 13:45:07.123456'", ValueKind::Timestamp,
         "2024-02-29 13:45:07.123456"},
        {"timestamp", "'1999-12-31 23:59:59.5'", ValueKind::Timestamp, "1999-12-31 23:59:59.5"},
        {"boolean", "true", ValueKind::Boolean, "True"},
        {"boolean", "false", ValueKind::Boolean, "False"},
        {"bytea", "'\\x00ff10'", ValueKind::Binary, "0x00ff10"},
        {"bytea", "''", ValueKind::Binary, "0x"},
        {"bytea", "null", ValueKind::Null, ""},
    };
}

// 'abc' in an integer column stays Text, and char(9) and char(10) build the tab and newline that
// SQLite's plain string literals cannot escape. The blob holds a zero byte in its middle, so
// printing must not stop at the first zero.
std::vector<ValueCase> SqliteCases() {
    // SQLite keeps whatever it is given; dates are text and print as stored.
    return {
        kThird,
        {"integer", "'abc'", ValueKind::Text, "abc"},
        {"text", "'a' || char(9) || 'b' || char(10) || 'c'", ValueKind::Text, "a\tb\nc"},
        {"date", "'2024-02-29'", ValueKind::Text, "2024-02-29"},
        {"time", "'13:45:07.250'", ValueKind::Text, "13:45:07.250"},
        {"timestamp", "'2024-02-29 13:45:07.5'", ValueKind::Text, "2024-02-29 13:45:07.5"},
        {"blob", "x'00ff0010'", ValueKind::Binary, "0x00ff0010"},
        {"blob", "null", ValueKind::Null, ""},
    };
}

// The largest bigint unsigned exceeds int64 and so comes back with the Unsigned kind. boolean
// gives Integer 1 and 0, and datetime(3) pads .5 out to .500, its declared three fraction digits.
std::vector<ValueCase> MariaDbCases() {
    // MariaDB divides decimals to nine places: 1e0 / 3 is the double division. Dates and
    // times are the server's text, with the fraction digits the column declares.
    return {
        {"double precision", "1e0 / 3", ValueKind::Real, "0.333333333333333", "0,333333333333333"},
        {"double precision", "1.0 / 3", ValueKind::Real, "0.333333333", "0,333333333"},
        {"smallint", "-32768", ValueKind::Integer, "-32768"},
        {"bigint unsigned", "18446744073709551615", ValueKind::Unsigned, "18446744073709551615"},
        {"text", "'a\\tb\\nc'", ValueKind::Text, "a\tb\nc"},
        {"decimal(20,5)", "12345678901234.56789", ValueKind::Decimal, "12345678901234.56789",
         "12345678901234.56789"},
        {"decimal(10,5)", "-0.001", ValueKind::Decimal, "-0.00100"},
        {"date", "'2024-02-29'", ValueKind::Text, "2024-02-29"},
        {"time", "'13:45:07'", ValueKind::Text, "13:45:07"},
        {"time(2)", "'13:45:07.25'", ValueKind::Text, "13:45:07.25"},
        {"datetime", "'2024-02-29 13:45:07'", ValueKind::Text, "2024-02-29 13:45:07"},
        {"datetime(6)", "'2024-02-29 13:45:07.123456'", ValueKind::Text,
         "2024-02-29 13:45:07.123456"},
        {"datetime(3)", "'1999-12-31 23:59:59.5'", ValueKind::Text, "1999-12-31 23:59:59.500"},
        {"boolean", "true", ValueKind::Integer, "1"},
        {"boolean", "false", ValueKind::Integer, "0"},
        {"blob", "x'00ff10'", ValueKind::Binary, "0x00ff10"},
        {"blob", "''", ValueKind::Binary, "0x"},
        {"blob", "null", ValueKind::Null, ""},
    };
}

class ValueTest : public DatabaseTest {};
ORL_INSTANTIATE_BACKENDS(ValueTest);

// Each case gets its own table v0, v1 and so on, so no earlier column type or value reaches a
// later case; the trace names the failing case.
TEST_P(ValueTest, ValuesComeBackWithTheirKindAndText) {
    auto connection = Connect();
    std::vector<ValueCase> cases = SharedCases();
    // Exactly one backend list is appended: PostgreSQL, then MariaDB, with SQLite as the remaining
    // backend.
    for (const ValueCase& c : IsPostgres()  ? PostgresCases()
                              : IsMariaDb() ? MariaDbCases()
                                            : SqliteCases())
        cases.push_back(c);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ValueCase& c = cases[i];
        SCOPED_TRACE(c.columnType + " " + c.literal);
        std::string table = "v";
        table += std::to_string(i);
        Run(*connection, {"create table " + table + " (x " + c.columnType + ")",
                          "insert into " + table + " values (" + c.literal + ")"});
        auto rows = connection->Execute("select x from " + table).recordset;
        ASSERT_FALSE(rows->Eof());
        orl::db::ValueView view = rows->Fields()[0].View();
        // Kinds are compared as int so a mismatch prints as a number.
        EXPECT_EQ(static_cast<int>(view.kind), static_cast<int>(c.kind));
        EXPECT_EQ(view.IsNull(), c.kind == ValueKind::Null);
        // With empty options the separator is '.', as the shared case 0.3 against 0,3 shows.
        EXPECT_EQ(ValueText(view, {}), c.text);
        EXPECT_EQ(ValueText(view, {','}), c.commaText.value_or(c.text));
        std::string appended = "kept\t";
        // The appending form must add the same text after what the string already holds and leave
        // that prefix unchanged.
        orl::db::AppendValueText(appended, view, {});
        EXPECT_EQ(appended, "kept\t" + c.text);
        rows->MoveNext();
        // Eof after one MoveNext confirms the table held the single inserted row.
        EXPECT_TRUE(rows->Eof());
    }
}

// MariaDB's zero dates are values, not NULLs, in the rows around real NULLs.
TEST_P(ValueTest, ZeroDatesAreTextAndNullsStayNullInTheSameRows) {
    if (!IsMariaDb())
        GTEST_SKIP() << "only MariaDB has zero dates";
    auto connection = Connect();
    // An empty sql_mode makes the server accept the zero date and the zero month of 2024-00-00
    // rather than refuse the insert.
    Run(*connection, {"set session sql_mode = ''", "create table z (id int, d date, t datetime(3))",
                      "insert into z values (1, '0000-00-00', '0000-00-00 00:00:00'), "
                      "(2, null, null), (3, '2024-00-00', '0000-00-00 00:00:00'), "
                      "(4, null, '2024-01-02 03:04:05.1'), (5, '0000-00-00', null)"});
    // "null" marks an expected NULL, whose text is empty. The datetime(3) column shows three
    // fraction digits, so .1 becomes .100 and the zero timestamp gains .000.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"0000-00-00", "0000-00-00 00:00:00.000"},
        {"null", "null"},
        {"2024-00-00", "0000-00-00 00:00:00.000"},
        {"null", "2024-01-02 03:04:05.100"},
        {"0000-00-00", "null"}};
    auto rows = connection->Execute("select d, t from z order by id").recordset;
    for (const auto& [date, timestamp] : expected) {
        ASSERT_FALSE(rows->Eof());
        SCOPED_TRACE(date + " " + timestamp);
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string& text = i == 0 ? date : timestamp;
            orl::db::ValueView view = rows->Fields()[i].View();
            EXPECT_EQ(view.IsNull(), text == "null");
            EXPECT_EQ(static_cast<int>(view.kind),
                      static_cast<int>(text == "null" ? ValueKind::Null : ValueKind::Text));
            // The text goes through the owning copy from Value() while the checks above use the
            // row's View(), so both paths must agree.
            EXPECT_EQ(ValueText(rows->Fields()[i].Value().View(), {}), text == "null" ? "" : text);
        }
        rows->MoveNext();
    }
    EXPECT_TRUE(rows->Eof());
}

// The 10000-character value is far longer than the others, so its FieldValue has to keep its own
// copy of the text, which must survive the recordset's destruction.
TEST_P(ValueTest, FieldValueKeepsItsCopyAfterTheRowMoves) {
    auto connection = Connect();
    const std::string longText(10000, 'L');
    Run(*connection, {"create table t (id int, s text)",
                      "insert into t values (1, 'first'), (2, '" + longText + "'), (3, 'third')"});
    auto rows = connection->Execute("select s from t order by id").recordset;
    std::vector<orl::db::FieldValue> kept;
    for (; !rows->Eof(); rows->MoveNext())
        kept.push_back(rows->Fields()[0].Value());
    // The recordset is destroyed before any kept value is read.
    rows.reset();
    ASSERT_EQ(kept.size(), 3u);
    orl::db::FieldValue copy = kept[1];
    // Assigning the short value over the long one must leave copy with the long text and kept[0]
    // unchanged.
    kept[1] = kept[0];
    EXPECT_EQ(ValueText(kept[0].View(), {}), "first");
    EXPECT_EQ(ValueText(kept[1].View(), {}), "first");
    EXPECT_EQ(ValueText(copy.View(), {}), longText);
    EXPECT_EQ(ValueText(kept[2].View(), {}), "third");
}

} // namespace

namespace {

// Text the driver gave for a double is printed as it is only when the general format
// with 15 significant digits would print exactly that.
TEST(ValueTextTest, PlainDecimalsPassThroughOnlyWhenAlreadyShort) {
    // With %.15g, 0.0001234 stays plain (decimal exponent -4) but 0.00001234 becomes 1.234e-05; 15
    // digits print as they are, while 16 are rounded. 1.0, 37. and 007 fail because %g would print
    // 1, 37 and 7.
    struct Case {
        const char* text;
        bool plain;
    };
    const Case cases[] = {
        {"1.25", true},
        {"-0.5", true},
        {"0", true},
        {"123456789012345", true},
        {"0.0001234", true},
        {"1.0", false},
        {"37.", false},
        {"007", false},
        {"1e+20", false},
        {"0.00001234", false},
        {"1234567890123456", false},
        {"0.30000000000000004", false},
        {"", false},
        {"-", false},
        {"1.2.3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orl::db::IsShortPlainDecimal(c.text), c.plain) << c.text;
}

} // namespace

namespace {

// Reals of every kind: special ones, a fixed pseudo-random spread of bit patterns, and
// numbers with few decimals and with more than a double's precision holds.
std::vector<double> RealSamples() {
    // Includes the extremes 5e-324 and the largest double, negative zero, and values at the
    // 15-digit edge such as 999999999999999.0 and 1234567890123456.0.
    std::vector<double> samples = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   0.1,
                                   0.1 + 0.2,
                                   1.0 / 3.0,
                                   100000.0,
                                   1e15,
                                   1e16,
                                   123456789012345.0,
                                   1234567890123456.0,
                                   0.0001,
                                   0.00001,
                                   1e-300,
                                   5e-324,
                                   1.7976931348623157e308,
                                   2.5,
                                   1e20,
                                   12345.678,
                                   0.000123456789012345678,
                                   5e14 + 0.0625,
                                   999999999999999.0,
                                   99999999999999.99,
                                   0.001,
                                   -0.0011,
                                   9.9999999999999995,
                                   1234567.1234567,
                                   0.1 + 0.7};
    unsigned seed = 12345;
    // Unsigned arithmetic wraps the same way on each run, so the 20000 rounds give the same
    // samples every time.
    for (int i = 0; i < 20000; ++i) { // a fixed pseudo-random spread of bit patterns
        seed = seed * 1103515245u + 12345u;
        // The top 32 bits are the seed and the low 32 bits its wrapped product, so sign, exponent
        // and mantissa all vary.
        std::uint64_t bits = (static_cast<std::uint64_t>(seed) << 32) ^ (seed * 2654435761u);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Bit patterns meaning infinity or NaN are dropped; only finite doubles are sampled.
        if (std::isfinite(value))
            samples.push_back(value);
        // Values with two decimals from 0 to 999.99.
        samples.push_back(static_cast<double>(seed % 100000) / 100.0);
        // few decimals, and a few more than a value's binary precision holds
        const double scales[] = {1.0, 10.0, 1e3, 1e5, 1e7, 1e9, 1e12, 1e16};
        samples.push_back(-static_cast<double>(seed) / scales[seed % 8]);
        // bits modulo 1e18 divided by a scale picked by i gives up to 18 digits, more than a
        // double holds exactly.
        samples.push_back(static_cast<double>(bits % 1000000000000000000u) / scales[i % 8]);
    }
    return samples;
}

// The general format with 15 significant digits, as printf has it, for doubles of
// every magnitude and digit count.
TEST(ValueTextTest, RealsPrintAsTheGeneralFormatWithFifteenDigits) {
    // ASSERT stops at the first mismatch, so one fault does not print tens of thousands of
    // failures.
    for (double value : RealSamples()) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15g", value);
        orl::db::ValueView view;
        view.kind = orl::db::ValueKind::Real;
        view.real = value;
        ASSERT_EQ(orl::db::ValueText(view, {}), expected);
    }
}

// The short form takes exactly the reals whose 15-digit text reads back as them, and
// prints them as any real; the others are left alone.
TEST(ValueTextTest, ShortRealsAreThoseFifteenDigitsHold) {
    // For example, 0.1 prints as 0.1 with %.15g and reads back equal, so it is short; 0.1 + 0.2
    // prints 0.3, which reads back as a different double, so nothing is appended.
    for (double value : RealSamples()) {
        char fifteen[64];
        std::snprintf(fifteen, sizeof fifteen, "%.15g", value);
        std::string out = "x";
        bool printed = orl::db::AppendShortReal(out, value, {','});
        SCOPED_TRACE(fifteen);
        ASSERT_EQ(printed, std::strtod(fifteen, nullptr) == value);
        orl::db::ValueView view;
        view.kind = orl::db::ValueKind::Real;
        view.real = value;
        // When the value is short, the appended text equals ValueText with the same ',' separator;
        // otherwise out keeps its "x" untouched.
        ASSERT_EQ(out, printed ? "x" + orl::db::ValueText(view, {','}) : "x");
    }
}

// A short real's text is known to be to_chars's shortest text without printing it again:
// the same answer as comparing with to_chars, for either decimal separator, where the
// plain and the exponent forms meet included.
TEST(ValueTextTest, AShortRealsTextIsShortestWhereToCharsWritesTheSame) {
    std::vector<double> values = RealSamples();
    // These add both signs of values where the plain and exponent forms meet and around 15 and 16
    // digits.
    for (double value : {0.001, 0.0015, 0.0001, 0.00012, 1e-5, 0.1, 37.0, 100.5, 1e6, 1234567.0,
                         123456789012345.0, 12345678901234.5, 1e14, 1e15, 1e16, 0.3})
        values.insert(values.end(), {value, -value});
    for (double value : values) {
        char shortest[40];
        // to_chars with no format or precision writes the shortest text that reads back as the
        // same double.
        const char* end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
        for (char separator : {'.', ','}) {
            std::string text;
            // Only short reals are checked; the others have no text to compare.
            if (!orl::db::AppendShortReal(text, value, {separator}))
                continue;
            SCOPED_TRACE(text);
            // With ',' any text with a fraction differs from to_chars's '.', so the function must
            // answer false there, while a whole number such as 37 matches with either separator.
            ASSERT_EQ(orl::db::ShortRealTextIsShortest(value, text),
                      text == std::string_view(shortest, static_cast<std::size_t>(end - shortest)));
        }
    }
}

} // namespace
