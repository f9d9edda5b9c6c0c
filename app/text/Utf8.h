#pragma once

// What counts as UTF-8 in the program, and the conversions built on it. Well-formed
// UTF-8 is the shortest form of a code point up to U+10FFFF that is no surrogate:
// overlong forms, encoded surrogates (ED A0..BF ..) and anything past U+10FFFF (F4 90 ..
// and leads F5 to FF) are not UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace orl::text {

// Length of the well-formed UTF-8 sequence at text[at], or 0 when there is none there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

bool IsValidUtf8(std::string_view text);

// The code point of the well-formed sequence at text[at], `at` moved past it; a byte that
// starts none is read by itself and gives kNotACharacter + that byte, a value no code
// point has.
inline constexpr char32_t kNotACharacter = 0x110000;
char32_t NextCodePoint(std::string_view text, std::size_t& at);

// Appends one code point as UTF-8 (encoded as it is, whatever its value up to U+10FFFF).
void AppendUtf8(std::string& out, char32_t code);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// UTF-8 to UTF-16; a byte that starts no well-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

} // namespace orl::text
