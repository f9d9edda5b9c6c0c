/*
 * Builds the batch parameter dialog as a two-column table. Names sit in read-only items and values
 * in frameless line edits placed as cell widgets. rows_ holds the name and value pairs in table
 * order. Each edit's textChanged writes back into rows_ at the index captured when the edit was
 * made, so Rows() reflects typing without reading the widgets. SetValue updates a matching row in
 * both places or appends a new one. ClearRows empties both.
 */
#include "BatchArg.h"

#include "KxLayout.h"
#include "UserLocale.h"

#include <QHeaderView>
#include <QLineEdit>

namespace orl::workbench {

TfrmBatchArg::TfrmBatchArg(QWidget* owner)
    : TKxOKCancelForm(owner), vlArg(new QTableWidget(0, 2, this)) {
    SetDesign(QStringLiteral("frmBatchArg"));
    SetCaption(QStringLiteral("批处理参数"));
    move(404, 132);
    vlArg->setObjectName(QStringLiteral("vlArg"));
    vlArg->setGeometry(16, 24, 481, 281);
    vlArg->setHorizontalHeaderLabels({QStringLiteral("参数"), QStringLiteral("值")});
    vlArg->setColumnWidth(0, 150);
    vlArg->setColumnWidth(1, 325);
    vlArg->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    vlArg->verticalHeader()->hide();
    vlArg->setShowGrid(true);
    vlArg->setSelectionMode(QAbstractItemView::NoSelection);
    vlArg->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TfrmBatchArg::ClearRows() {
    rows_.clear();
    vlArg->setRowCount(0);
}

void TfrmBatchArg::SetValue(const QString& name, const QString& value) {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        // Names compare ignoring letter case. Setting "Date" after "DATE" overwrites that row
        // instead of adding a second one.
        if (text::EqualsIgnoringCase(rows_[row].first.toStdString(), name.toStdString())) {
            rows_[row].second = value;
            // When the text differs, setText fires textChanged, which writes the same value into
            // rows_ again.
            ValueEdit(static_cast<int>(row))->setText(value);
            return;
        }
    }
    AppendRow(name, value);
}

void TfrmBatchArg::AppendRow(const QString& name, const QString& value) {
    const int row = static_cast<int>(rows_.size());
    rows_.emplace_back(name, value);
    vlArg->setRowCount(row + 1);
    auto* nameItem = new QTableWidgetItem(name);
    nameItem->setFlags(Qt::ItemIsEnabled); // fixed and read-only
    vlArg->setItem(row, 0, nameItem);
    auto* edit = new QLineEdit(value);
    edit->setFrame(false);
    // The captured index stays valid because rows are only appended or all cleared together, never
    // removed one at a time.
    connect(edit, &QLineEdit::textChanged, this, [this, row](const QString& text) {
        rows_[static_cast<std::size_t>(row)].second = text;
    });
    vlArg->setCellWidget(row, 1, edit);
    // Only the first row's edit takes focus, so the user can start typing in the first value at
    // once.
    if (row == 0)
        edit->setFocus();
}

std::vector<std::pair<QString, QString>> TfrmBatchArg::Rows() const {
    return rows_;
}

QLineEdit* TfrmBatchArg::ValueEdit(int row) const {
    return qobject_cast<QLineEdit*>(vlArg->cellWidget(row, 1));
}

} // namespace orl::workbench
