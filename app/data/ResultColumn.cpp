/*
 * Works out, for each column of an ODBC result, how its values are bound and fetched, then reads
 * those bound buffers back one row at a time. DescribeColumns asks the driver for each column's
 * name, SQL type, size, type name and sign, and ChooseFetch turns that plus the driver's quirks
 * into a C type, an element size and an optional parse of the driver's text. After a block fetch,
 * View and AppendText read a row from the buffer, its length indicator or the overflow copy of a
 * value that was re-read whole. For columns shown as server date text, MarkUnwritten must fill the
 * buffer before the fetch so that ResolveZeroDates can tell afterwards whether the driver wrote a
 * zero date under a NULL indicator.
 */
#include "ResultColumn.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "OdbcText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sqlext.h>

namespace orl::db {
namespace {

// Text and binary columns longer than this are bound with this many bytes; longer
// values are read whole with SQLGetData.
constexpr SQLLEN kMaxBoundBytes = 4096;

// Where the server holds values to their declared size, text columns declared up to this
// many characters are bound whole: the block fetch then never has a value to re-read.
constexpr SQLULEN kMaxWholeBoundCharacters = 65535;

// Bytes to bind for a text column of the given declared characters. An unknown size (0) or one
// over 4096 gives 4097, which is 4096 usable bytes plus the terminator, so longer values are
// truncated and read again. Otherwise each character gets four bytes plus one for the terminator,
// so 100 characters bind 401 bytes.
SQLLEN TextBytes(SQLULEN characters) {
    if (characters == 0 || characters > static_cast<SQLULEN>(kMaxBoundBytes))
        return kMaxBoundBytes + 1;
    return static_cast<SQLLEN>(characters) * 4 + 1; // UTF-8 and the terminator
}

// Setting variableLength makes the indicator hold each value's length and lets IsTruncated check
// it. bufferCapped is left alone, so callers set it where the size may not fit.
void UseText(ResultColumn& column, ValueKind kind, SQLLEN bytes) {
    column.kind = kind;
    column.cType = SQL_C_CHAR;
    column.elementSize = bytes;
    column.variableLength = true;
}

// Fixed-size binding. variableLength is left as it was, so IsTruncated never reports these
// columns.
void UseFixed(ResultColumn& column, ValueKind kind, SQLSMALLINT cType, SQLLEN bytes) {
    column.kind = kind;
    column.cType = cType;
    column.elementSize = bytes;
}

// The value is bound as the date or timestamp structure but reported as Text. View and AppendText
// format the structure themselves, and ResolveZeroDates acts only on columns with this flag.
void UseServerDateText(ResultColumn& column, SQLSMALLINT cType, SQLLEN bytes) {
    UseFixed(column, ValueKind::Text, cType, bytes);
    column.serverDateText = true;
}

// The fill byte MarkUnwritten writes, so that a buffer the driver never touched can be told apart
// from one it filled with zeros.
constexpr char kUnwritten = '\xff';

bool IsBooleanTypeName(const std::string& name) {
    return EqualsIgnoringAsciiCase(name, "bool") || EqualsIgnoringAsciiCase(name, "boolean");
}

} // namespace

// The checks before the switch take precedence over the SQL type. A boolean type name wins over
// any type but BIT, and YEAR is read as text only when the driver gives dates as text.
void ChooseFetch(ResultColumn& column, const DriverInfo& driver) {
    // The PostgreSQL driver reports booleans as characters "1"/"0" by default.
    if (column.sqlType != SQL_BIT && IsBooleanTypeName(column.typeName)) {
        // Read as text and parsed by ParseBoolean. A value it does not recognise stays as Text.
        UseText(column, ValueKind::Boolean, 16);
        column.textParse = ResultColumn::TextParse::Boolean;
        return;
    }
    // MariaDB describes YEAR as a small integer; its zero year prints "0000" like its
    // zero dates.
    if (driver.datesAsText && EqualsIgnoringAsciiCase(column.typeName, "year"))
        return UseText(column, ValueKind::Text, 16);
    switch (column.sqlType) {
    case SQL_BIT:
        return UseFixed(column, ValueKind::Boolean, SQL_C_BIT, 1);
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        // An integer read as text becomes an Integer view only when the whole text parses as a
        // 64-bit signed value; otherwise it stays as Text.
        if (driver.numbersAsText) {
            UseText(column, ValueKind::Integer, 64);
            column.textParse = ResultColumn::TextParse::Integer;
            return;
        }
        // Only an unsigned BIGINT can exceed the signed 64-bit range, so it alone is bound as
        // SQL_C_UBIGINT.
        if (column.sqlType == SQL_BIGINT && column.isUnsigned)
            return UseFixed(column, ValueKind::Unsigned, SQL_C_UBIGINT, 8);
        return UseFixed(column, ValueKind::Integer, SQL_C_SBIGINT, 8);
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        // A single-precision value read as a double would print its binary error.
        if (column.sqlType == SQL_DOUBLE && !driver.doublesAsText)
            return UseFixed(column, ValueKind::Real, SQL_C_DOUBLE, sizeof(double));
        // As text elsewhere: the drivers hold the server's text, and printing it as it
        // is when it is already short is far cheaper than formatting a double.
        UseText(column, ValueKind::Real, 64);
        column.textParse = ResultColumn::TextParse::Real;
        return;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // Three bytes are added to the declared precision. TextBytes then gives four bytes per
        // character, so precision 10 binds 53 bytes. Above 4096 the column is capped and its
        // longer values are read whole later.
        column.bufferCapped = column.columnSize + 3 > static_cast<SQLULEN>(kMaxBoundBytes);
        return UseText(column, ValueKind::Decimal, TextBytes(column.columnSize + 3));
    case SQL_TYPE_DATE:
    case SQL_DATE:
        // The structure is bound so that a zero date arrives as all-zero fields, which
        // ResolveZeroDates and AppendServerDateText turn into the server's own text.
        if (driver.zeroDatesOverZeroStructs) // the driver's text of a date costs far more
            return UseServerDateText(column, SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT));
        if (driver.numbersAsText || driver.datesAsText)
            return UseText(column, ValueKind::Text, 64);
        return UseFixed(column, ValueKind::Date, SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT));
    case SQL_TYPE_TIME:
    case SQL_TIME:
        // As text: the time structure has no room for fractions of a second.
        UseText(column, ValueKind::Time, 64);
        // The text is parsed back into a Time only when the driver uses standard time text; with
        // numbersAsText or datesAsText it stays as given.
        if (!driver.numbersAsText && !driver.datesAsText)
            column.textParse = ResultColumn::TextParse::Time;
        return;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        if (driver.zeroDatesOverZeroStructs)
            return UseServerDateText(column, SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT));
        if (driver.numbersAsText || driver.datesAsText)
            return UseText(column, ValueKind::Text, 64);
        return UseFixed(column, ValueKind::Timestamp, SQL_C_TYPE_TIMESTAMP,
                        sizeof(SQL_TIMESTAMP_STRUCT));
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        column.kind = ValueKind::Binary;
        column.cType = SQL_C_BINARY;
        column.variableLength = true;
        // An unknown size or one over 4096 binds 4096 bytes and is marked capped, so longer values
        // are read again. Otherwise exactly the declared size is bound, with no terminator,
        // because IsTruncated counts every byte as room for non-CHAR types.
        column.bufferCapped =
            column.columnSize == 0 || column.columnSize > static_cast<SQLULEN>(kMaxBoundBytes);
        column.elementSize =
            (column.columnSize == 0 || column.columnSize > static_cast<SQLULEN>(kMaxBoundBytes))
                ? kMaxBoundBytes
                : static_cast<SQLLEN>(column.columnSize);
        return;
    case SQL_GUID:
        // A GUID's text is 36 characters, which fits in 40 bytes with its terminator.
        return UseText(column, ValueKind::Text, 40);
    default:
        // When the server keeps values within their declared size, a column of 4097 to 65535
        // characters is bound whole and not capped. For example, 8000 characters bind 32001 bytes,
        // and block fetches never truncate it.
        if (driver.declaredSizesHold && column.columnSize > static_cast<SQLULEN>(kMaxBoundBytes) &&
            column.columnSize <= kMaxWholeBoundCharacters)
            return UseText(column, ValueKind::Text, static_cast<SQLLEN>(column.columnSize) * 4 + 1);
        column.bufferCapped =
            column.columnSize == 0 || column.columnSize > static_cast<SQLULEN>(kMaxBoundBytes);
        return UseText(column, ValueKind::Text, TextBytes(column.columnSize));
    }
}

namespace {

// The column's heading: its label where the driver gives one (a computed column's
// label is its expression, "1.5e300", where its name may be cut at a dot), else its name.
std::string ColumnHeading(SQLHSTMT stmt, SQLUSMALLINT number, const std::string& name) {
    // A failed label query reports zero length, which leaves the heading to the column name.
    std::string label = ReadSmallText([&](char* buffer, SQLSMALLINT bytes, SQLSMALLINT* length) {
        if (!Succeeded(
                SQLColAttribute(stmt, number, SQL_DESC_LABEL, buffer, bytes, length, nullptr)))
            *length = 0;
    });
    return label.empty() ? name : label;
}

ResultColumn DescribeColumn(SQLHSTMT stmt, SQLUSMALLINT number, const DriverInfo& driver) {
    ResultColumn column;
    SQLSMALLINT nullable = 0;
    std::string name = ReadSmallText([&](char* buffer, SQLSMALLINT bytes, SQLSMALLINT* length) {
        // SQLDescribeCol supplies the SQL type, declared size and decimal digits that ChooseFetch
        // relies on.
        Check(SQLDescribeCol(stmt, number, reinterpret_cast<SQLCHAR*>(buffer), bytes, length,
                             &column.sqlType, &column.columnSize, &column.decimalDigits, &nullable),
              SQL_HANDLE_STMT, stmt, "SQLDescribeCol");
    });
    column.name = ColumnHeading(stmt, number, name);
    // Type name and sign are optional. If a query fails, typeName stays empty and isUnsigned stays
    // false, and ChooseFetch then goes by the SQL type alone.
    char typeName[128] = {};
    SQLSMALLINT typeNameLength = 0;
    if (Succeeded(SQLColAttribute(stmt, number, SQL_DESC_TYPE_NAME, typeName, sizeof typeName,
                                  &typeNameLength, nullptr)))
        column.typeName = typeName;
    SQLLEN isUnsigned = SQL_FALSE;
    if (Succeeded(
            SQLColAttribute(stmt, number, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned)))
        column.isUnsigned = isUnsigned == SQL_TRUE;
    ChooseFetch(column, driver);
    return column;
}

// memcpy reads the value at any offset in the byte buffer, where the address may not be aligned
// for T.
template <typename T> T ReadAt(const char* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Succeeds only when from_chars reads the entire text without error. "12x", an empty text and
// values out of range all fail.
bool ParseWhole(std::string_view text, auto& value) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "HH:MM:SS" with an optional fraction of up to nine digits.
bool ParseTime(std::string_view text, TimeParts& time) {
    // The separators are at fixed positions, so "13:05:09" is the shortest accepted form and any
    // fraction starts after a '.' at index 8.
    if (text.size() < 8 || text[2] != ':' || text[5] != ':')
        return false;
    if (!ParseWhole(text.substr(0, 2), time.hour) || !ParseWhole(text.substr(3, 2), time.minute) ||
        !ParseWhole(text.substr(6, 2), time.second))
        return false;
    time.nanosecond = 0;
    if (text.size() == 8)
        return true;
    std::string_view fraction = text.substr(9);
    if (text[8] != '.' || fraction.empty() || fraction.size() > 9 ||
        !ParseWhole(fraction, time.nanosecond))
        return false;
    // Scales the fraction to nanoseconds: ".5" reads 5 and becomes 500000000, and ".123" becomes
    // 123000000.
    for (std::size_t digits = fraction.size(); digits < 9; ++digits)
        time.nanosecond *= 10;
    return true;
}

bool ParseBoolean(std::string_view text, bool& value) {
    // Matching ignores case. On a match the value is set and true is returned; for unknown text
    // such as "maybe" it returns false and leaves the value untouched.
    for (const char* yes : {"1", "t", "true", "y", "yes"})
        if (EqualsIgnoringAsciiCase(text, yes))
            return value = true;
    for (const char* no : {"0", "f", "false", "n", "no"})
        if (EqualsIgnoringAsciiCase(text, no))
            return !(value = false);
    return false;
}

} // namespace

// view.bytes is never changed, so the driver's text survives. The kind changes only when parsing
// succeeds, so a failed parse leaves the kind as the caller set it.
void ParseText(ValueView& view, ResultColumn::TextParse parse) {
    using Parse = ResultColumn::TextParse;
    bool parsed = false;
    ValueKind kind = ValueKind::Text;
    switch (parse) {
    case Parse::Integer:
        parsed = ParseWhole(view.bytes, view.integer);
        kind = ValueKind::Integer;
        break;
    case Parse::Real:
        parsed = ParseWhole(view.bytes, view.real);
        kind = ValueKind::Real;
        break;
    case Parse::Time:
        parsed = ParseTime(view.bytes, view.time);
        kind = ValueKind::Time;
        break;
    case Parse::Boolean:
        parsed = ParseBoolean(view.bytes, view.boolean);
        kind = ValueKind::Boolean;
        break;
    case Parse::None:
        break;
    }
    if (parsed)
        view.kind = kind;
}

// For SQL_C_CHAR one byte is kept for the terminator. With elementSize 4097, a length of 5000 or
// SQL_NO_TOTAL counts as truncated and 4096 does not.
bool ResultColumn::IsTruncated(std::size_t row) const {
    if (!variableLength)
        return false;
    SQLLEN length = indicators[row];
    if (length == SQL_NULL_DATA)
        return false;
    SQLLEN room = cType == SQL_C_CHAR ? elementSize - 1 : elementSize;
    return length == SQL_NO_TOTAL || length > room;
}

// Must run before each fetch into the buffer, or ResolveZeroDates sees the previous block's bytes.
void ResultColumn::MarkUnwritten() {
    if (serverDateText)
        std::fill(buffer.begin(), buffer.end(), kUnwritten);
}

// For each NULL row: bytes still at the fill value mean a real NULL. All zero bytes mean the zero
// date, so the indicator is set to the element size and View then reads the structure. Anything
// else is a written date under a NULL indicator, which throws.
void ResultColumn::ResolveZeroDates(std::size_t rows) {
    if (!serverDateText)
        return;
    const auto size = static_cast<std::size_t>(elementSize);
    for (std::size_t row = 0; row < rows; ++row) {
        if (indicators[row] != SQL_NULL_DATA)
            continue;
        const char* begin = buffer.data() + size * row;
        if (std::all_of(begin, begin + size, [](char c) { return c == kUnwritten; }))
            continue; // a real NULL
        if (!std::all_of(begin, begin + size, [](char c) { return c == 0; }))
            throw DbError("The driver reported NULL for a value of column " + name +
                          " but wrote a date; the value is unknown.");
        indicators[row] = elementSize; // the zero date, all of whose fields are 0
    }
}

void ResultColumn::AppendServerDateText(std::size_t row, std::string& out) const {
    // Row r starts at elementSize * r. The timestamp fraction is shown to the column's decimal
    // digits.
    const char* data = buffer.data() + static_cast<std::size_t>(elementSize) * row;
    if (cType == SQL_C_TYPE_DATE) {
        auto d = ReadAt<SQL_DATE_STRUCT>(data);
        return AppendDateText(out, {d.year, d.month, d.day});
    }
    auto ts = ReadAt<SQL_TIMESTAMP_STRUCT>(data);
    AppendTimestampText(out, {ts.year, ts.month, ts.day},
                        {ts.hour, ts.minute, ts.second, static_cast<unsigned>(ts.fraction)},
                        decimalDigits);
}

// A NULL value returns a default-constructed view. Server date text is formatted into viewText, a
// member reused on every call, so that view's bytes last only until the next View of this column.
ValueView ResultColumn::View(std::size_t row) const {
    ValueView view;
    SQLLEN length = indicators[row];
    if (length == SQL_NULL_DATA)
        return view;
    if (serverDateText) {
        viewText.clear();
        AppendServerDateText(row, viewText);
        view.kind = ValueKind::Text;
        view.bytes = viewText;
        return view;
    }
    const char* data = buffer.data() + static_cast<std::size_t>(elementSize) * row;
    // A value that was read whole later is taken from overflow. Otherwise the indicator gives its
    // length inside the row's slot of the bound buffer.
    if (variableLength)
        return FetchedTextView(
            *this, hasOverflow[row] ? std::string_view(overflow[row])
                                    : std::string_view(data, static_cast<std::size_t>(length)));
    view.kind = kind;
    switch (cType) {
    case SQL_C_BIT:
        view.boolean = data[0] != 0;
        break;
    case SQL_C_SBIGINT:
        view.integer = ReadAt<std::int64_t>(data);
        break;
    case SQL_C_UBIGINT:
        view.unsignedInteger = ReadAt<std::uint64_t>(data);
        break;
    case SQL_C_DOUBLE:
        view.real = ReadAt<double>(data);
        break;
    case SQL_C_TYPE_DATE: {
        auto d = ReadAt<SQL_DATE_STRUCT>(data);
        view.date = {d.year, d.month, d.day};
        break;
    }
    // The time structure holds no fraction, so nanoseconds are always 0 here.
    case SQL_C_TYPE_TIME: {
        auto t = ReadAt<SQL_TIME_STRUCT>(data);
        view.time = {t.hour, t.minute, t.second, 0};
        break;
    }
    case SQL_C_TYPE_TIMESTAMP: {
        auto ts = ReadAt<SQL_TIMESTAMP_STRUCT>(data);
        view.date = {ts.year, ts.month, ts.day};
        view.time = {ts.hour, ts.minute, ts.second, static_cast<unsigned>(ts.fraction)};
        break;
    }
    default:
        break;
    }
    return view;
}

// A NULL server date appends nothing. Non-NULL variable-length values skip View and go through
// AppendFetchedText. Every other case, NULL variable-length values included, is formatted from
// View.
void ResultColumn::AppendText(std::size_t row, std::string& out,
                              const ValueTextFormat& format) const {
    if (serverDateText) {
        if (indicators[row] != SQL_NULL_DATA)
            AppendServerDateText(row, out);
        return;
    }
    if (variableLength && indicators[row] != SQL_NULL_DATA)
        return AppendFetchedText(
            *this,
            hasOverflow[row]
                ? std::string_view(overflow[row])
                : std::string_view(buffer.data() + static_cast<std::size_t>(elementSize) * row,
                                   static_cast<std::size_t>(indicators[row])),
            out, format);
    AppendValueText(out, View(row), format);
}

ValueView FetchedTextView(const ResultColumn& column, std::string_view text) {
    ValueView view;
    // Binary and Decimal keep their kind; all other kinds start as Text. With a parse set, a
    // Boolean column's "t" becomes Boolean true, while "maybe" stays Text.
    view.kind = column.kind == ValueKind::Binary    ? ValueKind::Binary
                : column.kind == ValueKind::Decimal ? ValueKind::Decimal
                                                    : ValueKind::Text;
    view.bytes = text;
    if (column.textParse != ResultColumn::TextParse::None)
        ParseText(view, column.textParse);
    return view;
}

void AppendFetchedText(const ResultColumn& column, std::string_view text, std::string& out,
                       const ValueTextFormat& format) {
    using Parse = ResultColumn::TextParse;
    // Plain text and decimals, which have no parse, are copied exactly as fetched, separator
    // included.
    if (column.kind != ValueKind::Binary && column.textParse == Parse::None) {
        out.append(text); // text as the driver gave it
        return;
    }
    bool numberAsText = column.textParse == Parse::Integer || column.textParse == Parse::Real;
    // A short plain number is copied with '.' swapped for the format's separator, so "3.25" with
    // ',' gives "3,25" without parsing or formatting.
    if (numberAsText && IsShortPlainDecimal(text)) {
        std::size_t start = out.size();
        out.append(text);
        if (format.decimalSeparator != '.')
            std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '.',
                         format.decimalSeparator);
        return;
    }
    AppendValueText(out, FetchedTextView(column, text), format);
}

// Floating point is rounded to 15 digits, binary shown in hex, booleans and times parsed
// from the driver's text shown in our own form: their exact text may differ.
bool ResultColumn::TextIsExact() const {
    if (serverDateText)
        return true;
    // For variable-length columns, only unparsed text and integers parsed from text are shown
    // exactly. Reals, booleans and times are re-formatted.
    if (variableLength)
        return kind != ValueKind::Binary &&
               (textParse == TextParse::None || textParse == TextParse::Integer);
    return kind != ValueKind::Real && kind != ValueKind::Binary;
}

// Columns are numbered from 1 as ODBC requires. A statement with no columns gives an empty vector,
// which Recordset reports as closed.
std::vector<ResultColumn> DescribeColumns(SQLHSTMT stmt, const DriverInfo& driver) {
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
    std::vector<ResultColumn> columns;
    columns.reserve(static_cast<std::size_t>(count));
    for (SQLSMALLINT i = 1; i <= count; ++i)
        columns.push_back(DescribeColumn(stmt, static_cast<SQLUSMALLINT>(i), driver));
    return columns;
}

} // namespace orl::db
