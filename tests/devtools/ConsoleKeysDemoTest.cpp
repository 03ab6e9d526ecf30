// The developer console of the demo game driven by real X key events (XTest) on its own X
// server: the grave key opens the console, a command typed with Tab completion runs and the
// debug overlay appears in the bottom-right corner; "hierarch" opens the inspector and a click
// on a row describes that entity in the panel beside the tree; after the console and the
// inspector are put away, in either order, Escape reaches the game's menu again.
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "support/XPointer.h"

namespace {

double brightness(const double c[3]) { return c[0] + c[1] + c[2]; }

// The brightness of the darkest 3 x 3 block of a region (a glyph's stroke shows there, where a
// region's mean hardly moves for a line of thin text); -1 when the screen cannot be read.
double darkestBlock(QORTest::XPointer& pointer, int x, int y, int w, int h) {
    double darkest = -1.0;
    for (int by = y; by + 3 <= y + h; by += 3)
        for (int bx = x; bx + 3 <= x + w; bx += 3) {
            double c[3];
            if (!pointer.meanColour(bx, by, 3, 3, c)) return -1.0;
            if (darkest < 0.0 || brightness(c) < darkest) darkest = brightness(c);
        }
    return darkest;
}

// The darkest block, waited for until it passes the test.
template <class Test>
bool waitForDarkest(QORTest::XPointer& pointer, int x, int y, int w, int h, double& out, double seconds, Test test) {
    return QORTest::waitForReading(
        seconds, [&] { return (out = darkestBlock(pointer, x, y, w, h)) >= 0.0; }, [&] { return test(out); });
}

// The inspector on the 1366 x 768 window: the tree in x 178..678, its first row ("game") about
// y 8..22 with the label from x 194; the description panel from x 688, its first text line
// ("Name = 'game' ...", font size 22) from y 45.
const int kFirstRowX = 230, kFirstRowY = 15;
const int kPanelLineX = 700, kPanelLineY = 45, kPanelLineW = 90, kPanelLineH = 24;
// Its "X": 30 by 30, 16 in from the tree's right edge and 4 below its top.
const int kCloseX = 647, kCloseY = 24;
// A spot of the tree's light grey background, below the console's panel.
const int kTreeX = 400, kTreeY = 600;
// Where the console's panel is told from the scene behind it while the inspector may show: the
// world (1024 wide) stands from x 171 in the window, the console's panel spans it (x 171..1194,
// the top 135 rows) and the inspector's description panel ends at x 1187; below its buttons' row
// (to y 40) and above the sparks circling the sun, the sky shows there.
const int kConsoleProbeX = 1189, kConsoleProbeY = 46;
// The "quit?" box: a blue panel of 320 x 160 with a gold rim, centred in the window; a block in
// its top left, inside the rim and away from its text and buttons: dark blue (about 42, 57, 107)
// where the sky shows without it (about 133, 186, 205).
const int kQuitBoxX = 540, kQuitBoxY = 320;

bool isTreeGrey(const double c[3]) { return c[0] > 180.0 && c[1] > 180.0 && c[2] > 180.0 && c[0] < 235.0; }
bool isQuitPanel(const double c[3]) {
    return c[0] < 90.0 && c[1] < 100.0 && c[2] > 70.0 && c[2] < 170.0 && c[2] > c[0] + 40.0;
}

}  // namespace

// The demo started with the console's keys on, its menu up and its window holding the input
// focus; the console's panel is told by the scene behind it darkening.
class ConsoleKeysDemo : public ::testing::Test {
protected:
    void SetUp() override {
        demo.extraVariables["QOR_CONSOLE"] = "1";
        QOR_START_GAME_ON_PRIVATE_DISPLAY(demo);
        x = demo.windowX;
        y = demo.windowY;
        pointer.move(x + 700, y + 400);
        // The menu is up once its first button shows (as the menu's own test waits for it).
        double colour[3];
        ASSERT_TRUE(QORTest::waitForColour(pointer, x + 640, y + 168, 4, 4, colour, 90,
                            [](const double c[3]) { return c[2] > 150.0 && c[2] > c[0] + 60.0; }))
            << "the menu did not show";
        menuBrightness = brightness(colour);
        // Keys reach the game only while its window has the input focus, which nobody gives it
        // without a window manager: given again now that the menu shows (the window may have been
        // made anew since the start), and the game has to have noticed it.
        int focusedX = 0, focusedY = 0;
        ASSERT_TRUE(pointer.findWindow("Quillmere Ostrowyn", focusedX, focusedY));
        ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Focus regained", 90)) << log();
        ASSERT_TRUE(pointer.meanColour(x + kConsoleProbeX, y + kConsoleProbeY, 4, 4, scene));
    }

    std::string log() const { return QORTest::gameLogOf(demo.home.path()); }

    // The grave key, and the console's panel seen shown (the scene behind it darker) or gone
    // (as bright as before) afterwards.
    ::testing::AssertionResult toggleConsole(bool shown) {
        if (!pointer.tap("grave")) return ::testing::AssertionFailure() << "no grave key";
        double c[3];
        const bool seen = QORTest::waitForColour(
            pointer, x + kConsoleProbeX, y + kConsoleProbeY, 4, 4, c, 90, [&](const double c[3]) {
                return shown ? brightness(c) < brightness(scene) * 0.75 || brightness(c) < 40.0
                             : brightness(c) > brightness(scene) * 0.9;
            });
        if (seen) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the console did not " << (shown ? "open" : "close") << ": " << c[0]
                                             << "," << c[1] << "," << c[2];
    }

    // Whether the inspector's tree is seen shown or gone.
    ::testing::AssertionResult treeSeen(bool shown) {
        double c[3];
        if (QORTest::waitForColour(pointer, x + kTreeX, y + kTreeY, 4, 4, c, 90,
                                   [&](const double c[3]) { return isTreeGrey(c) == shown; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the inspector's tree is " << (shown ? "not" : "still") << " shown: "
                                             << c[0] << "," << c[1] << "," << c[2];
    }

    // Asks the game to quit; it ends normally, having reported no fault.
    void finish() {
        demo.game->signal(SIGTERM);
        EXPECT_EQ(demo.game->wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
        const std::string text = log();
        EXPECT_EQ(text.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
        EXPECT_EQ(text.find("Unknown command"), std::string::npos);
    }

    QORTest::GameOnPrivateDisplay demo{"qor-console"};
    QORTest::XPointer& pointer = demo.pointer;
    int x = 0, y = 0;
    double menuBrightness = 0.0;
    double scene[3] = {0.0, 0.0, 0.0};  // behind the console's probe, before it opened
};

TEST_F(ConsoleKeysDemo, TheGraveKeyOpensTheConsoleAndATypedCommandShowsTheOverlay) {
    ASSERT_TRUE(toggleConsole(true));

    // "show_d", Tab completes the command's name, then its parameter; Enter runs it.
    const int cx = x + 1366 - 6, cy = y + 768 - 6;  // inside the overlay's margin, when shown
    double before[3];
    ASSERT_TRUE(pointer.meanColour(cx, cy, 2, 2, before));
    ASSERT_TRUE(pointer.type("show_d"));
    ASSERT_TRUE(pointer.tap("Tab"));
    ASSERT_TRUE(pointer.type("true"));
    ASSERT_TRUE(pointer.tap("Return"));
    ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Console: show_debug_info true", 90)) << log();
    // The overlay's half-black box in the corner: darker than before, or dark already.
    double corner[3];
    EXPECT_TRUE(QORTest::waitForColour(pointer, cx - 2, cy - 2, 4, 4, corner, 90, [&](const double c[3]) {
        return brightness(c) < brightness(before) * 0.75 || brightness(c) < 40.0;
    })) << "the overlay did not show: " << corner[0] << "," << corner[1] << "," << corner[2];

    // The console closes again with the same key: the scene behind its panel brightens again (the
    // game took the key before anything else is typed), and the menu below it is still there.
    ASSERT_TRUE(toggleConsole(false));
    double colour[3];
    EXPECT_TRUE(QORTest::waitForColour(pointer, x + 640, y + 168, 4, 4, colour, 90,
                                       [&](const double c[3]) { return brightness(c) > menuBrightness * 0.85; }))
        << "the menu is not seen again";

    // "hier", Tab: the inspector's command; a filter that matches no name selects nothing, so
    // the panel beside the tree starts empty.
    ASSERT_TRUE(toggleConsole(true));
    ASSERT_TRUE(pointer.type("hier"));
    ASSERT_TRUE(pointer.tap("Tab"));
    ASSERT_TRUE(pointer.type("zzz"));
    ASSERT_TRUE(pointer.tap("Return"));
    ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Console: hierarch zzz", 90)) << log();
    ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "entities listed", 90)) << log();
    // The console's panel off the inspector's top rows; the tree's light grey background over
    // the left half (the menu's dark backdrop before).
    ASSERT_TRUE(toggleConsole(false));
    ASSERT_TRUE(treeSeen(true));
    // The panel's first line, where the description's name row will be: bare panel for now.
    const int px = x + kPanelLineX, py = y + kPanelLineY;
    double bare = 0.0;
    ASSERT_TRUE(waitForDarkest(pointer, px, py, kPanelLineW, kPanelLineH, bare, 90, [](double b) { return b > 400.0; }))
        << "the panel is not bare: " << bare;

    // A click on the first row ("game") selects it and the panel describes it: dark glyphs.
    pointer.click(x + kFirstRowX, y + kFirstRowY);
    ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "hierarch: selected 'game'", 90)) << log();
    double described = 0.0;
    EXPECT_TRUE(waitForDarkest(pointer, px, py, kPanelLineW, kPanelLineH, described, 90,
                               [&](double b) { return b < bare * 0.6; }))
        << "the description did not show: darkest " << described << ", bare " << bare;

    // Escape closes the inspector: the tree's grey goes.
    ASSERT_TRUE(pointer.tap("Escape"));
    EXPECT_TRUE(treeSeen(false)) << "the inspector did not close";
    finish();
}

// The console and the inspector opened and put away by the user in some order; afterwards the
// keyboard is the game's again: Escape opens the menu's "quit?" box.
enum class Step {
    OpenConsole,      // the grave key; the panel shows
    CloseConsole,     // the grave key; the panel goes
    RunHierarch,      // "hierarch", Enter in the console; the tree shows
    EscapeInspector,  // Escape; the tree goes
    ClickClose,       // a click on the inspector's "X"; the tree goes
    ClickRow,         // a click on the tree's first row; it is selected
};

struct HandBackCase {
    const char* name;
    std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& out, const HandBackCase& c) { return out << c.name; }

class ConsoleKeysDemoHandBack : public ConsoleKeysDemo, public ::testing::WithParamInterface<HandBackCase> {
protected:
    void run(Step step) {
        switch (step) {
            case Step::OpenConsole: ASSERT_TRUE(toggleConsole(true)); break;
            case Step::CloseConsole: ASSERT_TRUE(toggleConsole(false)); break;
            case Step::RunHierarch:
                ASSERT_TRUE(pointer.type("hierarch"));
                ASSERT_TRUE(pointer.tap("Return"));
                ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "entities listed", 90)) << log();
                ASSERT_TRUE(treeSeen(true));
                break;
            case Step::EscapeInspector:
                ASSERT_TRUE(pointer.tap("Escape"));
                ASSERT_TRUE(treeSeen(false));
                break;
            case Step::ClickClose:
                pointer.click(x + kCloseX, y + kCloseY);
                ASSERT_TRUE(treeSeen(false));
                break;
            case Step::ClickRow:
                pointer.click(x + kFirstRowX, y + kFirstRowY);
                ASSERT_TRUE(QORTest::waitForGameLog(demo.home.path(), "hierarch: selected 'game'", 90)) << log();
                break;
        }
    }
};

TEST_P(ConsoleKeysDemoHandBack, EscapeOpensTheQuitBoxAfterwards) {
    double before[3];
    ASSERT_TRUE(pointer.meanColour(x + kQuitBoxX, y + kQuitBoxY, 4, 4, before));
    ASSERT_FALSE(isQuitPanel(before)) << "the scene looks like the quit box already";
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        run(GetParam().steps[i]);
        if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(pointer.tap("Escape"));
    EXPECT_TRUE(QORTest::waitForGameLog(demo.home.path(), "Menu demo: quit box open", 60))
        << "Escape did not reach the game's menu:\n" << log();
    double box[3];
    EXPECT_TRUE(QORTest::waitForColour(pointer, x + kQuitBoxX, y + kQuitBoxY, 4, 4, box, 60, isQuitPanel))
        << "the quit box is not seen: " << box[0] << "," << box[1] << "," << box[2];
    finish();
}

const HandBackCase kHandBackCases[] = {
    // The console put away over the inspector, then the inspector closed with Escape.
    {"InspectorClosedAfterTheConsole", {Step::OpenConsole, Step::RunHierarch, Step::CloseConsole, Step::EscapeInspector}},
    // The console opened again over the inspector, the inspector closed by its "X" under it, then
    // the console put away.
    {"ConsoleClosedAfterTheInspectorsX",
     {Step::OpenConsole, Step::RunHierarch, Step::CloseConsole, Step::OpenConsole, Step::ClickClose, Step::CloseConsole}},
    // The same with the inspector given the keyboard by a click on its tree and closed with
    // Escape (the keyboard back to the console, still open), then the console put away.
    {"ConsoleClosedAfterTheInspectorsEscape",
     {Step::OpenConsole, Step::RunHierarch, Step::CloseConsole, Step::OpenConsole, Step::ClickRow, Step::EscapeInspector,
      Step::CloseConsole}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, ConsoleKeysDemoHandBack, ::testing::ValuesIn(kHandBackCases),
                         QORTest::caseName);
