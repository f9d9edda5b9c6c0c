#pragma once

// What both grid drivers do around their work: the offscreen application object, the
// program's own text and number locales, and a failure as one line and status 1.
#include "KxApplication.h"

#include <QByteArray>

#include <clocale>
#include <exception>
#include <iostream>

template <class Work> int DriverMain(int argc, char** argv, const char* name, Work work) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    orl::framework::TKxApplication application(argc, argv);
    std::setlocale(LC_CTYPE, "C.UTF-8"); // as the program runs: UTF-8 text, "C" numbers
    std::setlocale(LC_NUMERIC, "C");
    try {
        return work();
    } catch (const std::exception& error) {
        std::cerr << name << ": " << error.what() << "\n";
        return 1;
    }
}
