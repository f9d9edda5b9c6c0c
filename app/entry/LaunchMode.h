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
    // The toolkit's own options (-platform, -display, -style, ...) stay on the command
    // line for the window face; these two also decide whether a display is reachable.
    std::string platform;
    std::string display;
    // Arguments the program does not know: ignored, with a warning.
    std::vector<std::string> unknown;
};

LaunchOptions ParseLaunchOptions(int argc, char** argv);

// What decides whether a window can be opened: the toolkit's platform and display as
// the environment names them, and where the display servers keep their sockets.
struct DisplayEnvironment {
    std::string qpaPlatform;    // QT_QPA_PLATFORM
    std::string x11Display;     // DISPLAY
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string runtimeDir;     // XDG_RUNTIME_DIR
    std::string x11SocketDir = "/tmp/.X11-unix";

    static DisplayEnvironment FromProcess();
};

bool DisplayReachable(const LaunchOptions& options, const DisplayEnvironment& environment);

// What standard input is connected to.
enum class InputKind { Terminal, Pipe, File, Other };
InputKind StandardInputKind();

// The desktop's show-window instruction, or a start with no terminal, pipe or file on
// standard input while a display is reachable, opens the workbench.
Face ChooseFace(const LaunchOptions& options, InputKind input, bool displayReachable);

} // namespace orl::app
