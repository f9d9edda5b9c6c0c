#pragma once

#include <QString>

#include <algorithm>

namespace orl::workbench {

// Empty once characters with codes 0 to 32 are removed from both ends.
inline bool IsBlank(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

} // namespace orl::workbench
