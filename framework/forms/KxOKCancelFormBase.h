#pragma once

#include "KxControls.h"
#include "KxDialogFormBase.h"

namespace orl::framework {

// A dialog with OK and Cancel buttons at the bottom; Enter clicks OK and Esc
// Cancel, wherever the focus is, and the key still reaches the focused control.
class TKxOKCancelForm : public TKxDialogForm {
    Q_OBJECT
public:
    explicit TKxOKCancelForm(QWidget* owner = nullptr);
    ~TKxOKCancelForm() override;

    TKxSpeedButton* btnOK;
    TKxSpeedButton* btnCancel;

protected:
    void FormCreate() override;
    void btnOKClick();
    void btnCancelClick();
    void FormKeyPress(int key);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace orl::framework
