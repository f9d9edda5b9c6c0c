#include "BatchArg.h"
#include "Faces.h"
#include "KxApplication.h"
#include "Main.h"
#include "StopSignals.h"
#include "UserLocale.h"

#include <QSessionManager>

#include <memory>

namespace orl::app {

int RunGraphicalFace(int& argc, char** argv, const text::UserLocaleInfo& user) {
    framework::TKxApplication application(argc, argv);
    UseProcessTextLocale(); // the application object reset it to the user's
    QApplication::setApplicationName(QStringLiteral("orlentis"));
    text::SetUserLocale(user);
    application.SetTitle(QString::fromUtf8(kApplicationTitle));
    // Caught before the window reads its lists: a stop signal at any moment, and the end of
    // the desktop session, cancel the open dialogs and end the run the ordinary way, so the
    // lists are written once.
    StopSignals stop([&application] { application.RequestStop(); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                     [&application](QSessionManager&) { application.RequestStop(); });
    std::unique_ptr<workbench::TfrmMain> main(framework::CreateForm<workbench::TfrmMain>());
    application.SetMainForm(main.get());
    // Owned by the window, so it is modal over it and goes with it.
    main->SetBatchArgForm(framework::CreateForm<workbench::TfrmBatchArg>(main.get()));
    if (!application.StopRequested()) {
        main->show();
        QApplication::exec();
    }
    application.SetMainForm(nullptr);
    main.reset(); // the window's destruction writes its lists
    return 0;
}

} // namespace orl::app
