/*
 * Shows batch entries stored as "name=..." lines by their name alone. The closed combo box paints
 * its current text cut at the first '='. The delegate paints each popup item the same way, so the
 * full line stays the item's data.
 */
#include "BatchBox.h"

#include <QApplication>
#include <QPainter>
#include <QStylePainter>

namespace orl::workbench {

QString BatchEntryName(const QString& line) {
    // Only the first '=' counts: "a=b=c" gives "a". A line with no '=' shows as empty.
    qsizetype equals = line.indexOf(u'=');
    return equals < 0 ? QString() : line.left(equals);
}

TBatchBox::TBatchBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setItemDelegate(new BatchEntryDelegate(this));
}

void TBatchBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = BatchEntryName(currentText());
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void BatchEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect,
                      option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    // The text starts one pixel in from the top left. It is drawn over a highlight or base fill,
    // chosen by whether the item is selected.
    QRect text = option.rect.adjusted(1, 1, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      BatchEntryName(index.data(Qt::DisplayRole).toString()));
}

QSize BatchEntryDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // Each popup row is 14 pixels high, keeping the style's width.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 14);
}

} // namespace orl::workbench
