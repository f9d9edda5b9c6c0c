#include "KxToolMainFormBaseB.h"

#include "KxLayout.h"

namespace orl::framework {

TKxToolMainFormB::TKxToolMainFormB(QWidget* parent)
    : TKxToolMainFormA(parent), pnlToolBar(new TKxPanel(this)) {
    SetDesign(QStringLiteral("KxToolMainFormB"));
    pnlToolBar->setObjectName(QStringLiteral("pnlToolBar"));
    pnlToolBar->SetBevels(Bevel::Lowered, Bevel::Raised);
    KxLayout::Of(this)->Place(pnlToolBar, QRect(0, 0, 512, 30), Align::Top);
    // Tab order: the tool bar first, then the status panel.
    setTabOrder(pnlToolBar, pnlStatusBar);
}

} // namespace orl::framework
