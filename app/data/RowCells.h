#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orl::db {

// One row's values as the grid keeps them: the text of each as the console prints it, one
// after another, and the exact text of those whose text would not find them again.
struct RowCells {
    struct Cell {
        std::size_t end = 0; // where its text ends in `text`
        bool isNull = false;
    };
    struct Exact {
        std::size_t column = 0;
        std::size_t end = 0; // where its exact text ends in `exactText`
    };
    std::string text;
    std::vector<Cell> cells; // one per column
    std::string exactText;
    std::vector<Exact> exact; // columns ascending

    void Clear() {
        text.clear();
        cells.clear();
        exactText.clear();
        exact.clear();
    }
    // Keeps `text` as the exact text of `column`, after those of the columns before it.
    void AddExact(std::size_t column, std::string_view text) {
        exactText += text;
        exact.push_back({column, exactText.size()});
    }
    std::string_view Text(std::size_t column) const {
        const std::size_t start = column == 0 ? 0 : cells[column - 1].end;
        return std::string_view(text).substr(start, cells[column].end - start);
    }
    std::string_view ExactText(std::size_t index) const {
        const std::size_t start = index == 0 ? 0 : exact[index - 1].end;
        return std::string_view(exactText).substr(start, exact[index].end - start);
    }
};

} // namespace orl::db
