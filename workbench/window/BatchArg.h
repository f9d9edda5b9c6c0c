#pragma once

#include "KxOKCancelFormBase.h"

#include <QString>
#include <QTableWidget>

#include <utility>
#include <vector>

namespace orl::workbench {

// The batch parameter dialog: one row per placeholder name, the value edited in place
// in an edit box that is always shown. Rows are neither added, removed nor renamed by
// the user; every keystroke reaches the rows at once.
class TfrmBatchArg : public framework::TKxOKCancelForm {
    Q_OBJECT
public:
    explicit TfrmBatchArg(QWidget* owner = nullptr);

    QTableWidget* vlArg;

    void ClearRows();
    // Overwrites the value of the row whose name equals `name` ignoring letter case, or
    // appends a row.
    void SetValue(const QString& name, const QString& value);
    // The rows in order, as the user left them.
    std::vector<std::pair<QString, QString>> Rows() const;
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The edit box of a row's value (tests type into it).
    QLineEdit* ValueEdit(int row) const;

private:
    void AppendRow(const QString& name, const QString& value);

    std::vector<std::pair<QString, QString>> rows_;
};

} // namespace orl::workbench
