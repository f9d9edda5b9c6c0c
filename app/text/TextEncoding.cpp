#include "TextEncoding.h"

#include <cerrno>
#include <iconv.h>

namespace orl::text {
namespace {

bool CountsAsUtf8(const std::string& codeset) {
    return codeset.empty() || codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968" ||
           codeset == "ASCII" || codeset == "US-ASCII";
}

} // namespace

UserEncoding::UserEncoding(std::string codeset) : codeset_(std::move(codeset)), utf8_(CountsAsUtf8(codeset_)) {}

std::string UserEncoding::FromUtf8(std::string_view text) const {
    return utf8_ ? std::string(text) : ConvertText(text, "UTF-8", codeset_.c_str());
}

std::string UserEncoding::ToUtf8(std::string_view text) const {
    return utf8_ ? std::string(text) : ConvertText(text, codeset_.c_str(), "UTF-8");
}

std::string ConvertText(std::string_view text, const char* from, const char* to) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::string out(text.size() * 4 + 16, '\0');
    char* input = const_cast<char*>(text.data());
    std::size_t inputLeft = text.size();
    std::size_t written = 0;
    while (inputLeft > 0) {
        char* output = out.data() + written;
        std::size_t outputLeft = out.size() - written;
        std::size_t result = iconv(converter, &input, &inputLeft, &output, &outputLeft);
        written = out.size() - outputLeft;
        if (result != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else { // an invalid or unconvertible sequence: skip one byte
            if (written == out.size())
                out.resize(out.size() * 2);
            out[written++] = '?';
            ++input;
            --inputLeft;
        }
    }
    iconv_close(converter);
    out.resize(written);
    return out;
}

} // namespace orl::text
