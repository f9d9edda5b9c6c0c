#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orl::text {

// The lines of a text: a line ends at CR LF, a lone CR or a lone LF; a line end at the
// very end of the text adds no line, an empty line elsewhere is an empty line.
std::vector<std::string> SplitLines(std::string_view text);

} // namespace orl::text
