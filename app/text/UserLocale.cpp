#include "UserLocale.h"

#include <cstdint>
#include <langinfo.h>
#include <locale.h>
#include <string_view>
#include <wctype.h>

namespace orl::text {
namespace {

struct State {
    UserLocaleInfo info;
    locale_t caseLocale = nullptr;
};

State& Stored() {
    static State state;
    return state;
}

// The locale's character type for letter case. A C or POSIX locale counts as UTF-8, as
// it does for text everywhere in the program.
locale_t CaseLocale() {
    State& state = Stored();
    if (state.caseLocale)
        return state.caseLocale;
    locale_t user = newlocale(LC_CTYPE_MASK, state.info.caseLocale.c_str(), nullptr);
    if (user && std::string_view(nl_langinfo_l(CODESET, user)) == "ANSI_X3.4-1968") {
        freelocale(user);
        user = nullptr;
    }
    for (const char* name : {"C.UTF-8", "C.utf8"})
        if (!user)
            user = newlocale(LC_CTYPE_MASK, name, nullptr);
    state.caseLocale = user ? user : newlocale(LC_CTYPE_MASK, "C", nullptr);
    return state.caseLocale;
}

// Reads one character of UTF-8 text; a byte that starts no valid sequence is read by
// itself, as a value no character has.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    if (length == 1 || length == 0 || at + length > text.size()) {
        ++at;
        return length == 1 ? lead : 0x110000 + lead;
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return 0x110000 + lead;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return c;
}

char32_t LowerCase(char32_t c, locale_t locale) {
    return c > 0x10FFFF ? c : static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

} // namespace

const UserLocaleInfo& UserLocale() {
    return Stored().info;
}

void SetUserLocale(UserLocaleInfo info) {
    State& state = Stored();
    if (state.caseLocale)
        freelocale(state.caseLocale);
    state.caseLocale = nullptr;
    state.info = std::move(info);
}

std::size_t MatchingPrefixLength(std::string_view text, std::string_view prefix) {
    const locale_t locale = CaseLocale();
    std::size_t inText = 0;
    std::size_t inPrefix = 0;
    while (inPrefix < prefix.size()) {
        if (inText == text.size())
            return std::string_view::npos;
        if (LowerCase(NextCharacter(text, inText), locale) !=
            LowerCase(NextCharacter(prefix, inPrefix), locale))
            return std::string_view::npos;
    }
    return inText;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return MatchingPrefixLength(a, b) == a.size();
}

} // namespace orl::text
