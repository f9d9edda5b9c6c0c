/*
 * Adds a bevelled status panel along the bottom of the tool form and sends the ShowStatus text to
 * that panel's caption.
 */
#include "KxToolMainFormBaseA.h"

#include "KxApplication.h"
#include "KxLayout.h"

namespace orl::framework {

TKxToolMainFormA::TKxToolMainFormA(QWidget* parent)
    : TKxToolMainForm(parent), pnlStatusBar(new TKxPanel(this)) {
    SetDesign(QStringLiteral("KxToolMainFormA"));
    pnlStatusBar->setObjectName(QStringLiteral("pnlStatusBar"));
    pnlStatusBar->SetBevels(Bevel::Lowered, Bevel::None);
    pnlStatusBar->SetBorderWidth(3);
    SetHint(pnlStatusBar, QStringLiteral("☆ Morvane制作 ☆"));
    // In the 512x360 design frame the panel is 23 high at y 337, so 337 + 23 = 360 puts its lower
    // edge on the frame's bottom edge.
    KxLayout::Of(this, QSize(512, 360))->Place(pnlStatusBar, QRect(0, 337, 512, 23), Align::Bottom);
}

void TKxToolMainFormA::ShowStatus(const QString& text) {
    pnlStatusBar->SetCaption(text);
}

} // namespace orl::framework
