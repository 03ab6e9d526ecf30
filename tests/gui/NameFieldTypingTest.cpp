// The demo's player-name field typed into with real X key events (xdotool on the game's own X
// server): the pointer clicks the options button and then the field, the keyboard clears the
// name and types one with a non-ASCII letter, Enter adds and selects that player, and after a
// restart the game's current player carries the typed name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/NameFieldDemo.h"
#include "support/XPointer.h"

namespace {

bool xdotool(const std::string& display, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return QORTest::runOnDisplay(display, command);
}

// Gives "ë" a key of its own in the server's keyboard map, as a player's layout would. (xdotool
// binds a spare key for a character only for the moment of the press, and a client that reads
// the map after it was reverted sees no character.)
bool bindEDiaeresis(const std::string& display) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return false;
    using Open = void* (*)(const char*);
    using Keycodes = int (*)(void*, int*, int*);
    using GetMapping = unsigned long* (*)(void*, unsigned char, int, int*);
    using ChangeMapping = int (*)(void*, int, int, unsigned long*, int);
    using Free = int (*)(void*);
    using Sync = int (*)(void*, int);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    auto keycodes = reinterpret_cast<Keycodes>(dlsym(x11, "XDisplayKeycodes"));
    auto getMapping = reinterpret_cast<GetMapping>(dlsym(x11, "XGetKeyboardMapping"));
    auto changeMapping = reinterpret_cast<ChangeMapping>(dlsym(x11, "XChangeKeyboardMapping"));
    auto xfree = reinterpret_cast<Free>(dlsym(x11, "XFree"));
    auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
    auto close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
    bool bound = false;
    void* connection = open && keycodes && getMapping && changeMapping && xfree && sync && close ? open(display.c_str()) : nullptr;
    if (connection) {
        int low = 0, high = 0, perCode = 0;
        keycodes(connection, &low, &high);
        unsigned long* map = getMapping(connection, static_cast<unsigned char>(low), high - low + 1, &perCode);
        for (int code = high; map && code >= low && !bound; --code) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i) empty = empty && map[(code - low) * perCode + i] == 0;
            if (!empty) continue;
            unsigned long symbols[2] = {0xEB, 0xCB};  // ediaeresis, Ediaeresis
            changeMapping(connection, code, 2, symbols, 1);
            bound = true;
        }
        if (map) xfree(map);
        sync(connection, 0);
        close(connection);
    }
    dlclose(x11);
    return bound;
}

}  // namespace

TEST(NameFieldDemo, RealKeysTypeANameThatTheNextStartKeeps) {
    if (!QORTest::haveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    QORTest::GameOnPrivateDisplay demo("qor-name");
    QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(demo);
    const std::string display = demo.server.display();
    ASSERT_TRUE(bindEDiaeresis(display));
    std::string why;
    ASSERT_TRUE(demo.start(QORTest::gameExecutable(), why)) << why;
    ASSERT_TRUE(QORTest::waitForGameRowCount(demo, "Name field demo: current player 'Player 1'", 1))
        << QORTest::gameLogOf(demo.home.path());
    ASSERT_TRUE(QORTest::openOptionsWindow(demo));
    // The keys are sent only once the field has taken the keyboard focus (and text input is on).
    ASSERT_TRUE(QORTest::clickIntoNameField(demo));
    ASSERT_TRUE(xdotool(display, {"key", "--delay", "40", "End"}));
    ASSERT_TRUE(xdotool(display, {"key", "--delay", "40", "--repeat", "8", "BackSpace"}));
    ASSERT_TRUE(xdotool(display, {"type", "--delay", "60", "Zoë"}));
    ASSERT_TRUE(xdotool(display, {"key", "--delay", "40", "Return"}));
    ASSERT_TRUE(QORTest::waitForGameRowCount(demo, "Name field demo: player 'Zoë' selected", 1))
        << QORTest::gameLogOf(demo.home.path());
    demo.game->signal(SIGTERM);
    ASSERT_EQ(demo.game->wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");

    // The second start: a fresh log, the same player files.
    std::error_code ec;
    std::filesystem::remove_all(demo.home.path() / "QOR Game Studios" / "Quillmere Ostrowyn" / "logs", ec);
    ASSERT_TRUE(demo.start(QORTest::gameExecutable(), why)) << why;
    EXPECT_TRUE(QORTest::waitForGameRowCount(demo, "Name field demo: current player 'Zoë'", 1))
        << QORTest::gameLogOf(demo.home.path());
    demo.game->signal(SIGTERM);
    EXPECT_EQ(demo.game->wait(120), 0) << QORTest::readFile(demo.output.path() / "run.txt");
    const std::string log = QORTest::gameLogOf(demo.home.path());
    EXPECT_EQ(QORTest::scriptFaultIn(log, "NameFieldDemo.lua"), "") << "the demo script failed";
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << "an assertion was reported";
}
