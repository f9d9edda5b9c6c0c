#pragma once

// The bytes of a list file (see ListFiles.h for the format) and its items.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orl::workbench {

// The text of a list file as UTF-8, or nullopt when it cannot be decoded without loss.
// A NUL ends the text.
std::optional<std::string> DecodeListText(std::string_view bytes, std::string_view userCodeset);

// The storable items, each followed by CR LF, in the user's character set, or as UTF-8
// behind a byte-order mark when some item has no place in it. An item that is no UTF-8
// throws ListFileError naming `path`.
std::string EncodeListText(const std::vector<std::string>& items, std::string_view userCodeset,
                           const std::filesystem::path& path);

// Whether the format can hold the item: a line break or a NUL inside it cannot be written.
bool IsStorableItem(std::string_view item);

} // namespace orl::workbench
