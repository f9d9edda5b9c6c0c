/*
 * Checks how GridDataSet opens a statement and how RecordsetModel shows it, on each backend. Cell
 * text is compared with ConsoleRows under the same value format, and NULL is told apart from empty
 * text through IsNullRole. Rows arrive in blocks that fetchMore, FetchAll or a scrolling view
 * read. A failed Open, a SetRecordset of a statement without columns, or Close each leave the
 * model with no rows and no columns, and spies on ActiveChanged and modelReset show what the view
 * is told.
 */
#include "GridFixture.h"
#include "SqlCommand.h"

#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

using orl::test::CellText;
using orl::test::ConsoleRows;
using orl::test::CountingText;
using orl::test::GridTest;
using orl::test::HeaderNames;
using orl::test::ModelRows;
using orl::test::SameText;
namespace db = orl::db;
namespace wb = orl::workbench;

class OpenTest : public GridTest {
protected:
    // One row per kind of value the drivers give, NULLs and empty text included.
    void CreateTypedTable() {
        // The backends differ in types, so each gets its own schema; the last branch has no date,
        // time or boolean column, so the column count differs and only the first and last header
        // names, id and e, are common to all three.
        if (IsPostgres()) {
            Run(Db(),
                {"create table v (id int, i bigint, r double precision, d numeric(12,3), "
                 "s varchar(20), ts timestamp, dt date, tm time, b boolean, by bytea, e text)",
                 "insert into v values (1, 9223372036854775807, 2.5, 12.340, '中文', "
                 "'2024-02-29 13:45:01.25', '2024-02-29', '07:08:09.5', true, '\\x00ff', '')",
                 "insert into v values (2, -7, 0.1, -0.001, 'x', '1999-12-31 23:59:59', "
                 "'0001-01-01', '00:00:00', false, '\\x', null)",
                 "insert into v values (3, null, 1e20, null, null, null, null, null, null, "
                 "null, null)",
                 "insert into v values (4, 0, 1.0/3, 0, '', null, null, null, null, null, 'x')"});
        } else if (IsMariaDb()) {
            // In MariaDB 1e0/3 gives a double, where 1.0/3 would give a decimal.
            Run(Db(),
                {"create table v (id int, i bigint, r double, d decimal(12,3), s varchar(20), "
                 "ts datetime(2), dt date, tm time(1), b boolean, bb blob, e text)",
                 "insert into v values (1, 9223372036854775807, 2.5, 12.340, '中文', "
                 "'2024-02-29 13:45:01.25', '2024-02-29', '07:08:09.5', true, x'00ff', '')",
                 "insert into v values (2, -7, 0.1, -0.001, 'x', '1999-12-31 23:59:59', "
                 "'0001-01-01', '00:00:00', false, x'', null)",
                 "insert into v values (3, null, 1e20, null, null, null, null, null, null, "
                 "null, null)",
                 "insert into v values (4, 0, 1e0/3, 0, '', null, null, null, null, null, 'x')"});
        } else {
            Run(Db(),
                {"create table v (id int, i integer, r real, d numeric(12,3), s varchar(20), "
                 "ts timestamp, b blob, e text)",
                 "insert into v values (1, 9223372036854775807, 2.5, 12.34, '中文', "
                 "'2024-02-29 13:45:01.25', x'00ff', '')",
                 "insert into v values (2, -7, 0.1, -0.001, 'x', '1999-12-31 23:59:59', x'', null)",
                 "insert into v values (3, null, 1e20, null, null, null, null, null)",
                 "insert into v values (4, 0, 1.0/3, 0, '', null, null, 'x')"});
        }
    }
};
ORL_INSTANTIATE_BACKENDS(OpenTest);

TEST_P(OpenTest, ShowsTheFieldNamesAndTheConsolesTextOfEveryValue) {
    CreateTypedTable();
    const std::string sql = "select * from v order by id";
    // Each pass sets the separator before opening, and asks the console for its text with the same
    // separator.
    for (char separator : {'.', ','}) {
        DataSet().SetValueTextFormat({separator});
        OpenGrid(sql);
        EXPECT_EQ(DataSet().LastOpenPath(), wb::GridDataSet::OpenPath::Described);
        auto names = HeaderNames(Model());
        EXPECT_EQ(names.front(), "id");
        EXPECT_EQ(names.back(), "e");
        auto expected = ConsoleRows(Db(), sql, {separator});
        EXPECT_EQ(ModelRows(Model()), expected) << "decimal separator " << separator;
    }
    // The console's own text, spelt out for a few values.
    EXPECT_EQ(CellText(Model(), 0, 1), "9223372036854775807");
    // The last pass used ',', so 2.5 in row 1 shows as 2,5.
    EXPECT_EQ(CellText(Model(), 0, 2), "2,5");
    EXPECT_EQ(CellText(Model(), 0, 4), "中文");
    // Row index 2 is id 3, whose r is 1e20.
    EXPECT_EQ(CellText(Model(), 2, 2), "1e+20");
}

TEST_P(OpenTest, NullIsAnEmptyCellThatSaysSoAndEmptyTextIsNotNull) {
    CreateTypedTable();
    OpenGrid("select id, s, e from v order by id");
    auto isNull = [&](int row, int column) {
        return Model().data(Model().index(row, column), wb::RecordsetModel::IsNullRole).toBool();
    };
    // Column 2 is e: id 1 holds '' and id 2 holds NULL; both show as empty text, and only
    // IsNullRole tells them apart.
    EXPECT_EQ(CellText(Model(), 0, 2), "");
    EXPECT_FALSE(isNull(0, 2));
    EXPECT_EQ(CellText(Model(), 1, 2), "");
    EXPECT_TRUE(isNull(1, 2));
    EXPECT_TRUE(Model().data(Model().index(1, 2), Qt::EditRole).toString().isEmpty());
    // Row index 3 is id 4, whose s is '' and not NULL.
    EXPECT_EQ(CellText(Model(), 3, 1), "");
    EXPECT_FALSE(isNull(3, 1));
    EXPECT_FALSE(isNull(0, 0));
}

TEST_P(OpenTest, NumbersAreRightAlignedAndTextLeftAligned) {
    CreateTypedTable();
    OpenGrid("select i, r, d, s, ts from v order by id");
    auto alignment = [&](int column) {
        // Masking drops the vertical bits, so only left or right is compared.
        return Qt::Alignment(
                   Model().data(Model().index(0, column), Qt::TextAlignmentRole).toInt()) &
               Qt::AlignHorizontal_Mask;
    };
    // Columns 0 to 2 are bigint, floating and numeric; the string and the timestamp after them are
    // left aligned.
    EXPECT_EQ(alignment(0), Qt::AlignRight);
    EXPECT_EQ(alignment(1), Qt::AlignRight);
    EXPECT_EQ(alignment(2), Qt::AlignRight);
    EXPECT_EQ(alignment(3), Qt::AlignLeft);
    EXPECT_EQ(alignment(4), Qt::AlignLeft);
}

TEST_P(OpenTest, RowsAreReadBlockByBlockAndAllOfThemInTheEnd) {
    CreateSampleTable(2500);
    const std::string sql = "select * from t order by id";
    OpenGrid(sql);
    // With 2500 rows the first read gives 1000, each fetchMore reads 1000 more and the last one
    // the remaining 500, hence 1000, 2000, 2500.
    std::vector<int> counts{Model().rowCount()};
    while (Model().canFetchMore({})) {
        Model().fetchMore({});
        counts.push_back(Model().rowCount());
    }
    EXPECT_EQ(counts, (std::vector<int>{1000, 2000, 2500}));
    EXPECT_EQ(ModelRows(Model()), ConsoleRows(Db(), sql));

    // After reopening, FetchAll reads to the end in one call, so nothing is left to fetch.
    OpenGrid(sql);
    Model().FetchAll();
    EXPECT_FALSE(Model().canFetchMore({}));
    EXPECT_EQ(ModelRows(Model()), ConsoleRows(Db(), sql));
}

TEST_P(OpenTest, TableViewFetchesTheNextBlockWhenScrolledToTheEnd) {
    CreateSampleTable(2500);
    OpenGrid("select id, name from t order by id");
    QTableView view;
    view.setModel(&Model());
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Before any scroll the model holds only the first block.
    EXPECT_EQ(Model().rowCount(), 1000);
    std::vector<int> counts;
    // A view scrolled to its last row asks the model to fetchMore; the loop stops once nothing is
    // left, or after five tries.
    for (int attempt = 0; attempt < 5 && Model().canFetchMore({}); ++attempt) {
        view.scrollToBottom();
        orl::test::ProcessEvents();
        counts.push_back(Model().rowCount());
    }
    EXPECT_EQ(counts, (std::vector<int>{2000, 2500}));
    // Row index 2499 is id 2500, the last one.
    EXPECT_EQ(CellText(Model(), 2499, 1), "customer 2500");
}

TEST_P(OpenTest, FailingStatementThrowsTheDriversTextAndLeavesTheGridEmpty) {
    CreateSampleTable(3);
    // The grid gets rows first so that the failed Open can be seen to empty it; the spy is made
    // afterwards and counts only what Open sends.
    OpenGrid("select * from t");
    ASSERT_EQ(Model().rowCount(), 3);
    QSignalSpy active(&DataSet(), &wb::GridDataSet::ActiveChanged);
    DataSet().SetCommandText("select * from no_such_table");
    try {
        DataSet().Open();
        FAIL() << "Open succeeded";
    } catch (const db::DbError& error) {
        EXPECT_NE(std::string(error.what()).find("no_such_table"), std::string::npos)
            << error.what();
        // The error must carry an SQLSTATE as well as the text.
        EXPECT_FALSE(error.SqlState().empty()) << "not the driver's diagnostic: " << error.what();
    }
    EXPECT_FALSE(DataSet().Active());
    EXPECT_EQ(Model().rowCount(), 0);
    EXPECT_EQ(Model().columnCount(), 0);
    // Exactly one change, to inactive.
    ASSERT_EQ(active.count(), 1);
    EXPECT_FALSE(active[0][0].toBool());
}

TEST_P(OpenTest, SetRecordsetShowsTheRowsOfAnExecutedQuery) {
    CreateSampleTable(1500);
    wb::SqlCommand command(Db());
    command.SetCommandText(std::string("select id, note from t where id > 10 order by id"));
    long long affected = 0;
    auto rows = command.Execute(affected);
    // Execute of a select gives an open recordset, which SetRecordset hands to the grid in place
    // of Open.
    ASSERT_EQ(rows->State(), db::Recordset::kStateOpen);
    DataSet().SetRecordset(std::move(rows));
    EXPECT_TRUE(DataSet().Active());
    Model().FetchAll();
    EXPECT_EQ(ModelRows(Model()),
              ConsoleRows(Db(), "select id, note from t where id > 10 order by id"));
    EXPECT_EQ(HeaderNames(Model()), (std::vector<std::string>{"id", "note"}));

    command.SetCommandText(std::string("update t set name = 'x' where id = 1"));
    // An update gives a closed recordset with no columns, which SetRecordset refuses with
    // kNoResultSet, leaving the model with no columns.
    auto noRows = command.Execute(affected);
    try {
        DataSet().SetRecordset(std::move(noRows));
        FAIL() << "a result set without columns was shown";
    } catch (const db::DbError& error) {
        EXPECT_STREQ(error.what(), wb::kNoResultSet);
    }
    EXPECT_EQ(Model().columnCount(), 0);
}

TEST_P(OpenTest, CloseEmptiesTheGridAndTellsTheView) {
    CreateSampleTable(3);
    // The spies are made before Open, so both changes are seen, true on open and false on close;
    // modelReset fires at least once for each.
    QSignalSpy active(&DataSet(), &wb::GridDataSet::ActiveChanged);
    QSignalSpy reset(&Model(), &QAbstractItemModel::modelReset);
    OpenGrid("select * from t");
    DataSet().Close();
    EXPECT_EQ(Model().rowCount(), 0);
    EXPECT_EQ(Model().columnCount(), 0);
    EXPECT_FALSE(DataSet().Active());
    ASSERT_EQ(active.count(), 2);
    EXPECT_TRUE(active[0][0].toBool());
    EXPECT_FALSE(active[1][0].toBool());
    EXPECT_GE(reset.count(), 2);
}

TEST_P(OpenTest, MegabyteTextIsShownWhole) {
    // 1 << 20 gives 1048576 characters.
    const std::string text = CountingText(1 << 20);
    // MariaDB's TEXT holds up to 64 KiB.
    Run(Db(),
        {std::string("create table big (id int, s ") + (IsMariaDb() ? "longtext" : "text") + ")",
         "insert into big values (1, '" + text + "'), (2, 'short')"});
    // The long column comes first, so the id read after it is checked too.
    OpenGrid("select s, id from big order by id");
    EXPECT_TRUE(SameText(CellText(Model(), 0, 0), text));
    EXPECT_EQ(CellText(Model(), 0, 1), "1");
    EXPECT_EQ(CellText(Model(), 1, 0), "short");
}

} // namespace
