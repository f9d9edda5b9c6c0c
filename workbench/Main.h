#pragma once

#include "KxToolMainFormBaseB.h"

namespace orl::workbench {

// The workbench window.
class TfrmMain : public framework::TKxToolMainFormB {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
};

} // namespace orl::workbench
