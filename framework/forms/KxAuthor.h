#pragma once

#include <QFrame>
#include <QLabel>

namespace orl::framework {

// A label that reports the mouse entering, leaving and clicking it.
class TKxLinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void MouseEntered();
    void MouseLeft();
    void Clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The credit strip: one sentence with the maker's site and the author's mail link;
// each link's target is its hint.
class TKxAuthorFrame : public QFrame {
    Q_OBJECT
public:
    explicit TKxAuthorFrame(QWidget* owner = nullptr);

    QLabel* lblAuthor;
    TKxLinkLabel* lblOpenSite;
    TKxLinkLabel* lblSendMail;

    static const QColor kLinkColor;
    static const QColor kHoverColor;

    void LabelURLColor(QLabel* sender);
    void LabelURLHoverColor(QLabel* sender);
    void LabelShellOpen(QLabel* sender);

protected:
    void changeEvent(QEvent* event) override;

private:
    TKxLinkLabel* MakeLink(const char* name, const QString& caption, const QString& hint,
                           QRect bounds);
};

} // namespace orl::framework
