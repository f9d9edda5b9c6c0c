// batch-driver CONNECTION BATCH-FILE
// Connects, reads the batch file as the workbench does and runs it with RunBatch.
// Prints key=value figures: lines, read_s (reading and decoding the file), run_s (RunBatch).
// Exit status 1 when the batch fails, with the failure text on standard error.

#include "Batch.h"
#include "Connection.h"
#include "DbError.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: batch-driver CONNECTION BATCH-FILE\n";
        return 2;
    }
    try {
        orl::db::Connection connection;
        connection.SetConnectionString(argv[1]);
        connection.Open();

        auto start = std::chrono::steady_clock::now();
        std::vector<std::string> lines = orl::workbench::ReadBatchFile(argv[2], "UTF-8");
        double readSeconds = SecondsSince(start);

        start = std::chrono::steady_clock::now();
        orl::workbench::BatchResult result = orl::workbench::RunBatch(connection, lines);
        double runSeconds = SecondsSince(start);
        if (!result.ok) {
            std::cerr << orl::workbench::FailureText(result) << "\n";
            return 1;
        }
        std::printf("lines=%zu\nread_s=%.6f\nrun_s=%.6f\n", lines.size(), readSeconds, runSeconds);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
