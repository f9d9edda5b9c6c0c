#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A version block in the VS_VERSIONINFO layout, parsed into its tree of nodes, with a path
// lookup in the manner of the platform's VerQueryValue.
namespace orl::framework {

struct VersionNode {
    std::string key;                 // UTF-8
    std::uint16_t type = 0;          // 0 binary, 1 text
    std::vector<std::uint8_t> value; // as stored, cut to the node's own bytes
    std::vector<VersionNode> children;
};

// nullopt when the root node itself cannot be read; damaged children are dropped.
std::optional<VersionNode> ParseVersionBlock(std::span<const std::uint8_t> block);

// `path` is a backslash-separated list of keys compared ignoring ASCII case, such as
// "\StringFileInfo\080404B0\CompanyName"; "\" is the root. nullptr when not found.
const VersionNode* QueryVersionValue(const VersionNode& root, std::string_view path);

// A text value in UTF-8, up to its terminator.
std::string VersionText(const VersionNode& node);

} // namespace orl::framework
