#pragma once

#include "Value.h"

#include <string>

namespace orl::db {

// How values become text in both faces: integers decimal; floating point with at most
// 15 significant digits and the given decimal separator; text and exact numerics as
// they are; ISO dates and times (fractions only when non-zero); "True"/"False";
// binary as 0x and lower-case hex; NULL as the empty text.
struct ValueTextFormat {
    char decimalSeparator = '.';
};

void AppendValueText(std::string& out, const ValueView& value, const ValueTextFormat& format);
// Appends `number` as AppendValueText does a real when the shortest text that reads back
// as it has at most 15 significant digits; otherwise appends nothing and returns false.
bool AppendShortReal(std::string& out, double number, const ValueTextFormat& format);
// The significant digits of the shortest text that reads back as `number` (finite).
int ShortestDigitCount(double number);
// Whether `text` is the shortest text that reads back as `number`, as std::to_chars
// writes it.
bool IsShortestRealText(double number, std::string_view text);
// The same for `text`, the text AppendShortReal gave of `number`: mostly known without
// printing the number again.
bool ShortRealTextIsShortest(double number, std::string_view text);
bool IsShortPlainDecimal(std::string_view text);
// A date and a time as MariaDB writes them: "YYYY-MM-DD HH:MM:SS" followed by exactly
// `fractionDigits` digits of the fraction (0 to 9; none and no point for 0).
void AppendDateText(std::string& out, const DateParts& date);
void AppendTimestampText(std::string& out, const DateParts& date, const TimeParts& time,
                         int fractionDigits);

std::string ValueText(const ValueView& value, const ValueTextFormat& format);

} // namespace orl::db
