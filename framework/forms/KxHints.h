#pragma once

// Hints: every control may carry a "short|long" hint. The short part is its tooltip, the
// long part is what the status panel shows while the mouse is over it.

#include <QObject>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace orl::framework {

// The long part of a "short|long" hint: the text after the first "|", or the whole.
QString LongHint(const QString& hint);
// The short part: the text before the first "|", or the whole.
QString ShortHint(const QString& hint);

// Every control may carry a hint; it is kept as a property of the widget.
void SetHint(QWidget* widget, const QString& hint);
QString HintOf(const QWidget* widget);
// The hint of the widget or of its nearest parent that has one.
QString EffectiveHint(const QWidget* widget);
// Shows the short part as a tooltip (what a control's ShowHint turns on).
void ShowHintAsToolTip(QWidget* widget, bool show);

// Follows the long part of the hint under the mouse. The application tells it where the
// mouse went; it looks at the next idle moment, and again whenever the application goes
// idle, since the hint under a still mouse may change too (a button that takes another
// action).
class HintTracker : public QObject {
    Q_OBJECT
public:
    HintTracker();

    // "" when the mouse is over nothing with a hint.
    QString Hint() const { return hint_; }

    void MouseMoved(const QPoint& globalPos);
    void MouseLeftWindow();

signals:
    void Changed(const QString& hint);

private:
    void Schedule();
    void Check();

    QString hint_;
    QPoint lastMousePos_;
    bool mouseOverWindow_ = false;
    bool checkPending_ = false;
};

} // namespace orl::framework
