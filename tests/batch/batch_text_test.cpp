/*
 * Tests of the batch helpers that need no database: catalog lines and their file paths, reading a
 * batch file into lines, finding and filling in ~$name$~ placeholders, the NameValueList lookup
 * and edit rules, and the texts of the success and failure boxes. BatchFileTest writes each case
 * into a fresh temporary directory that TearDown removes. The locale test changes the process-wide
 * user locale and sets it back at its end.
 */
#include "Batch.h"
#include "ListFiles.h"
#include "UserLocale.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orl::workbench {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

TEST(BatchCatalogTest, LineSplitsAtTheFirstEquals) {
    struct Case {
        std::string line, name, path;
    };
    // Only the first '=' splits, so later ones stay in the path; a line with no '=' yields an
    // empty name and path, not a name holding the whole line.
    const std::vector<Case> cases = {
        {"日报=batch\\daily.sql", "日报", "batch\\daily.sql"},
        {"a=b=c.sql", "a", "b=c.sql"},
        {"=x.sql", "", "x.sql"},
        {"name=", "name", ""},
        {"no equals sign", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        BatchEntry entry = ParseCatalogLine(c.line);
        EXPECT_EQ(entry.name, c.name) << c.line;
        EXPECT_EQ(entry.path, c.path) << c.line;
    }
}

TEST(BatchCatalogTest, PathFoldersAreSeparatedByEitherSlash) {
    const fs::path dir = "/home/u/.config/orlentis";
    struct Case {
        std::string part;
        fs::path expected;
    };
    // Both slash kinds split folders and leading separators are dropped, so "/etc/x.sql" and a
    // UNC-style path both end up under dir; ".." is kept as a folder name.
    const std::vector<Case> cases = {
        {"daily.sql", dir / "daily.sql"},
        {"batch\\daily.sql", dir / "batch" / "daily.sql"},
        {"batch/sub\\daily.sql", dir / "batch" / "sub" / "daily.sql"},
        {"/etc/x.sql", dir / "etc" / "x.sql"},
        {"\\\\server\\x.sql", dir / "server" / "x.sql"},
        {"a=b.sql", dir / "a=b.sql"},
        {"..\\x.sql", dir / ".." / "x.sql"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatchFilePath(dir, c.part).string(), c.expected.string()) << c.part;
}

class BatchFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orlentis-batch-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { fs::remove_all(directory_); }

    // Every call overwrites the same b.sql, so each case reads only its own bytes.
    fs::path Write(const std::string& bytes) {
        fs::path path = directory_ / "b.sql";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path directory_;
};

TEST_F(BatchFileTest, LinesEndAtCrLfCrOrLf) {
    struct Case {
        std::string bytes;
        Lines lines;
    };
    // A final terminator adds no empty line, CR LF counts once while LF followed by CR LF counts
    // twice, spaces and tabs are kept, and a NUL byte ends the text, dropping the rest of its line
    // and every later line.
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\r\n\r\nb\n\n", {"a", "", "b", ""}},
        {"\n", {""}},
        {"", {}},
        {" a ;\t\r\n", {" a ;\t"}},
        {"a\r\nb\0c\r\nd"s, {"a", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadBatchFile(Write(c.bytes), "UTF-8"), c.lines)
            << ::testing::PrintToString(c.bytes);
}

// The expected line shows bytes that are not valid UTF-8 still being decoded, though "UTF-8" is
// passed.
TEST_F(BatchFileTest, GbkTextIsDecoded) {
    // "中文" in GBK.
    EXPECT_EQ(ReadBatchFile(Write("select '\xD6\xD0\xCE\xC4'\r\n"), "UTF-8"),
              Lines{"select '中文'"});
}

TEST_F(BatchFileTest, MissingFileNamesTheFile) {
    fs::path path = directory_ / "missing.sql";
    // The error carries the quoted path and the system's reason, so the path must reach the
    // message unchanged.
    try {
        ReadBatchFile(path, "UTF-8");
        FAIL() << "no error";
    } catch (const ListFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "无法读取文件 \"" + path.string() + "\"：No such file or directory");
    }
}

TEST(BatchPlaceholderTest, NamesInOrderOfFirstAppearance) {
    struct Case {
        Lines lines;
        Lines names;
    };
    // A name runs from "~$" to the next "$~", even across another "~$"; an opener with no closer
    // on its line is dropped and does not carry to the next line; names match ignoring letter
    // case, the first spelling is kept, and an empty name counts.
    const std::vector<Case> cases = {
        {{"~$A$~ ~$ID$~ ~$a$~"}, {"A", "ID"}},
        {{"~$id$~", "~$Name$~ ~$ID$~ ~$NAME$~"}, {"id", "Name"}},
        {{"x ~$$~ y"}, {""}},
        {{"~$A ~$B$~"}, {"A ~$B"}},
        {{"~$x~$y$~"}, {"x~$y"}},
        {{"~$A$~ ~$open ~$B$~"}, {"A", "open ~$B"}},
        {{"~$A$~ ~$open", "x"}, {"A"}},
        {{"~$unclosed", "~$B$~"}, {"B"}},
        {{"$~A~$ $~"}, {" "}},
        {{"~$A$~$~"}, {"A"}},
        {{"no placeholders", ""}, {}},
        {{"~$中文$~ ~$中文$~"}, {"中文"}},
        // Letter case beyond ASCII, as the user's locale sees it.
        {{"~$Émile$~ ~$émile$~", "~$ÉMILE$~"}, {"Émile"}},
        {{"~$Ωmega$~ ~$ωMEGA$~ ~$Omega$~"}, {"Ωmega", "Omega"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollectPlaceholders(c.lines), c.names) << ::testing::PrintToString(c.lines);
}

TEST(BatchSubstituteTest, RowsReplaceTheirPlaceholdersInOrder) {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        Lines lines;
        Rows rows;
        Lines expected;
    };
    // Rows are applied one after another, each replacing every occurrence in the exact letter
    // case, so "~$id$~" stays when only ID is given, and a filled-in value is not scanned again
    // for its own placeholder.
    const std::vector<Case> cases = {
        {{"insert into t values (~$ID$~, '~$A$~')", "delete from t where id = ~$ID$~"},
         {{"A", "x"}, {"ID", "5"}},
         {"insert into t values (5, 'x')", "delete from t where id = 5"}},
        // A value holding a later row's placeholder is filled in; an earlier one's is not.
        {{"~$A$~ ~$B$~"}, {{"A", "[~$B$~]"}, {"B", "b"}}, {"[b] b"}},
        {{"~$A$~ ~$B$~"}, {{"A", "a"}, {"B", "[~$A$~]"}}, {"a [~$A$~]"}},
        {{"~$id$~ ~$ID$~"}, {{"ID", "5"}}, {"~$id$~ 5"}},
        {{"~$A$~~$A$~"}, {{"A", "~$A$~"}}, {"~$A$~~$A$~"}},
        {{"x ~$$~"}, {{"", "e"}}, {"x e"}},
        {{"a", "", "b"}, {}, {"a", "", "b"}},
        // Line breaks in a value make more lines.
        {{"1 ~$V$~ 2"}, {{"V", "x\ny\r\nz\r"}}, {"1 x", "y", "z", " 2"}},
        {{"~$V$~"}, {{"V", "end\r\n"}}, {"end", ""}},
        {{"~$A$~"}, {{"A", ""}}, {""}},
        {{}, {{"A", "x"}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Substitute(c.lines, c.rows), c.expected) << ::testing::PrintToString(c.lines);
}

TEST(NameValueListTest, LookupIgnoresLetterCaseAndTheFirstLineWins) {
    // A name matches a line that starts with it, in any letter case, followed by '='; so "a=b"
    // finds "a=b=c" and gives "c", while "Nam" misses "Name=a=b".
    NameValueList values({"Id=5", "id=6", "Name=a=b", "a=b=c", "empty="});
    EXPECT_EQ(values.Value("ID"), "5");
    EXPECT_EQ(values.Value("name"), "a=b");
    EXPECT_EQ(values.Value("a"), "b=c");
    EXPECT_EQ(values.Value("a=b"), "c");
    EXPECT_EQ(values.Value("missing"), "");
    EXPECT_EQ(values.Value("empty"), "");
    EXPECT_EQ(values.Value("Nam"), "");
}

TEST(NameValueListTest, SetValueReplacesAppendsOrRemoves) {
    NameValueList values({"Id=5", "id=6", "Name=a"});
    // The first matching line keeps its own spelling of the name and takes the new value; a name
    // with no match is appended as a new line.
    values.SetValue("ID", "7");
    values.SetValue("Other", "x=y");
    EXPECT_EQ(values.Lines(), (Lines{"Id=7", "id=6", "Name=a", "Other=x=y"}));
    // An empty value removes only the first matching line, which lets "id=6" answer for ID;
    // removing a name that is absent changes nothing.
    values.SetValue("iD", "");
    EXPECT_EQ(values.Lines(), (Lines{"id=6", "Name=a", "Other=x=y"}));
    EXPECT_EQ(values.Value("ID"), "6");
    values.SetValue("missing", "");
    values.SetValue("name", "");
    values.SetValue("ID", "");
    EXPECT_EQ(values.Lines(), (Lines{"Other=x=y"}));
}

TEST(NameValueListTest, LettersBeyondAsciiMatchAsTheUsersLocaleSeesThem) {
    // A C locale counts as UTF-8, like the text of the whole program.
    for (const char* locale : {"C.UTF-8", "C", ""}) {
        orl::text::SetUserLocale(
            {.codeset = "UTF-8", .decimalSeparator = '.', .caseLocale = locale});
        // Folding reaches beyond ASCII even under the C locale: É matches é, ẞ matches ß, and a
        // byte that is not valid UTF-8 matches only itself.
        NameValueList values({"Émile=1", "STRAẞE=2", "İd=3", "\xff=4"});
        EXPECT_EQ(values.Value("émile"), "1") << locale;
        EXPECT_EQ(values.Value("ÉMILE"), "1") << locale;
        EXPECT_EQ(values.Value("straße"), "2") << locale;
        EXPECT_EQ(values.Value("id"), "3") << locale; // two bytes in the line, one in the name
        EXPECT_EQ(values.Value("\xff"), "4") << locale;
        EXPECT_EQ(values.Value("\xfe"), "") << locale;
        EXPECT_EQ(values.Value("emile"), "") << locale;
        values.SetValue("ÉMILE", "9");
        values.SetValue("ID", "8");
        EXPECT_EQ(values.Lines(), (Lines{"Émile=9", "STRAẞE=2", "İd=8", "\xff=4"})) << locale;
        values.SetValue("émile", "");
        EXPECT_EQ(values.Lines(), (Lines{"STRAẞE=2", "İd=8", "\xff=4"})) << locale;
    }
    // Restores the default locale so later tests start from the program's usual state.
    orl::text::SetUserLocale({});
}

TEST(BatchFailureTextTest, TitleCarriageReturnMessage) {
    // The title and the driver's message are joined by a carriage return, and the message's own
    // newline is kept.
    EXPECT_EQ(FailureText({.ok = false,
                           .message = "ERROR: syntax\nLINE 1",
                           .partlyCommitted = false,
                           .autocommitError = {}}),
              "\xE6\x89\xB9\xE5\xA4\x84\xE7\x90\x86\xE6\x89\xA7\xE8\xA1\x8C\xE5\xA4\xB1\xE8\xB4"
              "\xA5!\rERROR: syntax\nLINE 1");
    // With partlyCommitted set, a newline and kPartlyCommittedText follow the message.
    EXPECT_EQ(
        FailureText({.ok = false, .message = "m", .partlyCommitted = true, .autocommitError = {}}),
        std::string("批处理执行失败!\rm\n") + kPartlyCommittedText);
}

// A batch that committed but could not put the connection back in autocommit succeeded;
// the box says so and tells the connection's state, as the failure box does.
TEST(BatchFailureTextTest, ConnectionLeftInManualCommitIsTold) {
    // The autocommit error follows a newline and kAutocommitNotRestoredText, on success and
    // failure alike.
    const std::string state = std::string("\n") + kAutocommitNotRestoredText + "\ndriver says no";
    EXPECT_EQ(
        SuccessText({.ok = true, .message = {}, .partlyCommitted = false, .autocommitError = {}}),
        "批处理执行完毕.");
    EXPECT_EQ(SuccessText({.ok = true,
                           .message = {},
                           .partlyCommitted = false,
                           .autocommitError = "driver says no"}),
              "批处理执行完毕." + state);
    EXPECT_EQ(FailureText({.ok = false,
                           .message = "m",
                           .partlyCommitted = false,
                           .autocommitError = "driver says no"}),
              "批处理执行失败!\rm" + state);
    const BatchResult failed{
        .ok = false, .message = "m", .partlyCommitted = false, .autocommitError = {}};
    // A true last argument leaves the not-restored notice off; false appends it after the rollback
    // error.
    EXPECT_EQ(RollbackFailureText(failed, "gone", true),
              std::string("批处理执行失败!\rm\n回滚失败：gone"));
    EXPECT_EQ(RollbackFailureText(failed, "gone", false),
              std::string("批处理执行失败!\rm\n回滚失败：gone\n") + kAutocommitNotRestoredText);
}

TEST(BatchFailureTextTest, PartialCommitOnlyOnDriversEndingTransactionsAtDdl) {
    struct Case {
        bool ddlCommits;
        std::size_t linesRun;
        bool partly;
    };
    // True only when the driver ends transactions at DDL and at least one line ran.
    const std::vector<Case> cases = {
        {true, 1, true}, {true, 40, true}, {true, 0, false}, {false, 3, false}, {false, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RollbackMayLeaveCommitted(c.ddlCommits, c.linesRun), c.partly)
            << c.ddlCommits << " " << c.linesRun;
}

} // namespace
} // namespace orl::workbench
