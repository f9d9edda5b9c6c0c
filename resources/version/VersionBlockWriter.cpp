/*
 * Builds a VS_VERSIONINFO block in memory from a VersionBlockContents. BuildVersionBlock assembles
 * a tree of Node values: a binary root holding the 52-byte fixed file info, a StringFileInfo child
 * and, when asked, a VarFileInfo child. Serialize then walks that tree depth first into
 * little-endian bytes. Each node's wLength is written as zero while its bytes are appended and is
 * patched once its children are in, so sizes come out bottom-up. ProgramVersionContents supplies
 * this program's own strings and version numbers, and StringTableKey names the string table from a
 * translation.
 */
#include "VersionBlockWriter.h"

#include "Utf8.h"
#include "VersionBlockLayout.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace orl::version {
namespace {

// These fill the VS_FIXEDFILEINFO fields after the version DWORDs, in the order FixedFileInfo
// lists them.
constexpr std::uint32_t kFixedFileInfoStrucVersion = 0x00010000;
constexpr std::uint32_t kFileFlagsMask = 0x3F;
constexpr std::uint32_t kFileOsNtWindows32 = 0x00040004;
constexpr std::uint32_t kFileTypeApp = 1;

// One node before serialization: valueLength is written as wValueLength unchanged, so whoever
// builds the node must set it in the unit its type needs, and key stays UTF-8 until Serialize
// turns it into UTF-16.
struct Node {
    std::string key;
    std::uint16_t type = kBinaryNode;
    std::uint16_t valueLength = 0; // bytes for binary values, WCHARs for text values
    std::vector<std::uint8_t> value;
    std::vector<Node> children;
};

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as the layout stores every WORD; AppendDword builds on it, so a DWORD's low word
// also comes first.
void AppendWord(Bytes& out, std::uint16_t word) {
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
}

void AppendDword(Bytes& out, std::uint32_t dword) {
    AppendWord(out, static_cast<std::uint16_t>(dword & 0xFFFF));
    AppendWord(out, static_cast<std::uint16_t>(dword >> 16));
}

// Overwrites two bytes already in out; Serialize uses it to patch wLength at offset 0 once the
// node's full size is known.
void PutWord(Bytes& out, std::size_t offset, std::uint16_t word) {
    out[offset] = static_cast<std::uint8_t>(word & 0xFF);
    out[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

// Appends zero-terminated UTF-16LE text; returns its length in WCHARs with the terminator.
std::uint16_t AppendText(Bytes& out, const std::string& text) {
    const std::u16string units = orl::text::Utf8ToUtf16(text);
    for (const char16_t unit : units) {
        AppendWord(out, unit);
    }
    AppendWord(out, 0);
    // The count includes the terminator, so "AB" appends six bytes and returns 3.
    return static_cast<std::uint16_t>(units.size() + 1);
}

void PadToDword(Bytes& out) {
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// Every node starts on a 32-bit boundary of the block, so padding relative to the node's
// own start is padding relative to the block. wLength stops at the node's last byte.
Bytes Serialize(const Node& node) {
    Bytes out;
    // Placeholder for wLength, filled in by PutWord at the end, after every child has been
    // appended.
    AppendWord(out, 0);
    AppendWord(out, node.valueLength);
    AppendWord(out, node.type);
    // Example for the root: 6 header bytes plus "VS_VERSION_INFO" as 16 WCHARs (32 bytes) make 38,
    // padded to 40, so the 52-byte fixed info ends at 92 before any child.
    AppendText(out, node.key);
    PadToDword(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const Node& child : node.children) {
        // Padding goes before each child rather than after, so wLength never counts padding after
        // the node's last value or child.
        PadToDword(out);
        const Bytes childBytes = Serialize(child);
        out.insert(out.end(), childBytes.begin(), childBytes.end());
    }
    // The size checked includes all children, so an oversized string table fails here with its own
    // key named instead of being cut by the cast below.
    if (out.size() > 0xFFFF) {
        throw std::length_error("version block node \"" + node.key + "\" exceeds 64 KiB");
    }
    PutWord(out, 0, static_cast<std::uint16_t>(out.size()));
    return out;
}

Bytes FixedFileInfo(const VersionBlockContents& contents) {
    const std::uint32_t versionMs =
        static_cast<std::uint32_t>(contents.major) << 16 | contents.minor;
    const std::uint32_t versionLs =
        static_cast<std::uint32_t>(contents.release) << 16 | contents.build;
    Bytes info;
    // Thirteen DWORDs, 52 bytes: the version pair appears twice, as file and product version, then
    // flags mask, flags, OS, type, subtype and the two date DWORDs.
    for (const std::uint32_t field :
         {kFixedFileInfoSignature, kFixedFileInfoStrucVersion, versionMs, versionLs, versionMs,
          versionLs, kFileFlagsMask, 0u, kFileOsNtWindows32, kFileTypeApp, 0u, 0u, 0u}) {
        AppendDword(info, field);
    }
    return info;
}

Node MakeNode(std::string key, std::uint16_t type) {
    Node node;
    node.key = std::move(key);
    node.type = type;
    return node;
}

Node StringNode(const std::string& key, const std::string& value) {
    Node node = MakeNode(key, kTextNode);
    // Text values count WCHARs with the terminator, so a value of "1.2.3" gives 6.
    node.valueLength = AppendText(node.value, value);
    return node;
}

Node StringFileInfo(const VersionBlockContents& contents) {
    Node table = MakeNode(contents.tableKey, kTextNode);
    // With no translations a zeroed Translation is used, which gives the key "00000000".
    if (table.key.empty()) {
        table.key = StringTableKey(contents.translations.empty() ? Translation{}
                                                                 : contents.translations.front());
    }
    // Strings become children in vector order; a repeated key is written again as given.
    for (const auto& [key, value] : contents.strings) {
        table.children.push_back(StringNode(key, value));
    }
    // A text node with no value of its own, so its wValueLength stays 0.
    Node stringFileInfo = MakeNode("StringFileInfo", kTextNode);
    stringFileInfo.children.push_back(std::move(table));
    return stringFileInfo;
}

Node VarFileInfo(const VersionBlockContents& contents) {
    Node translation = MakeNode("Translation", kBinaryNode);
    // Each translation adds four bytes, language word then code page; two translations make an
    // 8-byte value.
    for (const Translation& pair : contents.translations) {
        AppendWord(translation.value, pair.language);
        AppendWord(translation.value, pair.codePage);
    }
    // A binary node, so wValueLength counts bytes rather than WCHARs.
    translation.valueLength = static_cast<std::uint16_t>(translation.value.size());
    Node varFileInfo = MakeNode("VarFileInfo", kTextNode);
    varFileInfo.children.push_back(std::move(translation));
    return varFileInfo;
}

} // namespace

std::string StringTableKey(Translation translation) {
    // Eight hex digits plus the terminator fill the buffer exactly; {0x0804, 1200} gives
    // "080404B0".
    char key[9];
    std::snprintf(key, sizeof key, "%04X%04X", translation.language, translation.codePage);
    return key;
}

std::vector<std::uint8_t> BuildVersionBlock(const VersionBlockContents& contents) {
    Node root = MakeNode("VS_VERSION_INFO", kBinaryNode);
    root.value = FixedFileInfo(contents);
    // 52, the fixed file info's size in bytes, as a binary value needs.
    root.valueLength = static_cast<std::uint16_t>(root.value.size());
    root.children.push_back(StringFileInfo(contents));
    // StringFileInfo always comes first; VarFileInfo follows it only when withVarFileInfo is set.
    if (contents.withVarFileInfo) {
        root.children.push_back(VarFileInfo(contents));
    }
    return Serialize(root);
}

VersionBlockContents ProgramVersionContents(std::uint16_t major, std::uint16_t minor,
                                            std::uint16_t release, std::uint16_t build) {
    const std::string productVersion =
        std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(release);
    VersionBlockContents contents;
    contents.major = major;
    contents.minor = minor;
    contents.release = release;
    contents.build = build;
    contents.strings = {
        {"CompanyName", "Morvane"},
        {"FileDescription", "Morvane Orlentis 工具"},
        {"FileVersion", productVersion + '.' + std::to_string(build)},
        {"InternalName", "orlentis"},
        {"LegalCopyright", "Copyright © 2026 Morvane"},
        {"OriginalFilename", "orlentis"},
        {"ProductName", "Orlentis"},
        {"ProductVersion", productVersion},
        {"Comments", "SQL workbench over ODBC"},
    };
    return contents;
}

} // namespace orl::version
