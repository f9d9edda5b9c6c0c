#include "ListDirectory.h"

#include "ListFileError.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orl::workbench {
namespace {

fs::path HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    throw ListFileError("无法确定用户的主目录：未设置 HOME，账户信息中也没有");
}

fs::path ConfigHome() {
    // A relative (or empty) XDG_CONFIG_HOME does not count: the desktop convention wants it
    // absolute.
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME");
        configHome && configHome[0] == '/') {
        return configHome;
    }
    return HomeDirectory() / ".config";
}

bool IsDirectory(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates `directory` and its missing parents with mode 0700 whatever the umask; existing
// directories are left as they are.
void CreateOwnerOnlyDirectories(const fs::path& directory) {
    fs::path partial;
    for (const fs::path& component : directory) {
        if (component.empty()) {
            continue;
        }
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            if (::chmod(partial.c_str(), 0700) != 0) {
                FailWithErrno(kCreateDirectoryAction, partial, errno);
            }
        } else if (const int error = errno; !IsDirectory(partial)) {
            FailWithErrno(kCreateDirectoryAction, partial, error == EEXIST ? ENOTDIR : error);
        }
    }
}

fs::path& DirectoryOverride() {
    static fs::path directory;
    return directory;
}

} // namespace

fs::path ExecutableDirectory() {
    std::error_code error;
    const std::string executable = fs::read_symlink("/proc/self/exe", error).string();
    const size_t slash = executable.rfind('/');
    if (error || slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? fs::path("/") : fs::path(executable.substr(0, slash));
}

fs::path ListDirectory(const fs::path& executableDirectory,
                       const std::function<bool(const fs::path&)>& isWritable) {
    if (!executableDirectory.empty() && isWritable(executableDirectory)) {
        return executableDirectory;
    }
    const fs::path directory = ConfigHome() / "orlentis";
    CreateOwnerOnlyDirectories(directory);
    return directory;
}

void SetListDirectoryForTesting(const fs::path& directory) {
    DirectoryOverride() = directory;
}

fs::path ListDirectory() {
    if (!DirectoryOverride().empty())
        return DirectoryOverride();
    // Chosen once a run: a directory that turns read-only while the program runs must not
    // send the lists read from it to another directory at close.
    static std::optional<fs::path> chosen;
    if (!chosen) {
        chosen = ListDirectory(ExecutableDirectory(), [](const fs::path& directory) {
            return ::access(directory.c_str(), W_OK) == 0;
        });
    }
    return *chosen;
}

} // namespace orl::workbench
