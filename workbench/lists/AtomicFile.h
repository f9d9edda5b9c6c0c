#pragma once

// Files that are replaced whole or not at all, for the list files. Failures throw
// ListFileError naming `shownPath`, the path the user knows the file by.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orl::workbench {

// The file's bytes, or nullopt when it does not exist.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Follows symbolic links in the last component, so that the file a link leads to is the
// one replaced (the link itself stays). Directories on the way need no resolving: the
// temporary file and the rename stay in the directory the final name lives in.
std::filesystem::path FollowSymlinks(std::filesystem::path path, std::string_view action,
                                     const std::filesystem::path& shownPath);

// Deletes `target`; a missing file is fine.
void DeleteListFile(const std::filesystem::path& target, const std::filesystem::path& shownPath);

// Called with the temporary file once it is written and synced, just before the rename.
using BeforeRenameHook = void (*)(const std::filesystem::path& temporaryFile);

// Writes `bytes` to a temporary file beside `target` (mode 0600: lists hold passwords and
// statements), syncs it, renames it over `target` and syncs the directory. On failure
// `target` is left whole and the temporary file is removed.
void ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                           const std::filesystem::path& shownPath, BeforeRenameHook hook);

// Keeps what `target` holds now as "<name>.bak" beside it (one generation), before the
// list is replaced or deleted. A file that cannot be read stops the save: it is never
// written over.
void KeepPreviousVersion(const std::filesystem::path& target,
                         const std::filesystem::path& shownPath);

} // namespace orl::workbench
