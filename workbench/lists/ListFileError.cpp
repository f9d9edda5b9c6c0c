/*
 * Builds the text of every ListFileError. Fail joins the action, the path in double quotes, a
 * full-width colon and the reason, then throws. FailWithErrno passes the system's text for an
 * errno value as that reason.
 */
#include "ListFileError.h"

#include <cstring>
#include <string>

namespace orl::workbench {
namespace {

std::string SystemReason(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer); // the GNU variant returns the text
}

} // namespace

void Fail(std::string_view action, const std::filesystem::path& path, std::string_view reason) {
    std::string message(action);
    message += " \"" + path.string() + "\"：";
    message += reason;
    throw ListFileError(message);
}

void FailWithErrno(std::string_view action, const std::filesystem::path& path, int error) {
    Fail(action, path, SystemReason(error));
}

} // namespace orl::workbench
