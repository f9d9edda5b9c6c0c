// Posts single-cell edits through the grid's model, one after another, as the grid does
// when the user leaves each edited row, and reports the time per post.
//
// usage: grid-edit-driver CONNECTION-STRING QUERY COLUMN POSTS
//
// Opens QUERY into the grid's data set, then for each of the first POSTS rows sets the
// cell of COLUMN to "edit <row>" and posts the row (submit). Prints key=value lines:
//   posts          posts written
//   post_s         seconds per post (median of blocks of 100)
//   total_s        seconds for every post
#include "Connection.h"
#include "DriverMain.h"
#include "GridDataSet.h"
#include "KxApplication.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Run(char** argv) {
    orl::db::Connection connection;
    connection.SetConnectionString(argv[1]);
    connection.Open();
    orl::workbench::GridDataSet dataSet(connection);
    dataSet.SetCommandText(argv[2]);
    dataSet.Open();
    orl::workbench::RecordsetModel& model = *dataSet.Model();
    const int column = std::stoi(argv[3]);
    const int posts = std::stoi(argv[4]);
    while (model.rowCount() < posts && model.canFetchMore({}))
        model.fetchMore({});
    if (model.rowCount() < posts) {
        std::cerr << "the query gave only " << model.rowCount() << " rows\n";
        return 1;
    }
    std::vector<double> blocks;
    Clock::time_point start = Clock::now();
    Clock::time_point blockStart = start;
    for (int row = 0; row < posts; ++row) {
        const QString value = QStringLiteral("edit %1").arg(row);
        if (!model.setData(model.index(row, column), value) || !model.submit() ||
            model.EditedRow() >= 0) {
            std::cerr << "row " << row << " was not posted\n";
            return 1;
        }
        if ((row + 1) % 100 == 0) {
            Clock::time_point now = Clock::now();
            blocks.push_back(std::chrono::duration<double>(now - blockStart).count() / 100);
            blockStart = now;
        }
    }
    double total = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(blocks.begin(), blocks.end());
    double median = blocks.empty() ? total / posts : blocks[blocks.size() / 2];
    std::printf("posts=%d\npost_s=%.9f\ntotal_s=%.6f\n", posts, median, total);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: grid-edit-driver CONNECTION-STRING QUERY COLUMN POSTS\n";
        return 2;
    }
    return DriverMain(argc, argv, "grid-edit-driver", [&] { return Run(argv); });
}
