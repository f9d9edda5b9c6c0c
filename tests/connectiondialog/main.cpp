#include "KxApplication.h"
#include "UserDataSource.h"

#include <clocale>
#include <dlfcn.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Before the driver manager first reads its lists.
    orl::test::UserDataSource dataSource;
    // The SQLite driver loads the installer library to read a data source's settings and
    // unloads it on disconnect, which strands that library's cache of the settings (a
    // leak to LeakSanitizer). Held here until exit, the library stays loaded and its cache
    // reachable.
    (void)dlopen("libodbcinst.so.2", RTLD_NOW);
    orl::framework::TKxApplication application(argc, argv);
    // As the program does once the application object has taken the user's locale:
    // the drivers convert narrow text through LC_CTYPE.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
