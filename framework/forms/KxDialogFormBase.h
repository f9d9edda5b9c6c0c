#pragma once

#include "KxFormBase.h"

class QEventLoop;

namespace orl::framework {

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// The base of modal dialogs: a fixed dialog frame, centred over its owner (or the
// main window, or the screen) the first time it shows, where the user left it after.
class TKxDialogForm : public TKxForm {
    Q_OBJECT
public:
    explicit TKxDialogForm(QWidget* owner = nullptr);

    // Shows the dialog modally and gives the result that ended it.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceFirstTime();

    int FModalResult = mrNone;
    bool shownBefore_ = false;
    QEventLoop* loop_ = nullptr;
};

} // namespace orl::framework
