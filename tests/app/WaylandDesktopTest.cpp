// The game on a Wayland desktop of the test's own (a headless sway, support/WaylandSession.h),
// as a player on GNOME, KDE Plasma or sway starts it. Where an X server takes the game (Xwayland)
// it goes through it; where none does, or where the player asks for SDL's Wayland back end, it
// runs natively, and says which back end it took. A native start writes no false error of GL's
// function loader. Where neither an X nor a Wayland display can be opened, the game says so,
// naming both, and ends with status 1 at once: its error box, which nothing can show, holds
// nothing up. The compositor ending under a native game ends it as an X server's end does: the
// row naming the display, the closing (appWillClose and the players' save), status 1; a quit
// signal ends it as on X, with the closing and status 0.
#include <csignal>
#include <string>

#include "app/WorldAroundTheGame.h"
#include "support/WaylandSession.h"

namespace QORTest {
namespace {

class WaylandDesktop : public WorldAroundTheGame {
protected:
    // The variables of a game on the desktop: the session's own, and the desktop's.
    std::map<std::string, std::string> onDesktop(const WaylandSession& desktop, bool native) const {
        auto variables = environment();
        for (const auto& [key, value] : desktop.gameVariables(native)) variables[key] = value;
        return variables;
    }
};

struct StartCase {
    const char* name;
    bool xwayland;    // the desktop runs Xwayland
    bool native;      // the player asks for SDL's Wayland back end (SDL_VIDEODRIVER=wayland)
    const char* row;  // the back end the game took
};
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartsOnAWaylandDesktop : public WaylandDesktop, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartsOnAWaylandDesktop, AndRunsThroughTheBackEndThereIs) {
    const StartCase& c = GetParam();
    WaylandSessionOptions options;
    options.xwayland = c.xwayland;
    WaylandSession desktop(options);
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    auto variables = onDesktop(desktop, c.native);
    variables["QOR_EXIT_AFTER_FRAMES"] = "5";
    GameProcess game(gameExecutable(), variables, out("run.txt"));
    ASSERT_TRUE(game.started());
    EXPECT_EQ(0, game.wait(kRunSeconds)) << said("run.txt");
    const std::string text = said("run.txt");
    expectRowsAndTheLogClosed(text, {c.row, "First frame presented", "Frames rendered: 5"});
    EXPECT_EQ(text.find("No display could be opened"), std::string::npos) << text;
    EXPECT_EQ(text.find("glewInit failed"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, StartsOnAWaylandDesktop,
    ::testing::Values(StartCase{"WithoutAnXServer", false, false, "Video: SDL's wayland back end."},
                      StartCase{"NativelyAsWanted", true, true, "Video: SDL's wayland back end."},
                      StartCase{"ThroughXwayland", true, false, "Video: SDL's x11 back end."}),
    caseName);

// No X display and no Wayland display (the compositor named is not there). The error box is asked
// for as a player's start asks for it (not written into the log as the tests' runs have it).
TEST_F(WaylandDesktop, WithNeitherDisplayTheGameSaysSoNamingBothAndEnds) {
    auto variables = environment();
    variables.erase("QOR_TEST_MODE");
    variables["DISPLAY"] = "";
    variables["WAYLAND_DISPLAY"] = runtime.str() + "/no-compositor";
    GameProcess game(gameExecutable(), variables, out("run.txt"));
    ASSERT_TRUE(game.started());
    EXPECT_EQ(1, game.wait(kRunSeconds)) << said("run.txt");
    const std::string text = said("run.txt");
    expectRowsAndTheLogClosed(text, {"No display could be opened: neither an X display (DISPLAY='') nor a Wayland "
                                     "display (WAYLAND_DISPLAY='" + runtime.str() + "/no-compositor').",
                                     "The game cannot run without its window."});
    EXPECT_NE(text.find("No display could be opened: neither an X display nor a Wayland display."), std::string::npos)
        << "the box's text names both\n" << text;
}

// How a native game ends (no Xwayland: nothing of the game goes through X). The compositor killed
// under it ends it as an X server's end does: the row naming the display, the closing, status 1. A
// quit signal ends it as on X: the closing, status 0, and no row of a lost display (nor an
// assertion), also while another program's window has the focus. Its start
// script marks the current player at its closing (kClosingMark).
struct EndCase {
    const char* name;
    int gameSignal;  // the quit signal sent to the game; 0: the compositor is killed instead
    bool focusAway;  // another program's window took the focus (and the pointer) before
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class ANativeGameEnds : public WaylandDesktop, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ANativeGameEnds, WithThePlayersSavedAndTheStatusOfItsCause) {
    const EndCase& c = GetParam();
    seedPlayers(storage());
    const std::string executable = gameWithStartScript(kClosingMark);
    WaylandSessionOptions options;
    options.xwayland = false;
    WaylandSession desktop(options);
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    auto variables = onDesktop(desktop, true);
    variables["QOR_EXIT_AFTER_FRAMES"] = "100000";
    GameProcess game(executable, variables, out("run.txt"));
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(waitForText(game, out("run.txt"), "First frame presented", kRunSeconds)) << said("run.txt");
    const std::string lostRow =
        "The connection to the display '" + desktop.waylandDisplay() + "' was lost: the game closes without its window.";
    // The other window on a workspace of its own, as a player switches to another program.
    if (c.focusAway) ASSERT_TRUE(desktop.command("workspace 2") && desktop.openOtherWindow()) << desktop.log();
    if (c.gameSignal == 0) {
        desktop.endCompositor(SIGKILL);
        EXPECT_EQ(1, game.wait(kRunSeconds)) << "a failure status, not a signal, a hang or a plain close\n"
                                             << said("run.txt");
        expectRowsAndTheLogClosed(said("run.txt"), {lostRow, "appWillClose"});
    } else {
        game.signal(c.gameSignal);
        EXPECT_EQ(0, game.wait(kRunSeconds)) << "a plain close, as on X\n" << said("run.txt");
        const std::string text = said("run.txt");
        expectRowsAndTheLogClosed(text, {"appWillClose"});
        EXPECT_EQ(text.find(lostRow), std::string::npos) << "a quit request taken for the display's loss\n" << text;
        EXPECT_EQ(text.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported\n" << text;
    }
    expectSeededPlayers(storage());
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "the closing did not reach the player's file";
}

INSTANTIATE_TEST_SUITE_P(Causes, ANativeGameEnds,
                         ::testing::Values(EndCase{"TheCompositorEnds", 0, false}, EndCase{"Sigterm", SIGTERM, false},
                                           EndCase{"Sigint", SIGINT, false}, EndCase{"Sighup", SIGHUP, false},
                                           EndCase{"SigtermWithTheFocusAway", SIGTERM, true}),
                         caseName);

}  // namespace
}  // namespace QORTest
