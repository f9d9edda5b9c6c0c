// Opens a query into the grid's data set with a real table view on the offscreen
// platform, as the workbench window does, and reports what it took.
//
// usage: grid-open-driver CONNECTION-STRING QUERY [ROWS-FILE]
//
// Prints key=value lines on stdout:
//   first_rows_s  from Open until the view has painted the first rows
//   all_rows_s    from Open until every row is in the model (FetchAll)
//   rows          rows in the model
// The same query read as the window reads it, on the connection's worker thread with the
// rest of the rows arriving in the background:
//   streamed_first_rows_s  from Open until the view has painted the first rows
//   streamed_all_rows_s    from Open until every row is in the model
//   streamed_rows          rows in the model then
//   stop_s         a third Open, stopped (as Esc does) a tenth of a second after its first
//                  rows: from the stop until the grid is empty and the connection free again
//   stop_rows      rows in the model when it was stopped
//   streamed_rss_before_kib, streamed_vmhwm_kib  resident size just before the
//                  background read and its peak during it (the peak is reset first)
//   model_bytes   the model's own memory for its rows
//   rss_before_kib resident size just before Open
//   vmhwm_kib     peak resident size of the process
// With ROWS-FILE, the rows the model shows are written there afterwards, TAB between
// fields, for comparison with the console's output.
#include "Connection.h"
#include "ConnectionRunner.h"
#include "DriverMain.h"
#include "GridDataSet.h"
#include "KxApplication.h"

#include <QTableView>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A table view that notes when it first painted rows.
class WatchedView : public QTableView {
public:
    std::optional<Clock::time_point> firstRowsPainted;

protected:
    void paintEvent(QPaintEvent* event) override {
        QTableView::paintEvent(event);
        if (!firstRowsPainted && model() && model()->rowCount() > 0)
            firstRowsPainted = Clock::now();
    }
};

// Lets VmHWM measure from now on (Linux: "5" to clear_refs resets the peak to the
// present resident size).
void ResetPeakResidentSize() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

long StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void WriteRows(const QAbstractItemModel& model, const char* path) {
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (int row = 0; row < model.rowCount(); ++row) {
        line.clear();
        for (int column = 0; column < model.columnCount(); ++column) {
            if (column > 0)
                line += '\t';
            line += model.data(model.index(row, column)).toString().toStdString();
        }
        line += '\n';
        out << line;
    }
}

// The view that shows the model, ready on screen.
void ShowView(WatchedView& view, QAbstractItemModel* model) {
    view.setModel(model);
    view.resize(1000, 700);
    view.show();
    while (!view.isVisible())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

struct Streamed {
    double firstRows = 0;
    double allRows = 0;
    int rows = 0;
};

// Opens as the window does: the statement and the first rows on the worker, the rest in
// the background while the window's event loop runs.
// A grid shown as the window shows it, with the window's worker for its connection.
struct WorkerGrid {
    explicit WorkerGrid(orl::db::Connection& connection) : runner(connection), dataSet(connection) {
        dataSet.SetValueTextFormat({'.'});
        ShowView(view, dataSet.Model());
    }
    // Runs `query` on the worker and reads its first rows, as Open does.
    orl::workbench::GridDataSet::ReadRows RunAndRead(const char* query) {
        dataSet.SetCommandText(query);
        orl::workbench::GridDataSet::ReadRows rows;
        runner.Call(QString(), [&] { rows = dataSet.RunAndRead(); });
        return rows;
    }

    orl::workbench::ConnectionRunner runner;
    orl::workbench::GridDataSet dataSet;
    WatchedView view;
};

Streamed OpenStreamed(orl::db::Connection& connection, const char* query) {
    WorkerGrid grid(connection);
    auto& [runner, dataSet, view] = grid;
    Clock::time_point start = Clock::now();
    orl::workbench::GridDataSet::ReadRows rows = grid.RunAndRead(query);
    std::optional<Clock::time_point> allRows;
    std::exception_ptr failure;
    dataSet.ShowInBackground(runner, QString(), std::move(rows), [&](std::exception_ptr error) {
        failure = error;
        allRows = Clock::now();
    });
    while (!allRows || !view.firstRowsPainted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failure)
        std::rethrow_exception(failure);
    return {Seconds(start, *view.firstRowsPainted), Seconds(start, *allRows),
            dataSet.Model()->rowCount()};
}

struct Stopped {
    double seconds = 0;
    int rowsAtStop = 0;
};

// Stops a background read a tenth of a second after the first rows, as Esc does; measured
// until the grid is empty and the connection free.
Stopped StopWhileReading(orl::db::Connection& connection, const char* query) {
    WorkerGrid grid(connection);
    auto& [runner, dataSet, view] = grid;
    orl::workbench::GridDataSet::ReadRows rows = grid.RunAndRead(query);
    bool ended = false;
    dataSet.ShowInBackground(runner, QString(), std::move(rows),
                             [&](std::exception_ptr) { ended = true; });
    Clock::time_point shown = Clock::now();
    while (!ended && Clock::now() - shown < std::chrono::milliseconds(100))
        QCoreApplication::processEvents();
    if (ended)
        throw std::runtime_error("every row was read before the stop: use more rows");
    Stopped stopped;
    stopped.rowsAtStop = dataSet.Model()->rowCount();
    Clock::time_point stop = Clock::now();
    runner.Cancel();
    while (runner.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    stopped.seconds = Seconds(stop, Clock::now());
    if (dataSet.Model()->rowCount() != 0)
        throw std::runtime_error("the stopped grid still shows rows");
    return stopped;
}

int Run(int argc, char** argv) {
    orl::db::Connection connection;
    connection.SetConnectionString(argv[1]);
    connection.Open();
    orl::workbench::GridDataSet dataSet(connection);
    dataSet.SetValueTextFormat({'.'});

    WatchedView view;
    ShowView(view, dataSet.Model());

    long rssBefore = StatusKib("VmRSS");
    Clock::time_point start = Clock::now();
    dataSet.SetCommandText(argv[2]);
    dataSet.Open();
    while (!view.firstRowsPainted)
        QCoreApplication::processEvents();
    Clock::time_point firstRows = *view.firstRowsPainted;
    dataSet.Model()->FetchAll();
    Clock::time_point allRows = Clock::now();
    QCoreApplication::processEvents();

    std::cout << "first_rows_s=" << Seconds(start, firstRows) << "\n"
              << "all_rows_s=" << Seconds(start, allRows) << "\n"
              << "rows=" << dataSet.Model()->rowCount() << "\n"
              << "model_bytes=" << dataSet.Model()->MemoryBytes() << "\n"
              << "rss_before_kib=" << rssBefore << "\n"
              << "vmhwm_kib=" << StatusKib("VmHWM") << std::endl;
    if (argc > 3)
        WriteRows(*dataSet.Model(), argv[3]);
    dataSet.Close();

    ResetPeakResidentSize();
    long streamedRssBefore = StatusKib("VmRSS");
    Streamed streamed = OpenStreamed(connection, argv[2]);
    long streamedPeak = StatusKib("VmHWM");
    Stopped stopped = StopWhileReading(connection, argv[2]);
    std::cout << "streamed_first_rows_s=" << streamed.firstRows << "\n"
              << "streamed_all_rows_s=" << streamed.allRows << "\n"
              << "streamed_rows=" << streamed.rows << "\n"
              << "stop_s=" << stopped.seconds << "\n"
              << "stop_rows=" << stopped.rowsAtStop << "\n"
              << "streamed_rss_before_kib=" << streamedRssBefore << "\n"
              << "streamed_vmhwm_kib=" << streamedPeak << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: grid-open-driver CONNECTION-STRING QUERY [ROWS-FILE]\n";
        return 2;
    }
    return DriverMain(argc, argv, "grid-open-driver", [&] { return Run(argc, argv); });
}
