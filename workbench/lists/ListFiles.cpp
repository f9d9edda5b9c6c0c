#include "ListFiles.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orl::workbench {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kLineEnd = "\r\n";

constexpr std::string_view kBackupSuffix = ".bak";
constexpr mode_t kListFileMode = 0600;

std::atomic<BeforeRenameHook> beforeRenameHook{nullptr};

// ---- Messages ---------------------------------------------------------------------------

std::string SystemReason(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer); // the GNU variant returns the text
}

[[noreturn]] void Fail(std::string_view action, const fs::path& path, std::string_view reason) {
    std::string message(action);
    message += " \"" + path.string() + "\"：";
    message += reason;
    throw ListFileError(message);
}

[[noreturn]] void FailWithErrno(std::string_view action, const fs::path& path, int error) {
    Fail(action, path, SystemReason(error));
}

constexpr std::string_view kReadAction = "无法读取文件";
constexpr std::string_view kSaveAction = "无法保存文件";
constexpr std::string_view kDeleteAction = "无法删除文件";
constexpr std::string_view kCreateDirectoryAction = "无法创建目录";

// ---- UTF-8 ------------------------------------------------------------------------------

// Length of the well-formed UTF-8 sequence at text[at], or 0 when it is not one (overlong
// forms, surrogates and code points past U+10FFFF are not).
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (size_t i = at + 2; i < at + length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

// ---- Character sets ---------------------------------------------------------------------

class IconvHandle {
public:
    IconvHandle(const std::string& to, const std::string& from)
        : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~IconvHandle() {
        if (IsOpen()) {
            iconv_close(handle_);
        }
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return handle_; }

private:
    iconv_t handle_;
};

// Converts the whole input, or nothing: nullopt when the sets are unknown, the input is not
// valid in `from`, or some character would not convert exactly.
std::optional<std::string> ConvertStrictly(std::string_view input, const std::string& from,
                                           const std::string& to) {
    IconvHandle converter(to, from);
    if (!converter.IsOpen()) {
        return std::nullopt;
    }
    std::string output(input.size() * 2 + 16, '\0');
    size_t used = 0;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    // The last round passes no input: that flushes the shift state of stateful sets.
    for (bool flushing = false;;) {
        char* out = output.data() + used;
        size_t outLeft = output.size() - used;
        const size_t result = flushing ? iconv(converter.Get(), nullptr, nullptr, &out, &outLeft)
                                       : iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
        const int error = errno;
        used = static_cast<size_t>(out - output.data());
        if (result == static_cast<size_t>(-1)) {
            if (error != E2BIG) {
                return std::nullopt; // EILSEQ, or EINVAL for a sequence cut off at the end
            }
            output.resize(output.size() * 2);
            continue;
        }
        if (result > 0) {
            return std::nullopt; // irreversible conversions
        }
        if (flushing) {
            break;
        }
        flushing = true;
    }
    output.resize(used);
    return output;
}

std::string NormalisedCodesetName(std::string_view name) {
    std::string normalised;
    for (const char c : name) {
        if (c != '-' && c != '_') {
            normalised += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return normalised;
}

bool CountsAsUtf8(std::string_view codeset) {
    static constexpr std::string_view kUtf8Names[] = {
        "UTF8", "ANSIX3.41968", "ASCII", "USASCII", "ISO646US", "C", "POSIX", ""};
    const std::string normalised = NormalisedCodesetName(codeset);
    if (std::find(std::begin(kUtf8Names), std::end(kUtf8Names), normalised) !=
        std::end(kUtf8Names)) {
        return true;
    }
    return !IconvHandle("UTF-8", std::string(codeset)).IsOpen();
}

// A two-byte GB18030 character whose second byte is ASCII (0x40 to 0x7E) is also what an
// accented Latin-1 letter before an ASCII letter looks like ("p\xE4sswort"); a text holding
// one is not taken as GB18030, so such a file is refused rather than read as other words.
bool IsUnambiguousGb18030(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t at = 0; at < text.size();) {
        if (byte(at) < 0x80) {
            ++at;
        } else if (at + 1 >= text.size()) {
            return false;
        } else if (byte(at + 1) >= '0' && byte(at + 1) <= '9') {
            at += 4; // the four-byte form: lead, digit, lead, digit
        } else if (byte(at + 1) < 0x80) {
            return false;
        } else {
            at += 2;
        }
    }
    return true;
}

// GB18030 that turns back into the very same bytes, so nothing changes when it is saved
// in GB18030 again.
std::optional<std::string> DecodeGb18030(std::string_view text) {
    if (!IsUnambiguousGb18030(text)) {
        return std::nullopt;
    }
    std::optional<std::string> decoded = ConvertStrictly(text, "GB18030", "UTF-8");
    if (!decoded || ConvertStrictly(*decoded, "UTF-8", "GB18030") != text) {
        return std::nullopt;
    }
    return decoded;
}

// UTF-16 behind its byte-order mark; a NUL code unit ends the text as a NUL byte does in
// the other sets.
std::optional<std::string> DecodeUtf16(std::string_view units, const std::string& codeset) {
    size_t end = 0;
    while (end + 1 < units.size() && (units[end] != '\0' || units[end + 1] != '\0')) {
        end += 2;
    }
    const bool cutAtNul = end + 1 < units.size();
    if (!cutAtNul && units.size() % 2 != 0) {
        return std::nullopt; // half a code unit at the end
    }
    return ConvertStrictly(units.substr(0, end), codeset, "UTF-8");
}

// The text of a list file as UTF-8, or nullopt when it cannot be decoded without loss.
// A NUL ends the text.
std::optional<std::string> DecodeListText(std::string_view bytes, std::string_view userCodeset) {
    if (bytes.starts_with(kUtf16LeBom)) {
        return DecodeUtf16(bytes.substr(kUtf16LeBom.size()), "UTF-16LE");
    }
    if (bytes.starts_with(kUtf16BeBom)) {
        return DecodeUtf16(bytes.substr(kUtf16BeBom.size()), "UTF-16BE");
    }
    const std::string_view text = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
    if (text.starts_with(kUtf8Bom)) {
        const std::string_view rest = text.substr(kUtf8Bom.size());
        return IsValidUtf8(rest) ? std::optional<std::string>(rest) : std::nullopt;
    }
    if (!CountsAsUtf8(userCodeset)) {
        if (auto decoded = ConvertStrictly(text, std::string(userCodeset), "UTF-8")) {
            return decoded;
        }
    }
    if (IsValidUtf8(text)) {
        return std::string(text);
    }
    return DecodeGb18030(text);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        start = end + (crlf ? 2 : 1);
    }
    return lines;
}

std::string EncodeListText(const std::vector<std::string>& items, std::string_view userCodeset,
                           const fs::path& path) {
    std::string utf8;
    for (const std::string& item : items) {
        if (!IsStorableItem(item)) {
            continue;
        }
        if (!IsValidUtf8(item)) {
            Fail(kSaveAction, path, "列表项不是有效的 UTF-8 文本");
        }
        utf8 += item;
        utf8 += kLineEnd;
    }
    if (CountsAsUtf8(userCodeset)) {
        return utf8;
    }
    const std::string codeset(userCodeset);
    auto encoded = ConvertStrictly(utf8, "UTF-8", codeset);
    if (encoded && ConvertStrictly(*encoded, codeset, "UTF-8") == utf8) {
        return *std::move(encoded);
    }
    // Some character has no place in the user's set: UTF-8 keeps it, and the mark makes
    // the reader take the file as UTF-8 before trying the user's set.
    return std::string(kUtf8Bom) + utf8;
}

// ---- Files ------------------------------------------------------------------------------

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }

    int Get() const { return fd_; }
    // Returns 0, or the errno of a failed close.
    int Close() {
        if (fd_ < 0) {
            return 0;
        }
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// The file's bytes, or nullopt when it does not exist.
std::optional<std::string> ReadWholeFile(const fs::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        FailWithErrno(kReadAction, path, errno);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count == 0) {
            return bytes;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailWithErrno(kReadAction, path, errno);
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
}

// Follows symbolic links in the last component, so that the file a link leads to is the
// one replaced (the link itself stays). Directories on the way need no resolving: the
// temporary file and the rename stay in the directory the final name lives in.
fs::path FollowSymlinks(fs::path path, std::string_view action, const fs::path& shownPath) {
    constexpr int kMaximumLinks = 40; // as the kernel allows
    for (int links = 0; links <= kMaximumLinks; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path; // later calls report what is wrong with it
        }
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            FailWithErrno(action, shownPath, error.value());
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    FailWithErrno(action, shownPath, ELOOP);
}

fs::path DirectoryOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// A temporary file beside the target, removed again unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(const fs::path& target, const fs::path& shownPath) {
        std::string name = ".";
        name += target.filename().string();
        name += ".XXXXXX";
        std::string pattern = (DirectoryOf(target) / name).string();
        file_ = FileDescriptor(::mkostemp(pattern.data(), O_CLOEXEC));
        if (file_.Get() < 0) {
            FailWithErrno(kSaveAction, shownPath, errno);
        }
        path_ = pattern;
    }
    ~TemporaryFile() {
        file_.Close();
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return file_.Get(); }
    const fs::path& Path() const { return path_; }
    int Close() { return file_.Close(); }
    void KeepFile() { path_.clear(); }

private:
    FileDescriptor file_;
    fs::path path_;
};

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

// Returns 0, or the errno of the failure; file systems that cannot sync a directory count
// as done.
int SyncDirectory(const fs::path& directory) {
    FileDescriptor handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.Get() < 0) {
        return errno;
    }
    if (::fsync(handle.Get()) != 0 && errno != EINVAL) {
        return errno;
    }
    return handle.Close();
}

void DeleteListFile(const fs::path& target, const fs::path& shownPath) {
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
        FailWithErrno(kDeleteAction, shownPath, errno);
    }
}

// Writes `bytes` to a temporary file beside `target` (mode 0600: lists hold passwords and
// statements) and renames it over `target`.
void ReplaceFile(const fs::path& target, std::string_view bytes, const fs::path& shownPath,
                 BeforeRenameHook hook) {
    TemporaryFile temporary(target, shownPath);
    const auto check = [&](int error) {
        if (error != 0) {
            FailWithErrno(kSaveAction, shownPath, error);
        }
    };
    check(::fchmod(temporary.Fd(), kListFileMode) == 0 ? 0 : errno);
    check(WriteAll(temporary.Fd(), bytes));
    check(::fsync(temporary.Fd()) == 0 ? 0 : errno);
    check(temporary.Close());
    if (hook) {
        hook(temporary.Path());
    }
    check(::rename(temporary.Path().c_str(), target.c_str()) == 0 ? 0 : errno);
    temporary.KeepFile();
    // The new list is in place; a failure here only means it may not survive a crash yet.
    check(SyncDirectory(DirectoryOf(target)));
}

// Keeps what `target` holds now as "<name>.bak" beside it (one generation), before the
// list is replaced or deleted. A file that cannot be read stops the save: it is never
// written over.
void KeepPreviousVersion(const fs::path& target, const fs::path& shownPath) {
    const std::optional<std::string> previous = ReadWholeFile(target);
    if (!previous) {
        return;
    }
    fs::path backup = target;
    backup += kBackupSuffix;
    fs::path shownBackup = shownPath;
    shownBackup += kBackupSuffix;
    ReplaceFile(backup, *previous, shownBackup, nullptr);
}

// ---- The list directory -----------------------------------------------------------------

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
    // A relative (or empty) XDG_CONFIG_HOME does not count: the desktop convention wants it absolute.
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

namespace {

fs::path& DirectoryOverride() {
    static fs::path directory;
    return directory;
}

} // namespace

void SetListDirectoryForTesting(const fs::path& directory) { DirectoryOverride() = directory; }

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

std::optional<std::vector<std::string>> ReadListFile(const fs::path& path,
                                                     std::string_view userCodeset) {
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<std::string> text = DecodeListText(*bytes, userCodeset);
    if (!text) {
        std::string reason = "文本既不是本地字符集（";
        reason += userCodeset.empty() ? std::string_view("UTF-8") : userCodeset;
        reason += "）的，也不是 UTF-8 或 GB18030 的";
        Fail(kReadAction, path, reason);
    }
    return SplitLines(*text);
}

bool IsStorableItem(std::string_view item) {
    return item.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void SaveListFile(const fs::path& path, const std::vector<std::string>& items,
                  std::string_view userCodeset) {
    const bool empty = std::none_of(items.begin(), items.end(), IsStorableItem);
    const std::string_view action = empty ? kDeleteAction : kSaveAction;
    const fs::path target = FollowSymlinks(path, action, path);
    const std::string bytes = empty ? std::string() : EncodeListText(items, userCodeset, path);
    KeepPreviousVersion(target, path);
    if (empty) {
        DeleteListFile(target, path);
    } else {
        ReplaceFile(target, bytes, path, beforeRenameHook.load());
    }
}

bool ListNeedsSaving(const ListOnDisk& onDisk, const std::vector<std::string>& items) {
    std::vector<std::string> storable;
    std::copy_if(items.begin(), items.end(), std::back_inserter(storable), IsStorableItem);
    switch (onDisk.state) {
    case ListOnDisk::State::Unreadable:
        return false;
    case ListOnDisk::State::Missing:
        return !storable.empty();
    case ListOnDisk::State::Read:
        break;
    }
    return storable != onDisk.items;
}

void SetBeforeRenameHook(BeforeRenameHook hook) {
    beforeRenameHook.store(hook);
}

} // namespace orl::workbench
