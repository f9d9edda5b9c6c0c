#include "RowStore.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using orl::workbench::RowStore;

using Row = std::vector<std::optional<std::string>>;

std::optional<std::string> Cell(const RowStore& store, std::size_t row, std::size_t column) {
    RowStore::Cell cell = store.At(row, column);
    if (cell.isNull)
        return std::nullopt;
    return std::string(cell.text);
}

void Add(RowStore& store, const Row& row) {
    for (const std::optional<std::string>& cell : row) {
        if (cell)
            store.AddText(*cell);
        else
            store.AddNull();
    }
    store.EndRow();
}

// The same row added whole, as a row read in one call is.
void AddWhole(RowStore& store, const Row& row) {
    struct End {
        std::size_t end;
        bool isNull;
    };
    std::string texts;
    std::vector<End> ends;
    for (const std::optional<std::string>& cell : row) {
        texts += cell.value_or("");
        ends.push_back({texts.size(), !cell});
    }
    store.AddRow(texts, ends);
}

// Lengths on both sides of each varint step, a row larger than a chunk, and enough
// rows to fill several chunks, all read back in place, added cell by cell or whole.
class RowStoreTest : public ::testing::TestWithParam<bool> {};

TEST_P(RowStoreTest, GivesBackEveryCellAsItWasAdded) {
    std::vector<Row> rows = {
        {std::string(), std::nullopt, std::string("x")},
        {std::string(63, 'a'), std::string(64, 'b'), std::string(65, 'c')},
        {std::string(8191, 'd'), std::string(8192, 'e'), std::nullopt},
        {std::string(3 << 20, 'f'), std::string("after the big one"), std::string(1, '\0')},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (int i = 0; i < 40000; ++i)
        rows.push_back(
            {std::to_string(i),
             i % 3 == 0 ? std::nullopt : std::optional<std::string>("note " + std::to_string(i)),
             std::string(static_cast<std::size_t>(i % 97), 'z')});
    RowStore store;
    for (const Row& row : rows)
        (GetParam() ? AddWhole : Add)(store, row);
    ASSERT_EQ(store.RowCount(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            ASSERT_EQ(Cell(store, r, c), rows[r][c]) << "row " << r << " column " << c;
    EXPECT_GE(store.MemoryBytes(), std::size_t{3} << 20);

    store.Clear();
    EXPECT_EQ(store.RowCount(), 0u);
    EXPECT_LT(store.MemoryBytes(), 64u);
}

INSTANTIATE_TEST_SUITE_P(, RowStoreTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Whole" : "CellByCell";
                         });

// A cell written in place gives back what was written, with its length on either side
// of each varint step, beside cells added whole.
TEST(RowStore, CellsWrittenInPlaceAreTheCellsAdded) {
    const std::vector<std::optional<std::string>> cells = {std::string(),
                                                           std::nullopt,
                                                           std::string(63, 'a'),
                                                           std::string(64, 'b'),
                                                           std::string(8191, 'c'),
                                                           std::string(8192, 'd'),
                                                           std::string(3 << 20, 'e'),
                                                           "x"};
    RowStore store;
    for (int row = 0; row < 3; ++row) {
        store.AddText("first");
        for (const std::optional<std::string>& cell : cells) {
            RowStore::Cell added = store.AddCellWith([&](std::string& out) {
                if (cell)
                    out += *cell;
                return cell.has_value();
            });
            EXPECT_EQ(added.isNull, !cell.has_value());
            EXPECT_EQ(added.text, cell.value_or(std::string()));
        }
        store.AddNull();
        store.EndRow();
    }
    for (std::size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(store, row, 0), "first");
        for (std::size_t c = 0; c < cells.size(); ++c)
            ASSERT_EQ(Cell(store, row, c + 1), cells[c]) << "row " << row << " cell " << c;
        EXPECT_EQ(Cell(store, row, cells.size() + 1), std::nullopt);
    }
}

// Rows read into a store of their own and handed over in blocks, copied or taken over,
// come out of the store they were appended to as they went in: the last row of each
// chunk, a row alone in a chunk of its own, and the rows after it.
TEST(RowStore, AppendedRowsAreTheRowsOfTheBlocks) {
    std::vector<Row> rows;
    for (int i = 0; i < 30000; ++i)
        rows.push_back({std::to_string(i),
                        i % 5 == 0 ? std::nullopt
                                   : std::optional<std::string>(
                                         std::string(static_cast<std::size_t>(i % 200), 'y'))});
    rows[12345] = {std::string(2 << 20, 'g'), std::string("beside the big one")};
    RowStore store;
    Add(store, rows[0]);
    for (std::size_t first = 1; first < rows.size(); first += 7000) {
        RowStore block;
        for (std::size_t r = first; r < std::min(rows.size(), first + 7000); ++r)
            Add(block, rows[r]);
        if (first % 2 == 0) {
            store.AppendRows(block);
        } else {
            store.AppendRows(std::move(block));
            EXPECT_EQ(block.RowCount(), 0u);
        }
    }
    ASSERT_EQ(store.RowCount(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            ASSERT_EQ(Cell(store, r, c), rows[r][c]) << "row " << r << " column " << c;
}

} // namespace
