// Build-time tool: writes the program's version block.
// Usage: make_version_block <output file> <major> <minor> <release> <build>

#include "VersionBlockWriter.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

// Accepts only a whole decimal number that fits 16 bits: from_chars rejects empty text, signs and
// values over 65535, and the end check rejects trailing characters, so "7x" and "70000" both give
// nullopt.
std::optional<std::uint16_t> ParseWord(std::string_view text) {
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    // Exit status 2 marks bad arguments, 1 a failed write.
    if (argc != 6) {
        std::cerr << "usage: " << argv[0] << " <output> <major> <minor> <release> <build>\n";
        return 2;
    }
    std::uint16_t numbers[4];
    for (int i = 0; i < 4; ++i) {
        const auto number = ParseWord(argv[i + 2]);
        if (!number) {
            std::cerr << argv[0] << ": not a number from 0 to 65535: " << argv[i + 2] << '\n';
            return 2;
        }
        numbers[i] = *number;
    }
    const auto block = orl::version::BuildVersionBlock(
        orl::version::ProgramVersionContents(numbers[0], numbers[1], numbers[2], numbers[3]));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size()));
    // Closing before the check lets a failed open, write or flush show in the stream state, so one
    // test covers all three.
    out.close();
    if (!out) {
        std::cerr << argv[0] << ": cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
