#include "RowWriter.h"
#include "TestDatabase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using orl::db::PostRefused;
using orl::db::RowWriter;
using orl::test::DatabaseTest;

class RowWriterTest : public DatabaseTest {
protected:
    // Opens `sql` as the grid does and keeps its rows as they were read.
    void Open(const std::string& sql) {
        if (!connection_)
            connection_ = Connect();
        result_ = connection_->Execute(sql).recordset;
        writer_ = std::make_unique<RowWriter>(*connection_, *result_);
        rows_.clear();
        for (; !result_->Eof(); result_->MoveNext()) {
            RowWriter::Row row;
            for (const orl::db::Field& field : result_->Fields())
                row.push_back(field.Value());
            rows_.push_back(std::move(row));
        }
    }

    // What a second connection sees.
    std::vector<std::string> Seen(const std::string& sql) {
        auto other = Connect();
        return Query(*other, sql);
    }

    static std::string Text(const RowWriter::Row& row) {
        std::string line;
        for (const orl::db::FieldValue& value : row)
            line += (line.empty() ? "" : "\t") + orl::db::ValueText(value.View(), {});
        return line;
    }

    PostRefused::Reason RefusalOf(const std::function<void()>& post) {
        try {
            post();
        } catch (const PostRefused& refused) {
            return refused.WhyRefused();
        }
        ADD_FAILURE() << "the change was not refused";
        return PostRefused::Reason::ReadOnly;
    }

    std::unique_ptr<orl::db::Connection> connection_;
    std::unique_ptr<orl::db::Recordset> result_;
    std::unique_ptr<RowWriter> writer_;
    std::vector<RowWriter::Row> rows_;
};
ORL_INSTANTIATE_BACKENDS(RowWriterTest);

TEST_P(RowWriterTest, EditsInsertsAndDeletesOnAKeyedTable) {
    auto setup = Connect();
    Run(*setup, {"create table t (id int primary key, name varchar(20), n int)",
                 "insert into t values (1, 'a', 10), (2, 'b', 20)"});
    Open("select * from t order by id");
    ASSERT_EQ(rows_.size(), 2u);
    EXPECT_EQ(Text(writer_->Update(rows_[0], {{1, "甲"}})), "1\t甲\t10");
    EXPECT_EQ(Text(writer_->Insert(rows_[0], {{0, "3"}, {1, "c"}})), "3\tc\t");
    writer_->Delete(rows_[1]);
    EXPECT_EQ(Seen("select * from t order by id"),
              (std::vector<std::string>{"1\t甲\t10", "3\tc\t"}));
}

TEST_P(RowWriterTest, ChangesTheKeyItselfAndReadsTheRowByItsNewKey) {
    auto setup = Connect();
    Run(*setup,
        {"create table t (a int not null, b int not null, v varchar(5), primary key (a, b))",
         "insert into t values (1, 1, 'x'), (1, 2, 'y')"});
    Open("select * from t order by b");
    EXPECT_EQ(Text(writer_->Update(rows_[1], {{1, "5"}, {2, "z"}})), "1\t5\tz");
    EXPECT_EQ(Seen("select * from t order by b"), (std::vector<std::string>{"1\t1\tx", "1\t5\tz"}));
}

TEST_P(RowWriterTest, FindsRowsByAUniqueIndexWithoutNulls) {
    auto setup = Connect();
    Run(*setup,
        {"create table t (code varchar(5) not null, maybe int, v int)",
         "create unique index t_code on t (code)", "create unique index t_maybe on t (maybe)",
         "insert into t values ('a', null, 1), ('b', null, 1)"});
    Open("select v, code, maybe from t order by code");
    ASSERT_EQ(writer_->KeyColumns(), (std::vector<std::size_t>{1}));
    writer_->Update(rows_[1], {{0, "2"}});
    EXPECT_EQ(Seen("select code, v from t order by code"),
              (std::vector<std::string>{"a\t1", "b\t2"}));
}

TEST_P(RowWriterTest, RefusesToChangeOneOfTwoIdenticalRowsWithoutAKey) {
    auto setup = Connect();
    Run(*setup, {"create table t (a int, b varchar(5))", "insert into t values (1, 'x'), (1, 'x')",
                 "insert into t values (2, null)"});
    Open("select a, b from t order by a");
    EXPECT_EQ(RefusalOf([&] {
                  writer_->Update(rows_[0], {{1, "y"}});
              }),
              PostRefused::Reason::SeveralRows);
    EXPECT_EQ(RefusalOf([&] { writer_->Delete(rows_[0]); }), PostRefused::Reason::SeveralRows);
    // A single row without a key is found by all its values, NULL included.
    EXPECT_EQ(Text(writer_->Update(rows_[2], {{1, "z"}})), "2\tz");
    EXPECT_EQ(Seen("select a, b from t order by a, b"),
              (std::vector<std::string>{"1\tx", "1\tx", "2\tz"}));
}

// A table that keeps changes whatever the transaction: the refusal must not claim that
// nothing was changed.
TEST_P(RowWriterTest, SaysWhenARollbackCouldNotUndoAChangeOfSeveralRows) {
    if (!IsMariaDb())
        GTEST_SKIP() << "only MariaDB has tables without transactions";
    auto setup = Connect();
    Run(*setup, {"create table t (a int, b varchar(5)) engine = MyISAM",
                 "insert into t values (1, 'x'), (1, 'x'), (2, 'y'), (2, 'y')"});
    Open("select a, b from t order by a");
    for (const auto& post :
         std::vector<std::function<void()>>{[&] {
                                                writer_->Update(rows_[0], {{1, "z"}});
                                            },
                                            [&] { writer_->Delete(rows_[2]); }}) {
        try {
            post();
            ADD_FAILURE() << "the change was not refused";
        } catch (const PostRefused& refused) {
            EXPECT_EQ(refused.WhyRefused(), PostRefused::Reason::SeveralRows);
            EXPECT_NE(std::string(refused.what()).find("这些行都已被修改"), std::string::npos)
                << refused.what();
        }
    }
    EXPECT_EQ(Seen("select a, b from t order by a"), (std::vector<std::string>{"1\tz", "1\tz"}));
}

TEST_P(RowWriterTest, RefusesARowChangedOrDeletedSinceItWasRead) {
    auto setup = Connect();
    Run(*setup, {"create table t (id int primary key, v varchar(5))",
                 "insert into t values (1, 'a'), (2, 'b')"});
    Open("select * from t order by id");
    Run(*setup, {"update t set v = 'other' where id = 1", "delete from t where id = 2"});
    EXPECT_EQ(RefusalOf([&] {
                  writer_->Update(rows_[0], {{1, "mine"}});
              }),
              PostRefused::Reason::ChangedSinceRead);
    EXPECT_EQ(RefusalOf([&] {
                  writer_->Update(rows_[1], {{1, "mine"}});
              }),
              PostRefused::Reason::ChangedSinceRead);
    EXPECT_EQ(Seen("select * from t"), (std::vector<std::string>{"1\tother"}));
}

TEST_P(RowWriterTest, SettingAValueToWhatItWasIsNoRefusal) {
    auto setup = Connect();
    Run(*setup,
        {"create table t (id int primary key, v varchar(5))", "insert into t values (1, 'a')"});
    Open("select * from t");
    EXPECT_EQ(Text(writer_->Update(rows_[0], {{1, "a"}})), "1\ta");
}

TEST_P(RowWriterTest, SetsAndClearsNullApartFromEmptyText) {
    auto setup = Connect();
    Run(*setup,
        {"create table t (id int primary key, v varchar(5))", "insert into t values (1, 'a')"});
    Open("select * from t");
    RowWriter::Row row = writer_->Update(rows_[0], {{1, std::nullopt}});
    EXPECT_TRUE(row[1].IsNull());
    EXPECT_EQ(Seen("select count(*) from t where v is null"), (std::vector<std::string>{"1"}));
    row = writer_->Update(row, {{1, ""}});
    EXPECT_FALSE(row[1].IsNull());
    EXPECT_EQ(Seen("select count(*) from t where v = ''"), (std::vector<std::string>{"1"}));
}

TEST_P(RowWriterTest, QuotesNamesAndKeepsValuesOutOfTheStatement) {
    auto setup = Connect();
    // A quote character of the backend's own inside the table's name.
    const std::string table = IsMariaDb() ? "`表 ``q```" : "\"表 \"\"q\"\"\"";
    Run(*setup, {"create table " + table + " (" + Quoted("键") + " int primary key, " +
                     Quoted("it's 值") + " varchar(40))",
                 "insert into " + table + " values (1, 'a')"});
    Open("select * from " + table);
    const std::string value = "x'); drop table t; -- \"中文\" 😀";
    EXPECT_EQ(Text(writer_->Update(rows_[0], {{1, value}})), "1\t" + value);
    EXPECT_EQ(Seen("select " + Quoted("it's 值") + " from " + table),
              (std::vector<std::string>{value}));
}

// Rows without a key are found by all their values: every kind must match the stored
// value exactly, not the text the grid shows.
TEST_P(RowWriterTest, FindsRowsByValuesThatDoNotSurviveTheirText) {
    auto setup = Connect();
    const std::string binary = IsPostgres() ? "bytea" : "blob";
    const std::string binaryValue = IsPostgres() ? "'\\x00ff20'::bytea" : "x'00ff20'";
    // MariaDB keeps fractions of a second only where the column declares them.
    const std::string timestamp = IsMariaDb() ? "datetime(6)" : "timestamp";
    Run(*setup,
        {"create table t (f double precision, g double precision, h double precision, "
         "ts " +
             timestamp + ", d decimal(40, 20), b " + binary + ", s varchar(10), note varchar(10))",
         "insert into t values (0.1 + 0.2, 1e-300, -0.0, '2024-01-02 03:04:05.123456', "
         "12345678901.12345678901234567890, " +
             binaryValue + ", 'ab  ', 'old')"});
    Open("select * from t");
    ASSERT_EQ(rows_.size(), 1u);
    RowWriter::Row row = writer_->Update(rows_[0], {{7, "new"}});
    EXPECT_EQ(Seen("select count(*) from t where note = 'new' and f = 0.1 + 0.2 and g = 1e-300"),
              (std::vector<std::string>{"1"}));
    // The row as read again edits at once.
    writer_->Update(row, {{7, "newer"}});
    EXPECT_EQ(Seen("select note from t"), (std::vector<std::string>{"newer"}));
}

TEST_P(RowWriterTest, TellsADoubleFromItsRoundedNeighbour) {
    auto setup = Connect();
    Run(*setup, {"create table t (id int primary key, f double precision)",
                 "insert into t values (1, 0.1 + 0.2), (2, 0.3)"});
    Open("select * from t order by id");
    writer_->Update(rows_[0], {{1, "7"}});
    EXPECT_EQ(Seen("select id, f from t order by id"),
              (std::vector<std::string>{"1\t7", "2\t0.3"}));
}

TEST_P(RowWriterTest, ColumnsThatAreNotATablesAreReadOnly) {
    auto setup = Connect();
    Run(*setup, {"create table t (id int primary key, v varchar(5))",
                 "create table u (id int primary key, w varchar(5))",
                 "insert into t values (1, 'a')", "insert into u values (1, 'b')"});
    Run(*setup, {"alter table t add n int"});
    Open("select id, v as n, id + 1 as next from t");
    EXPECT_EQ(writer_->ColumnReadOnlyReason(0), "");
    // An alias is the column it names where the driver says so, never the table's
    // column of the alias's name.
    if (writer_->ColumnReadOnlyReason(1).empty()) {
        EXPECT_EQ(writer_->Origins()[1].column, "v");
    }
    EXPECT_NE(writer_->ColumnReadOnlyReason(2), "");
    EXPECT_EQ(RefusalOf([&] {
                  writer_->Update(rows_[0], {{2, "5"}});
              }),
              PostRefused::Reason::ReadOnly);
    EXPECT_EQ(Seen("select v from t"), (std::vector<std::string>{"a"}));
}

// In a join, the columns of a table whose key the result holds change one table at a
// time; a table without its key in the result stays as it is.
TEST_P(RowWriterTest, AJoinChangesTheColumnsOfATableWhoseKeyItHolds) {
    auto setup = Connect();
    Run(*setup, {"create table t (id int primary key, v varchar(5))",
                 "create table u (id int primary key, w varchar(5))",
                 "create table x (n int, y varchar(5))", "insert into t values (1, 'a'), (2, 'b')",
                 "insert into u values (1, 'p'), (2, 'q')", "insert into x values (1, 'm')"});
    Open("select t.id, t.v, u.id, u.w, x.y from t join u on u.id = t.id "
         "join x on x.n = t.id order by t.id");
    ASSERT_EQ(rows_.size(), 1u);
    EXPECT_EQ(writer_->ColumnReadOnlyReason(1), "");
    EXPECT_EQ(writer_->ColumnReadOnlyReason(3), "");
    EXPECT_NE(writer_->ColumnReadOnlyReason(4).find("x"), std::string::npos)
        << writer_->ColumnReadOnlyReason(4);
    EXPECT_NE(writer_->TableReadOnlyReason(), "") << "rows of a join are not appended";
    RowWriter::Row row = writer_->Update(rows_[0], {{1, "甲"}});
    EXPECT_EQ(Text(row), "1	甲	1	p	m");
    row = writer_->Update(row, {{3, "乙"}});
    EXPECT_EQ(Text(row), "1	甲	1	乙	m");
    for (const RowWriter::Changes& refused :
         std::vector<RowWriter::Changes>{{{1, "both"}, {3, "both"}}, // two tables in one post
                                         {{4, "n"}}}) {              // a table without its key
        EXPECT_EQ(RefusalOf([&] { writer_->Update(row, refused); }), PostRefused::Reason::ReadOnly);
    }
    EXPECT_EQ(RefusalOf([&] { writer_->Delete(row); }), PostRefused::Reason::ReadOnly);
    EXPECT_EQ(Seen("select t.v, u.w, x.y from t join u on u.id = t.id join x on x.n = t.id"),
              (std::vector<std::string>{"甲	乙	m"}));
    EXPECT_EQ(Seen("select v from t where id = 2"), (std::vector<std::string>{"b"}));
}

// A table joined to itself shows its key twice: which row a column came from cannot be
// told, so none changes.
TEST_P(RowWriterTest, ATableJoinedToItselfIsReadOnly) {
    auto setup = Connect();
    Run(*setup, {"create table t (id int primary key, v varchar(5))",
                 "insert into t values (1, 'a'), (2, 'b')"});
    Open("select a.id, a.v, b.id, b.v from t a join t b on b.id = a.id + 1");
    ASSERT_EQ(rows_.size(), 1u);
    EXPECT_EQ(RefusalOf([&] {
                  writer_->Update(rows_[0], {{3, "x"}});
              }),
              PostRefused::Reason::ReadOnly);
    EXPECT_EQ(Seen("select v from t order by id"), (std::vector<std::string>{"a", "b"}));
}

// A key is enough to find one row only where it is compared exactly: SQLite's driver
// gives a REAL of a NUMERIC column as 15 digits, which two keys may share. Through
// libsqlite3 the key is the number itself.
TEST_P(RowWriterTest, AKeyComparedByItsRoundedTextStillRefusesSeveralRows) {
    auto setup = Connect();
    const std::string type = IsSqlite() ? "numeric" : "double precision";
    Run(*setup, {"create table r (k " + type + " primary key, v varchar(5), n int)",
                 "insert into r values (0.30000000000000004, 'a', 1), (0.3, 'b', 1)"});
    Open("select k, v, n from r order by v");
    ASSERT_EQ(rows_.size(), 2u);
    if (IsSqlite() && !IsNative()) {
        EXPECT_EQ(RefusalOf([&] {
                      writer_->Update(rows_[0], {{2, "2"}});
                  }),
                  PostRefused::Reason::SeveralRows);
        EXPECT_EQ(Seen("select n from r order by v"), (std::vector<std::string>{"1", "1"}));
        return;
    }
    writer_->Update(rows_[0], {{2, "2"}});
    EXPECT_EQ(Seen("select n from r order by v"), (std::vector<std::string>{"2", "1"}));
}

TEST_P(RowWriterTest, ShowsWhatATriggerAndADefaultMadeOfTheRow) {
    auto setup = Connect();
    if (IsPostgres()) {
        Run(*setup, {"create table t (id serial primary key, v varchar(10), n int default 7, "
                     "touched varchar(10))",
                     "create function t_touch() returns trigger language plpgsql as "
                     "$$ begin new.touched := upper(new.v); return new; end $$",
                     "create trigger t_touch before insert or update on t for each row "
                     "execute function t_touch()"});
    } else if (IsMariaDb()) {
        Run(*setup, {"create table t (id int auto_increment primary key, v varchar(10), "
                     "n int default 7, touched varchar(10))",
                     "create trigger t_touch before update on t for each row "
                     "set new.touched = upper(new.v)",
                     "create trigger t_touch_new before insert on t for each row "
                     "set new.touched = upper(new.v)"});
    } else {
        Run(*setup, {"create table t (id integer primary key, v varchar(10), n int default 7, "
                     "touched varchar(10))",
                     "create trigger t_touch after update on t begin "
                     "update t set touched = upper(new.v) where id = new.id; end",
                     "create trigger t_touch_new after insert on t begin "
                     "update t set touched = upper(new.v) where id = new.id; end"});
    }
    Open("select * from t");
    RowWriter::Row row = writer_->Insert(std::vector<orl::db::FieldValue>(4), {{1, "abc"}});
    EXPECT_EQ(Text(row), "1\tabc\t7\tABC");
    EXPECT_EQ(Text(writer_->Update(row, {{1, "xyz"}})), "1\txyz\t7\tXYZ");
}

} // namespace
