#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orl::workbench {

// The text of fetched rows, packed for a million rows and more: a row is its cells one
// after another, each a varint (byte length * 2, plus 1 for NULL) and the UTF-8 text;
// rows lie in chunks of up to 1 MiB (one of its own when larger) and are found by an 8-byte
// reference each.
class RowStore {
public:
    struct Cell {
        std::string_view text;
        bool isNull = false;
    };

    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Empties the store and gives its memory back.
    void Clear();

    // A row is built cell by cell, in column order, and ends with EndRow.
    void AddNull() { AddHeader(1); }
    void AddText(std::string_view text) {
        AddHeader(static_cast<std::uint64_t>(text.size()) * 2);
        row_.append(text);
    }
    // Adds a cell whose text `append` writes at the end of the string it is given; it
    // returns false for NULL (having written nothing). The cell as added, valid until the
    // store changes.
    template <typename Append> Cell AddCellWith(Append&& append) {
        const std::size_t headerAt = row_.size();
        row_ += '\0';
        const bool present = append(row_);
        return FinishCell(headerAt, present);
    }
    void EndRow();
    // Adds a whole row at once, no row being built: cell i is NULL where cells[i].isNull,
    // otherwise the text of `texts` from the end of cell i - 1 to cells[i].end.
    template <typename CellEnds> void AddRow(std::string_view texts, const CellEnds& cells) {
        std::size_t bytes = texts.size();
        std::size_t start = 0;
        for (const auto& cell : cells) {
            bytes += HeaderSize(cell.isNull ? 1 : (cell.end - start) * 2);
            start = cell.end;
        }
        char* at = StartRow(bytes);
        start = 0;
        for (const auto& cell : cells) {
            at = WriteHeader(at, cell.isNull ? 1 : (cell.end - start) * 2);
            if (!cell.isNull)
                at = std::copy(texts.data() + start, texts.data() + cell.end, at);
            start = cell.end;
        }
    }
    // Appends every row of `other` as it is there (rows read elsewhere, handed over).
    void AppendRows(const RowStore& other);
    // The same, taking over the memory of `other`, which is left empty.
    void AppendRows(RowStore&& other);

    std::size_t RowCount() const { return rows_.size(); }
    // `column` must be less than the number of cells the row was built with.
    Cell At(std::size_t row, std::size_t column) const;

    // Bytes held: chunks, row references and the row being built.
    std::size_t MemoryBytes() const;

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    struct RowRef {
        std::uint32_t chunk;
        std::uint32_t offset;
    };

    void AddHeader(std::uint64_t header);
    static std::size_t HeaderSize(std::uint64_t header) {
        std::size_t size = 1;
        for (; header >= 0x80; header >>= 7)
            ++size;
        return size;
    }
    static char* WriteHeader(char* at, std::uint64_t header) {
        for (; header >= 0x80; header >>= 7)
            *at++ = static_cast<char>((header & 0x7F) | 0x80);
        *at++ = static_cast<char>(header);
        return at;
    }
    // Room for a row of `bytes` at the end of the chunks, where the row is then written.
    char* StartRow(std::size_t bytes);
    Cell FinishCell(std::size_t headerAt, bool present);
    Chunk& ChunkWithRoom(std::size_t bytes);

    std::vector<Chunk> chunks_;
    std::vector<RowRef> rows_;
    std::string row_; // the row being built
};

} // namespace orl::workbench
