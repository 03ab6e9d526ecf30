#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "AppTestSupport.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Singleton.h"
#include "Main/IPlatform.h"
#include "Main/QORApplicationDescriptor.h"
#include "platforms/pc/Main/PlatformPC.h"
#include "platforms/pc/Main/WindowPC.h"
#include "support/TestSupport.h"
#include "support/XPointer.h"
// Last: Xlib's macros.
#include <SDL2/SDL_syswm.h>

#include "app/XClient.h"

using namespace QOREngine;
using namespace QORAppTest;

TEST(FrameTime, ClampedBetweenATenthOfAMillisecondAndHalfASecond) {
    struct Case {
        bool hasPrevious;
        double previous, now;
        float expected;
    } cases[] = {
        {false, 0.0, 1234.0, 0.5f},         // first turn
        {true, 10.0, 10.0, 0.0001f},        // same reading
        {true, 10.0, 9.0, 0.0001f},         // a clock that went back
        {true, 10.0, 10.016, 0.016f},       // a normal frame
        {true, 10.0, 13.0, 0.5f},           // a stall
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PlatformPC::frameTimeBetween(c.hasPrevious, c.previous, c.now), c.expected, 1e-6f)
            << c.previous << " -> " << c.now;
}

TEST(FrameCap, SleepsTheRestOfTheFramePeriodInWholeMilliseconds) {
    EXPECT_EQ(PlatformPC::frameCapSleepMilliseconds(60, 0.005), 11);
    EXPECT_EQ(PlatformPC::frameCapSleepMilliseconds(60, 0.0), 16);
    EXPECT_EQ(PlatformPC::frameCapSleepMilliseconds(60, 0.020), 0);
    EXPECT_EQ(PlatformPC::frameCapSleepMilliseconds(0, 0.0), 0);
    EXPECT_EQ(PlatformPC::frameCapSleepMilliseconds(30, 0.0331), 0);  // 0.2 ms left: nothing whole
}

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        IPlatform::setMessageBoxHandler([this](const std::string& caption, const std::string& text) {
            messageBoxes.push_back(caption + "|" + text);
        });
        descriptor = testDescriptor("QOR Platform Test");
        QORApplicationDescriptor::setActive(&descriptor);
        platform = std::make_unique<PlatformPC>();
        platform->setFrameDriver(&driver);
    }
    void TearDown() override {
        platform.reset();
        QORApplicationDescriptor::setActive(nullptr);
        IPlatform::setMessageBoxHandler(nullptr);
    }
    // Makes the game window; its X window's id, 0 when it could not be made.
    unsigned long makeGameWindowOnX() {
        IWindow* gameWindow = platform->createWindow(1366, 768);
        if (!gameWindow) return 0;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(gameWindow->getNativeHandle()), &info)) return 0;
        return info.info.x11.window;
    }
    // The game window on the test's X server, with a client of that server (`desktop`) and a
    // keyboard of its test extension (`keyboard`); the window's X id, 0 when one could not be had.
    unsigned long makeGameWindowWithKeysOnX() {
        const unsigned long window = makeGameWindowOnX();
        const char* display = std::getenv("DISPLAY");
        desktop = std::make_unique<QORTest::XClient>(display ? display : "");
        keyboard = std::make_unique<QORTest::XPointer>(display ? display : "");
        return keyboard->ok() ? window : 0;
    }
    std::unique_ptr<QORTest::XClient> desktop;
    std::unique_ptr<QORTest::XPointer> keyboard;
    // Drops every queued event, waiting until the X server has delivered what window creation
    // produces (mapping, exposure, focus).
    static void flushEvents() {
        for (int quietRounds = 0, round = 0; quietRounds < 3 && round < 100; ++round) {
            SDL_Delay(10);
            SDL_PumpEvents();
            quietRounds = !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ? quietRounds + 1 : 0;
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        }
    }
    // Pumps until the queue is empty (one event or one run of moves per pump).
    void pumpAll() {
        for (int i = 0; i < 100 && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); ++i)
            platform->pumpMessages();
    }
    static void pushMove(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    static void pushKey(SDL_Keycode key, Uint16 modifiers, bool pressed) {
        SDL_Event e{};
        e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = modifiers;
        SDL_PushEvent(&e);
    }

    // The storage folder and the lock in folders of the test's own, removed with it.
    QORTest::TempFolder home{"qor-platform-home"};
    QORTest::TempFolder runtime{"qor-platform-runtime"};
    ScopedEnv dataHome{"XDG_DATA_HOME", home.str().c_str()};
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.str().c_str()};
    QORApplicationDescriptor descriptor;
    std::unique_ptr<PlatformPC> platform;
    RecordingDriver driver;
    std::vector<std::string> messageBoxes;
};

TEST_F(PlatformTest, TurnsSleepTheFrameCapAndMeasureTheClampedFrameTime) {
    descriptor.m_targetFPS = 60;
    auto owned = std::make_unique<ScriptedClock>();
    ScriptedClock* clock = owned.get();
    platform->setClock(std::move(owned));
    driver.clock = clock;
    driver.workSeconds = 0.005;

    platform->runLoopTurn();
    EXPECT_FLOAT_EQ(driver.frameTimes.at(0), 0.5f);  // the first turn
    EXPECT_EQ(clock->sleeps, (std::vector<double>{0.001, 0.016, 0.005}));  // no work measured yet: 16 ms
    EXPECT_NEAR(platform->getLastWorkTime(), 0.005, 1e-9);

    clock->sleeps.clear();
    platform->runLoopTurn();
    ASSERT_EQ(clock->sleeps.size(), 3u);
    EXPECT_DOUBLE_EQ(clock->sleeps[0], 0.001);
    EXPECT_DOUBLE_EQ(clock->sleeps[1], 0.011);  // 16.67 - 5 ms, truncated
    // Between the two readings: the first turn's cap and work, and this turn's 1 ms.
    EXPECT_NEAR(driver.frameTimes.at(1), 0.016 + 0.005 + 0.001, 1e-6);
    EXPECT_EQ(driver.renders, 2);

    // Paused: no render without a window's render system, and a 100 ms wait.
    driver.paused = true;
    clock->sleeps.clear();
    platform->runLoopTurn();
    EXPECT_EQ(driver.renders, 2);
    EXPECT_NE(std::find(clock->sleeps.begin(), clock->sleeps.end(), 0.1), clock->sleeps.end());
}

TEST_F(PlatformTest, WindowOpensWithTheRequestedClientSizeAndAGLContext) {
    IWindow* window = platform->createWindow(1366, 768);
    ASSERT_NE(window, nullptr);
    SDL_Window* native = static_cast<SDL_Window*>(window->getNativeHandle());
    ASSERT_NE(native, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(native, &width, &height);
    EXPECT_EQ(width, 1366);
    EXPECT_EQ(height, 768);
    EXPECT_FALSE(window->isFullscreen());
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
    int depth = 0, stencil = 0, doubleBuffer = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
    EXPECT_GE(depth, 24);
    EXPECT_EQ(stencil, 8);
    EXPECT_EQ(doubleBuffer, 1);
    EXPECT_NE(platform->getRenderSystem(), nullptr);
    EXPECT_TRUE(messageBoxes.empty()) << messageBoxes.front();
}

TEST_F(PlatformTest, PumpTakesEveryMouseMoveAndAtMostOneOtherEvent) {
    ASSERT_NE(platform->createWindow(1366, 768), nullptr);
    flushEvents();
    driver.calls.clear();
    for (int i = 0; i < 10; ++i) pushMove(i, 2 * i);
    pushKey(SDLK_a, KMOD_LSHIFT, true);
    pushMove(50, 60);
    platform->pumpMessages();
    std::vector<std::string> first = driver.inputCalls();
    ASSERT_EQ(first.size(), 11u);
    EXPECT_EQ(first[0], "move 0,0");
    EXPECT_EQ(first[9], "move 9,18");
    EXPECT_EQ(first[10], "key 65 down 65");  // Shift+A types 'A'
    driver.calls.clear();
    platform->pumpMessages();
    std::vector<std::string> second = driver.inputCalls();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[0], "move 50,60");
    EXPECT_FALSE(platform->isExitRequested());
}

TEST_F(PlatformTest, AQuitIsTakenAheadOfTheQueuedInput) {
    ASSERT_NE(platform->createWindow(1366, 768), nullptr);
    flushEvents();
    driver.calls.clear();
    pushMove(1, 1);
    pushKey(SDLK_a, 0, true);
    pushMove(2, 2);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    pushMove(3, 3);
    platform->pumpMessages();
    EXPECT_TRUE(driver.inputCalls().empty()) << driver.inputCalls().front();
    EXPECT_TRUE(platform->isExitRequested());
    EXPECT_TRUE(SDL_HasEvent(SDL_KEYDOWN)) << "the input stays queued";
    EXPECT_EQ(platform->runMainLoop(), 0);  // returns at once
}

// The queued notches of one wheel and direction are one move of their sum; a turn of the other
// direction, or another event between, starts a move of its own.
TEST_F(PlatformTest, QueuedWheelNotchesAreOneMoveOfTheirSum) {
    ASSERT_NE(platform->createWindow(1366, 768), nullptr);
    flushEvents();
    driver.calls.clear();
    auto pushWheel = [](int notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
        e.wheel.preciseY = float(notches);
        SDL_PushEvent(&e);
    };
    for (int i = 0; i < 500; ++i) pushWheel(-1);
    pushWheel(2);
    pushWheel(1);
    pushMove(5, 5);
    pushWheel(1);
    std::vector<std::vector<std::string>> turns;
    for (int i = 0; i < 3; ++i) {
        driver.calls.clear();
        platform->pumpMessages();
        turns.push_back(driver.inputCalls());
    }
    EXPECT_EQ(turns, (std::vector<std::vector<std::string>>{{"wheel -500"}, {"wheel 3"}, {"move 5,5", "wheel 1"}}));
}

// A flipped notch (a touchpad or wheel with natural scrolling: SDL reports the finger's way and
// marks the event flipped) moves the other way from a plain notch of the same sign. Queued beside
// plain notches, it is never added to them: each run of one direction is one move, in the
// direction it means. (X input cannot make a flipped notch; SDL's events are pushed here.)
TEST_F(PlatformTest, FlippedAndPlainWheelNotchesAreNotSummedTogether) {
    ASSERT_NE(platform->createWindow(1366, 768), nullptr);
    flushEvents();
    driver.calls.clear();
    auto pushWheel = [](int notches, bool flipped) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
        e.wheel.preciseY = float(notches);
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    };
    struct Run {
        int notches, count;
        bool flipped;
        const char* move;  // the move the run makes
    };
    const Run runs[] = {
        {-1, 3, false, "wheel -3"},  // plain, down
        {-1, 2, true, "wheel 2"},    // flipped: the same sign means up
        {1, 2, true, "wheel -2"},    // flipped: down
        {1, 1, false, "wheel 1"},    // plain, up
    };
    std::vector<std::vector<std::string>> expected;
    for (const Run& run : runs) {
        for (int i = 0; i < run.count; ++i) pushWheel(run.notches, run.flipped);
        expected.push_back({run.move});
    }
    std::vector<std::vector<std::string>> turns;
    for (size_t i = 0; i < expected.size(); ++i) {
        driver.calls.clear();
        platform->pumpMessages();
        turns.push_back(driver.inputCalls());
    }
    EXPECT_EQ(turns, expected);
}

// A held key's repeats queued behind each other are one key-down with the key's character once
// (the mouse moves among them taken in the same turn); the press before them and the release
// after them keep turns of their own, and so do quick presses that SDL reports as repeats.
TEST_F(PlatformTest, AHeldKeysQueuedRepeatsAreOneKeyDown) {
    ASSERT_NE(platform->createWindow(1366, 768), nullptr);
    flushEvents();
    driver.calls.clear();
    auto pushRepeat = [](SDL_Keycode key, bool typed) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = 1;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&e);
        if (!typed) return;
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.text[0] = char(key);
        SDL_PushEvent(&text);
    };
    pushKey(SDLK_BACKSPACE, 0, true);
    SDL_Delay(PlatformPC::kShortestRepeatDelayMs + 50);  // the desktop's repeat delay
    for (int i = 0; i < 30; ++i) pushRepeat(SDLK_BACKSPACE, false);
    pushKey(SDLK_BACKSPACE, 0, false);
    for (int i = 0; i < 20; ++i) {
        pushRepeat(SDLK_z, true);
        if (i == 10) pushMove(7, 7);
    }
    pushRepeat(SDLK_y, true);
    // SDL's "repeats" right after a press (the same key released and pressed again within 2 ms,
    // as a program types) are presses: each keeps its turn and its character.
    pushKey(SDLK_x, 0, true);
    pushRepeat(SDLK_x, true);
    pushRepeat(SDLK_x, true);
    std::vector<std::vector<std::string>> turns;
    for (int i = 0; i < 8; ++i) {
        driver.calls.clear();
        platform->pumpMessages();
        turns.push_back(driver.inputCalls());
    }
    EXPECT_EQ(turns, (std::vector<std::vector<std::string>>{{"key 8 down 8"},
                                                            {"key 8 down 8"},
                                                            {"key 8 up 8"},
                                                            {"key 90 down 122", "move 7,7"},
                                                            {"key 89 down 121"},
                                                            {"key 88 down 120"},
                                                            {"key 88 down 120"},
                                                            {"key 88 down 120"}}));
}

// Events the game has no use for (window moves and resizes, keymap and clipboard changes, the
// side buttons, a sideways wheel, compositions in progress) take no turn.
TEST_F(PlatformTest, EventsOfNoUseTakeNoTurn) {
    ASSERT_NE(platform->createWindow(1366, 768), nullptr);
    flushEvents();
    driver.calls.clear();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    for (Uint8 event : {SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_SIZE_CHANGED,
                        SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_LEAVE}) {
        e.window.event = event;
        SDL_PushEvent(&e);
    }
    for (Uint32 type : {Uint32(SDL_KEYMAPCHANGED), Uint32(SDL_CLIPBOARDUPDATE), Uint32(SDL_TEXTEDITING)}) {
        SDL_Event other{};
        other.type = type;
        SDL_PushEvent(&other);
    }
    SDL_Event side{};
    side.type = SDL_MOUSEBUTTONDOWN;
    side.button.button = SDL_BUTTON_X1;
    SDL_PushEvent(&side);
    SDL_Event sideways{};
    sideways.type = SDL_MOUSEWHEEL;
    sideways.wheel.x = 3;
    SDL_PushEvent(&sideways);
    pushKey(SDLK_F12, 0, true);
    platform->pumpMessages();
    EXPECT_EQ(driver.inputCalls(), (std::vector<std::string>{"key 123 down 0"}));
}

TEST_F(PlatformTest, ClosingTheWindowEndsTheMainLoop) {
    IWindow* window = platform->createWindow(1366, 768);
    ASSERT_NE(window, nullptr);
    flushEvents();
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window->getNativeHandle()));
    SDL_PushEvent(&close);
    EXPECT_EQ(platform->runMainLoop(), 0);
    EXPECT_TRUE(platform->isExitRequested());
    EXPECT_GE(driver.renders, 1);
}

TEST_F(PlatformTest, InputEventsReachTheDriverAsKeyCodes) {
    ASSERT_NE(platform->createWindow(1366, 768), nullptr);
    flushEvents();
    driver.calls.clear();
    auto pump = [&](const SDL_Event& event) {
        SDL_Event copy = event;
        SDL_PushEvent(&copy);
        pumpAll();
    };
    SDL_Event button{};
    button.button.clicks = 1;
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    pump(button);
    button.type = SDL_MOUSEBUTTONUP;
    pump(button);
    // The second click of a double click, as the desktop counted it.
    button.button.clicks = 2;
    button.type = SDL_MOUSEBUTTONDOWN;
    pump(button);
    button.type = SDL_MOUSEBUTTONUP;
    pump(button);
    button.button.clicks = 1;
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    pump(button);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    pump(wheel);
    pushKey(SDLK_F12, KMOD_LCTRL, true);
    pumpAll();
    pushKey(SDLK_F12, KMOD_LCTRL, false);
    pumpAll();
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.touchId = 7;
    finger.tfinger.fingerId = 3;
    pump(finger);
    EXPECT_EQ(driver.inputCalls(),
              (std::vector<std::string>{"button 65536 down 1", "button 65536 up 1", "button 65536 down 2",
                                        "button 65536 up 2", "button 131072 down 1", "wheel -2", "key 123 down 0",
                                        "key 123 up 0", "touch 0 5"}));
}

TEST_F(PlatformTest, FocusChangesClearKeysAndReportActivityOnce) {
    IWindow* window = platform->createWindow(1366, 768);
    ASSERT_NE(window, nullptr);
    WindowPC* pc = static_cast<WindowPC*>(window);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    driver.calls.clear();
    window->setActive(false);
    for (Uint8 event : {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST}) {
        focus.window.event = event;
        pc->handleEvent(focus);
    }
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"clear", "active", "clear", "clear", "inactive"}));
    EXPECT_FALSE(window->isActive());
}

// Real keys on the test's X server with sticky keys on, as a player who needs them has them: a
// modifier tapped once counts for the next key (latched), tapped twice until it is tapped again
// (locked). While each press and release of S is delivered, the engine's input dispatcher reads
// Shift, Ctrl and Alt as the desktop gave them to the key: a key typed with a latched modifier is
// released with it too (the desktop ends the latch at the key's press), as it would be with the
// modifier held, and a modifier locked while the key is down counts for its release.
TEST_F(PlatformTest, AKeysPressAndReleaseReadTheDesktopsLatchedAndLockedModifiers) {
    const unsigned long gameXWindow = makeGameWindowWithKeysOnX();
    ASSERT_NE(gameXWindow, 0u);
    ASSERT_TRUE(desktop->setKeyboardControls({true, true, 0, 0})) << "the X server did not take sticky keys";
    desktop->focus(gameXWindow);
    flushEvents();

    // The keys reach the dispatcher as the window's event loop gives them.
    struct Keys : RecordingDriver {
        void processKey(QORKey key, bool pressed, int character, unsigned modifiers) override {
            INSTANCE(InputDispatcher)->processKey(key, pressed, character, modifiers);
        }
    } keys;
    platform->setFrameDriver(&keys);
    // Afterwards: the fixture's driver again, no dispatcher, no sticky keys.
    struct Restore {
        PlatformPC* platform;
        IFrameDriver* driver;
        QORTest::XClient& desktop;
        ~Restore() {
            platform->setFrameDriver(driver);
            Singleton<InputDispatcher>::destroyInstance();
            desktop.setKeyboardControls({});
        }
    } restore{platform.get(), &driver, *desktop};
    InputDispatcher* dispatcher = INSTANCE(InputDispatcher);
    std::vector<std::string> seen;
    dispatcher->m_keySignal.add([&](QORKey key, int count, int) {
        if (key != QORKey('S')) return;
        std::string event = count > 0 ? "S down" : "S up";
        if (dispatcher->getKeyState(KeyShift)) event += " Shift";
        if (dispatcher->getKeyState(KeyControl)) event += " Ctrl";
        if (dispatcher->getKeyState(KeyMenu)) event += " Alt";
        seen.push_back(event);
    });

    // Key codes of the X server's "evdev" rules; a negative code is a key let go, a positive one
    // pressed, and a code marked tapped goes down and up.
    enum : int { kLeftCtrl = 37, kS = 39, kLeftShift = 50, kLeftAlt = 64, kTapped = 0x1000 };
    const int steps[] = {
        kTapped | kLeftCtrl, kTapped | kS,                          // Ctrl latched
        kTapped | kS,                                               // plain again
        kS, kTapped | kLeftCtrl, kTapped | kLeftCtrl, -kS,          // Ctrl locked while S is down
        kTapped | kS, kTapped | kLeftCtrl,                          // still locked; then unlocked
        kTapped | kLeftAlt, kTapped | kS,                           // Alt latched
        kTapped | kLeftShift, kTapped | kS,                         // Shift latched
    };
    for (int step : steps) {
        const unsigned code = unsigned(step < 0 ? -step : step & ~kTapped);
        if (step > 0) ASSERT_TRUE(keyboard->keycode(code, true, 3));
        if (step < 0 || (step & kTapped)) ASSERT_TRUE(keyboard->keycode(code, false));
    }
    const std::vector<std::string> expected = {"S down Ctrl", "S up Ctrl",  "S down",       "S up",
                                               "S down",      "S up Ctrl",  "S down Ctrl",  "S up Ctrl",
                                               "S down Alt",  "S up Alt",   "S down Shift", "S up Shift"};
    for (int i = 0; i < 3000 && seen.size() < expected.size(); ++i) {
        platform->pumpMessages();
        if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) SDL_Delay(10);
    }
    EXPECT_EQ(seen, expected);
}

// Turning the text input off (a field let go of the keys) keeps every event queued behind, in
// its order, however many: a typing tool's burst of a hundred characters behind an Enter is three
// hundred events (a key's press, its text, its release).
TEST_F(PlatformTest, TurningTheTextInputOffKeepsEveryQueuedEventInItsOrder) {
    ASSERT_NE(platform->createWindow(1366, 768), nullptr);
    platform->callVirtualKeyboardWithFrame(Rectangle<float>());
    ASSERT_TRUE(SDL_IsTextInputActive());
    flushEvents();
    // Each event tells its number: a key's in its window's number (no window of SDL's), a text's
    // and a user event's by themselves.
    std::vector<std::string> queued;
    for (int i = 1; i <= 100; ++i) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.state = SDL_PRESSED;
        key.key.keysym.sym = SDLK_a;
        key.key.keysym.scancode = SDL_SCANCODE_A;
        key.key.windowID = Uint32(i);
        ASSERT_EQ(SDL_PushEvent(&key), 1);
        queued.push_back("key " + std::to_string(i));
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        std::snprintf(text.text.text, sizeof(text.text.text), "%d", i);
        ASSERT_EQ(SDL_PushEvent(&text), 1);
        queued.push_back("text " + std::to_string(i));
        SDL_Event user{};
        user.type = SDL_USEREVENT;
        user.user.code = i;
        ASSERT_EQ(SDL_PushEvent(&user), 1);
        queued.push_back("user " + std::to_string(i));
    }
    platform->hideVirtualKeyboard();
    EXPECT_FALSE(SDL_IsTextInputActive());
    std::vector<std::string> kept;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (event.type == SDL_KEYDOWN) kept.push_back("key " + std::to_string(event.key.windowID));
        else if (event.type == SDL_TEXTINPUT) kept.push_back(std::string("text ") + event.text.text);
        else if (event.type == SDL_USEREVENT) kept.push_back("user " + std::to_string(event.user.code));
    }
    EXPECT_EQ(kept, queued);
}

// Keys read while no field had the keys (the text input off) and taken once one has them (a
// hotkey focused it with keys queued behind): each types the character the desktop's layout
// gives it with its modifiers, Shift's capital too, and a key with Ctrl no letter (its control
// character, as when it is read with a field focused).
TEST_F(PlatformTest, AKeyReadBeforeAFieldHadTheKeysTypesItsCharacterWithItsModifiers) {
    const unsigned long gameXWindow = makeGameWindowWithKeysOnX();
    ASSERT_NE(gameXWindow, 0u);
    desktop->focus(gameXWindow);
    platform->hideVirtualKeyboard();
    ASSERT_FALSE(SDL_IsTextInputActive());
    flushEvents();
    enum : unsigned { kLeftCtrl = 37, kA = 38, kLeftShift = 50 };
    const auto tapWith = [&](unsigned modifier) {
        if (modifier) ASSERT_TRUE(keyboard->keycode(modifier, true));
        ASSERT_TRUE(keyboard->keycode(kA, true));
        ASSERT_TRUE(keyboard->keycode(kA, false));
        if (modifier) ASSERT_TRUE(keyboard->keycode(modifier, false));
    };
    tapWith(0);
    tapWith(kLeftShift);
    tapWith(kLeftCtrl);
    tapWith(0);
    // All of them read before the field takes the keys.
    for (int round = 0; round < 6000; ++round) {
        PlatformPC::lookForQuitRequest(platform.get(), true);
        SDL_Event events[64];
        if (SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP) >= 12) break;
        SDL_Delay(5);
    }
    platform->callVirtualKeyboardWithFrame(Rectangle<float>());
    driver.calls.clear();
    pumpAll();
    std::vector<std::string> typed;
    for (const std::string& call : driver.inputCalls())
        if (call.rfind("key 65 down ", 0) == 0) typed.push_back(call);
    EXPECT_EQ(typed, (std::vector<std::string>{"key 65 down 97", "key 65 down 65", "key 65 down 1", "key 65 down 97"}));
}

// A key pressed again through the X server, read by SDL on the main thread or, as during a long
// script call, on the script watch's: the release that SDL drops of a release and press reaching
// the server together is delivered before the press, which types again, also where it waits
// behind the key's repeats; a key held after it was released once is a held key again, whose
// queued repeats are one key-down, whichever thread read the release, the press and the repeats.
struct PressedAgainReads {
    const char* name;
    bool releaseOnWatch, pressOnWatch, repeatsOnWatch;
};
void PrintTo(const PressedAgainReads& c, std::ostream* out) { *out << c.name; }

class PressedAgainTest : public PlatformTest, public ::testing::WithParamInterface<PressedAgainReads> {
protected:
    // A thread of its own that reads the display when asked, as the script watch's quit probe
    // reads it while a script call holds the main thread up (one thread all along, as the watch).
    class WatchThread {
    public:
        explicit WatchThread(PlatformPC* platform) : m_platform(platform), m_thread([this] { run(); }) {}
        ~WatchThread() {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stop = true;
            }
            m_changed.notify_all();
            m_thread.join();
        }
        void read() {
            std::unique_lock<std::mutex> lock(m_mutex);
            const int ticket = ++m_asked;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_done >= ticket; });
        }

    private:
        void run() {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;) {
                m_changed.wait(lock, [&] { return m_stop || m_asked > m_done; });
                if (m_stop) return;
                lock.unlock();
                PlatformPC::lookForQuitRequest(m_platform, true);
                lock.lock();
                ++m_done;
                m_changed.notify_all();
            }
        }
        PlatformPC* m_platform;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        int m_asked = 0, m_done = 0;
        bool m_stop = false;
        std::thread m_thread;  // last: starts once the rest is there
    };

    // Reads the display (on the watch's thread or on this one) until SDL's queue holds at least
    // that many key events, the last of them of that type.
    void readUntilQueued(bool onWatch, int keyEvents, Uint32 lastType) {
        for (int round = 0; round < 6000; ++round) {
            if (onWatch) watch->read();
            else PlatformPC::lookForQuitRequest(platform.get(), true);
            SDL_Event events[64];
            const int queued = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP);
            if (queued >= keyEvents && events[queued - 1].type == lastType) return;
            SDL_Delay(5);
        }
        ADD_FAILURE() << keyEvents << " key events were not read";
    }
    // The driver's calls while the queue is taken turn by turn.
    std::vector<std::string> pumpAllCalls() {
        driver.calls.clear();
        for (int i = 0; i < 100 && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); ++i) platform->pumpMessages();
        return driver.inputCalls();
    }
    std::unique_ptr<WatchThread> watch;
    void TearDown() override {
        watch.reset();
        PlatformTest::TearDown();
    }
};

TEST_P(PressedAgainTest, IsTypedAgainAndAKeyHeldAfterItIsAHeldKeyAgain) {
    const PressedAgainReads& c = GetParam();
    const unsigned long gameXWindow = makeGameWindowWithKeysOnX();
    ASSERT_NE(gameXWindow, 0u);
    // The server repeats a key held for a second, well past the shortest repeat delay after the
    // press was read, every 30 ms.
    std::pair<unsigned, unsigned> rate;
    desktop->repeatHeldKeys();
    ASSERT_TRUE(desktop->setRepeatRate(1000, 30, &rate));
    struct Restore {
        QORTest::XClient& desktop;
        std::pair<unsigned, unsigned> rate;
        ~Restore() {
            desktop.setRepeatRate(rate.first, rate.second);
            desktop.repeatNoHeldKeys();
        }
    } restore{*desktop, rate};
    desktop->focus(gameXWindow);
    flushEvents();
    watch = std::make_unique<WatchThread>(platform.get());
    // The key "L" (X key code 46): press and release as the driver hears them.
    constexpr unsigned kL = 46;
    const std::string down = "key 76 down 108", up = "key 76 up 108";
    // A press and a release of its own.
    ASSERT_TRUE(keyboard->keycode(kL, true));
    ASSERT_TRUE(keyboard->keycode(kL, false));
    readUntilQueued(c.releaseOnWatch, 2, SDL_KEYUP);
    EXPECT_EQ(pumpAllCalls(), (std::vector<std::string>{down, up}));
    // The key pressed and held: its press, then its repeats, one key-down.
    ASSERT_TRUE(keyboard->keycode(kL, true));
    readUntilQueued(c.pressOnWatch, 1, SDL_KEYDOWN);
    readUntilQueued(c.repeatsOnWatch, 4, SDL_KEYDOWN);
    ASSERT_TRUE(keyboard->keycode(kL, false));
    readUntilQueued(c.repeatsOnWatch, 5, SDL_KEYUP);
    EXPECT_EQ(pumpAllCalls(), (std::vector<std::string>{down, down, up}))
        << "the repeats of a key held after it was released once are not one key-down";
    // Held again, and released and pressed again together behind its repeats: the repeats are one
    // key-down; the release SDL dropped comes before the press again, which types again.
    ASSERT_TRUE(keyboard->keycode(kL, true));
    readUntilQueued(c.pressOnWatch, 1, SDL_KEYDOWN);
    readUntilQueued(c.repeatsOnWatch, 4, SDL_KEYDOWN);
    ASSERT_TRUE(keyboard->pressAgainKeycode(kL));
    ASSERT_TRUE(keyboard->keycode(kL, false));
    readUntilQueued(c.repeatsOnWatch, 6, SDL_KEYUP);
    EXPECT_EQ(pumpAllCalls(), (std::vector<std::string>{down, down, up, down, up}));
}

const PressedAgainReads kPressedAgainReads[] = {
    {"AllReadOnTheMainThread", false, false, false},
    {"ThePressReadDuringAScriptCall", false, true, false},
    {"TheReleaseAndTheRepeatsReadDuringAScriptCall", true, false, true},
};
INSTANTIATE_TEST_SUITE_P(Reads, PressedAgainTest, ::testing::ValuesIn(kPressedAgainReads), QORTest::caseName);

TEST_F(PlatformTest, OnlyWebAddressesAreOpened) {
    EXPECT_FALSE(platform->openUrlInBrowser("file:///etc/passwd"));
    EXPECT_FALSE(platform->openUrlInBrowser("/usr/bin/xterm"));
    EXPECT_FALSE(platform->openUrlInBrowser("javascript:alert(1)"));
    EXPECT_FALSE(platform->openUrlInBrowser("http://a b"));
    EXPECT_FALSE(platform->openUrlInBrowser("https://"));
    std::string url;
    EXPECT_TRUE(isWebAddress("  https://example.org/game?x=1\n", &url));
    EXPECT_EQ(url, "https://example.org/game?x=1");
    EXPECT_TRUE(isWebAddress("HTTP://example.org"));
}

TEST(WindowedMode, NeedsAWiderAndSixtyOnePixelsTallerMonitor) {
    EXPECT_FALSE(WindowPC::windowedModeFits(1280, 1024, 1366, 768));
    EXPECT_FALSE(WindowPC::windowedModeFits(1920, 828, 1366, 768));
    EXPECT_TRUE(WindowPC::windowedModeFits(1920, 829, 1366, 768));
    EXPECT_FALSE(WindowPC::windowedModeFits(1366, 1080, 1366, 768));
}
