#pragma once

// A user data source of the SQLite3 driver in an odbc.ini of its own, pointed at by
// ODBCINI; made before the driver manager first reads its lists and removed at exit.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace orl::test {

class UserDataSource {
public:
    static constexpr const char* kName = "orlentis_dialog_dsn";

    UserDataSource() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orlentis-dsn-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp " + pattern);
        directory_ = pattern;
        databasePath_ = (directory_ / "dsn.db").string();
        std::filesystem::path ini = directory_ / "odbc.ini";
        std::ofstream(ini) << "[" << kName << "]\nDriver=SQLite3\nDatabase=" << databasePath_
                           << "\n";
        setenv("ODBCINI", ini.c_str(), 1);
        instance_ = this;
    }
    ~UserDataSource() {
        instance_ = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    UserDataSource(const UserDataSource&) = delete;
    UserDataSource& operator=(const UserDataSource&) = delete;

    // The database file the data source names.
    static const std::string& DatabasePath() { return instance_->databasePath_; }

private:
    static inline UserDataSource* instance_ = nullptr;
    std::filesystem::path directory_;
    std::string databasePath_;
};

} // namespace orl::test
