#pragma once

#include "KxToolMainFormBaseA.h"

namespace orl::framework {

// A main window with a tool panel at the top for the window's tool controls.
class TKxToolMainFormB : public TKxToolMainFormA {
    Q_OBJECT
public:
    explicit TKxToolMainFormB(QWidget* parent = nullptr);

    TKxPanel* pnlToolBar;
};

} // namespace orl::framework
