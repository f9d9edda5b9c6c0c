#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes a version block in the VS_VERSIONINFO binary layout: the root node with a
// VS_FIXEDFILEINFO value, a StringFileInfo with one string table and, optionally, a
// VarFileInfo with a Translation var.
namespace orl::version {

struct Translation {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
};

struct VersionBlockContents {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t release = 0;
    std::uint16_t build = 0;
    // Written in this order into the Translation var; the first one is the one readers use.
    std::vector<Translation> translations{{0x0804, 1200}};
    bool withVarFileInfo = true;
    // Empty: derived from the first translation as "%04X%04X", language first.
    std::string tableKey;
    // Key and value pairs, UTF-8, written in this order.
    std::vector<std::pair<std::string, std::string>> strings;
};

// The string table key for a translation: language then code page, four upper-case hex
// digits each.
std::string StringTableKey(Translation translation);

std::vector<std::uint8_t> BuildVersionBlock(const VersionBlockContents& contents);

// The block this program carries, with its own names and the given version numbers.
VersionBlockContents ProgramVersionContents(std::uint16_t major, std::uint16_t minor,
                                            std::uint16_t release, std::uint16_t build);

} // namespace orl::version
