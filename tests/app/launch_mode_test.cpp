/*
 * Table-driven tests of the launch decision: ParseLaunchOptions turning argv into LaunchOptions,
 * DisplayReachable judging from those options and a DisplayEnvironment whether a display server
 * can be reached, and ChooseFace picking the console or graphical face. Parse builds a real argv
 * for each case. The DisplaySockets fixture creates listening Unix sockets in a temporary
 * directory, so reachability is checked against servers that exist.
 */
#include "LaunchMode.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using orl::app::ChooseFace;
using orl::app::DisplayEnvironment;
using orl::app::DisplayReachable;
using orl::app::Face;
using orl::app::InputKind;
using orl::app::LaunchOptions;
using orl::app::ParseLaunchOptions;

// argv points into the by-value copy of arguments, which lives until ParseLaunchOptions returns;
// the trailing nullptr mirrors a real argv and is left out of argc.
LaunchOptions Parse(std::vector<std::string> arguments) {
    std::string program = "orlentis";
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return ParseLaunchOptions(static_cast<int>(argv.size() - 1), argv.data());
}

struct ParseCase {
    std::vector<std::string> arguments;
    bool showWindow = false;
    bool help = false;
    bool version = false;
    bool noSkin = false;
    std::string platform;
    std::string display;
    std::vector<std::string> unknown;
};

// Brackets each argument so empty or spaced ones stay visible in failure output; no arguments give
// an empty name.
std::string Describe(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments)
        text += "[" + argument + "]";
    return text;
}

TEST(LaunchOptions, ParsesEveryKindOfArgument) {
    // Each case names only the fields it expects set and the rest keep their defaults, so a case
    // such as -style expects nothing recorded at all, neither a platform nor an unknown argument.
    const ParseCase cases[] = {
        {.arguments = {}},
        {.arguments = {"--show-window"}, .showWindow = true},
        {.arguments = {"--help"}, .help = true},
        {.arguments = {"-h"}, .help = true},
        {.arguments = {"--version"}, .version = true},
        // The skin switch: "-" or "/" and the word in any letter case, nothing more.
        {.arguments = {"-NoSkin"}, .noSkin = true},
        {.arguments = {"/noskin"}, .noSkin = true},
        {.arguments = {"/NOSKIN"}, .noSkin = true},
        {.arguments = {"-nOsKiN"}, .noSkin = true},
        {.arguments = {"NoSkin"}, .unknown = {"NoSkin"}},
        {.arguments = {"-NoSkin1"}, .unknown = {"-NoSkin1"}},
        {.arguments = {"--NoSkin"}, .unknown = {"--NoSkin"}},
        // The toolkit's own options, with one dash or two, value apart or joined.
        {.arguments = {"-platform", "offscreen"}, .platform = "offscreen"},
        {.arguments = {"--platform", "xcb"}, .platform = "xcb"},
        {.arguments = {"-display", ":1"}, .display = ":1"},
        {.arguments = {"-style", "Fusion"}},
        {.arguments = {"-style=Fusion"}},
        {.arguments = {"-stylesheet", "a.qss", "-reverse"}},
        {.arguments = {"-qwindowgeometry", "640x480+10+10", "-qwindowtitle", "x"}},
        {.arguments = {"-platformtheme", "gtk3", "-plugin", "evdevkeyboard"}},
        {.arguments = {"-geometry", "640x480", "-session=abc", "-sync"}},
        // An option that wants a value and has none is not the toolkit's.
        {.arguments = {"-platform"}, .unknown = {"-platform"}},
        {.arguments = {"--frobnicate", "-x", "file.sql"},
         .unknown = {"--frobnicate", "-x", "file.sql"}},
        {.arguments = {"-platform", "offscreen", "--show-window", "/NoSkin", "--bogus", "-display",
                       ":2"},
         .showWindow = true,
         .noSkin = true,
         .platform = "offscreen",
         .display = ":2",
         .unknown = {"--bogus"}},
    };
    // All seven fields are checked for every case, so an option that lands in the wrong field
    // fails even where the case names no expectation for it.
    for (const ParseCase& c : cases) {
        const LaunchOptions options = Parse(c.arguments);
        const std::string name = Describe(c.arguments);
        EXPECT_EQ(options.showWindow, c.showWindow) << name;
        EXPECT_EQ(options.help, c.help) << name;
        EXPECT_EQ(options.version, c.version) << name;
        EXPECT_EQ(options.noSkin, c.noSkin) << name;
        EXPECT_EQ(options.platform, c.platform) << name;
        EXPECT_EQ(options.display, c.display) << name;
        EXPECT_EQ(options.unknown, c.unknown) << name;
    }
}

// A directory with listening Unix sockets standing for display servers.
class DisplaySockets : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX in place, so pattern holds the created directory's name
    // afterwards; the sockets get the names the cases rely on, X7 for display 7 and wayland-test
    // for the Wayland name.
    void SetUp() override {
        char pattern[] = "/tmp/orlentis-displays-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Listen(dir_ + "/X7");
        Listen(dir_ + "/wayland-test");
    }
    void TearDown() override {
        // Sockets are closed before the directory goes; remove_all also deletes the socket files
        // that bind created.
        for (int socket : sockets_)
            close(socket);
        std::filesystem::remove_all(dir_);
    }

    void Listen(const std::string& path) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // address is zero-initialised and at most one byte less than sun_path is copied, so the
        // path stays terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        ASSERT_EQ(listen(fd, 1), 0);
        sockets_.push_back(fd);
    }

    // Only the X socket directory points at the fixture; each case sets the platform, display
    // names and runtime directory itself.
    DisplayEnvironment Environment() const {
        DisplayEnvironment environment;
        environment.x11SocketDir = dir_;
        return environment;
    }

    std::string dir_;
    std::vector<int> sockets_;
};

TEST_F(DisplaySockets, DisplayIsReachableWhereItsServerListens) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string qpaPlatform;
        std::string x11Display;
        std::string waylandDisplay;
        bool runtimeDir;
        bool reachable;
    };
    // From the cases: offscreen and minimal need no server, -platform on the command line
    // overrides the environment's platform, an X display on another host counts as reachable
    // without a probe, a plugin argument after the colon leaves the platform unchanged, and xcb or
    // wayland look only for their own kind of server.
    const Case cases[] = {
        {"nothing named", {}, "", "", "", true, false},
        {"offscreen from the environment", {}, "offscreen", "", "", false, true},
        {"minimal from the environment", {}, "minimal", "", "", false, true},
        {"offscreen from the command line", {"-platform", "offscreen"}, "", "", "", false, true},
        {"the command line beats the environment",
         {"-platform", "xcb"},
         "offscreen",
         "",
         "",
         false,
         false},
        {"X display with a server", {}, "", ":7", "", false, true},
        {"X display with a screen number", {}, "", ":7.0", "", false, true},
        {"X display on the unix host", {}, "", "unix:7", "", false, true},
        {"X display without a server", {}, "", ":8", "", false, false},
        {"X display on another host", {}, "", "otherhost:0", "", false, true},
        {"X display without a colon", {}, "", "nonsense", "", false, false},
        {"-display beats DISPLAY", {"-display", ":7"}, "", ":8", "", false, true},
        {"-display without a server", {"-display", ":9"}, "", ":7", "", false, false},
        {"Wayland display in the runtime directory", {}, "", "", "wayland-test", true, true},
        {"Wayland display without a runtime directory", {}, "", "", "wayland-test", false, false},
        {"Wayland display without a server", {}, "", "", "wayland-9", true, false},
        {"xcb needs X", {}, "xcb", "", "wayland-test", true, false},
        {"xcb with plugin arguments", {}, "xcb:nomitshm", ":7", "", false, true},
        {"wayland needs Wayland", {}, "wayland", ":7", "", false, false},
        {"wayland-egl finds Wayland", {}, "wayland-egl", "", "wayland-test", true, true},
    };
    for (const Case& c : cases) {
        DisplayEnvironment environment = Environment();
        environment.qpaPlatform = c.qpaPlatform;
        environment.x11Display = c.x11Display;
        environment.waylandDisplay = c.waylandDisplay;
        // A relative Wayland name is looked up in the runtime directory, which is the fixture
        // directory here or empty when the case has none.
        environment.runtimeDir = c.runtimeDir ? dir_ : "";
        EXPECT_EQ(DisplayReachable(Parse(c.arguments), environment), c.reachable) << c.name;
    }
    // An absolute Wayland socket path is found without any runtime directory.
    DisplayEnvironment absolute = Environment();
    absolute.waylandDisplay = dir_ + "/wayland-test";
    EXPECT_TRUE(DisplayReachable({}, absolute)) << "an absolute Wayland socket path";
}

TEST(LaunchFace, ShowWindowOrInputFromNowhereWithADisplayOpensTheWindow) {
    struct Case {
        bool showWindow;
        InputKind input;
        bool display;
        Face face;
    };
    // From the cases: --show-window gives the window even without a display; otherwise terminal,
    // pipe and file input keep the console, and input of another kind opens the window only when a
    // display is reachable.
    const Case cases[] = {
        {true, InputKind::Terminal, false, Face::Graphical},
        {true, InputKind::Pipe, true, Face::Graphical},
        {false, InputKind::Terminal, true, Face::Console},
        {false, InputKind::Pipe, true, Face::Console},
        {false, InputKind::File, true, Face::Console},
        {false, InputKind::Other, true, Face::Graphical},
        {false, InputKind::Other, false, Face::Console},
    };
    for (const Case& c : cases) {
        LaunchOptions options;
        options.showWindow = c.showWindow;
        // The enum is cast to int so the failure message prints a number.
        EXPECT_EQ(ChooseFace(options, c.input, c.display), c.face)
            << "show-window " << c.showWindow << ", input " << static_cast<int>(c.input)
            << ", display " << c.display;
    }
}

} // namespace
