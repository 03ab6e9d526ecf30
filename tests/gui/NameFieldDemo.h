#pragma once
// The demo's player-name field (NameFieldDemo.lua, in the options window) reached as a player
// reaches it: the game's window takes the keyboard focus, the pointer clicks the menu's
// "Options" button and then the field. Shared by the tests that type into it with real keys.
#include <gtest/gtest.h>

#include <string>

#include "support/XPointer.h"

namespace QORTest {

// The "Options" button of the 1366 x 768 window (one pixel a world unit) shows the options window
// centred at (683, 322.56); the name field spans x 693..833, y 384.56..410.56.
constexpr int kOptionsButtonX = 683, kOptionsButtonY = 153;
constexpr int kNameFieldX = 760, kNameFieldY = 398;

// The game takes a key press or release, or a click, a turn. Its rows about what it took are
// waited for within this many seconds of its processor time (a sanitizer build used some 5 for
// a name typed with a cleared field): a busy machine gives the game a share of a processor, which
// stretches the wall time of its turns but not their work.
constexpr double kTurnsWork = 60;

// Waits until the game's log holds the row `count` times (false when the game used the work's
// processor time or ended first).
inline bool waitForGameRowCount(GameOnPrivateDisplay& demo, const std::string& row, int count,
                                double work = kTurnsWork) {
    return waitWithinWork(*demo.game, [&] { return countInGameLog(demo.home.path(), row) >= count; }, work);
}

// Gives the game's window the keyboard focus (there is no window manager to do it) and opens the
// options window; false when a step did not happen.
inline ::testing::AssertionResult openOptionsWindow(GameOnPrivateDisplay& demo) {
    if (!runOnDisplay(demo.server.display(), {"xdotool", "search", "--name", "Quillmere Ostrowyn", "windowfocus"}))
        return ::testing::AssertionFailure() << "xdotool could not focus the game's window";
    demo.pointer.click(demo.windowX + kOptionsButtonX, demo.windowY + kOptionsButtonY);
    if (!waitForGameRowCount(demo, "Menu demo: pressed Options", 1))
        return ::testing::AssertionFailure() << "the options window did not open:\n" << gameLogOf(demo.home.path());
    return ::testing::AssertionSuccess();
}

// Clicks into the name field and waits until it has the keyboard focus (and text input is on), so
// that keys sent afterwards reach it. The field writes its focus row anew for every click; the log
// folds a row that repeats the one just before it, so some other row must lie between.
inline ::testing::AssertionResult clickIntoNameField(GameOnPrivateDisplay& demo) {
    const std::string row = "Text field 'playerNameField' has the keyboard focus";
    const int before = countInGameLog(demo.home.path(), row);
    demo.pointer.click(demo.windowX + kNameFieldX, demo.windowY + kNameFieldY);
    if (!waitForGameRowCount(demo, row, before + 1))
        return ::testing::AssertionFailure() << "the name field did not take the focus:\n"
                                             << gameLogOf(demo.home.path());
    return ::testing::AssertionSuccess();
}

}  // namespace QORTest
