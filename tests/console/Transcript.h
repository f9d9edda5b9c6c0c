#pragma once

// The console's fixed texts, as the user sees them, for building expected transcripts.

#include <string>

namespace orl::test {

inline const std::string kGreeting = "\n请输入数据连接串，直接回车则使用对话框进行设置\n";
inline const std::string kConnected = "连接成功！\n";
inline const std::string kCommands = "\n附加命令：\n"
                                     "  List         - 列有表名\n"
                                     "  List [Table] - 列出指定表名中的所有字段\n"
                                     "  Exit         - 退出程序\n";

// Everything up to the first "\nSQL>" of a connection that opened at the first try.
inline std::string Opening() {
    return kGreeting + "CS>" + kConnected + kCommands;
}
inline std::string AfterOpening(const std::string& rest) {
    return Opening() + rest;
}

} // namespace orl::test
