// The pointer of a Wayland desktop (a headless sway, support/WaylandSession.h) over the game, through
// Xwayland and natively (SDL's Wayland back end): after each set-up of the window (the focus back
// from another program, Alt+Enter either way, the fullscreen switch of the Options window) every
// click lands where the player points, with an absolute pointer (a tablet, a touch screen's
// pointer, a virtual machine's or a remote desktop's) and with a mouse; and the desktop's pointer
// leaves a windowed game: a click beside it reaches the program there, not the game.
//
// The game is a copy with a start script of the test's own (ClickGame.lua.in) that logs where each
// click lands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/GameProcess.h"
#include "support/TestSupport.h"
#include "support/WaylandSession.h"

namespace QORTest {
namespace {

namespace fs = std::filesystem;

const int kOutputWidth = 1600, kOutputHeight = 900;

// What sets the window up again before the clicks.
enum class SetUp {
    None,        // the start only
    FocusBack,   // the focus to another program (another workspace) and back
    AltEnter,    // Alt+Enter with the pointer over the window
    ModeSwitch,  // the window's mode switched from the script (the Options window's box)
};

struct PointerCase {
    const char* name;
    bool native;
    // Started fullscreen (the game's default), or in a window (QOR_WINDOWED=1, as a player's saved
    // choice of a window does); the output, 1600 x 900, has room for the 1366 x 768 window.
    bool fullscreen;
    SetUp setUp;
    // Relative motion (a mouse) to each point instead of absolute.
    bool mouse;
};

const PointerCase kCases[] = {
    {"XwaylandWindowedStart", false, false, SetUp::None, false},
    {"XwaylandFullscreenFocusBack", false, true, SetUp::FocusBack, false},
    {"XwaylandFullscreenFocusBackMouse", false, true, SetUp::FocusBack, true},
    {"NativeFullscreenFocusBack", true, true, SetUp::FocusBack, false},
    {"NativeFullscreenFocusBackMouse", true, true, SetUp::FocusBack, true},
    {"XwaylandAltEnterToWindow", false, true, SetUp::AltEnter, false},
    {"XwaylandModeSwitchToWindow", false, true, SetUp::ModeSwitch, false},
    {"XwaylandAltEnterToFullscreen", false, false, SetUp::AltEnter, false},
    {"XwaylandAltEnterToFullscreenMouse", false, false, SetUp::AltEnter, true},
    {"XwaylandModeSwitchToFullscreen", false, false, SetUp::ModeSwitch, false},
    {"NativeFullscreenStart", true, true, SetUp::None, false},
    {"NativeAltEnterToFullscreen", true, false, SetUp::AltEnter, false},
    {"NativeAltEnterToWindow", true, true, SetUp::AltEnter, false},
    {"NativeModeSwitchToFullscreen", true, false, SetUp::ModeSwitch, false},
    {"NativeWindowedStart", true, false, SetUp::None, false},
};

// A click the game logged: where it landed, in its world, and the world's rectangle then.
struct LoggedClick {
    bool found = false;
    double x = 0, y = 0, left = 0, top = 0, width = 0, height = 0;
};

LoggedClick loggedClick(const std::string& log, int number) {
    LoggedClick click;
    const std::string mark = "Click game: click " + std::to_string(number) + " at ";
    const size_t at = log.find(mark);
    if (at == std::string::npos) return click;
    click.found = std::sscanf(log.c_str() + at + mark.size(), "%lf %lf of the world %lf %lf %lf %lf", &click.x,
                              &click.y, &click.left, &click.top, &click.width, &click.height) == 6;
    return click;
}

// The game's copy on the desktop, with the start script, player folders of its own, and its window.
class GameOnWayland {
public:
    GameOnWayland(WaylandSession& desktop, bool native, bool fullscreen) : m_desktop(desktop) {
        const fs::path script = fs::path(QOR_TEST_SOURCE_DIR) / "wayland" / "ClickGame.lua.in";
        if (!m_copy.runStartScript(readFile(script))) return;
        std::map<std::string, std::string> variables = desktop.gameVariables(native);
        variables["XDG_DATA_HOME"] = m_home.str();
        variables["XDG_RUNTIME_DIR"] = m_runtime.str();
        variables["QOR_TEST_MODE"] = "1";
        variables["QOR_EXIT_AFTER_SECONDS"] = "900";
        if (!fullscreen) variables["QOR_WINDOWED"] = "1";
        m_game = std::make_unique<GameProcess>(m_copy.path(), variables, m_output.path() / "run.txt");
    }

    bool start(std::string& why) {
        if (!m_game || !m_game->started()) {
            why = "the game did not start";
            return false;
        }
        if (!waitForGameLog(m_home.path(), "Click game: ready", 120)) {
            why = "the game's scene did not come:\n" + readFile(m_output.path() / "run.txt") + log();
            return false;
        }
        return true;
    }

    GameProcess& process() { return *m_game; }
    std::string log() const { return gameLogOf(m_home.path()); }
    std::string output() const { return readFile(m_output.path() / "run.txt"); }
    bool waitForRow(const std::string& row, double work = 60, double wallSeconds = 600) {
        return waitWithinWork(*m_game, [&] { return countInGameLog(m_home.path(), row) > 0; }, work, wallSeconds);
    }
    int clicks() const { return countInGameLog(m_home.path(), "Click game: click "); }
    WaylandWindow window() const { return m_desktop.windowOf(m_game->pid()); }

private:
    WaylandSession& m_desktop;
    TempFolder m_folder{"qor-wayland-game"};
    GameCopy m_copy{gameExecutable(), m_folder.path()};
    TempFolder m_home{"qor-wayland-home"}, m_runtime{"qor-wayland-runtime"}, m_output{"qor-wayland-output"};
    std::unique_ptr<GameProcess> m_game;
};

WaylandSessionOptions desktopOptions(const PointerCase& c) {
    WaylandSessionOptions options;
    options.width = kOutputWidth;
    options.height = kOutputHeight;
    options.xwayland = !c.native;
    // Windows float at their own size (as on a desktop that does not tile); the other program's
    // sits in the top-left corner, beside a centred game window.
    options.config = {"for_window [title=\".*\"] floating enable",
                      "for_window [app_id=\"qor-test-other\"] move position 0 0"};
    return options;
}

// The game's window once it has the mode, at its size: the output's when fullscreen, 1366 x 768 in
// a window (a window's size follows its mode's change a little later than its state).
WaylandWindow waitForMode(WaylandSession& desktop, GameOnWayland& game, bool fullscreen) {
    const int width = fullscreen ? kOutputWidth : 1366, height = fullscreen ? kOutputHeight : 768;
    WaylandWindow window;
    waitUntil([&] {
        window = game.window();
        return window.found && window.fullscreen == fullscreen && window.width == width &&
               window.height == height && desktop.xServerPlaces(game.process().pid(), window);
    }, 60);
    EXPECT_TRUE(window.found && window.fullscreen == fullscreen && window.width == width && window.height == height)
        << "the game's window is not " << (fullscreen ? "fullscreen" : "in a window") << " at " << width << "x"
        << height << "\n"
        << desktop.queryTree(".. | objects | select(.pid? == " + std::to_string(game.process().pid()) + ")");
    return window;
}

// The compositor's rows about pointer locks and confinements (the way a warp is emulated).
std::string constraintRows(const WaylandSession& desktop) {
    std::istringstream log(desktop.log());
    std::string line, rows;
    while (std::getline(log, line))
        if (line.find("onstrain") != std::string::npos || line.find("lock") != std::string::npos ||
            line.find("confine") != std::string::npos)
            rows += line + "\n";
    return rows;
}

// Points at each of five places of the window and clicks there; each click must land at its place
// (within a pixel of the window, the world's rounding).
void clickFivePlaces(WaylandSession& desktop, GameOnWayland& game, bool mouse) {
    const WaylandWindow window = game.window();
    ASSERT_TRUE(window.found);
    const double places[5][2] = {{0.2, 0.25}, {0.8, 0.3}, {0.45, 0.55}, {0.3, 0.8}, {0.75, 0.7}};
    int px = 0, py = 0;
    if (mouse) {
        // The mouse's start: one absolute move away from every place, then relative moves only.
        px = window.x + window.width / 10;
        py = window.y + window.height / 10;
        ASSERT_TRUE(desktop.pointerTo(px, py));
    }
    int right = 0;
    std::ostringstream misses;
    for (int i = 0; i < 5; ++i) {
        const int x = window.x + int(places[i][0] * window.width);
        const int y = window.y + int(places[i][1] * window.height);
        if (mouse) ASSERT_TRUE(desktop.pointerBy(x - px, y - py));
        else ASSERT_TRUE(desktop.pointerTo(x, y));
        px = x;
        py = y;
        const int before = game.clicks();
        ASSERT_TRUE(desktop.button(true));
        ASSERT_TRUE(desktop.button(false));
        // A click that reaches the game is logged within a few frames.
        ASSERT_TRUE(game.waitForRow("Click game: click " + std::to_string(before + 1) + " at ", 200, 120))
            << "click " << i + 1 << " reached no place of the game\n" << constraintRows(desktop) << game.output()
            << game.log();
        const LoggedClick click = loggedClick(game.log(), before + 1);
        ASSERT_TRUE(click.found) << game.log();
        // The world's point in the window's pixels.
        const double wx = (click.x - click.left) * window.width / click.width;
        const double wy = (click.y - click.top) * window.height / click.height;
        const double ex = x - window.x, ey = y - window.y;
        if (std::fabs(wx - ex) <= 1.5 && std::fabs(wy - ey) <= 1.5) ++right;
        else misses << "\n  pointed at " << ex << "," << ey << " of the window, landed at " << wx << "," << wy;
    }
    EXPECT_EQ(right, 5) << "clicks that landed where pointed, of 5:" << misses.str() << "\n" << constraintRows(desktop)
        << game.log();
}

class WaylandPointer : public ::testing::TestWithParam<PointerCase> {};

TEST_P(WaylandPointer, ClicksLandWhereThePlayerPointsAfterTheWindowsSetUp) {
    const PointerCase& c = GetParam();
    WaylandSession desktop(desktopOptions(c));
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    // Another program, on a workspace of its own (the focus goes there and comes back).
    ASSERT_TRUE(desktop.command("workspace 2"));
    ASSERT_TRUE(desktop.openOtherWindow(200, 150));
    ASSERT_TRUE(desktop.command("workspace 1"));

    GameOnWayland game(desktop, c.native, c.fullscreen);
    std::string why;
    ASSERT_TRUE(game.start(why)) << why;
    const bool startsFullscreen = c.fullscreen;
    WaylandWindow window = waitForMode(desktop, game, startsFullscreen);
    ASSERT_TRUE(window.found && window.focused) << "the game's window is not there and focused\n"
                                                << desktop.queryTree(".");

    switch (c.setUp) {
        case SetUp::None:
            break;
        case SetUp::FocusBack:
            ASSERT_TRUE(desktop.focusOtherWindow());
            ASSERT_TRUE(game.waitForRow("Click game: focus lost 1")) << game.log();
            // The pointer where the game's window comes back, as a player's is who brings it back.
            ASSERT_TRUE(desktop.pointerTo(window.x + window.width / 3, window.y + window.height / 3));
            ASSERT_TRUE(desktop.command("[con_id=" + std::to_string(window.id) + "] focus"));
            ASSERT_TRUE(game.waitForRow("Click game: focus gained")) << game.log();
            break;
        case SetUp::AltEnter:
            // The pointer over the window, as a player's is when pressing the keys.
            ASSERT_TRUE(desktop.pointerTo(window.x + window.width / 3, window.y + window.height / 3));
            ASSERT_TRUE(desktop.tap({KEY_LEFTALT, KEY_ENTER}));
            ASSERT_TRUE(game.waitForRow(std::string("Click game: mode 1 ") +
                                        (startsFullscreen ? "windowed" : "fullscreen")))
                << game.log();
            break;
        case SetUp::ModeSwitch:
            ASSERT_TRUE(desktop.pointerTo(window.x + window.width / 3, window.y + window.height / 3));
            ASSERT_TRUE(desktop.tap({KEY_F7}));
            ASSERT_TRUE(game.waitForRow(std::string("Click game: mode 1 ") +
                                        (startsFullscreen ? "windowed" : "fullscreen")))
                << game.log();
            break;
    }
    // The player clicks once the window shows its mode again: a fullscreen window whose focus
    // went away left fullscreen, and takes it again as the focus comes back.
    if (c.setUp != SetUp::None) {
        const bool fullscreenNow = c.setUp == SetUp::FocusBack ? startsFullscreen : !startsFullscreen;
        window = waitForMode(desktop, game, fullscreenNow);
        ASSERT_TRUE(window.found);
    }
    clickFivePlaces(desktop, game, c.mouse);

    game.process().signal(SIGTERM);
    const int status = game.process().wait(120);
    EXPECT_NE(status, GameProcess::kTimedOut);
    // The quit signal ends the game as on X, through Xwayland and natively: status 0, and no
    // assertion on the way (the focus going away and coming back included).
    EXPECT_EQ(status, 0) << game.output() << game.log();
    EXPECT_EQ(game.log().find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported\n" << game.log();
}

INSTANTIATE_TEST_SUITE_P(Cases, WaylandPointer, ::testing::ValuesIn(kCases), caseName);

struct LeaveCase {
    const char* name;
    bool native;
    // The pointer goes from the game to the other program by relative motion (a mouse), else
    // absolutely.
    bool mouse;
};

class WaylandPointerLeaves : public ::testing::TestWithParam<LeaveCase> {};

// A windowed game beside another program: a click in the game lands in it, and the pointer moved
// from there onto the program beside it clicks that program, not the game (a pointer locked to the
// game's window would stay there).
TEST_P(WaylandPointerLeaves, AWindowedGameForAClickBesideIt) {
    const LeaveCase& c = GetParam();
    WaylandSessionOptions options = desktopOptions({c.name, c.native, false, SetUp::None, c.mouse});
    WaylandSession desktop(options);
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    // The other program in the top-left corner, beside the centred game window.
    ASSERT_TRUE(desktop.openOtherWindow(100, 60));
    GameOnWayland game(desktop, c.native, false);
    std::string why;
    ASSERT_TRUE(game.start(why)) << why;
    const WaylandWindow window = waitForMode(desktop, game, false);
    ASSERT_TRUE(window.found && window.focused);
    const WaylandWindow other = desktop.otherWindow();
    ASSERT_TRUE(other.found);
    ASSERT_LT(other.x + other.width, window.x) << "the other program's window is not beside the game's";

    ASSERT_TRUE(desktop.click(window.x + window.width / 4, window.y + window.height / 4));
    ASSERT_TRUE(game.waitForRow("Click game: click 1 at ", 200, 120)) << constraintRows(desktop);
    const int x = other.x + other.width / 2, y = other.y + other.height / 2;
    if (c.mouse) ASSERT_TRUE(desktop.pointerBy(x - (window.x + window.width / 4), y - (window.y + window.height / 4)));
    else ASSERT_TRUE(desktop.pointerTo(x, y));
    ASSERT_TRUE(desktop.button(true));
    ASSERT_TRUE(desktop.button(false));
    EXPECT_EQ(desktop.otherWindowClicks(), 1) << "the click beside the game did not reach the program there\n"
                                              << constraintRows(desktop);
    // The compositor gave the press to the program beside the game (it took it): not to the game.
    EXPECT_EQ(game.clicks(), 1);

    game.process().signal(SIGTERM);
    EXPECT_NE(game.process().wait(120), GameProcess::kTimedOut);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaylandPointerLeaves,
                         ::testing::Values(LeaveCase{"Xwayland", false, false}, LeaveCase{"XwaylandMouse", false, true},
                                           LeaveCase{"Native", true, false}, LeaveCase{"NativeMouse", true, true}),
                         caseName);

}  // namespace
}  // namespace QORTest
