#pragma once

// The workbench's list files: dbc.lst (connection strings), sql.lst (statements) and
// batch.lst. A list file is text, one item a line, each line ended by CR LF.
//
// Reading: a text behind a UTF-16 byte-order mark (little or big endian) is UTF-16 and a
// NUL code unit ends it. Otherwise a NUL byte ends the text, and a text behind a UTF-8
// mark is UTF-8 (the mark is dropped); else it is taken in the user's character set when it
// is valid there, else as UTF-8, else as GB18030 (the older Windows program wrote GBK) when
// it turns back into the same bytes and no two-byte character in it ends in an ASCII byte
// (Latin-1 text would pass for GB18030 otherwise). A text that is none of these cannot be
// read without loss and counts as a file that cannot be read. Lines end at CR LF, a lone
// CR or a lone LF; a line end at the very end of the text adds no item, an empty line
// elsewhere is an empty item; nothing is trimmed and duplicates are kept.
//
// Writing: every item the format can hold in the user's character set, each followed by
// CR LF. When some item cannot be written in that set, the whole file is written as UTF-8
// behind a byte-order mark instead, so nothing is lost and the reader recognises it before
// trying any set. List files are written with mode 0600: connection strings carry passwords
// and statements may too.
//
// A C/POSIX (ASCII) codeset, an empty name and a name iconv does not know count as UTF-8.
// Errors are ListFileError with a Chinese message naming the file and the system's reason.

#include "AtomicFile.h"
#include "ListDirectory.h"
#include "ListFileError.h"
#include "ListFormat.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orl::workbench {

inline constexpr const char* kConnectionListName = "dbc.lst";
inline constexpr const char* kStatementListName = "sql.lst";
inline constexpr const char* kBatchListName = "batch.lst";

// The items of a list file as UTF-8, or nullopt when the file does not exist (including a
// symbolic link to nothing). A file that exists but cannot be read, or whose text cannot be
// decoded without loss, throws ListFileError.
std::optional<std::vector<std::string>> ReadListFile(const std::filesystem::path& path,
                                                     std::string_view userCodeset);

// Replaces the list file with the storable items of `items` (UTF-8; the others are left
// out): written to a temporary ".<name>.XXXXXX" in the same directory with mode 0600,
// synced, renamed over the file, and the directory synced. A list with no storable item
// deletes the file instead (a missing file is fine). Before the file is replaced or
// deleted, what it holds is kept beside it as "<name>.bak" (mode 0600, one generation); a
// file that cannot be read is not replaced. When `path` is a symbolic link the file it
// leads to is replaced or deleted and the link stays. On failure the old file is left
// whole, the temporary file is removed and ListFileError is thrown.
void SaveListFile(const std::filesystem::path& path, const std::vector<std::string>& items,
                  std::string_view userCodeset);

// What reading a list file at start found.
struct ListOnDisk {
    enum class State { Missing, Read, Unreadable };
    State state = State::Missing;
    std::vector<std::string> items; // what was read (State::Read)
};

// Whether the list file needs writing so that it holds `items`: never when it could not be
// read, and not when its storable items are what was read (the file stays byte for byte).
bool ListNeedsSaving(const ListOnDisk& onDisk, const std::vector<std::string>& items);

// Test seam: called with the temporary file once it is written and synced, just before it
// is renamed over the list file. nullptr (the default) calls nothing. An exception thrown
// by the hook fails the save like any other error.
void SetBeforeRenameHook(BeforeRenameHook hook);

} // namespace orl::workbench
