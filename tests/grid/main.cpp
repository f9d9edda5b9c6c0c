#include "KxApplication.h"

#include <clocale>
#include <gtest/gtest.h>

// The grid runs in the graphical face: an application object on the offscreen platform,
// with the process's character type UTF-8 and its numeric locale "C" as the program
// sets them after the application object reset them.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    orl::framework::TKxApplication application(argc, argv);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
