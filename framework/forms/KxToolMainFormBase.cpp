/*
 * Sets the tool form's design name and, once the base creation step has run, centres the window on
 * the work area.
 */
#include "KxToolMainFormBase.h"

namespace orl::framework {

TKxToolMainForm::TKxToolMainForm(QWidget* parent) : TKxMainForm(parent) {
    SetDesign(QStringLiteral("KxToolMainForm"));
}

void TKxToolMainForm::FormCreate() {
    TKxMainForm::FormCreate();
    CenterOnWorkArea();
}

} // namespace orl::framework
