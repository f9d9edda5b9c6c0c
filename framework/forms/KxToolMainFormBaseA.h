#pragma once

#include "KxControls.h"
#include "KxToolMainFormBase.h"

namespace orl::framework {

// A main window with a status panel at the bottom that shows the status text.
class TKxToolMainFormA : public TKxToolMainForm {
    Q_OBJECT
public:
    explicit TKxToolMainFormA(QWidget* parent = nullptr);

    void ShowStatus(const QString& text) override;

    TKxPanel* pnlStatusBar;
};

} // namespace orl::framework
