#include "Faces.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>

namespace orl::app {

int RunGraphicalFace(int& argc, char** argv) {
    QApplication application(argc, argv);
    UseProcessTextLocale(); // the application object reset it to the user's
    QApplication::setApplicationName(QStringLiteral("orlentis"));
    QMainWindow window;
    window.setWindowTitle(QString::fromUtf8(kApplicationTitle));
    window.resize(512, 360);
    window.show();
    QApplication::exec();
    return 0;
}

} // namespace orl::app
