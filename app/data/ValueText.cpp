#include "ValueText.h"

#include <charconv>
#include <cstdio>

namespace orl::db {
namespace {

template <typename T> void AppendNumber(std::string& out, T number) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

void AppendWithSeparator(std::string& out, std::string_view number, char decimalSeparator) {
    std::size_t start = out.size();
    out.append(number);
    if (decimalSeparator != '.')
        for (std::size_t i = start; i < out.size(); ++i)
            if (out[i] == '.')
                out[i] = decimalSeparator;
}

void AppendReal(std::string& out, double number, char decimalSeparator) {
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15);
    AppendWithSeparator(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)),
                        decimalSeparator);
}

void AppendPadded(std::string& out, unsigned number, int width) {
    char buffer[12];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    for (int pad = width - static_cast<int>(result.ptr - buffer); pad > 0; --pad)
        out += '0';
    out.append(buffer, result.ptr);
}

void AppendDate(std::string& out, const DateParts& date) {
    if (date.year < 0)
        out += '-';
    AppendPadded(out, static_cast<unsigned>(date.year < 0 ? -date.year : date.year), 4);
    out += '-';
    AppendPadded(out, date.month, 2);
    out += '-';
    AppendPadded(out, date.day, 2);
}

void AppendTime(std::string& out, const TimeParts& time) {
    AppendPadded(out, time.hour, 2);
    out += ':';
    AppendPadded(out, time.minute, 2);
    out += ':';
    AppendPadded(out, time.second, 2);
    if (time.nanosecond == 0)
        return;
    std::string fraction;
    AppendPadded(fraction, time.nanosecond, 9);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
}

void AppendHex(std::string& out, std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "0x";
    for (unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
}

} // namespace

// True when `text` is a plain decimal that the general format with 15 significant
// digits would print unchanged: no exponent, no superfluous zeros, at most 15
// significant digits, and not so small that the format would switch to an exponent.
bool IsShortPlainDecimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    std::size_t integerStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    std::size_t integerDigits = i - integerStart;
    if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0'))
        return false;
    bool zeroInteger = integerDigits == 1 && text[integerStart] == '0';
    std::size_t significant = zeroInteger ? 0 : integerDigits;
    if (i == text.size())
        return significant <= 15;
    if (text[i] != '.' || i + 1 == text.size() || text.back() == '0')
        return false;
    std::size_t leadingZeros = 0;
    for (++i; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        if (significant == 0 && text[i] == '0')
            ++leadingZeros;
        else
            ++significant;
    }
    return significant >= 1 && significant <= 15 && (!zeroInteger || leadingZeros <= 3);
}

void AppendValueText(std::string& out, const ValueView& value, const ValueTextFormat& format) {
    switch (value.kind) {
    case ValueKind::Null:
        return;
    case ValueKind::Integer:
        if (!value.bytes.empty()) { // the driver's decimal text of an integer is already ours
            out.append(value.bytes);
            return;
        }
        return AppendNumber(out, value.integer);
    case ValueKind::Unsigned:
        return AppendNumber(out, value.unsignedInteger);
    case ValueKind::Real:
        if (IsShortPlainDecimal(value.bytes))
            return AppendWithSeparator(out, value.bytes, format.decimalSeparator);
        return AppendReal(out, value.real, format.decimalSeparator);
    case ValueKind::Text:
    case ValueKind::Decimal:
        out.append(value.bytes);
        return;
    case ValueKind::Date:
        return AppendDate(out, value.date);
    case ValueKind::Time:
        return AppendTime(out, value.time);
    case ValueKind::Timestamp:
        AppendDate(out, value.date);
        out += ' ';
        return AppendTime(out, value.time);
    case ValueKind::Boolean:
        out += value.boolean ? "True" : "False";
        return;
    case ValueKind::Binary:
        return AppendHex(out, value.bytes);
    }
}

std::string ValueText(const ValueView& value, const ValueTextFormat& format) {
    std::string text;
    AppendValueText(text, value, format);
    return text;
}

} // namespace orl::db
