/*
 * Checks that fetched values come back whole and in order, on each backend and, for one test, on
 * SQLite alone. The data ranges from a value longer than its declared size to megabyte text and
 * binary, 5000 rows with lengths around 4096 bytes, and long and short columns mixed in one row.
 * The fixture's helpers give each backend's spelling of a binary literal and of large text and
 * binary column types, so one test body serves every backend. Values are compared as text, one
 * line per row.
 */
#include "TestDatabase.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using orl::test::CountingBytes;
using orl::test::CountingText;
using orl::test::DatabaseTest;
using orl::test::SameText;

// Each byte becomes two lowercase hex digits, high half first: byte 0x1F gives "1f", and empty
// input gives an empty string.
std::string Hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

class FetchTest : public DatabaseTest {
protected:
    // PostgreSQL takes a bytea in its hex escape form, the others an x'…' literal: "\x01" gives
    // '\x01'::bytea or x'01'.
    std::string BinaryLiteral(const std::string& bytes) const {
        return IsPostgres() ? "'\\x" + Hex(bytes) + "'::bytea" : "x'" + Hex(bytes) + "'";
    }
    // MariaDB's TEXT and BLOB hold up to 64 KiB; its LONG types hold what the tests need.
    std::string BinaryType() const {
        return IsPostgres() ? "bytea" : IsMariaDb() ? "longblob" : "blob";
    }
    // Large text on MariaDB needs LONGTEXT, for the same size reason the comment above gives for
    // binary.
    std::string TextType() const { return IsMariaDb() ? "longtext" : "text"; }
};
ORL_INSTANTIATE_BACKENDS(FetchTest);

// SQLite lets a column hold more than its declared size; PostgreSQL refuses it.
class SqliteFetchTest : public DatabaseTest {};
// Instantiated only for the SQLite backends, since the test depends on SQLite keeping an over-long
// value.
ORL_INSTANTIATE_SQLITE(SqliteFetchTest);

TEST_P(SqliteFetchTest, ValueLongerThanItsDeclaredSizeComesBackWhole) {
    auto connection = Connect();
    // Both values far outgrow varchar(4): the ASCII one is 100 bytes and the CJK one 100
    // three-byte characters, 300 bytes.
    const std::string ascii(100, 'a');
    std::string cjk;
    for (int i = 0; i < 100; ++i)
        cjk += "字";
    Run(*connection, {"create table t (id int, s varchar(4), tail varchar(4))",
                      "insert into t values (1, '" + ascii +
                          "', 'x'), (2, 'ab', 'y'), "
                          "(3, null, 'z'), (4, '" +
                          cjk + "', '" + cjk + "')"});
    // Row 3's NULL shows as empty text, so its line starts with the tab.
    EXPECT_EQ(Query(*connection, "select s, tail from t order by id"),
              (std::vector<std::string>{ascii + "\tx", "ab\ty", "\tz", cjk + "\t" + cjk}));
}

// 1 << 20 is 1048576 bytes of text and of binary; the short second row checks that what is read
// after the large values holds only its own data.
TEST_P(FetchTest, MegabyteTextAndBinaryComeBackWhole) {
    auto connection = Connect();
    const std::string text = CountingText(1 << 20);
    const std::string bytes = CountingBytes(1 << 20);
    Run(*connection,
        {"create table t (id int, s " + TextType() + ", b " + BinaryType() + ", n int)",
         "insert into t values (1, '" + text + "', " + BinaryLiteral(bytes) + ", 11)",
         "insert into t values (2, 'short', " + BinaryLiteral("\x01") + ", 22)"});
    auto rows = connection->Execute("select s, b, n from t order by id").recordset;
    ASSERT_FALSE(rows->Eof());
    EXPECT_TRUE(SameText(rows->Fields()[0].View().bytes, text));
    EXPECT_EQ(rows->Fields()[1].View().kind, orl::db::ValueKind::Binary);
    EXPECT_TRUE(SameText(rows->Fields()[1].View().bytes, bytes));
    // With default options the integer column still prints as plain "11".
    EXPECT_EQ(orl::db::ValueText(rows->Fields()[2].View(), {}), "11");
    rows->MoveNext();
    ASSERT_FALSE(rows->Eof());
    EXPECT_EQ(rows->Fields()[0].View().bytes, "short");
    EXPECT_EQ(rows->Fields()[1].View().bytes, "\x01");
    EXPECT_EQ(orl::db::ValueText(rows->Fields()[2].View(), {}), "22");
    rows->MoveNext();
    EXPECT_TRUE(rows->Eof());
}

// Lengths around the 4096-byte bound buffer, some long ones, NULLs and empty text.
std::optional<std::string> ManyRowsText(int id) {
    if (id % 7 == 0)
        return std::nullopt;
    std::size_t length = static_cast<std::size_t>(id % 50);
    if (id % 97 == 0)
        length = 4096 + static_cast<std::size_t>(id);
    // id 1000 gives 4093 'm's, and because 1000 % 5 is 0 the three-byte "中" makes it exactly 4096
    // bytes.
    if (id >= 1000 && id < 1006)
        length = 4093 + static_cast<std::size_t>(id - 1000); // 4093 .. 4098
    std::string text(length, static_cast<char>('a' + id % 26));
    if (id % 5 == 0 && length > 0)
        text.replace(length / 2, 0, "中"); // a multibyte character wherever it falls
    return text;
}

// Rows go in 250 to a statement, 20 inserts in all; 5000 is a multiple of 250, so no rows are left
// over after the loop.
TEST_P(FetchTest, ManyRowsComeBackInOrderAndComplete) {
    constexpr int kRows = 5000;
    auto connection = Connect();
    Run(*connection, {"create table t (id int, s text, tag varchar(10), n int)"});
    std::vector<std::string> expected;
    std::string values;
    for (int id = 1; id <= kRows; ++id) {
        std::optional<std::string> text = ManyRowsText(id);
        std::string tag = "tag" + std::to_string(id % 100);
        values += (values.empty() ? "(" : ",(") + std::to_string(id) + ", " +
                  (text ? "'" + *text + "'" : "null") + ", '" + tag + "', " +
                  std::to_string(id * 3) + ")";
        expected.push_back(std::to_string(id) + "\t" + text.value_or("") + "\t" + tag + "\t" +
                           std::to_string(id * 3));
        if (id % 250 == 0) {
            Run(*connection, {"insert into t values " + values});
            values.clear();
        }
    }
    auto rows = connection->Execute("select id, s, tag, n from t order by id").recordset;
    std::vector<std::string> actual = orl::test::RowsAsText(*rows);
    // ASSERT stops at the first row that differs, so a shifted row does not flood the output with
    // failures.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE(SameText(actual[i], expected[i])) << "row " << i + 1;
    // NULL and empty text must stay apart.
    auto nulls = connection->Execute("select s from t where id in (7, 50) order by id").recordset;
    // id 7 is NULL while id 50 is empty text, and they must read differently.
    EXPECT_TRUE(nulls->Fields()[0].View().IsNull());
    nulls->MoveNext();
    EXPECT_FALSE(nulls->Fields()[0].View().IsNull());
    EXPECT_EQ(nulls->Fields()[0].View().bytes, "");
}

// On MariaDB TEXT is bound whole and LONGTEXT may outgrow its buffer, which is read again
// a row at a time there.
TEST_P(FetchTest, LongAndShortColumnsMixInOneRow) {
    // On MariaDB the test runs twice. Each pass opens a fresh connection and drops t first, so the
    // second pass starts from an empty database.
    std::vector<std::string> textTypes = {"text"};
    if (IsMariaDb())
        textTypes.push_back("longtext");
    for (const std::string& textType : textTypes) {
        SCOPED_TRACE(textType);
        auto connection = Connect();
        const std::string longText = CountingText(20000);
        const std::string longBytes = CountingBytes(9000);
        Run(*connection, {"drop table if exists t",
                          "create table t (id int, a varchar(10), s " + textType + ", b " +
                              BinaryType() + ", c varchar(10), d double precision)",
                          "insert into t values (1, 'one', '" + longText + "', " +
                              BinaryLiteral(longBytes) + ", 'after', 1.5)",
                          "insert into t values (2, null, 'brief', null, null, null)",
                          "insert into t values (3, 'three', '" + longText + "x', " +
                              BinaryLiteral(longBytes) + ", 'end', -2)"});
        // In row text a binary value shows as "0x" followed by lowercase hex.
        const std::string hex = "0x" + Hex(longBytes);
        const std::vector<std::string> expected = {
            "1\tone\t" + longText + "\t" + hex + "\tafter\t1.5",
            "2\t\tbrief\t\t\t",
            "3\tthree\t" + longText + "x\t" + hex + "\tend\t-2",
        };
        std::vector<std::string> actual =
            Query(*connection, "select id, a, s, b, c, d from t order by id");
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(SameText(actual[i], expected[i])) << "row " << i + 1;
    }
}

} // namespace
