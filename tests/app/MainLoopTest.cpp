#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>

#include "AppTestSupport.h"
#include "Main/IPlatform.h"
#include "Main/QORApplicationDescriptor.h"
#include "platforms/pc/Main/PlatformPC.h"
#include "platforms/pc/Main/WindowPC.h"
#include "support/TestSupport.h"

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
        descriptor = testDescriptor("QOR Platform Test " + std::to_string(getpid()));
        QORApplicationDescriptor::setActive(&descriptor);
        platform = std::make_unique<PlatformPC>();
        platform->setFrameDriver(&driver);
    }
    void TearDown() override {
        platform.reset();
        QORApplicationDescriptor::setActive(nullptr);
        IPlatform::setMessageBoxHandler(nullptr);
    }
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
        e.key.keysym.mod = modifiers;
        SDL_PushEvent(&e);
    }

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

TEST_F(PlatformTest, AQuitAmongMouseMovesEndsThePumpAndTheLoop) {
    ASSERT_NE(platform->createWindow(1366, 768), nullptr);
    flushEvents();
    driver.calls.clear();
    pushMove(1, 1);
    pushMove(2, 2);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    pushMove(3, 3);
    platform->pumpMessages();
    EXPECT_EQ(driver.inputCalls(), (std::vector<std::string>{"move 1,1", "move 2,2"}));
    EXPECT_TRUE(platform->isExitRequested());
    EXPECT_EQ(platform->runMainLoop(), 0);  // returns at once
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
