#include "ListFormat.h"

#include "ListFileError.h"
#include "TextEncoding.h"
#include "Utf8.h"

#include <algorithm>

namespace orl::workbench {

using text::ConvertStrictly;
using text::CountsAsUtf8;
using text::IsValidUtf8;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kLineEnd = "\r\n";

// A two-byte GB18030 character whose second byte is ASCII (0x40 to 0x7E) is also what an
// accented Latin-1 letter before an ASCII letter looks like ("p\xE4sswort"); a text holding
// one is not taken as GB18030, so such a file is refused rather than read as other words.
bool IsUnambiguousGb18030(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t at = 0; at < text.size();) {
        if (byte(at) < 0x80) {
            ++at;
        } else if (at + 1 >= text.size()) {
            return false;
        } else if (byte(at + 1) >= '0' && byte(at + 1) <= '9') {
            at += 4; // the four-byte form: lead, digit, lead, digit
        } else if (byte(at + 1) < 0x80) {
            return false;
        } else {
            at += 2;
        }
    }
    return true;
}

// GB18030 that turns back into the very same bytes, so nothing changes when it is saved
// in GB18030 again.
std::optional<std::string> DecodeGb18030(std::string_view text) {
    if (!IsUnambiguousGb18030(text)) {
        return std::nullopt;
    }
    std::optional<std::string> decoded = ConvertStrictly(text, "GB18030", "UTF-8");
    if (!decoded || ConvertStrictly(*decoded, "UTF-8", "GB18030") != text) {
        return std::nullopt;
    }
    return decoded;
}

// UTF-16 behind its byte-order mark; a NUL code unit ends the text as a NUL byte does in
// the other sets.
std::optional<std::string> DecodeUtf16(std::string_view units, const std::string& codeset) {
    size_t end = 0;
    while (end + 1 < units.size() && (units[end] != '\0' || units[end + 1] != '\0')) {
        end += 2;
    }
    const bool cutAtNul = end + 1 < units.size();
    if (!cutAtNul && units.size() % 2 != 0) {
        return std::nullopt; // half a code unit at the end
    }
    return ConvertStrictly(units.substr(0, end), codeset, "UTF-8");
}

} // namespace

std::optional<std::string> DecodeListText(std::string_view bytes, std::string_view userCodeset) {
    if (bytes.starts_with(kUtf16LeBom)) {
        return DecodeUtf16(bytes.substr(kUtf16LeBom.size()), "UTF-16LE");
    }
    if (bytes.starts_with(kUtf16BeBom)) {
        return DecodeUtf16(bytes.substr(kUtf16BeBom.size()), "UTF-16BE");
    }
    const std::string_view text = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
    if (text.starts_with(kUtf8Bom)) {
        const std::string_view rest = text.substr(kUtf8Bom.size());
        return IsValidUtf8(rest) ? std::optional<std::string>(rest) : std::nullopt;
    }
    if (!CountsAsUtf8(userCodeset)) {
        if (auto decoded = ConvertStrictly(text, std::string(userCodeset), "UTF-8")) {
            return decoded;
        }
    }
    if (IsValidUtf8(text)) {
        return std::string(text);
    }
    return DecodeGb18030(text);
}

std::string EncodeListText(const std::vector<std::string>& items, std::string_view userCodeset,
                           const std::filesystem::path& path) {
    std::string utf8;
    for (const std::string& item : items) {
        if (!IsStorableItem(item)) {
            continue;
        }
        if (!IsValidUtf8(item)) {
            Fail(kSaveAction, path, "列表项不是有效的 UTF-8 文本");
        }
        utf8 += item;
        utf8 += kLineEnd;
    }
    if (CountsAsUtf8(userCodeset)) {
        return utf8;
    }
    const std::string codeset(userCodeset);
    auto encoded = ConvertStrictly(utf8, "UTF-8", codeset);
    if (encoded && ConvertStrictly(*encoded, codeset, "UTF-8") == utf8) {
        return *std::move(encoded);
    }
    // Some character has no place in the user's set: UTF-8 keeps it, and the mark makes
    // the reader take the file as UTF-8 before trying the user's set.
    return std::string(kUtf8Bom) + utf8;
}

bool IsStorableItem(std::string_view item) {
    return item.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

} // namespace orl::workbench
