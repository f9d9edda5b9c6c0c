#pragma once

// The workbench's list files: dbc.lst (connection strings), sql.lst (statements) and
// batch.lst. A list file is text, one item a line, each line ended by CR LF.
//
// Reading: the whole file is one text and a NUL byte ends it. A text that starts with a
// UTF-8 byte-order mark and is valid UTF-8 after it is UTF-8 (the mark is dropped).
// Otherwise the text is taken in the user's character set when it is valid there, else as
// GB18030 when it is valid there (the older Windows program wrote GBK), else as UTF-8 with
// every invalid byte replaced by U+FFFD; decoding never fails. Lines end at CR LF, a lone
// CR or a lone LF; a line end at the very end of the text adds no item, an empty line
// elsewhere is an empty item; nothing is trimmed and duplicates are kept.
//
// Writing: every item in the user's character set, each followed by CR LF. When some item
// cannot be written in that set, the whole file is written as UTF-8 behind a byte-order
// mark instead, so nothing is lost and the reader recognises it before trying any set.
//
// A C/POSIX (ASCII) codeset, an empty name and a name iconv does not know count as UTF-8.
// Errors are ListFileError with a Chinese message naming the file and the system's reason.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orl::workbench {

inline constexpr const char* kConnectionListName = "dbc.lst";
inline constexpr const char* kStatementListName = "sql.lst";
inline constexpr const char* kBatchListName = "batch.lst";

// Messages: 无法读取文件 "<path>"：<reason>, 无法保存文件 …, 无法删除文件 …, 无法创建目录 ….
class ListFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The directory the list files live in: the running executable's directory when the user
// may write there, else $XDG_CONFIG_HOME/orlentis (an absolute XDG_CONFIG_HOME only;
// default $HOME/.config/orlentis, HOME from the password database when unset), created
// with mode 0700 together with any missing parents. Never the current directory. Throws
// ListFileError when the fallback cannot be created or no home directory is known.
std::filesystem::path ListDirectory();

// The same choice for a given executable directory (empty: unknown) and writability test.
std::filesystem::path
ListDirectory(const std::filesystem::path& executableDirectory,
              const std::function<bool(const std::filesystem::path&)>& isWritable);

// The running executable's directory from /proc/self/exe; empty when it cannot be read.
std::filesystem::path ExecutableDirectory();

// The items of a list file as UTF-8, or nullopt when the file does not exist (including a
// symbolic link to nothing). A file that exists but cannot be read throws ListFileError.
std::optional<std::vector<std::string>> ReadListFile(const std::filesystem::path& path,
                                                     std::string_view userCodeset);

// Replaces the list file with `items` (UTF-8, none holding CR, LF or NUL): written to a
// temporary ".<name>.XXXXXX" in the same directory, synced, renamed over the file, and the
// directory synced. The file gets mode 0600 when `ownerOnly` (connection strings carry
// passwords); otherwise an existing file keeps its mode and a new one gets 0666 & ~umask.
// An empty list deletes the file (a missing file is fine). When `path` is a symbolic link
// the file it leads to is replaced or deleted and the link stays. On failure the old file
// is left whole, the temporary file is removed and ListFileError is thrown.
void SaveListFile(const std::filesystem::path& path, const std::vector<std::string>& items,
                  std::string_view userCodeset, bool ownerOnly);

// Test seam: ListDirectory() gives this directory instead while it is not empty.
void SetListDirectoryForTesting(const std::filesystem::path& directory);

// Test seam: called with the temporary file once it is written and synced, just before it
// is renamed over the list file. nullptr (the default) calls nothing. An exception thrown
// by the hook fails the save like any other error.
using BeforeRenameHook = void (*)(const std::filesystem::path& temporaryFile);
void SetBeforeRenameHook(BeforeRenameHook hook);

} // namespace orl::workbench
