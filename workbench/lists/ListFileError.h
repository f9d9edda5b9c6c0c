#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace orl::workbench {

// Messages: 无法读取文件 "<path>"：<reason>, 无法保存文件 …, 无法删除文件 …, 无法创建目录 ….
class ListFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kReadAction = "无法读取文件";
inline constexpr std::string_view kSaveAction = "无法保存文件";
inline constexpr std::string_view kDeleteAction = "无法删除文件";
inline constexpr std::string_view kCreateDirectoryAction = "无法创建目录";

// Throws ListFileError: the action, the path in quotes, "：" and the reason.
[[noreturn]] void Fail(std::string_view action, const std::filesystem::path& path,
                       std::string_view reason);
// The same with the system's text for `error` as the reason.
[[noreturn]] void FailWithErrno(std::string_view action, const std::filesystem::path& path,
                                int error);

} // namespace orl::workbench
