#include "ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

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

// Lays out `digits` (significant digits, no trailing zeros) with decimal exponent
// `exponent` of the first digit as the general format does with precision 15.
void AppendGeneralLayout(std::string& out, bool negative, std::string_view digits, int exponent,
                         char decimalSeparator) {
    if (negative)
        out += '-';
    const int count = static_cast<int>(digits.size());
    if (exponent < -4 || exponent >= 15) {
        out += digits[0];
        if (count > 1) {
            out += decimalSeparator;
            out.append(digits.substr(1));
        }
        out += exponent < 0 ? "e-" : "e+";
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            out += '0';
        AppendNumber(out, magnitude);
    } else if (exponent < 0) {
        out += '0';
        out += decimalSeparator;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits);
    } else if (count <= exponent + 1) {
        out.append(digits);
        out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
        out.append(digits.substr(0, static_cast<std::size_t>(exponent + 1)));
        out += decimalSeparator;
        out.append(digits.substr(static_cast<std::size_t>(exponent + 1)));
    }
}

// The general format with at most 15 significant digits. For a normal double the
// shortest round-trip digits are the same digits whenever there are at most 15 of
// them (a subnormal has too little precision for that), and much cheaper to find
// than a rounding to 15 digits.
// Most values in tables have few decimals: x is n / 10^k for a small k and an integer n
// of at most 15 digits. The smallest such k gives the shortest round-trip digits, which
// the general layout then prints; finding them this way is much cheaper than to_chars.
bool AppendFewDecimals(std::string& out, double number, char decimalSeparator) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    double magnitude = std::fabs(number);
    if (!(magnitude >= 1e-3 && magnitude < 1e15))
        return false;
    for (int k = 0; k < static_cast<int>(std::size(kPowers)); ++k) {
        double scaled = magnitude * kPowers[k];
        if (scaled >= 1e15)
            return false;
        double whole = std::nearbyint(scaled);
        if (whole / kPowers[k] != magnitude)
            continue;
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(whole));
        int count = static_cast<int>(end.ptr - digits);
        int exponent = count - 1 - k;
        while (count > 1 && digits[count - 1] == '0')
            --count;
        AppendGeneralLayout(out, number < 0,
                            std::string_view(digits, static_cast<std::size_t>(count)), exponent,
                            decimalSeparator);
        return true;
    }
    return false;
}

void AppendReal(std::string& out, double number, char decimalSeparator) {
    if (AppendFewDecimals(out, number, decimalSeparator))
        return;
    char buffer[40];
    auto shortest =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(shortest.ptr - buffer));
    bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.remove_prefix(1);
    std::size_t e = text.find('e');
    char digits[24];
    std::size_t count = 0;
    if (e != std::string_view::npos && e <= 18 && (number == 0.0 || std::isnormal(number))) {
        for (char c : text.substr(0, e))
            if (c != '.')
                digits[count++] = c;
        int exponent = 0;
        std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(),
                        exponent);
        while (count > 1 && digits[count - 1] == '0')
            --count;
        if (count <= 15)
            return AppendGeneralLayout(out, negative, std::string_view(digits, count), exponent,
                                       decimalSeparator);
    }
    auto rounded =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15);
    AppendWithSeparator(out,
                        std::string_view(buffer, static_cast<std::size_t>(rounded.ptr - buffer)),
                        decimalSeparator);
}

// Appends `number` as exactly `width` decimal digits (it must fit).
void AppendFixedDigits(std::string& out, unsigned number, int width) {
    char buffer[10];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(width));
}

void AppendPadded(std::string& out, unsigned number, int width) {
    if (number < 10000 && width == 4)
        return AppendFixedDigits(out, number, 4);
    if (number < 100 && width == 2)
        return AppendFixedDigits(out, number, 2);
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
    if (time.nanosecond == 0 || time.nanosecond >= 1000000000)
        return;
    char fraction[9];
    unsigned rest = time.nanosecond;
    for (int i = 8; i >= 0; --i) {
        fraction[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    std::size_t length = 9;
    while (fraction[length - 1] == '0')
        --length;
    out += '.';
    out.append(fraction, length);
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

void AppendDateText(std::string& out, const DateParts& date) {
    AppendDate(out, date);
}

void AppendTimestampText(std::string& out, const DateParts& date, const TimeParts& time,
                         int fractionDigits) {
    AppendDate(out, date);
    out += ' ';
    AppendPadded(out, time.hour, 2);
    out += ':';
    AppendPadded(out, time.minute, 2);
    out += ':';
    AppendPadded(out, time.second, 2);
    if (fractionDigits <= 0)
        return;
    char fraction[9];
    unsigned rest = time.nanosecond % 1000000000;
    for (int i = 8; i >= 0; --i) {
        fraction[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    out += '.';
    out.append(fraction, static_cast<std::size_t>(std::min(fractionDigits, 9)));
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

// A number AppendFewDecimals prints has a text of at most 15 digits that reads back as it
// (n / 10^k with both exact, and the division rounds correctly), so the shortest has no
// more digits.
bool AppendShortReal(std::string& out, double number, const ValueTextFormat& format) {
    if (AppendFewDecimals(out, number, format.decimalSeparator))
        return true;
    if (!std::isfinite(number) || ShortestDigitCount(number) > 15)
        return false;
    AppendReal(out, number, format.decimalSeparator);
    return true;
}

int ShortestDigitCount(double number) {
    char buffer[40];
    auto end =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific).ptr;
    const char* exponent = std::find(buffer, end, 'e');
    const char* first = buffer + (buffer[0] == '-');
    return static_cast<int>(exponent - first) - (exponent - first > 1); // less the point
}

bool IsShortestRealText(double number, std::string_view text) {
    char buffer[40];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    return text == std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

bool ShortRealTextIsShortest(double number, std::string_view text) {
    // AppendShortReal's text holds the shortest digits. Written plainly, with a point and
    // from 0.001 up, it is to_chars's text too: to_chars writes the shorter of the plain
    // and the exponent form, and there the plain one is never longer.
    const std::string_view magnitude = text.starts_with('-') ? text.substr(1) : text;
    if (text.find('.') != std::string_view::npos && text.find('e') == std::string_view::npos &&
        !magnitude.starts_with("0.000"))
        return true;
    return IsShortestRealText(number, text);
}

std::string ValueText(const ValueView& value, const ValueTextFormat& format) {
    std::string text;
    AppendValueText(text, value, format);
    return text;
}

} // namespace orl::db
