/*
 * Runs command text on the connection and words the affected-row count as a message.
 */
#include "SqlCommand.h"

namespace orl::workbench {

std::unique_ptr<db::Recordset> SqlCommand::Execute(long long& affected) {
    db::ExecuteResult result = connection_.Execute(commandText_);
    affected = result.affected;
    return std::move(result.recordset);
}

QString ExecuteReport(long long affected) {
    // Counts of -1 (rows came back) and 0 both give the plain message.
    if (affected <= 0)
        return QStringLiteral("命令执行完毕.");
    return QStringLiteral("命令的执行影响了 %1 行记录.").arg(static_cast<qlonglong>(affected));
}

} // namespace orl::workbench
