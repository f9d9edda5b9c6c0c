#include "Faces.h"

#include "KxApplication.h"
#include "BatchArg.h"
#include "Main.h"
#include "StopSignals.h"
#include "UserLocale.h"

#include <QSessionManager>

#include <memory>

namespace orl::app {

int RunGraphicalFace(int& argc, char** argv, const UserLocale& user) {
    framework::TKxApplication application(argc, argv);
    UseProcessTextLocale(); // the application object reset it to the user's
    QApplication::setApplicationName(QStringLiteral("orlentis"));
    workbench::SetUserLocale({user.codeset, user.decimalSeparator});
    application.SetTitle(QString::fromUtf8(kApplicationTitle));
    std::unique_ptr<workbench::TfrmMain> main(framework::CreateForm<workbench::TfrmMain>());
    application.SetMainForm(main.get());
    std::unique_ptr<workbench::TfrmBatchArg> batchArg(framework::CreateForm<workbench::TfrmBatchArg>());
    main->SetBatchArgForm(batchArg.get());
    // A polite request to stop and the end of the desktop session close the window the
    // ordinary way, so the saved lists are written.
    StopSignals stop([&main] { main->close(); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, main.get(),
                     [&main](QSessionManager&) { main->close(); });
    main->show();
    QApplication::exec();
    main.reset(); // the window's destruction writes its lists
    return 0;
}

} // namespace orl::app
