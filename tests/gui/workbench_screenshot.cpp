// Shows the workbench connected to a database, with a table's fields listed and its
// rows in the grid, and saves the screen as a PNG file. Run on a real X display.
#include "KxApplication.h"
#include "ListFiles.h"
#include "Main.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: workbench_screenshot CONNECTION TABLE OUTPUT.png\n");
        return 2;
    }
    orl::framework::TKxApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Morvane Orlentis 工具"));
    QTemporaryDir lists; // the window's saved lists stay out of the way
    orl::workbench::SetListDirectoryForTesting(lists.path().toStdString());
    std::unique_ptr<orl::workbench::TfrmMain> window(
        orl::framework::CreateForm<orl::workbench::TfrmMain>());
    application.SetMainForm(window.get());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return 1;
    window->cboConnection->setEditText(QString::fromLocal8Bit(argv[1]));
    window->btnConnect->click();
    const QString table = QString::fromLocal8Bit(argv[2]);
    QListWidgetItem* item = window->lstTable->findItems(table, Qt::MatchExactly).value(0);
    if (!item) {
        std::fprintf(stderr, "workbench_screenshot: no table %s\n", argv[2]);
        return 1;
    }
    window->lstTable->setCurrentItem(item);
    for (int row = 0; row < window->lstField->count() && row < 3; ++row)
        window->lstField->item(row)->setSelected(true);
    window->cboSQL->setEditText(QStringLiteral("select * from ") + table);
    window->btnOpenSQL->click();
    QTest::qWait(500);
    QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    window.reset();
    orl::workbench::SetListDirectoryForTesting({});
    return screen.save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
