#pragma once

#include <filesystem>
#include <functional>

namespace orl::workbench {

// The directory the list files live in: the running executable's directory when the user
// may write there, else $XDG_CONFIG_HOME/orlentis (an absolute XDG_CONFIG_HOME only;
// default $HOME/.config/orlentis, HOME from the password database when unset), created
// with mode 0700 together with any missing parents. Never the current directory. The
// choice is made once a run (a failed choice is tried again at the next call). Throws
// ListFileError when the fallback cannot be created or no home directory is known.
std::filesystem::path ListDirectory();

// The same choice for a given executable directory (empty: unknown) and writability test.
std::filesystem::path
ListDirectory(const std::filesystem::path& executableDirectory,
              const std::function<bool(const std::filesystem::path&)>& isWritable);

// The running executable's directory from /proc/self/exe; empty when it cannot be read.
std::filesystem::path ExecutableDirectory();

// Test seam: ListDirectory() gives this directory instead while it is not empty.
void SetListDirectoryForTesting(const std::filesystem::path& directory);

} // namespace orl::workbench
