#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>

namespace orl::workbench {

// The name part of a catalogue line: the text before the first "=" (empty without one).
QString BatchEntryName(const QString& line);

// The batch box: a pick-only list whose entries are catalogue lines "name=path", drawn
// by their name part alone, one pixel in from the entry's corner.
class TBatchBox : public QComboBox {
    Q_OBJECT
public:
    explicit TBatchBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class BatchEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace orl::workbench
