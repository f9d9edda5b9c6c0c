#pragma once

// Batches: files of statements, one a line, listed in batch.lst as "name=path". A batch
// may hold placeholders ~$name$~ that the user fills in before it runs; the values given
// last time are remembered as "name=value" lines. A batch runs in one transaction: all of
// its lines or none of them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orl::db {
class Connection;
}

namespace orl::workbench {

// ---- Catalogue --------------------------------------------------------------------------

struct BatchEntry {
    std::string name;
    std::string path; // relative to the list directory, folders separated by "\" or "/"
};

// "name=path": the name ends at the first "=", the path may hold more. A line without "="
// has an empty name and an empty path.
BatchEntry ParseCatalogLine(const std::string& line);

// The batch file of a catalogue path: the list directory joined with the path's folders,
// "\" and "/" both separating them. A path starting with a separator stays under the list
// directory too.
std::filesystem::path BatchFilePath(const std::filesystem::path& listDirectory,
                                    const std::string& pathPart);

// ---- Batch files ------------------------------------------------------------------------

// The lines of a batch file, read and decoded like a list file (NUL ends the text; CR LF,
// CR or LF end a line; a line end at the very end adds no line). A missing file throws
// ListFileError as one that cannot be read does.
std::vector<std::string> ReadBatchFile(const std::filesystem::path& path,
                                       std::string_view userCodeset);

// ---- Placeholders -----------------------------------------------------------------------

// The names of the ~$name$~ placeholders in the lines, each once (letter case ignored as
// the user's locale sees it, the first spelling kept), in order of first appearance. A "~$" without
// a later "$~" on its line ends the search on that line.
std::vector<std::string> CollectPlaceholders(const std::vector<std::string>& lines);

// The lines with every ~$name$~ of each row replaced by its value, the rows applied in
// order to the text the earlier ones left (a value holding a later row's placeholder is
// filled in too). Names match with their letter case. The text is split into lines again
// afterwards, so a value holding a line break makes more lines.
std::vector<std::string> Substitute(const std::vector<std::string>& lines,
                                    const std::vector<std::pair<std::string, std::string>>& rows);

// Remembered placeholder values: "name=value" lines. Names match without regard to letter
// case as the user's locale sees it, the first matching line wins. A name may itself hold "=": a
// line matches when it starts with the name followed by "=".
class NameValueList {
public:
    NameValueList() = default;
    explicit NameValueList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    const std::vector<std::string>& Lines() const { return lines_; }

    // "" when no line has the name.
    std::string Value(const std::string& name) const;
    // An empty value removes the first line with the name; otherwise that line's value is
    // replaced, or a line is appended when there is none.
    void SetValue(const std::string& name, const std::string& value);

private:
    struct Match {
        std::size_t index = static_cast<std::size_t>(-1);
        std::size_t valueStart = 0; // where the text after the name and its "=" starts
        bool Found() const { return index != static_cast<std::size_t>(-1); }
    };
    Match Find(const std::string& name) const;

    std::vector<std::string> lines_;
};

// ---- Running ----------------------------------------------------------------------------

struct BatchResult {
    bool ok = false;
    std::string message; // the error's text when !ok
    // The database commits by itself on DDL and lines had run before the failure: the
    // rollback may have left some of them in place.
    bool partlyCommitted = false;
    // The driver's text when the connection could not be put back in autocommit after
    // the commit or the rollback; empty when it was.
    std::string autocommitError;
};

inline constexpr const char* kBatchFailedTitle = "批处理执行失败!";
inline constexpr const char* kBatchDoneTitle = "批处理执行完毕.";
inline constexpr const char* kRollbackFailedText = "回滚失败：";
inline constexpr const char* kAutocommitNotRestoredText =
    "连接未能恢复自动提交，此后执行的语句不会被提交，请断开后重新连接。";
inline constexpr const char* kPartlyCommittedText =
    "此数据库执行 DDL 语句时会自动提交事务，失败之前已执行的语句可能已经提交，回滚无法撤销它们。";

// Runs every line in one transaction, rows they return dropped unread. The first failing
// line (or the commit) stops the batch and rolls back; the result then carries the error's
// text. An error beginning the transaction is thrown; so is a failed rollback, as a DbError
// whose text tells the batch's failure, the rollback's and the connection's state.
BatchResult RunBatch(db::Connection& connection, const std::vector<std::string>& lines);

// Whether a rollback may leave lines committed: on a driver whose transactions end at DDL
// once any line has run before the failure.
bool RollbackMayLeaveCommitted(bool ddlCommitsTransaction, std::size_t linesRunBeforeFailure);

// The failure box text: the title, CR, the message, and the partial-commit warning on a
// line of its own when it applies; then the connection's state when it is left out of
// autocommit.
std::string FailureText(const BatchResult& result);

// The success box text: the title, and the connection's state when it is left out of
// autocommit.
std::string SuccessText(const BatchResult& result);

// The text of a failed batch whose rollback failed too: the failure box text, the
// rollback's error, and whether the connection was left out of autocommit.
std::string RollbackFailureText(const BatchResult& result, const std::string& rollbackError,
                                bool autocommit);

} // namespace orl::workbench
