#pragma once

#include <string>
#include <vector>

namespace orl::app {

enum class Face { Graphical, Console };

struct LaunchOptions {
    bool showWindow = false; // the desktop entry's show-window instruction
    bool help = false;
    bool version = false;
    bool noSkin = false;
    std::vector<std::string> unknown;
};

LaunchOptions ParseLaunchOptions(int argc, char** argv);

// The desktop's show-window instruction, or a start with no terminal, pipe or file
// on standard input while a display is reachable, opens the workbench.
Face ChooseFace(const LaunchOptions& options);

bool DisplayReachable();

} // namespace orl::app
