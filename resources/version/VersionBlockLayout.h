#pragma once

// The layout of the program's version block (the VS_VERSIONINFO binary layout), shared by
// the writer that makes it at build time and the reader in the window framework.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orl::version {

// The executable's section holding the block (version_block.S.in names it too).
inline constexpr std::string_view kVersionSection = ".orlentis_version";

// A node's wType: a binary value, or zero-terminated UTF-16 text.
inline constexpr std::uint16_t kBinaryNode = 0;
inline constexpr std::uint16_t kTextNode = 1;

// VS_FIXEDFILEINFO, the root node's value: 13 DWORDs, the signature first, then the
// structure version and the file version's high and low DWORDs.
inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr std::size_t kFixedFileInfoSize = 52;
inline constexpr std::size_t kFileVersionMsOffset = 8;
inline constexpr std::size_t kFileVersionLsOffset = 12;

} // namespace orl::version
