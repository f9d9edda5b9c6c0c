#include "WindowFixture.h"

#include <sys/stat.h>

namespace {

TEST_F(WindowTest, ListFilesLoadWithAnyLineEndAndAChangedListIsSavedWithCrLf) {
    WriteFile("dbc.lst", "a\nb\rb\r\n");
    WriteFile("sql.lst", std::string("select 1\nselect 1\n\0ignored", 26));
    WriteFile("batch.lst", "job=x.sql\n");
    EXPECT_EQ(Items(Window().cboConnection), (QStringList{"a", "b", "b"}));
    EXPECT_EQ(Items(Window().cboSQL), (QStringList{"select 1", "select 1"}));
    EXPECT_EQ(Window().cboBatch->count(), 1);
    EXPECT_EQ(Window().cboConnection->currentText(), QString());
    Window().cboConnection->setCurrentIndex(2);
    Click(Window().btnDelete);
    CloseWindow();
    EXPECT_EQ(ReadFile("dbc.lst"), "a\r\nb\r\n");
    EXPECT_EQ(ReadFile("dbc.lst.bak"), "a\nb\rb\r\n");
    EXPECT_EQ(ReadFile("sql.lst"), std::string("select 1\nselect 1\n\0ignored", 26)); // unchanged
    EXPECT_EQ(ReadFile("batch.lst"), "job=x.sql\n"); // never written
    struct stat info {};
    ASSERT_EQ(stat(Path("dbc.lst").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(WindowTest, GbkListFileIsRead) {
    WriteFile("sql.lst", "select '\xd6\xd0\xce\xc4'\r\n"); // 中文 in GBK
    EXPECT_EQ(Items(Window().cboSQL), QStringList{QStringLiteral("select '中文'")});
}

TEST_F(WindowTest, EmptiedListDeletesItsFile) {
    WriteFile("dbc.lst", "only\r\n");
    Window().cboConnection->setCurrentIndex(0);
    Click(Window().btnDelete);
    CloseWindow();
    EXPECT_FALSE(std::filesystem::exists(Path("dbc.lst")));
    EXPECT_FALSE(std::filesystem::exists(Path("sql.lst")));
}

// A list file that cannot be read shows its error; the other lists still load and the
// window still ends up disconnected.
TEST_F(WindowTest, UnreadableListFileCostsNothingElse) {
    std::filesystem::create_directory(Path("dbc.lst"));
    WriteFile("sql.lst", "select 1\r\n");
    auto& w = Window();
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_TRUE(answers_.boxes[0].text.contains(QStringLiteral("dbc.lst"))) << LastBox();
    EXPECT_EQ(Items(w.cboSQL), QStringList{"select 1"});
    EXPECT_FALSE(w.cboSQL->isEnabled()); // disconnected state
}

// A list file that cannot be written shows its error and the other list is written.
TEST_F(WindowTest, UnwritableListFileCostsNothingElse) {
    auto& w = Window();
    w.cboConnection->addItem(QStringLiteral("kept"));
    w.cboSQL->addItem(QStringLiteral("select 1"));
    std::filesystem::create_directory(Path("sql.lst"));
    std::filesystem::create_directory(Path("sql.lst") /
                                      "inside"); // a directory that will not go away
    CloseWindow();
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_TRUE(answers_.boxes[0].text.contains(QStringLiteral("sql.lst"))) << LastBox();
    EXPECT_EQ(ReadFile("dbc.lst"), "kept\r\n");
}

} // namespace
