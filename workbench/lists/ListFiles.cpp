/*
 * Reads and saves list files. Reading runs ReadWholeFile, then DecodeListText, then SplitLines.
 * Saving drops the unstorable items, follows symbolic links to the real file, encodes and keeps a
 * backup, then either deletes the target or replaces it atomically. ListNeedsSaving compares the
 * storable items with what was read at start. The before-rename hook is a process-wide atomic
 * pointer, loaded once per save.
 */
#include "ListFiles.h"

#include "AtomicFile.h"
#include "Lines.h"
#include "ListFormat.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace fs = std::filesystem;

namespace orl::workbench {
namespace {

std::atomic<BeforeRenameHook> beforeRenameHook{nullptr};

} // namespace

std::optional<std::vector<std::string>> ReadListFile(const fs::path& path,
                                                     std::string_view userCodeset) {
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<std::string> text = DecodeListText(*bytes, userCodeset);
    if (!text) {
        std::string reason = "文本既不是本地字符集（";
        // An empty codeset name is reported as UTF-8, the same way an empty name counts as UTF-8
        // elsewhere.
        reason += userCodeset.empty() ? std::string_view("UTF-8") : userCodeset;
        reason += "）的，也不是 UTF-8 或 GB18030 的";
        Fail(kReadAction, path, reason);
    }
    return orl::text::SplitLines(*text);
}

void SaveListFile(const fs::path& path, const std::vector<std::string>& items,
                  std::string_view userCodeset) {
    // Empty means no storable item is left. For example, {"a\nb"} leaves nothing, so the file is
    // deleted instead of written as an empty file.
    const bool empty = std::none_of(items.begin(), items.end(), IsStorableItem);
    const std::string_view action = empty ? kDeleteAction : kSaveAction;
    const fs::path target = FollowSymlinks(path, action, path);
    const std::string bytes = empty ? std::string() : EncodeListText(items, userCodeset, path);
    // Encoding runs before the backup and before the delete or replace. An item that is no UTF-8
    // therefore throws before anything on disk changes.
    KeepPreviousVersion(target, path);
    if (empty) {
        DeleteListFile(target, path);
    } else {
        ReplaceFileAtomically(target, bytes, path, beforeRenameHook.load());
    }
}

bool ListNeedsSaving(const ListOnDisk& onDisk, const std::vector<std::string>& items) {
    std::vector<std::string> storable;
    std::copy_if(items.begin(), items.end(), std::back_inserter(storable), IsStorableItem);
    switch (onDisk.state) {
    // A file that could not be read is never overwritten, whatever the items are.
    case ListOnDisk::State::Unreadable:
        return false;
    case ListOnDisk::State::Missing:
        return !storable.empty();
    case ListOnDisk::State::Read:
        break;
    }
    // The comparison comes after the unstorable items are dropped. So {"x", "a\nb"} against a read
    // {"x"} needs no save.
    return storable != onDisk.items;
}

void SetBeforeRenameHook(BeforeRenameHook hook) {
    beforeRenameHook.store(hook);
}

} // namespace orl::workbench
