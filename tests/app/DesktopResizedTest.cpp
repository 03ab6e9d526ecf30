// The desktop's size changes under the running game, as a monitor set to another resolution, a
// resized nested or remote desktop or a screen turned to portrait change it. The real game runs on
// an X server nested in a window of another (Xephyr), whose screen takes its window's size when
// the test resizes that window, with and without a window manager (openbox). Its start script is
// the demo's with four plain markers in the world's corners, each writing a row when clicked: the
// markers read back at the screen's corners show that the picture fills the screen, and real
// clicks on them show that the pointer lands where the picture is drawn.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/WorldAroundTheGame.h"
#include "support/XPointer.h"

// Last: Xlib's macros (None, Status, True...) would reach the engine's headers.
#include "app/XClient.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

const char* const kTitle = "Quillmere Ostrowyn";
const double kWait = 120;  // a start or a change on a sanitizer build on a loaded machine

// A marker is 5% of the world's width and height, in its corner; its colour tells it.
struct Corner {
    const char* name;
    int right, bottom;  // 0: left or top, 1: right or bottom
    double rgb[3];
};
const Corner kCorners[] = {{"top-left", 0, 0, {255, 0, 0}},
                           {"top-right", 1, 0, {0, 255, 0}},
                           {"bottom-left", 0, 1, {0, 0, 255}},
                           {"bottom-right", 1, 1, {255, 255, 0}}};

// After the demo's start script: the markers, drawn over everything, from a plain white texture
// tinted in each corner's colour.
const char* const kMarkers =
    "local demoInit = initGame\n"
    "function initGame()\n"
    "    demoInit()\n"
    "    local world = demoWorldRect()\n"
    "    local origin = world:getLeftTop()\n"
    "    local w, h = world:getWidth(), world:getHeight()\n"
    "    local corners = {{'top-left', 0, 0, 1, 0, 0}, {'top-right', 1, 0, 0, 1, 0},\n"
    "                     {'bottom-left', 0, 1, 0, 0, 1}, {'bottom-right', 1, 1, 1, 1, 0}}\n"
    "    for _, c in ipairs(corners) do\n"
    "        local marker = CreateSpriteEntityInstant('Data/Textures/Marker.png')\n"
    "        marker:setScaleX(w * 0.05 / 64)\n"
    "        marker:setScaleY(h * 0.05 / 64)\n"
    "        marker:setXY(origin.x + w * (0.025 + 0.95 * c[2]), origin.y + h * (0.025 + 0.95 * c[3]))\n"
    "        marker:setColor(c[4], c[5], c[6], 1)\n"
    "        marker:setOrder(100000)\n"
    "        local name = c[1]\n"
    "        marker.onClickEnd:add(function() WriteInfo('Marker ' .. name .. ' clicked') end)\n"
    "    end\n"
    "end\n";

// A 64 x 64 white, opaque RGBA PNG.
bool writeWhitePng(const fs::path& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, 64, 64, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(64 * 4, 255);
        for (int y = 0; y < 64; ++y) png_write_row(png, row.data());
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

class DesktopResized : public WorldAroundTheGame {
protected:
    // The nested desktop at width x height, with a window manager or without.
    void SetUp() override {
        for (const char* program : {"Xephyr", "openbox"})
            if (!haveProgram(program)) GTEST_SKIP() << program << " is not installed (tools/install-deps.sh installs it)";
    }

    void startDesktop(int width, int height, bool windowManager) {
        // The host's own screen size does not matter: the nested screen is its window's size.
        host = std::make_unique<OwnDisplay>("640x480x24");
        ASSERT_FALSE(host->name().empty());
        nested = std::make_unique<OwnDisplay>(host->name(), width, height);
        ASSERT_FALSE(nested->name().empty()) << "Xephyr did not start";
        hostClient = std::make_unique<XClient>(host->name());
        client = std::make_unique<XClient>(nested->name());
        ASSERT_NE(hostClient->display(), nullptr);
        ASSERT_NE(client->display(), nullptr);
        const std::vector<Window> shown = hostClient->shownTopLevelWindows();
        ASSERT_EQ(shown.size(), 1u) << "the nested server's window";
        nestedWindow = shown.front();
        if (windowManager) {
            auto variables = environment();
            variables["DISPLAY"] = nested->name();
            manager = std::make_unique<GameProcess>("/usr/bin/openbox", variables, out("openbox.txt"));
            ASSERT_TRUE(manager->started());
            ASSERT_TRUE(waitUntil([&] { return client->windowManagerRunning(); }, kWait)) << said("openbox.txt");
        }
        pointer = std::make_unique<QORTest::XPointer>(nested->name());
        ASSERT_TRUE(pointer->ok()) << "no XTest on the nested server";
    }

    // A screen of that size of its own (no window manager), whose monitor can be set to other
    // modes while the screen keeps its size.
    void startScreen(int width, int height) {
        nested = std::make_unique<OwnDisplay>(sizeText(width, height) + "x24");
        ASSERT_FALSE(nested->name().empty()) << "Xvfb did not start";
        client = std::make_unique<XClient>(nested->name());
        ASSERT_NE(client->display(), nullptr);
        pointer = std::make_unique<QORTest::XPointer>(nested->name());
        ASSERT_TRUE(pointer->ok()) << "no XTest on the server";
    }

    // The game with the markers, fullscreen (the game's own default) or in a window.
    void startGame(bool fullscreen, const std::string& after = "", bool realBoxes = false) {
        ASSERT_NO_FATAL_FAILURE(launchGame(fullscreen, after, realBoxes));
        ASSERT_TRUE(waitForText(out("run.txt"), "First frame presented", kWait)) << said("run.txt");
        takeFocus();
    }

    // The same, not waited for.
    void launchGame(bool fullscreen, const std::string& after = "", bool realBoxes = false) {
        GameCopy copy(gameExecutable(), installed.path());
        ASSERT_TRUE(copy.copied());
        linkData(demoData(), installed.path() / "Data", {"Scripts/Init.lua", "Textures/Marker.png"});
        writeStartScript(installed.path() / "Data", std::string(kMarkers) + after);
        ASSERT_TRUE(writeWhitePng(installed.path() / "Data" / "Textures" / "Marker.png"));
        auto variables = environment();
        variables["DISPLAY"] = nested->name();
        variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";  // no end of its own
        if (fullscreen) variables.erase("QOR_WINDOWED");
        // Out of test mode the game's boxes are real windows, and its log rows still reach the output.
        if (realBoxes) variables["QOR_TEST_MODE"] = "0";
        for (const auto& [key, value] : extraVariables) variables[key] = value;
        game = std::make_unique<GameProcess>(copy.path(), variables, out("run.txt"));
        ASSERT_TRUE(game->started());
    }

    // The game's window has the keyboard focus (without a window manager nobody else gives it);
    // its corner on the screen.
    void takeFocus() {
        ASSERT_TRUE(pointer->findWindow(kTitle, windowX, windowY)) << "no game window";
    }

    // The nested server's window takes the size and the screen follows.
    void resizeScreen(int width, int height) {
        hostClient->resize(nestedWindow, unsigned(width), unsigned(height));
        ASSERT_TRUE(waitUntil(
            [&] {
                int w = 0, h = 0;
                client->screenSize(w, h);
                return w == width && h == height;
            },
            kWait))
            << "the nested screen did not take " << sizeText(width, height);
    }

    // The screen takes the size, and the game says so.
    void resize(int width, int height) {
        ASSERT_NO_FATAL_FAILURE(resizeScreen(width, height));
        ASSERT_TRUE(waitForText(out("run.txt"), "WM_DISPLAYCHANGE to " + sizeText(width, height), kWait))
            << said("run.txt");
    }

    // Each corner of the width x height screen shows its marker.
    void expectPictureFills(int width, int height) {
        pointer->move(width / 2, height / 2);  // off the markers: the game may draw its cursor
        for (const Corner& corner : kCorners) {
            // The middle of the marker's square, a fifth of its side.
            const int w = std::max(2, width / 100), h = std::max(2, height / 100);
            const int x = corner.right ? width - width / 40 - w / 2 : width / 40 - w / 2;
            const int y = corner.bottom ? height - height / 40 - h / 2 : height / 40 - h / 2;
            double rgb[3];
            EXPECT_TRUE(waitForColour(*pointer, x, y, w, h, rgb, kWait,
                                      [&](const double* c) { return colourDistance(c, corner.rgb) < 40; }))
                << corner.name << " of " << sizeText(width, height) << ": (" << rgb[0] << ", " << rgb[1] << ", "
                << rgb[2] << ")";
        }
    }

    // A click on each marker of the width x height screen reaches it.
    void expectClicksLand(int width, int height) {
        for (const Corner& corner : kCorners) {
            const std::string row = std::string("Marker ") + corner.name + " clicked";
            const int before = countOf(said("run.txt"), row);
            const int x = corner.right ? width - width / 40 : width / 40;
            const int y = corner.bottom ? height - height / 40 : height / 40;
            pointer->click(x, y);
            EXPECT_TRUE(waitUntil([&] { return countOf(said("run.txt"), row) > before; }, kWait))
                << "a click at " << x << ", " << y << " of " << sizeText(width, height) << " missed the " << corner.name
                << " marker";
        }
    }

    // The game's window on show at (0, 0) in width x height, with the focus.
    bool gameWindowBack(Window window, int width, int height) const {
        int x = 0, y = 0, w = 0, h = 0;
        client->geometry(window, x, y, w, h);
        return client->isViewable(window) && client->focused() == window && x == 0 && y == 0 && w == width &&
               h == height;
    }
    // Waits until the game's window is back (gameWindowBack) in two readings in a row: a window
    // that the window manager minimizes right after it came back is not back.
    bool gameWindowComesBack(Window window, int width, int height) const {
        return waitForReading(
            kWait, [] { return true; }, [&] { return gameWindowBack(window, width, height); });
    }
    // A box of the game's is shown and has the focus, as it has when the player answers it.
    bool boxHasTheFocus() {
        return waitUntil(
            [&] {
                const Window focused = client->focused();
                return focused && client->isDialog(focused);
            },
            kWait);
    }
    // What the window is now, for a failure's message.
    std::string windowState(Window window) const {
        int x = 0, y = 0, w = 0, h = 0;
        client->geometry(window, x, y, w, h);
        return std::string(client->isViewable(window) ? "on show" : "not on show") + ", " + sizeText(w, h) + "+" +
               std::to_string(x) + "+" + std::to_string(y) + ", focus on " + std::to_string(client->focused()) +
               " (the game's window is " + std::to_string(window) + ")";
    }

    // Alt+Return, as a player switches between fullscreen and a window.
    void altReturn() {
        ASSERT_TRUE(pointer->key("Alt_L", true));
        ASSERT_TRUE(pointer->tap("Return"));
        ASSERT_TRUE(pointer->key("Alt_L", false));
    }

    void TearDown() override {
        if (game) {
            game->signal(SIGTERM);
            EXPECT_EQ(0, game->wait(kWait)) << said("run.txt");
            expectNoSanitizerReport(said("run.txt"));
        }
    }

    std::unique_ptr<OwnDisplay> host, nested;
    std::unique_ptr<XClient> hostClient, client;
    std::unique_ptr<QORTest::XPointer> pointer;
    std::unique_ptr<GameProcess> manager, game;
    // Added to the game's environment (or in place of a variable), set before the game starts.
    std::map<std::string, std::string> extraVariables;
    Window nestedWindow = 0;
    int windowX = 0, windowY = 0;
};

// --- a fullscreen game follows the desktop ----------------------------------------------------

struct ResizeCase {
    const char* name;
    bool windowManager;
    int fromWidth, fromHeight;
    int toWidth, toHeight;
    // The window manager fits the window only after the game set fullscreen up for the new
    // desktop (it is stopped meanwhile): the game takes the size it gets then.
    bool lateWindowManager = false;
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class DesktopResizedUnderFullscreen : public DesktopResized, public ::testing::WithParamInterface<ResizeCase> {};

// The picture fills the screen and clicks land where it is drawn, at the start and after the
// change; the monitor the engine knows is the new one (the window's size is asked for as such).
TEST_P(DesktopResizedUnderFullscreen, ThePictureFillsTheNewScreenAndClicksLandWhereDrawn) {
    const ResizeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startDesktop(c.fromWidth, c.fromHeight, c.windowManager));
    ASSERT_NO_FATAL_FAILURE(startGame(true));
    expectPictureFills(c.fromWidth, c.fromHeight);
    expectClicksLand(c.fromWidth, c.fromHeight);

    const size_t before = said("run.txt").size();
    const std::string setUp = "Resolution " + sizeText(c.toWidth, c.toHeight) + " successfully set up.";
    if (c.lateWindowManager) manager->signal(SIGSTOP);
    ASSERT_NO_FATAL_FAILURE(resize(c.toWidth, c.toHeight));
    if (c.lateWindowManager) {
        EXPECT_TRUE(waitForText(out("run.txt"), setUp, kWait)) << said("run.txt");
        manager->signal(SIGCONT);
    }
    ASSERT_NO_FATAL_FAILURE(takeFocus());
    expectPictureFills(c.toWidth, c.toHeight);
    expectClicksLand(c.toWidth, c.toHeight);
    const std::string after = said("run.txt").substr(before);
    EXPECT_EQ(1, countOf(after, "WM_DISPLAYCHANGE to ")) << after;
    EXPECT_NE(after.find(setUp), std::string::npos) << after;
    EXPECT_EQ(after.find(sizeText(c.fromWidth, c.fromHeight) + " were asked for"), std::string::npos) << after;
    EXPECT_EQ(after.find("Portrait"), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DesktopResizedUnderFullscreen,
    ::testing::Values(ResizeCase{"SmallerUnderAWindowManager", true, 1920, 1080, 1280, 720},
                      ResizeCase{"LargerUnderAWindowManager", true, 1366, 768, 1920, 1080},
                      ResizeCase{"SmallerUnderALateWindowManager", true, 1920, 1080, 1280, 720, true},
                      ResizeCase{"LargerWithoutAWindowManager", false, 1920, 1080, 3840, 2160},
                      ResizeCase{"WiderWithoutAWindowManager", false, 800, 600, 5120, 1440},
                      ResizeCase{"SmallerWithoutAWindowManager", false, 1920, 1080, 640, 480}),
    QORTest::caseName);

// A monitor set to a smaller mode on a screen that keeps its size (the rest of the screen is
// shown by no monitor, or panned to): the desktop is the monitor, so the picture fills the
// monitor and clicks land where it is drawn, as after a change of the screen's size. The test's
// servers tell of such a change through a notice of the screen beside the monitor's; a server
// may send the monitor's alone (here the game's selection of the notices leaves the screen's out,
// so the server sends it no other).
struct MonitorModeCase {
    const char* name;
    bool monitorNoticesAlone;
};

void PrintTo(const MonitorModeCase& c, std::ostream* out) { *out << c.name; }

class AMonitorSetToAnotherMode : public DesktopResized, public ::testing::WithParamInterface<MonitorModeCase> {};

TEST_P(AMonitorSetToAnotherMode, OnAScreenThatKeepsItsSizeIsFollowed) {
    const MonitorModeCase& c = GetParam();
    if (c.monitorNoticesAlone) extraVariables = withFaults("randrselect:count=0");
    ASSERT_NO_FATAL_FAILURE(startScreen(1920, 1080));
    ASSERT_NO_FATAL_FAILURE(startGame(true));
    // The screen's notices were left out of what the game asked for.
    if (c.monitorNoticesAlone)
        ASSERT_NE(said("run.txt").find("qor-faults: randrselect"), std::string::npos) << said("run.txt");
    expectPictureFills(1920, 1080);
    const size_t before = said("run.txt").size();
    ASSERT_TRUE(client->setMonitorMode(1280, 720));
    int width = 0, height = 0;
    client->screenSize(width, height);
    ASSERT_EQ(sizeText(width, height), "1920x1080") << "the screen was to keep its size";
    ASSERT_TRUE(waitForText(out("run.txt"), "WM_DISPLAYCHANGE to 1280x720", kWait)) << said("run.txt");
    ASSERT_NO_FATAL_FAILURE(takeFocus());
    expectPictureFills(1280, 720);
    expectClicksLand(1280, 720);
    const std::string after = said("run.txt").substr(before);
    EXPECT_EQ(1, countOf(after, "WM_DISPLAYCHANGE to ")) << after;
    EXPECT_NE(after.find("Resolution 1280x720 successfully set up."), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(
    Notices, AMonitorSetToAnotherMode,
    ::testing::Values(MonitorModeCase{"WithTheScreensNotice", false},
                      MonitorModeCase{"ByTheMonitorsNoticeAlone", true}),
    QORTest::caseName);

// --- the windowed step uses the new monitor ---------------------------------------------------

// A fullscreen game on a desktop grown from 1366x768 to 1920x1080: Alt+Return gives a window
// centred on the new desktop (on the old one windowed mode did not fit at all), and the next
// Alt+Return covers the new desktop again.
TEST_F(DesktopResized, AltReturnStepsIntoAWindowOnTheNewDesktopAndBack) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(1366, 768, true));
    ASSERT_NO_FATAL_FAILURE(startGame(true));
    ASSERT_NO_FATAL_FAILURE(resize(1920, 1080));
    expectPictureFills(1920, 1080);

    const size_t before = said("run.txt").size();
    ASSERT_NO_FATAL_FAILURE(altReturn());
    ASSERT_TRUE(waitForText(out("run.txt"), "Set windowed mode to 1366x768", kWait)) << said("run.txt");
    const Window window = client->findWindow(kTitle);
    ASSERT_NE(window, 0u);
    int x = 0, y = 0, w = 0, h = 0;
    // The window manager frames and places the window as it likes around the middle asked for.
    EXPECT_TRUE(waitUntil(
        [&] {
            client->geometry(window, x, y, w, h);
            return w == 1366 && h == 768 && std::abs(x + w / 2 - 960) <= 60 && std::abs(y + h / 2 - 540) <= 60;
        },
        kWait))
        << x << ", " << y << " " << w << "x" << h;
    ASSERT_NO_FATAL_FAILURE(takeFocus());
    ASSERT_NO_FATAL_FAILURE(altReturn());
    ASSERT_TRUE(waitUntil([&] { return countOf(said("run.txt").substr(before), "Resolution 1920x1080 successfully") == 1; },
                          kWait))
        << said("run.txt");
    expectPictureFills(1920, 1080);
    expectClicksLand(1920, 1080);
    const std::string after = said("run.txt").substr(before);
    EXPECT_EQ(after.find("Your screen resolution is not supported"), std::string::npos) << after;
    EXPECT_EQ(after.find("1366x768 were asked for"), std::string::npos) << after;
}

// On a desktop shrunk from 1920x1080 to 1280x720 the window no longer fits: Alt+Return says so
// and the game stays fullscreen on the new desktop.
TEST_F(DesktopResized, AltReturnOnADesktopTooSmallForTheWindowIsRefused) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(1920, 1080, true));
    ASSERT_NO_FATAL_FAILURE(startGame(true));
    ASSERT_NO_FATAL_FAILURE(resize(1280, 720));
    ASSERT_NO_FATAL_FAILURE(takeFocus());
    ASSERT_NO_FATAL_FAILURE(altReturn());
    ASSERT_TRUE(waitForText(out("run.txt"), "Your screen resolution is not supported", kWait)) << said("run.txt");
    EXPECT_EQ(said("run.txt").find("Set windowed mode to"), std::string::npos) << said("run.txt");
    expectPictureFills(1280, 720);
    expectClicksLand(1280, 720);
}

// --- a windowed game is the window manager's ---------------------------------------------------

// The row, and the window stays as the window manager has it: neither moved nor sized by the game.
TEST_F(DesktopResized, AWindowedGameIsLeftToTheWindowManager) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(1920, 1080, true));
    ASSERT_NO_FATAL_FAILURE(startGame(false));
    const Window window = client->findWindow(kTitle);
    ASSERT_NE(window, 0u);
    int x = 0, y = 0, w = 0, h = 0;
    client->geometry(window, x, y, w, h);
    const size_t before = said("run.txt").size();
    ASSERT_NO_FATAL_FAILURE(resize(2560, 1440));
    int x2 = 0, y2 = 0, w2 = 0, h2 = 0;
    client->geometry(window, x2, y2, w2, h2);
    EXPECT_EQ(x, x2);
    EXPECT_EQ(y, y2);
    EXPECT_EQ(w, w2);
    EXPECT_EQ(h, h2);
    const std::string after = said("run.txt").substr(before);
    for (const char* restyle : {"Set windowed mode", "Change Display", "The window draws"})
        EXPECT_EQ(after.find(restyle), std::string::npos) << restyle << "\n" << after;
    // Fullscreen from there covers the new desktop.
    ASSERT_NO_FATAL_FAILURE(takeFocus());
    ASSERT_NO_FATAL_FAILURE(altReturn());
    ASSERT_TRUE(waitForText(out("run.txt"), "Resolution 2560x1440 successfully set up.", kWait)) << said("run.txt");
    expectPictureFills(2560, 1440);
}

// --- a box over the fullscreen game ------------------------------------------------------------

// After the demo's start script: a script's box over the game once the test asks for it (the file
// `ask`, which the test makes), and a row once the player answered it.
std::string aBoxWhenAsked(const std::string& ask) {
    return afterTheDemoEachFrame("        if not shown then\n"
                                 "            local asked = io.open('" + ask + "')\n"
                                 "            if asked then\n"
                                 "                asked:close()\n"
                                 "                shown = true\n"
                                 "                Platform:showMessageBox('Box focus test: a box over the game')\n"
                                 "                WriteInfo('Box focus test: answered')\n"
                                 "            end\n"
                                 "        end\n",
                                 "    local shown = false\n");
}

// A script's box over the fullscreen game takes the focus: a window manager gives it the focus;
// without one nobody does but another program (a tool such as `xdotool windowfocus`, here the
// test), and the focus falls back to the screen's root once the box is gone. Once the player
// answered it (Return, as a player presses OK) the game is back: its window on show over the whole
// screen with the focus (nobody but the game and the window manager gives it), its picture drawn
// and clicks reaching it, and the focus stays with it. The desktop may change size while the box
// is up, and a busy window manager may give the focus back only after the game read of its loss.
struct BoxOverTheGameCase {
    const char* name;
    int toWidth, toHeight;  // the desktop while the box is up (0: as it was, 1920x1080)
    bool windowManager = true;
    // The window manager is stopped from before the answer until the game has read of the loss.
    bool lateWindowManager = false;
};

void PrintTo(const BoxOverTheGameCase& c, std::ostream* out) { *out << c.name; }

class ABoxOverTheFullscreenGame : public DesktopResized, public ::testing::WithParamInterface<BoxOverTheGameCase> {};

TEST_P(ABoxOverTheFullscreenGame, LeavesTheGameFullscreenWithTheFocusOnceAnswered) {
    const BoxOverTheGameCase& c = GetParam();
    const int width = c.toWidth ? c.toWidth : 1920, height = c.toHeight ? c.toHeight : 1080;
    ASSERT_NO_FATAL_FAILURE(startDesktop(1920, 1080, c.windowManager));
    const std::string ask = out("show-the-box").string();
    ASSERT_NO_FATAL_FAILURE(startGame(true, aBoxWhenAsked(ask), true));
    const Window window = client->findWindow(kTitle);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(gameWindowComesBack(window, 1920, 1080)) << windowState(window);
    // The game knows that it has the focus (the demo says so), so that the box takes it from it.
    ASSERT_TRUE(waitForText(out("run.txt"), "Focus regained", kWait)) << said("run.txt");
    expectPictureFills(1920, 1080);

    std::ofstream(ask).put('\n');
    if (!c.windowManager) {
        Window box = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (Window shown : client->shownTopLevelWindows())
                    if (client->isDialog(shown)) box = shown;
                return box != 0;
            },
            kWait))
            << "no box\n" << said("run.txt");
        client->focus(box);
    }
    ASSERT_TRUE(boxHasTheFocus()) << "no box with the focus\n" << said("run.txt");
    if (c.toWidth) ASSERT_NO_FATAL_FAILURE(resizeScreen(width, height));
    const size_t before = said("run.txt").size();
    if (c.lateWindowManager) manager->signal(SIGSTOP);
    ASSERT_TRUE(pointer->tap("Return"));
    ASSERT_TRUE(waitForText(out("run.txt"), "Box focus test: answered", kWait)) << said("run.txt");
    if (c.toWidth)
        ASSERT_TRUE(waitForText(out("run.txt"), "WM_DISPLAYCHANGE to " + sizeText(width, height), kWait))
            << said("run.txt");
    if (c.lateWindowManager) {
        const bool read =
            waitUntil([&] { return said("run.txt").find("Focus lost", before) != std::string::npos; }, kWait);
        manager->signal(SIGCONT);
        ASSERT_TRUE(read) << said("run.txt");
    }

    ASSERT_TRUE(gameWindowComesBack(window, width, height))
        << windowState(window) << "\n" << said("run.txt").substr(before);
    expectPictureFills(width, height);
    expectClicksLand(width, height);
    // And it stays so: the focus came back once, and no loss followed.
    EXPECT_TRUE(gameWindowBack(window, width, height)) << windowState(window);
    const std::string after = said("run.txt").substr(before);
    const size_t lost = after.rfind("Focus lost");
    if (lost != std::string::npos) EXPECT_LT(lost, after.rfind("Focus regained")) << after;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ABoxOverTheFullscreenGame,
    ::testing::Values(BoxOverTheGameCase{"TheDesktopAsItWas", 0, 0},
                      BoxOverTheGameCase{"TheDesktopShrinksWhileTheBoxIsUp", 1280, 720},
                      BoxOverTheGameCase{"WithoutAWindowManager", 0, 0, false},
                      BoxOverTheGameCase{"UnderALateWindowManager", 0, 0, true, true}),
    QORTest::caseName);

// Once a box over the fullscreen game was answered and the game is back, the focus moves to
// another program's window: that program takes it (as a chat window or a launcher may), or the
// player presses Alt+Tab, which the window manager carries out. That loss is not the box's: the
// game minimizes and gives the desktop back (its window off the screen, no longer fullscreen), as
// on any other loss in fullscreen, and the focus stays with the other window.
struct FocusAwayCase {
    const char* name;
    bool altTab;  // else another program's window takes the focus
};

void PrintTo(const FocusAwayCase& c, std::ostream* out) { *out << c.name; }

class TheFocusMovedAwayAfterABox : public DesktopResized, public ::testing::WithParamInterface<FocusAwayCase> {};

TEST_P(TheFocusMovedAwayAfterABox, MinimizesTheGameAndLeavesTheFocusWhereThePlayerPutIt) {
    const FocusAwayCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startDesktop(1920, 1080, true));
    const std::string ask = out("show-the-box").string();
    ASSERT_NO_FATAL_FAILURE(startGame(true, aBoxWhenAsked(ask), true));
    const Window window = client->findWindow(kTitle);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(gameWindowComesBack(window, 1920, 1080)) << windowState(window);
    ASSERT_TRUE(waitForText(out("run.txt"), "Focus regained", kWait)) << said("run.txt");
    // The other program's window, under the fullscreen game (a window shown before the window
    // manager is ready would not be shown at all: the game's window being managed says it is).
    const Window other = client->showOwnWindow();
    ASSERT_TRUE(waitUntil([&] { return client->isViewable(other); }, kWait));
    ASSERT_TRUE(gameWindowComesBack(window, 1920, 1080)) << windowState(window);
    std::ofstream(ask).put('\n');
    ASSERT_TRUE(boxHasTheFocus()) << "no box with the focus\n" << said("run.txt");
    ASSERT_TRUE(pointer->tap("Return"));
    ASSERT_TRUE(waitForText(out("run.txt"), "Box focus test: answered", kWait)) << said("run.txt");
    ASSERT_TRUE(gameWindowComesBack(window, 1920, 1080)) << windowState(window) << "\n" << said("run.txt");
    // The game has read of the box's focus loss and of the focus's return.
    ASSERT_TRUE(waitUntil([&] { return countOf(said("run.txt"), "Focus regained") >= 2; }, kWait))
        << said("run.txt");

    const size_t before = said("run.txt").size();
    if (c.altTab) {
        // Alt is let go once the window manager shows its list of windows: it holds the keyboard
        // then, and takes the release as the end of the switch (a release that came first would
        // reach the game, and the window manager would wait for another).
        const std::vector<Window> shown = client->shownTopLevelWindows();
        ASSERT_TRUE(pointer->key("Alt_L", true));
        ASSERT_TRUE(pointer->tap("Tab"));
        EXPECT_TRUE(waitUntil(
            [&] {
                for (Window now : client->shownTopLevelWindows())
                    if (std::find(shown.begin(), shown.end(), now) == shown.end()) return true;
                return false;
            },
            kWait))
            << "the window manager showed no list of windows";
        ASSERT_TRUE(pointer->key("Alt_L", false));
    } else {
        client->focusOwnWindow();
    }
    // Minimized and out of fullscreen, the focus on the other window; read twice in a row.
    EXPECT_TRUE(waitForReading(
        kWait, [] { return true; },
        [&] {
            return !client->isViewable(window) && !client->hasState(window, "_NET_WM_STATE_FULLSCREEN") &&
                   client->focused() == other;
        }))
        << windowState(window) << (client->hasState(window, "_NET_WM_STATE_FULLSCREEN") ? ", fullscreen" : "")
        << "; the other window is " << other << "\n"
        << said("run.txt").substr(before);
    const std::string after = said("run.txt").substr(before);
    EXPECT_NE(after.find("Focus lost"), std::string::npos) << after;
    EXPECT_EQ(after.find("Focus regained"), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TheFocusMovedAwayAfterABox,
    ::testing::Values(FocusAwayCase{"ToAnotherProgramsWindow", false}, FocusAwayCase{"ByAltTab", true}),
    QORTest::caseName);

// The focus goes to another window and comes back while the fullscreen game is inside a long
// frame (a script's call that runs until the test lets it go): the game reads of the loss only
// after the focus returned. It stays fullscreen and on show with the focus, drawn and clicked.
TEST_F(DesktopResized, AFocusLostAndBackWithinOneFrameLeavesTheGameFullscreen) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(1920, 1080, true));
    const std::string ask = out("hold-a-frame").string(), letGo = out("let-the-frame-go").string();
    ASSERT_NO_FATAL_FAILURE(startGame(
        true,
        afterTheDemoEachFrame("        if not held then\n"
                              "            local asked = io.open('" + ask + "')\n"
                              "            if asked then\n"
                              "                asked:close()\n"
                              "                held = true\n"
                              "                WriteInfo('Focus test: the frame is held')\n"
                              "                local go = nil\n"
                              "                while not go do go = io.open('" + letGo + "') end\n"
                              "                go:close()\n"
                              "                WriteInfo('Focus test: the frame goes on')\n"
                              "            end\n"
                              "        end\n",
                              "    local held = false\n")));
    const Window window = client->findWindow(kTitle);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(gameWindowComesBack(window, 1920, 1080)) << windowState(window);

    std::ofstream(ask).put('\n');
    ASSERT_TRUE(waitForText(out("run.txt"), "Focus test: the frame is held", kWait)) << said("run.txt");
    const size_t before = said("run.txt").size();
    // The test's own window, once the window manager put it on show, takes the focus.
    const Window own = client->focusOwnWindow();
    ASSERT_TRUE(waitUntil([&] { return client->isViewable(own) && client->focusOwnWindow() == client->focused(); },
                          kWait));
    client->focus(window);
    ASSERT_EQ(window, client->focused());
    client->unmap(own);  // off the screen's corner, where a marker is read
    std::ofstream(letGo).put('\n');
    ASSERT_TRUE(waitForText(out("run.txt"), "Focus test: the frame goes on", kWait)) << said("run.txt");

    ASSERT_TRUE(gameWindowComesBack(window, 1920, 1080))
        << windowState(window) << "\n" << said("run.txt").substr(before);
    expectPictureFills(1920, 1080);
    expectClicksLand(1920, 1080);
    EXPECT_TRUE(gameWindowBack(window, 1920, 1080)) << windowState(window);
    const std::string after = said("run.txt").substr(before);
    const size_t lost = after.rfind("Focus lost");
    if (lost != std::string::npos) EXPECT_LT(lost, after.rfind("Focus regained")) << after;
}

// The engine's own box at the start ("Your screen resolution is not supported for windowed game
// mode.", a window of 1366x768 asked for on a 1280x720 desktop), answered: the game then starts
// fullscreen, on show with the focus, drawn, and clicks reach it.
TEST_F(DesktopResized, TheEnginesBoxAtTheStartLeavesTheFullscreenGameWithTheFocus) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(1280, 720, true));
    ASSERT_NO_FATAL_FAILURE(launchGame(false, "", true));
    ASSERT_TRUE(boxHasTheFocus()) << "no box with the focus\n" << said("run.txt");
    EXPECT_EQ(said("run.txt").find("First frame presented"), std::string::npos) << said("run.txt");
    ASSERT_TRUE(pointer->tap("Return"));
    ASSERT_TRUE(waitForText(out("run.txt"), "First frame presented", kWait)) << said("run.txt");
    Window window = 0;
    ASSERT_TRUE(waitUntil([&] { return (window = client->findWindow(kTitle)) != 0; }, kWait));
    ASSERT_TRUE(gameWindowComesBack(window, 1280, 720))
        << windowState(window) << "\n" << said("run.txt");
    expectPictureFills(1280, 720);
    expectClicksLand(1280, 720);
    EXPECT_TRUE(gameWindowBack(window, 1280, 720)) << windowState(window);
    EXPECT_NE(said("run.txt").find("Application can't be windowed, switching back to fullscreen"), std::string::npos)
        << said("run.txt");
}

// --- a screen turned to portrait ----------------------------------------------------------------

// Shown as a real box (out of test mode, answered by the test as a player would) or logged as a
// row (test mode).
struct PortraitCase {
    const char* name;
    bool realBox;
};

void PrintTo(const PortraitCase& c, std::ostream* out) { *out << c.name; }

class DesktopTurnedToPortrait : public DesktopResized, public ::testing::WithParamInterface<PortraitCase> {};

// The rows (the change, then why the game ends), the Portrait message, and the game ends as on a
// quit request: appWillClose and the players' save, status 0.
TEST_P(DesktopTurnedToPortrait, EndsTheGameWithItsMessageAndARowThatSaysWhy) {
    const PortraitCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(seedPlayers(storage()));
    ASSERT_NO_FATAL_FAILURE(startDesktop(1920, 1080, false));
    ASSERT_NO_FATAL_FAILURE(startGame(true, kClosingMark, c.realBox));
    ASSERT_NO_FATAL_FAILURE(resize(1080, 1920));
    const char* const text =
        "The game cannot be run in Portrait mode.\nPlease switch to Landscape mode and restart the game.";
    if (c.realBox) {
        // The box, with its caption, until the player answers it.
        Window box = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (Window window : client->shownTopLevelWindows())
                    if (client->isDialog(window) && client->titleOf(window) == "QOREngine") box = window;
                return box != 0;
            },
            kWait))
            << said("run.txt");
        client->closeAsAWindowManager(box);
    }
    const int status = game->wait(kWait);
    const std::string output = said("run.txt");
    game.reset();
    ASSERT_EQ(0, status) << output;
    const size_t row = output.find("WM_DISPLAYCHANGE to 1080x1920");
    ASSERT_NE(row, std::string::npos) << output;
    const size_t why = output.find("The desktop turned to portrait (1080x1920, taller than wide): the game runs only on "
                                   "a landscape screen, so it closes as on a quit request.");
    EXPECT_LT(row, why) << output;
    EXPECT_LT(why, output.find("appWillClose")) << output;
    if (!c.realBox) {
        const size_t box = output.find(std::string("Message box 'QOREngine': ") + text);
        EXPECT_LT(why, box) << output;
        EXPECT_LT(box, output.find("appWillClose")) << output;
    }
    expectNoSanitizerReport(output);
    EXPECT_TRUE(playerHasState(storage(), "closing")) << "appWillClose and the closing save did not run";
    expectSeededPlayers(storage());
}

INSTANTIATE_TEST_SUITE_P(Boxes, DesktopTurnedToPortrait,
                         ::testing::Values(PortraitCase{"Logged", false}, PortraitCase{"AnsweredByThePlayer", true}),
                         QORTest::caseName);

}  // namespace
