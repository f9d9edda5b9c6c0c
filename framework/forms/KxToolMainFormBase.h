#pragma once

#include "KxMainFormBase.h"

namespace orl::framework {

// A main window centred on the work area once it has its final size.
class TKxToolMainForm : public TKxMainForm {
    Q_OBJECT
public:
    explicit TKxToolMainForm(QWidget* parent = nullptr);

protected:
    void FormCreate() override;
};

} // namespace orl::framework
