#pragma once

#include "DriverInfo.h"
#include "Value.h"
#include "ValueText.h"

#include <sql.h>
#include <sqlext.h>
#include <string>
#include <vector>

namespace orl::db {

// One column of a result: what the driver described and how we fetch it.
struct ResultColumn {
    std::string name;
    std::string typeName; // the database's own name of the type
    SQLSMALLINT sqlType = 0;
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    bool isUnsigned = false;

    ValueKind kind = ValueKind::Text; // kind of the non-NULL values
    SQLSMALLINT cType = SQL_C_CHAR;   // C type we ask the driver for
    SQLLEN elementSize = 0;           // bytes per row in the buffer
    bool variableLength = false;      // text or binary: may be longer than its buffer
    bool bufferCapped = false;        // the buffer is shorter than the declared size
    // A value fetched as text that is read back as this kind when it parses.
    enum class TextParse { None, Integer, Real, Time, Boolean };
    TextParse textParse = TextParse::None;
    // Bound as a date or timestamp structure and shown as the server writes it, with the
    // fraction digits the column declares. Such a column's buffer is filled with a mark
    // before each fetch: a NULL over an all-zero structure is a zero date ('0000-00-00').
    bool serverDateText = false;

    // Per-row storage, one element per row of the rowset.
    std::vector<char> buffer;
    std::vector<SQLLEN> indicators;
    // Values that did not fit their buffer, read whole with SQLGetData.
    std::vector<std::string> overflow;
    std::vector<char> hasOverflow;
    mutable std::string viewText; // View's text of a serverDateText value

    bool IsTruncated(std::size_t row) const;
    void MarkUnwritten();
    // Tells zero dates from NULLs in the first `rows` rows after a fetch; throws when the
    // driver left something else under a NULL.
    void ResolveZeroDates(std::size_t rows);
    // A variable-length value whose declared size does not fit the buffer, or is unknown.
    bool MayOverflow() const { return bufferCapped; }
    ValueView View(std::size_t row) const;
    // The value's text, as AppendValueText gives it, without parsing numbers whose
    // driver text is already in that form.
    void AppendText(std::size_t row, std::string& out, const ValueTextFormat& format) const;
    // Whether the text AppendText gives of every value is the value's exact text (the
    // text ExactText makes of it), whatever the decimal separator.
    bool TextIsExact() const;

private:
    void AppendServerDateText(std::size_t row, std::string& out) const;
};

// Reads a value fetched as text as its column's kind; what does not parse stays text.
void ParseText(ValueView& view, ResultColumn::TextParse parse);

// How a column of the SQL type, type name and sign it was described with is fetched.
void ChooseFetch(ResultColumn& column, const DriverInfo& driver);

// A value of a column fetched as text (variableLength), given as `text`: its view, and its
// text as ResultColumn::AppendText gives it.
ValueView FetchedTextView(const ResultColumn& column, std::string_view text);
void AppendFetchedText(const ResultColumn& column, std::string_view text, std::string& out,
                       const ValueTextFormat& format);

// Describes every column of the statement's current result and chooses its C type
// and buffer size.
std::vector<ResultColumn> DescribeColumns(SQLHSTMT stmt, const DriverInfo& driver);

} // namespace orl::db
