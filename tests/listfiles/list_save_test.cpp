// Saving a list: deletion, file modes, links, and the old file surviving every failure.
#include "ListFiles.h"
#include "ScratchDirectory.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace listfiles_test {
namespace {

using orl::workbench::ListFileError;
using orl::workbench::ReadListFile;
using orl::workbench::SaveListFile;
using orl::workbench::SetBeforeRenameHook;
using Items = std::vector<std::string>;

// CRLF endings and an empty line make the checks byte-exact rather than item-based; every failure
// test expects exactly these bytes back at the list path.
const std::string kOldList = "Driver=SQLite3;Database=/srv/old.db;PWD=old\r\n\r\nDSN=kept\r\n";

class ListFileSave : public ::testing::Test {
protected:
    // Clears the hook after every test, so a hook that throws or exits can never reach another
    // test's saves.
    void TearDown() override { SetBeforeRenameHook(nullptr); }

    // The message the save is expected to fail with.
    void ExpectSaveFails(const Items& items, std::string_view action, int error) {
        // The message must equal the one built from the action text, the list path and the errno
        // value, so both the failing step and its cause are checked.
        try {
            SaveListFile(list_, items, "UTF-8");
            // Reached only when the save returns normally; an exception of another type escapes
            // and fails the test on its own.
            ADD_FAILURE() << "no exception";
        } catch (const ListFileError& failure) {
            EXPECT_EQ(failure.what(), ErrorMessage(action, list_, error));
        }
    }
    // The old list whole, beside it at most its copy, and no temporary file left.
    void ExpectOldListWholeAndAlone() {
        EXPECT_EQ(FileBytes(list_), kOldList);
        std::set<std::string> entries = EntriesOf(scratch_.Path());
        // A backup exists or not depending on how far the save got; when it does, it must be a
        // full copy of the old list.
        if (entries.erase("dbc.lst.bak") == 1) {
            EXPECT_EQ(FileBytes(scratch_ / "dbc.lst.bak"), kOldList);
        }
        // With the backup taken out, only the list may remain, so any temporary file the failed
        // save left behind shows up here.
        EXPECT_EQ(entries, std::set<std::string>{"dbc.lst"});
    }

    ScratchDirectory scratch_;
    // Declared after scratch_ because it is built from it; members initialise in declaration
    // order.
    fs::path list_ = scratch_ / "dbc.lst";
};

TEST_F(ListFileSave, EmptyListDeletesTheFileKeepingItsCopyAndAMissingOneIsFine) {
    WriteFileBytes(list_, kOldList);
    SaveListFile(list_, {}, "UTF-8");
    EXPECT_FALSE(fs::exists(list_));
    EXPECT_EQ(FileBytes(scratch_ / "dbc.lst.bak"), kOldList);
    // The second empty save finds no file at all and must still succeed, leaving the backup
    // untouched.
    EXPECT_NO_THROW(SaveListFile(list_, {}, "UTF-8"));
    EXPECT_EQ(EntriesOf(scratch_.Path()), std::set<std::string>{"dbc.lst.bak"});
}

// A file that cannot be read is never written over nor deleted.
TEST_F(ListFileSave, FileThatCannotBeReadIsNeitherReplacedNorDeleted) {
    // A directory at the list path makes reading it fail with EISDIR before anything is written or
    // deleted.
    fs::create_directory(list_);
    WriteFileBytes(list_ / "inside", "x");
    // An empty list takes the deletion path and a non-empty one the replacement path; both must
    // refuse.
    for (const Items& items : {Items{}, Items{"DSN=new"}}) {
        ExpectSaveFails(items, "无法读取文件", EISDIR);
        EXPECT_EQ(FileBytes(list_ / "inside"), "x");
        EXPECT_EQ(EntriesOf(scratch_.Path()), std::set<std::string>{"dbc.lst"});
    }
}

TEST_F(ListFileSave, EachReplacementKeepsThePreviousVersionAsBak) {
    WriteFileBytes(list_, kOldList, 0644);
    SaveListFile(list_, {"DSN=second"}, "UTF-8");
    EXPECT_EQ(FileBytes(scratch_ / "dbc.lst.bak"), kOldList);
    // The backup is 0600 even though the old list was 0644.
    EXPECT_EQ(ModeOf(scratch_ / "dbc.lst.bak"), 0600u);
    SaveListFile(list_, {"DSN=third"}, "UTF-8");
    EXPECT_EQ(FileBytes(list_), "DSN=third\r\n");
    // The second save overwrote the backup with the first save's result, so only one older version
    // is kept.
    EXPECT_EQ(FileBytes(scratch_ / "dbc.lst.bak"), "DSN=second\r\n"); // one generation
    EXPECT_EQ(EntriesOf(scratch_.Path()), (std::set<std::string>{"dbc.lst", "dbc.lst.bak"}));
}

struct ModeCase {
    const char* name;
    // The umask in force during the save; existingMode is the mode of an old list, or nullopt when
    // none exists.
    mode_t umask;
    std::optional<mode_t> existingMode;
};

TEST_F(ListFileSave, ListsAre0600WhateverTheUmaskAndTheOldMode) {
    const ModeCase cases[] = {
        {"new list, permissive umask", 0000, std::nullopt},
        {"new list, umask 022", 0022, std::nullopt},
        {"list that was 0644", 0022, 0644},
        {"list that was 0666, permissive umask", 0000, 0666},
        {"list that was 0640", 0000, 0640},
    };
    // In every case 0600 differs from both the old mode and 0666 masked by the umask (0666, 0644),
    // so the expected mode cannot come from either.
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty directory; remove on a missing path just returns false.
        fs::remove(list_);
        fs::remove(scratch_ / "dbc.lst.bak");
        if (c.existingMode) {
            WriteFileBytes(list_, kOldList, *c.existingMode);
        }
        UmaskScope umask(c.umask);
        SaveListFile(list_, {"DSN=a;PWD=secret"}, "UTF-8");
        EXPECT_EQ(ModeOf(list_), 0600u);
        EXPECT_EQ(FileBytes(list_), "DSN=a;PWD=secret\r\n");
        if (c.existingMode) {
            EXPECT_EQ(ModeOf(scratch_ / "dbc.lst.bak"), 0600u);
        }
    }
}

// The link sits in the scratch directory and its target in shared, so where the backup and
// temporary appear shows which directory the save works in.
TEST_F(ListFileSave, ThroughASymlinkTheLinkedFileIsReplacedAndTheLinkStays) {
    const fs::path shared = scratch_ / "shared";
    fs::create_directory(shared);
    WriteFileBytes(shared / "dbc.lst", kOldList, 0644);
    fs::create_symlink("shared/dbc.lst", list_);

    SaveListFile(list_, {"DSN=new"}, "UTF-8");
    EXPECT_TRUE(fs::is_symlink(list_));
    EXPECT_EQ(FileBytes(shared / "dbc.lst"), "DSN=new\r\n");
    EXPECT_EQ(ModeOf(shared / "dbc.lst"), 0600u);
    EXPECT_EQ(EntriesOf(shared), (std::set<std::string>{"dbc.lst", "dbc.lst.bak"}));
    // Nothing is created beside the link itself: it stays a link, next to the shared directory.
    EXPECT_EQ(EntriesOf(scratch_.Path()), (std::set<std::string>{"dbc.lst", "shared"}));

    // An empty list deletes the linked file, not the link.
    SaveListFile(list_, {}, "UTF-8");
    EXPECT_TRUE(fs::is_symlink(list_));
    EXPECT_FALSE(fs::exists(shared / "dbc.lst"));

    SaveListFile(list_, {"DSN=again"}, "UTF-8"); // through the link that now dangles
    EXPECT_TRUE(fs::is_symlink(list_));
    EXPECT_EQ(FileBytes(shared / "dbc.lst"), "DSN=again\r\n");
}

TEST_F(ListFileSave, UnwritableDirectoryThrowsAndKeepsTheOldFile) {
    // Directory permissions do not stop root, so this failure cannot be produced that way; the
    // size-limit test covers root.
    if (RunningAsRoot()) {
        GTEST_SKIP() << "root writes into a 0500 directory; the file size limit proves the "
                        "same as root";
    }
    WriteFileBytes(list_, kOldList, 0600);
    // 0500 still lets the old list be read but forbids creating files in the directory, so the
    // save fails with EACCES.
    ASSERT_EQ(::chmod(scratch_.Path().c_str(), 0500), 0);
    ExpectSaveFails({"DSN=new"}, "无法保存文件", EACCES);
    // Write permission returns before the checks so the scratch directory's entries can be removed
    // again.
    ASSERT_EQ(::chmod(scratch_.Path().c_str(), 0700), 0);
    ExpectOldListWholeAndAlone();
}

TEST_F(ListFileSave, WriteFailureThrowsRemovesTheTemporaryAndKeepsTheOldFile) {
    WriteFileBytes(list_, kOldList, 0600);
    // 1000 items of 100 bytes plus CRLF make 102000 bytes, far beyond the 4096-byte limit set
    // below.
    const Items bigList(1000, std::string(100, 'x'));
    // A file size limit fails the write for root too; the child carries the limit.
    const int status = ExitStatusOfChild([&] {
        // Ignoring SIGXFSZ turns a write past the limit into an EFBIG error instead of the signal
        // ending the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits both 4096 bytes.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            SaveListFile(list_, bigList, "UTF-8");
            return 1;
        } catch (const ListFileError& failure) {
            return failure.what() == ErrorMessage("无法保存文件", list_, EFBIG) ? 0 : 2;
        }
    });
    EXPECT_EQ(status, 0) << "1: saved despite the limit, 2: other message";
    ExpectOldListWholeAndAlone();
}

TEST_F(ListFileSave, ExceptionBeforeRenameRemovesTheTemporaryAndKeepsTheOldFile) {
    WriteFileBytes(list_, kOldList, 0600);
    // The hook's exception reaches the caller unchanged, and the save must still remove its
    // temporary on the way out.
    SetBeforeRenameHook([](const fs::path&) { throw std::runtime_error("interrupted"); });
    EXPECT_THROW(SaveListFile(list_, {"DSN=new"}, "UTF-8"), std::runtime_error);
    ExpectOldListWholeAndAlone();
}

TEST_F(ListFileSave, CrashBeforeRenameLeavesTheOldFileWholeAndTheNextSaveWorks) {
    WriteFileBytes(list_, kOldList, 0600);
    const int status = ExitStatusOfChild([&] {
        // _exit skips destructors and unwinding, as a crash would, so the temporary file stays
        // behind.
        SetBeforeRenameHook([](const fs::path&) { ::_exit(1); });
        SaveListFile(list_, {"DSN=new;PWD=new", "second"}, "UTF-8");
        // Returned only if the hook never ran.
        return 2;
    });
    ASSERT_EQ(status, 1) << "the child did not stop in the hook";
    EXPECT_EQ(FileBytes(list_), kOldList);

    // The child stopped after writing the new list in full, into the temporary file.
    std::set<std::string> leftovers = EntriesOf(scratch_.Path());
    leftovers.erase("dbc.lst");
    leftovers.erase("dbc.lst.bak");
    // Exactly one entry is neither the list nor its backup: the temporary file.
    ASSERT_EQ(leftovers.size(), 1u);
    const std::string leftoverName = *leftovers.begin();
    const fs::path leftover = scratch_ / leftoverName;
    // The temporary is a hidden file named after the list, in the list's own directory.
    EXPECT_TRUE(leftoverName.starts_with(".dbc.lst.")) << leftoverName;
    EXPECT_EQ(FileBytes(leftover), "DSN=new;PWD=new\r\nsecond\r\n");
    // The temporary is already 0600 before any rename.
    EXPECT_EQ(ModeOf(leftover), 0600u);

    // A stale temporary does not block the next save, and that save leaves it alone.
    SaveListFile(list_, {"DSN=third"}, "UTF-8");
    EXPECT_EQ(ReadListFile(list_, "UTF-8"), Items{"DSN=third"});
    EXPECT_EQ(FileBytes(leftover), "DSN=new;PWD=new\r\nsecond\r\n");
    EXPECT_EQ(EntriesOf(scratch_.Path()),
              (std::set<std::string>{"dbc.lst", "dbc.lst.bak", leftoverName}));
}

} // namespace
} // namespace listfiles_test
