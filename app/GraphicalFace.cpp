#include "Faces.h"

#include "KxApplication.h"
#include "KxToolMainFormBaseB.h"

namespace orl::app {
namespace {

// Stands in for the workbench window until it exists.
class TfrmEmptyMain : public framework::TKxToolMainFormB {
public:
    TfrmEmptyMain() { SetDesign(QStringLiteral("frmMain")); }
};

} // namespace

int RunGraphicalFace(int& argc, char** argv) {
    framework::TKxApplication application(argc, argv);
    UseProcessTextLocale(); // the application object reset it to the user's
    QApplication::setApplicationName(QStringLiteral("orlentis"));
    application.SetTitle(QString::fromUtf8(kApplicationTitle));
    auto* main = framework::CreateForm<TfrmEmptyMain>();
    application.SetMainForm(main);
    main->show();
    QApplication::exec();
    delete main;
    return 0;
}

} // namespace orl::app
