/*
 * Parses a VS_VERSIONINFO-style byte block into a tree of VersionNode and answers path lookups on
 * that tree. ParseNode reads one node's header, key and value, and ParseChildren then walks the
 * remaining bytes as child nodes at 32-bit boundaries, recursing no deeper than kMaxDepth. Every
 * length is clamped to the end of the enclosing node, so a damaged block gives a truncated tree
 * instead of a read past the buffer. QueryVersionValue descends by backslash-separated keys, and
 * VersionText turns a node's UTF-16LE value into UTF-8.
 */
#include "VersionInfoTree.h"

#include "Utf8.h"
#include "VersionBlockLayout.h"

#include <algorithm>

namespace orl::framework {
namespace {

using Block = std::span<const std::uint8_t>;

constexpr std::size_t kNodeHeaderSize = 6;
using version::kTextNode;
// Real blocks are four levels deep; the limit keeps a damaged block from recursing deeply.
constexpr int kMaxDepth = 8;

// A little-endian 16-bit read; callers must keep offset + 2 within the block.
std::uint16_t WordAt(Block block, std::size_t offset) {
    return static_cast<std::uint16_t>(block[offset] | block[offset + 1] << 8);
}

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays 16.
std::size_t AlignToDword(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// The zero-terminated UTF-16LE text at [begin, end); sets `next` past the terminator.
std::optional<std::u16string> ReadTerminatedText(Block block, std::size_t begin, std::size_t end,
                                                 std::size_t& next) {
    std::u16string units;
    // Only whole 16-bit units before `end` are read, so an odd trailing byte is ignored. If no
    // terminator lies in range the result is nullopt, which fails the node.
    for (std::size_t offset = begin; offset + 2 <= end; offset += 2) {
        const char16_t unit = WordAt(block, offset);
        if (unit == 0) {
            next = offset + 2;
            return units;
        }
        units.push_back(unit);
    }
    return std::nullopt;
}

struct ParsedNode {
    VersionNode node;
    std::size_t end = 0;
};

std::optional<ParsedNode> ParseNode(Block block, std::size_t offset, std::size_t limit, int depth);

void ParseChildren(Block block, std::size_t offset, std::size_t end, int depth,
                   VersionNode& parent) {
    // A child whose 6-byte header would not fit before `end` stops the loop.
    for (offset = AlignToDword(offset); offset + kNodeHeaderSize <= end;) {
        auto child = ParseNode(block, offset, end, depth + 1);
        // A child that fails to parse is dropped along with every later sibling, but siblings
        // already read are kept.
        if (!child) {
            return;
        }
        parent.children.push_back(std::move(child->node));
        // Each child's end is at least 6 bytes past its start, or `end` itself, so the loop always
        // moves forward.
        offset = AlignToDword(child->end);
    }
}

// A node is wLength, wValueLength, wType, the zero-terminated key, padding to 32 bits, the
// value (wValueLength bytes, or WCHARs for text), padding, then the children. Lengths that
// run past the enclosing node are cut to it rather than trusted.
std::optional<ParsedNode> ParseNode(Block block, std::size_t offset, std::size_t limit, int depth) {
    // offset + 6 <= limit also keeps the three header reads inside the block, because limit never
    // exceeds the block size.
    if (depth > kMaxDepth || offset + kNodeHeaderSize > limit) {
        return std::nullopt;
    }
    const std::uint16_t length = WordAt(block, offset);
    const std::uint16_t valueLength = WordAt(block, offset + 2);
    const std::uint16_t type = WordAt(block, offset + 4);
    // A length below the header size leaves no room for a key and would stop the parent's loop
    // from moving forward.
    if (length < kNodeHeaderSize) {
        return std::nullopt;
    }
    // For example, a node at offset 100 that claims length 500, inside a parent ending at 300, is
    // cut to end at 300.
    const std::size_t end = std::min(offset + length, limit);
    std::size_t afterKey = 0;
    const auto key = ReadTerminatedText(block, offset + kNodeHeaderSize, end, afterKey);
    if (!key) {
        return std::nullopt;
    }
    ParsedNode parsed;
    parsed.node.key = text::Utf16ToUtf8(*key);
    parsed.node.type = type;
    parsed.end = end;
    // afterKey is at most `end`, but aligning it can pass `end`, so it is clamped a second time.
    const std::size_t valueBegin = std::min(AlignToDword(afterKey), end);
    // For text nodes wValueLength counts 16-bit units, so 5 becomes 10 bytes; for other nodes it
    // counts bytes.
    const std::size_t valueBytes = type == kTextNode ? valueLength * std::size_t{2} : valueLength;
    const std::size_t valueEnd = std::min(valueBegin + valueBytes, end);
    parsed.node.value.assign(block.begin() + valueBegin, block.begin() + valueEnd);
    // Children follow the value, so a node whose value runs to `end` gets no children.
    ParseChildren(block, valueEnd, end, depth, parsed.node);
    return parsed;
}

// Case folding covers ASCII only: bytes outside A to Z, including UTF-8 sequences, must match
// exactly.
bool KeyEquals(std::string_view key, std::string_view wanted) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return key.size() == wanted.size() &&
           std::equal(key.begin(), key.end(), wanted.begin(),
                      [&](char a, char b) { return fold(a) == fold(b); });
}

// When keys repeat, the first matching child wins.
const VersionNode* FindChild(const VersionNode& parent, std::string_view key) {
    const auto found =
        std::find_if(parent.children.begin(), parent.children.end(),
                     [&](const VersionNode& child) { return KeyEquals(child.key, key); });
    return found == parent.children.end() ? nullptr : &*found;
}

} // namespace

std::optional<VersionNode> ParseVersionBlock(std::span<const std::uint8_t> block) {
    // The root spans the block from offset 0 at depth 0; any bytes past its own wLength are
    // ignored.
    auto parsed = ParseNode(block, 0, block.size(), 0);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(parsed->node);
}

const VersionNode* QueryVersionValue(const VersionNode& root, std::string_view path) {
    const VersionNode* node = &root;
    while (node != nullptr && !path.empty()) {
        const std::size_t separator = path.find('\\');
        const std::string_view key = path.substr(0, separator);
        path =
            separator == std::string_view::npos ? std::string_view{} : path.substr(separator + 1);
        // Empty keys are skipped, so a leading, trailing or doubled separator is harmless. For
        // example, "\VarFileInfo\Translation" splits into "", "VarFileInfo" and "Translation".
        if (!key.empty()) {
            node = FindChild(*node, key);
        }
    }
    // nullptr as soon as a key has no matching child; the root itself for an empty path.
    return node;
}

std::string VersionText(const VersionNode& node) {
    std::u16string units;
    // Reading stops at the first NUL or at the last whole unit, so a value without a terminator is
    // still read.
    for (std::size_t offset = 0; offset + 2 <= node.value.size(); offset += 2) {
        const auto unit = static_cast<char16_t>(node.value[offset] | node.value[offset + 1] << 8);
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    return text::Utf16ToUtf8(units);
}

} // namespace orl::framework
