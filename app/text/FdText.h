#pragma once

#include <string>
#include <string_view>

namespace orl::text {

// Writes all of `text` to a file descriptor, going on after interruptions. Returns 0, or
// the errno of the write that failed.
int WriteAll(int fd, std::string_view text);

// Reads one line from a file descriptor, its line end removed; false at end of input
// with nothing read.
bool ReadLineFrom(int fd, std::string& line);

} // namespace orl::text
