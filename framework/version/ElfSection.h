#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orl::framework {

// The contents of the section called `sectionName` in the ELF file at `path` (ELF32 or ELF64,
// either byte order), found through the section header table and its string table.
// nullopt when the file cannot be read, is not ELF, is damaged, or has no such section.
// A section that occupies no file space (SHT_NOBITS) reads as empty.
std::optional<std::vector<std::uint8_t>> ReadElfSection(const std::string& path,
                                                        std::string_view sectionName);

} // namespace orl::framework
