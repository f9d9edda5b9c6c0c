/*
 * Fills TFileVerInfo from an executable's version section. The constructor reads the section bytes
 * and parses them into a VersionNode tree. It then takes the four version numbers from the fixed
 * part, builds the string-table path from the first Translation entry, and copies each known
 * string found under that path. Any step that fails stops the constructor and leaves the remaining
 * fields at their defaults.
 */
#include "FVI.h"

#include "ElfSection.h"
#include "VersionBlockLayout.h"
#include "VersionInfoTree.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace orl::framework {
namespace {

using version::kFileVersionLsOffset;
using version::kFileVersionMsOffset;
using version::kFixedFileInfoSignature;
using version::kFixedFileInfoSize;
using version::kVersionSection;

// Maps each string key to the member it fills, so ReadStrings can set fields through pointers to
// members. QueryVersionValue matches these keys ignoring ASCII case.
constexpr std::pair<std::string_view, std::string TFileVerInfo::*> kStringFields[] = {
    {"CompanyName", &TFileVerInfo::CompanyName},
    {"ProductName", &TFileVerInfo::ProductName},
    {"ProductVersion", &TFileVerInfo::ProductVersion},
    {"FileVersion", &TFileVerInfo::FileVersion},
    {"FileDescription", &TFileVerInfo::FileDescription},
    {"InternalName", &TFileVerInfo::InternalName},
    {"OriginalFilename", &TFileVerInfo::OriginalFilename},
    {"LegalCopyright", &TFileVerInfo::LegalCopyright},
    {"LegalTrademarks", &TFileVerInfo::LegalTrademarks},
    {"Comments", &TFileVerInfo::Comments},
};

// A little-endian 32-bit read; the caller must keep offset + 4 within `bytes`.
std::uint32_t DwordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

int HighWord(std::uint32_t value) {
    return static_cast<int>(value >> 16);
}

int LowWord(std::uint32_t value) {
    return static_cast<int>(value & 0xFFFF);
}

// Without a readable fixed part (too short, or not signed as one) the block is not trusted
// at all: the strings are left empty too, not only the numbers.
bool ReadFixedFileInfo(const VersionNode& root, TFileVerInfo& info) {
    // The path "\\" names the root itself, because QueryVersionValue skips empty keys, so the
    // root's own value holds the fixed part.
    const VersionNode* fixed = QueryVersionValue(root, "\\");
    if (fixed == nullptr || fixed->value.size() < kFixedFileInfoSize ||
        DwordAt(fixed->value, 0) != kFixedFileInfoSignature) {
        return false;
    }
    const std::uint32_t versionMs = DwordAt(fixed->value, kFileVersionMsOffset);
    const std::uint32_t versionLs = DwordAt(fixed->value, kFileVersionLsOffset);
    // For example, a most-significant dword of 0x00010002 and a least-significant dword of
    // 0x00030004 read as version 1.2.3.4.
    info.MajorVersion = HighWord(versionMs);
    info.MinorVersion = LowWord(versionMs);
    info.Release = HighWord(versionLs);
    info.Build = LowWord(versionLs);
    return true;
}

// "\StringFileInfo\LLLLCCCC\" for the first language and code page pair of the Translation
// var; nullopt when there is none.
std::optional<std::string> StringTablePath(const VersionNode& root) {
    const VersionNode* translation = QueryVersionValue(root, "\\VarFileInfo\\Translation");
    if (translation == nullptr || translation->value.size() < 4) {
        return std::nullopt;
    }
    const auto& pair = translation->value;
    // Both values are 16-bit little-endian: bytes 01 02 03 04 give language 0x0201 and code page
    // 0x0403, and the path \StringFileInfo\02010403\.
    const unsigned language = pair[0] | pair[1] << 8;
    const unsigned codePage = pair[2] | pair[3] << 8;
    // The path is always 25 characters, because %04X of a 16-bit value is exactly four digits, so
    // it fits in 32 bytes with its terminator.
    char path[32];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04X%04X\\", language, codePage);
    return path;
}

// A key missing from the table leaves its field untouched. A key that is present but has no text
// sets its field to empty.
void ReadStrings(const VersionNode& root, const std::string& tablePath, TFileVerInfo& info) {
    for (const auto& [key, field] : kStringFields) {
        const VersionNode* value = QueryVersionValue(root, tablePath + std::string(key));
        if (value != nullptr) {
            info.*field = VersionText(*value);
        }
    }
}

} // namespace

TFileVerInfo::TFileVerInfo(const std::string& fileName) {
    const auto block = ReadElfSection(fileName, kVersionSection);
    // A missing section and an empty one are treated alike, and every field keeps its default.
    if (!block || block->empty()) {
        return;
    }
    const auto root = ParseVersionBlock(*block);
    if (!root || !ReadFixedFileInfo(*root, *this)) {
        return;
    }
    // Strings are read only when a Translation entry exists; the numbers set above are kept even
    // when it does not.
    if (const auto tablePath = StringTablePath(*root)) {
        ReadStrings(*root, *tablePath, *this);
    }
}

} // namespace orl::framework
