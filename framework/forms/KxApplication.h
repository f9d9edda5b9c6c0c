#pragma once

#include "KxHints.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace orl::framework {

// What a message box was asked to show; given to the modal responder in tests.
struct MessageBoxRequest {
    QString text;
    QString title;
    int flags = 0;
};

// Tests answer modal things without a person: message boxes are answered here
// instead of being shown, and every modal dialog is reported as it opens.
class ModalResponder {
public:
    virtual ~ModalResponder() = default;
    virtual int AnswerMessageBox(const MessageBoxRequest& request) = 0;
    virtual void DialogShown(QWidget* dialog) = 0;
};

// The application object: title, message box, application-wide hint and the
// default error handler for what an event handler throws.
class TKxApplication : public QApplication {
    Q_OBJECT
public:
    TKxApplication(int& argc, char** argv);
    ~TKxApplication() override;

    static TKxApplication* Instance();

    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // The first form the application created: its main window.
    QWidget* MainForm() const { return mainForm_; }
    void SetMainForm(QWidget* form) { mainForm_ = form; }

    // The platform message box with Windows flags (MB_*) and button identifiers (ID*).
    int MessageBox(const QString& text, const QString& title, int flags);
    // The default error box: the application title, the error icon, the message with
    // "." appended when its last character sorts after ".".
    void ShowException(const QString& message);

    // The long part of the current hint ("" when the mouse is over nothing with one).
    QString Hint() const { return hints_.Hint(); }

    // A request to stop (a stop signal, the end of the desktop session): every open modal
    // dialog and message box is cancelled, none is shown from then on (a message box's text
    // goes to standard error instead) and the main window closes. Safe to repeat.
    void RequestStop();
    bool StopRequested() const { return stopRequested_; }

    static void SetModalResponder(ModalResponder* responder);
    static ModalResponder* Responder();

    bool notify(QObject* receiver, QEvent* event) override;

signals:
    // Raised when the long part of the hint under the mouse changes.
    void HintChanged(const QString& hint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString title_;
    QPointer<QWidget> mainForm_;
    HintTracker hints_;
    bool stopRequested_ = false;
};

// Runs an event handler; what it throws goes to the default error handler, as the
// application object does for events (this keeps exceptions out of Qt's signal code).
template <typename Handler> void RunHandler(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        if (auto* application = TKxApplication::Instance())
            application->ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        if (auto* application = TKxApplication::Instance())
            application->ShowException(QStringLiteral("未知错误"));
    }
}

// Connects a signal to a handler of `receiver` run through RunHandler.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
void ConnectHandler(Sender* sender, Signal signal, Receiver* receiver, Handler handler) {
    QObject::connect(sender, signal, receiver,
                     [receiver, handler] { RunHandler([&] { (receiver->*handler)(); }); });
}

// Windows message box flags and button identifiers.
namespace mb {
inline constexpr int OK = 0x0;
inline constexpr int OKCANCEL = 0x1;
inline constexpr int ABORTRETRYIGNORE = 0x2;
inline constexpr int YESNOCANCEL = 0x3;
inline constexpr int YESNO = 0x4;
inline constexpr int RETRYCANCEL = 0x5;
inline constexpr int ICONERROR = 0x10;
inline constexpr int ICONQUESTION = 0x20;
inline constexpr int ICONWARNING = 0x30;
inline constexpr int ICONINFORMATION = 0x40;
inline constexpr int DEFBUTTON2 = 0x100;
inline constexpr int DEFBUTTON3 = 0x200;
} // namespace mb

namespace id {
inline constexpr int OK = 1;
inline constexpr int CANCEL = 2;
inline constexpr int ABORT = 3;
inline constexpr int RETRY = 4;
inline constexpr int IGNORE = 5;
inline constexpr int YES = 6;
inline constexpr int NO = 7;
} // namespace id

} // namespace orl::framework
