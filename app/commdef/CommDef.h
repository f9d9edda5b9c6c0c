#pragma once

#include <QString>

namespace orl::app {

// The shared message box: Windows flags (buttons in bits 0-3, icon in bits 4-7), a
// title chosen by the icon ("错误", "确认", "警告", "信息", or the application title),
// the identifier of the pressed button returned.
int MsgBox(const QString& Text, int Flags);

// The title MsgBox gives a box with these flags.
QString MsgBoxTitle(int Flags);

} // namespace orl::app
