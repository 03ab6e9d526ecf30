#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>

#include "AppTestSupport.h"
#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioManager.h"
#include "Core/Log/Log.h"
#include "GUI/Console/Console.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Input/ScreenFocus.h"
#include "Main/IPlatform.h"
#include "Main/IWindow.h"
#include "ResourceManager/Texture.h"
#include "platforms/pc/Main/DrawableSize.h"
#include "platforms/pc/Main/CursorEntityPC.h"
#include "platforms/pc/Main/PlatformPC.h"
#include "Render/RenderSystem.h"
#include "Scripting/ScriptManager.h"
#include "Main/SystemTraits.h"
#include "support/SmallTmpfs.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <optional>
#include <unistd.h>

using namespace QOREngine;
using namespace QORAppTest;

namespace {

struct WorldCase {
    int mode, width, height, baseWidth, baseHeight, worldHeight;
    float base[2], extended[2], windowed[2];
    bool asserts;
};

}  // namespace

TEST(WorldSizes, EachModeFromTheDescriptor) {
    const float third = 1024.f * 16.f / 12.f;  // 1365.33
    const WorldCase cases[] = {
        {0, 1366, 768, 1024, 768, 0, {1024, 768}, {1366, 768}, {1366, 768}, false},
        {0, 1024, 768, 1024, 768, 0, {1024, 768}, {third, 768}, {1024, 768}, false},
        {0, 1280, 1024, 1024, 768, 0, {1024, 768}, {1280, 1024}, {1280, 1024}, true},
        {0, 1366, 768, 0, 0, 0, {1366, 768}, {1366, 768}, {1366, 768}, false},
        {1, 1366, 768, 0, 0, 768, {1024, 768}, {1024, 768}, {1024, 768}, false},
        {2, 1366, 768, 0, 0, 768, {1024, 768}, {third, 768}, {1024, 768}, false},
        {3, 1366, 768, 0, 0, 768, {1024, 768}, {third, 768}, {third, 768}, false},
        {4, 1366, 768, 0, 0, 768, {768.f * 16.f / 9.f, 768}, {0, 768}, {768.f * 16.f / 9.f, 768}, false},
        {4, 1366, 768, 0, 0, 100, {100.f * 16.f / 9.f, 100}, {0, 100}, {100.f * 16.f / 9.f, 100}, false},
        {1, 1366, 768, 0, 0, 100, {133, 100}, {133, 100}, {133, 100}, false},  // 4T/3 truncated
        {9, 1366, 768, 1024, 768, 768, {0, 0}, {0, 0}, {0, 0}, false},
    };
    for (const WorldCase& c : cases) {
        QORApplicationDescriptor d;
        d.m_worldSizeMode = c.mode;
        d.m_width = c.width;
        d.m_height = c.height;
        d.m_baseWorldWidth = c.baseWidth;
        d.m_baseWorldHeight = c.baseHeight;
        d.m_worldHeight = c.worldHeight;
        Vector2<float> base, extended, windowed;
        LogBuffer buffer;
        QORApplication::computeWorldSizes(d, base, extended, windowed);
        std::string log = buffer.getContent();
        std::string name = "mode " + std::to_string(c.mode) + " " + std::to_string(c.width) + "x" +
                           std::to_string(c.height) + " T=" + std::to_string(c.worldHeight);
        EXPECT_NEAR(base.x, c.base[0], 0.01f) << name;
        EXPECT_NEAR(base.y, c.base[1], 0.01f) << name;
        EXPECT_NEAR(extended.x, c.extended[0], 0.01f) << name;
        EXPECT_NEAR(extended.y, c.extended[1], 0.01f) << name;
        EXPECT_NEAR(windowed.x, c.windowed[0], 0.01f) << name;
        EXPECT_NEAR(windowed.y, c.windowed[1], 0.01f) << name;
        EXPECT_EQ(log.find("ASSERTION FAILED - (gameIsFor16_9)") != std::string::npos, c.asserts) << name;
    }
}

TEST(EditionStorage, NameFollowsTheEdition) {
    EXPECT_EQ(QORApplication::editionStorageName("", true), "CE");
    EXPECT_EQ(QORApplication::editionStorageName("", false), "SE");
    EXPECT_EQ(QORApplication::editionStorageName("X", true), "X_CE");
    EXPECT_EQ(QORApplication::editionStorageName("X", false), "X_SE");
}

TEST(Screenshot, OnlyCtrlF12PressedInThisFrame) {
    EXPECT_TRUE(QORApplication::isScreenshotHotkey(KeyF12, 1, true, false, false));
    EXPECT_FALSE(QORApplication::isScreenshotHotkey(KeyF12, 1, false, false, false));  // F12 alone
    EXPECT_FALSE(QORApplication::isScreenshotHotkey(KeyF12, 1, true, false, true));   // Ctrl+Shift
    EXPECT_FALSE(QORApplication::isScreenshotHotkey(KeyF12, 1, true, true, false));   // Ctrl+Alt
    EXPECT_FALSE(QORApplication::isScreenshotHotkey(KeyF12, 2, true, false, false));  // held
    EXPECT_FALSE(QORApplication::isScreenshotHotkey(KeyF12, 0, true, false, false));  // released
    EXPECT_FALSE(QORApplication::isScreenshotHotkey(QORKey(KeyF12 - 1), 1, true, false, false));
}

// A whole application on a data folder of the test's own, with its storage and lock in
// temporary folders.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        IPlatform::setMessageBoxHandler([this](const std::string& caption, const std::string& text) {
            messageBoxes.push_back(caption + "|" + text);
        });
        title = "QOR App Test " + std::to_string(getpid());
        descriptor = testDescriptor(title);
    }
    void TearDown() override {
        delete app;
        app = nullptr;
        IPlatform::setMessageBoxHandler(nullptr);
    }
    void writeData(const std::string& relative, const std::string& text) {
        QORTest::writeFile(data.path() / relative, text);
    }
    // Constructs the application on the test's data folder and runs its start-up.
    void start() {
        app = new TestApp(descriptor);
        app->getPlatform()->setResourcesDirectoryPath(data.str() + "/");
        app->initApplication();
        logFile = INSTANCE(Log)->getFileName();
    }
    ScriptManager* host() { return ScriptManager::existing(); }

    QORTest::TempFolder home{"qor-app-home"};
    QORTest::TempFolder runtime{"qor-app-runtime"};
    QORTest::TempFolder data{"qor-app-data"};
    ScopedEnv dataHome{"XDG_DATA_HOME", home.str().c_str()};
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.str().c_str()};
    ScopedEnv audio{"ALSOFT_DRIVERS", "null"};
    std::string title;
    QORApplicationDescriptor descriptor;
    TestApp* app = nullptr;
    std::string logFile;
    std::vector<std::string> messageBoxes;
};

TEST_F(ApplicationTest, StartUpRunsTheConstantsAndInitGameOnce) {
    writeData("Data/Scripts/Common/Utils/Constants.lua", "COMMON_LOADED = true\n");
    writeData("Data/Scripts/Constants.lua", "IS_COLLECTORS_EDITION = true\n");
    writeData("Data/Scripts/Init.lua",
              "INIT_CALLS = 0\n"
              "function initGame()\n"
              "  INIT_CALLS = INIT_CALLS + 1\n"
              "  HAS_GLOBALS = Application ~= nil and Platform ~= nil and Window ~= nil\n"
              "  GAME_FUNCTIONS = type(isBuildForCustomerMode) == 'function' and type(isCheatMode) == 'function'\n"
              "                   and type(isRCMode) == 'function' and type(isSurveyMode) == 'function'\n"
              "  CUSTOMER = isBuildForCustomerMode() and not isCheatMode()\n"
              "  FULLSCREEN = Window:isFullscreen()\n"
              "  STORAGE = Platform:getStoragePath()\n"
              "  RENDERER = Platform:getRenderSystem():getMaxTextureSize() > 0\n"
              "  MIN_ALPHA = getMinAlphaTestedValue()\n"
              "end\n");
    descriptor.m_minAlphaTestedValue = 77;  // reaches the masks built on the loader thread
    start();
    ASSERT_NE(host(), nullptr);
    EXPECT_EQ(Texture::getMinAlphaTestedValue(), 77);
    EXPECT_EQ(host()->getGlobalNumber("MIN_ALPHA"), 77.0);
    Texture::setMinAlphaTestedValue(1);
    EXPECT_TRUE(host()->getGlobalBool("COMMON_LOADED"));
    EXPECT_EQ(host()->getGlobalNumber("INIT_CALLS"), 1.0);
    EXPECT_TRUE(host()->getGlobalBool("HAS_GLOBALS"));
    EXPECT_TRUE(host()->getGlobalBool("GAME_FUNCTIONS"));
    EXPECT_TRUE(host()->getGlobalBool("CUSTOMER"));
    EXPECT_FALSE(host()->getGlobalBool("FULLSCREEN"));
    EXPECT_TRUE(host()->getGlobalBool("RENDERER"));
    EXPECT_EQ(host()->getGlobalString("STRINGS_FILE_PATH"), "Data/Text/Strings.txt");
    EXPECT_EQ(host()->getGlobalNumber("SCR_W"), 1366.0);
    EXPECT_EQ(host()->getGlobalNumber("SCR_H"), 768.0);
    // The collector's edition stores under "CE"; the log stays in the edition-less folder.
    const std::string storage = home.str() + "/QOR Game Studios/" + title + "/CE/";
    EXPECT_EQ(app->getPlatform()->getStoragePath(), storage);
    EXPECT_EQ(host()->getGlobalString("STORAGE"), storage);
    EXPECT_EQ(logFile.rfind(home.str() + "/QOR Game Studios/" + title + "/logs/", 0), 0u) << logFile;
    EXPECT_EQ(app->getPlatform()->getWindow()->getTitle(), title);
    // The ten console commands: nine from the start-up, the last from the debug overlay.
    EXPECT_EQ(Console::instance()->commandNames(),
              (std::vector<std::string>{"debug_border_active", "log_responding_chain", "log_browse", "reload_context",
                                        "exit", "log_content_entity", "log_textures_memory", "simulate_touch",
                                        "hierarch", "show_debug_info"}));
    EXPECT_TRUE(messageBoxes.empty());
}

TEST_F(ApplicationTest, WithoutConstantsTheStorageNameStaysEmptyAndAMissingInitGameIsLogged) {
    start();
    EXPECT_EQ(app->getPlatform()->getStoragePath(), home.str() + "/QOR Game Studios/" + title + "/");
    std::string log = QORTest::readFile(logFile);
    EXPECT_NE(log.find("The script function 'initGame' is not defined."), std::string::npos);
    EXPECT_NE(log.find("QORApplication constructed"), std::string::npos);
    // The screen size is published whatever scripts exist.
    ASSERT_NE(host(), nullptr);
    EXPECT_EQ(host()->getGlobalNumber("SCR_W"), 1366.0);
    EXPECT_EQ(host()->getGlobalNumber("SCR_H"), 768.0);
}

TEST_F(ApplicationTest, PlatformExitFromAScriptEndsTheMainLoop) {
    writeData("Data/Scripts/Init.lua",
              "TURNS = 0\n"
              "function initGame() Platform:exit() end\n");
    start();
    EXPECT_EQ(app->getPlatform()->runMainLoop(), 0);
    EXPECT_TRUE(app->getPlatform()->isExitRequested());
}

TEST_F(ApplicationTest, ConsoleCommandsDriveTheApplication) {
    start();
    Console* console = Console::instance();
    EXPECT_TRUE(console->runCommand("debug_border_active true"));
    EXPECT_TRUE(app->isDebugBorderActive());
    const struct {
        const char* line;
        int mode;
    } chain[] = {{"log_responding_chain 2", 2}, {"log_responding_chain what", 2}, {"log_responding_chain", 2},
                 {"log_responding_chain true", 1}, {"log_responding_chain 0", 0}};
    for (const auto& c : chain) {
        console->runCommand(c.line);
        EXPECT_EQ(app->getRespondingChainLogMode(), c.mode) << c.line;
    }
    EXPECT_FALSE(console->runCommand("no_such_command"));
    EXPECT_TRUE(console->runCommand("exit"));
    EXPECT_TRUE(app->getPlatform()->isExitRequested());
}

// The console's "simulate_touch": the mouse's focus is cleared at the next frame, and the mouse's
// own cursor (an entity of the engine's, which nothing may destroy) stays, shown as the system's
// pointer; the clicks that follow are touches, each with a touch cursor of its own.
TEST_F(ApplicationTest, TheTouchSimulationLeavesTheMouseCursorAlone) {
    writeData("Data/Scripts/Init.lua", "function initGame() end\n");
    start();
    InputDispatcher* dispatcher = INSTANCE(InputDispatcher);
    PlatformPC* platform = static_cast<PlatformPC*>(app->getPlatform());
    CursorEntityPC* mouse = CursorEntityPC::existing();
    ASSERT_NE(mouse, nullptr);
    for (int i = 0; i < 2; ++i) dispatcher->processFrame(0.016f);
    ScreenFocusInfo* mouseFocus = dispatcher->getScreenFocus(InputDispatcher::kMouseTouchId);
    ASSERT_NE(mouseFocus, nullptr) << "the mouse has no focus before the switch";
    ASSERT_EQ(mouseFocus->getCursor(), mouse);

    ASSERT_TRUE(Console::instance()->runCommand("simulate_touch"));
    EXPECT_TRUE(dispatcher->isTouchSimulation());
    for (int i = 0; i < 3; ++i) dispatcher->processFrame(0.016f);
    EXPECT_EQ(dispatcher->getScreenFocus(InputDispatcher::kMouseTouchId), nullptr);
    ASSERT_EQ(CursorEntityPC::existing(), mouse);
    EXPECT_FALSE(mouse->isGoing());
    EXPECT_NE(mouse->getParent(), nullptr);
    // Shown as the system's pointer over the window.
    EXPECT_TRUE(mouse->isVisibleSystemCursor());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    // A click through the window's events is a touch with its own cursor, which goes with it.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (const bool pressed : {true, false}) {
        SDL_Event click{};
        click.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        click.button.button = SDL_BUTTON_LEFT;
        click.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        click.button.clicks = 1;
        click.button.x = 300;
        click.button.y = 200;
        click.button.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(platform->getWindow()->getNativeHandle()));
        SDL_PushEvent(&click);
        platform->pumpMessages();
        ScreenFocusInfo* touch = dispatcher->getScreenFocus(InputDispatcher::kSimulatedTouchId);
        if (pressed) {
            ASSERT_NE(touch, nullptr) << "the click began no touch";
            EXPECT_NE(touch->getCursor(), mouse);
        } else {
            EXPECT_EQ(touch, nullptr) << "the click's touch did not end";
        }
        dispatcher->processFrame(0.016f);
    }
    ASSERT_EQ(CursorEntityPC::existing(), mouse);
    EXPECT_FALSE(mouse->isGoing());
    const std::string log = QORTest::readFile(logFile);
    EXPECT_EQ(log.find("Trying to destroy locked entity"), std::string::npos) << log;
    EXPECT_EQ(log.find("ASSERTION FAILED"), std::string::npos) << log;
}

TEST_F(ApplicationTest, ScriptsReachTheAudioManagerThroughTheApplicationAndTheGlobal) {
    writeData("Data/Scripts/Init.lua",
              "function initGame()\n"
              "  Application:getAudioManager():setVoiceVolume(0.5)\n"
              "  AudioManager:setMusicVolume(0.25)\n"
              "end\n");
    start();
    EXPECT_FLOAT_EQ(app->getAudioManager()->getVoiceVolume(), 0.5f);
    EXPECT_FLOAT_EQ(app->getAudioManager()->getMusicVolume(), 0.25f);
    EXPECT_TRUE(messageBoxes.empty());
}

TEST_F(ApplicationTest, WithoutAnAudioDeviceTheGameRunsSilentlyAndSaysSoOnce) {
    writeData("Data/Scripts/Init.lua", "function initGame() end\n");
    QOREngine::audio::testing::forceInitFailure(QOREngine::audio::ErrorDevice);
    start();
    AudioManager* audio = app->getAudioManager();
    EXPECT_FALSE(audio->isUsable());
    EXPECT_NE(audio->getErrorCode(), 0);
    EXPECT_EQ(messageBoxes, (std::vector<std::string>{title + "|Sound is not available."}));
    // Focus changes go on without sound.
    INSTANCE(InputDispatcher)->activityChanged(false);
    INSTANCE(InputDispatcher)->processFrame(1.5f);
    INSTANCE(InputDispatcher)->activityChanged(true);
    EXPECT_EQ(messageBoxes.size(), 1u);
}

TEST_F(ApplicationTest, InTestModeAFullscreenGameLogsItsMessagesInsteadOfShowingABox) {
    writeData("Data/Scripts/Init.lua", "function initGame() end\n");
    ScopedEnv testMode{"QOR_TEST_MODE", "1"};
    start();
    IWindow* window = app->getPlatform()->getWindow();
    ASSERT_NE(window, nullptr);
    window->setFullscreenState(true);  // as a fullscreen game's window reports itself
    ASSERT_TRUE(window->isFullscreen());
    messageBoxes.clear();
    app->displayLocalizedMessage("SOUND_IS_NOT_AVAILABLE", "Sound is not available.");
    window->setFullscreenState(false);
    EXPECT_EQ(messageBoxes, (std::vector<std::string>{title + "|Sound is not available."}));
}

// With no sound device the game says so once: in test mode as a log row, and (shown again here)
// fullscreen through the script's displayMessage. The text is the string table's when the table
// has the key, and the built-in English text only when it has not.
class LocalizedMessageTest : public ApplicationTest {
protected:
    void startWithStrings(const std::string& table) {
        writeData("Data/Text/Strings.txt", table);
        writeData("Data/Scripts/Init.lua",
                  "SHOWN_COUNT = 0\n"
                  "function initGame() StringManager:loadStrings(STRINGS_FILE_PATH, false) end\n"
                  "function displayMessage(text) SHOWN_COUNT = SHOWN_COUNT + 1 SHOWN_TEXT = text end\n");
        IPlatform::setMessageBoxHandler(nullptr);  // the log row, as a test-mode game writes it
        QOREngine::audio::testing::forceInitFailure(QOREngine::audio::ErrorDevice);
        LogBuffer buffer;
        start();
        startLog = buffer.getContent();
    }
    // The message shown again through a fullscreen game's script function.
    std::string shownByScript() {
        IWindow* window = app->getPlatform()->getWindow();
        window->setFullscreenState(true);
        {
            ScopedEnv testMode{"QOR_TEST_MODE", nullptr};
            ScopedEnv headless{"QOR_HEADLESS", nullptr};
            app->getAudioManager()->showSoundNotAvailable();
        }
        window->setFullscreenState(false);
        EXPECT_EQ(host()->getGlobalNumber("SHOWN_COUNT"), 1.0);
        return host()->getGlobalString("SHOWN_TEXT");
    }
    static size_t count(const std::string& text, const std::string& piece) {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    }
    ScopedEnv testMode{"QOR_TEST_MODE", "1"};
    std::string startLog;
};

TEST_F(LocalizedMessageTest, TheStringTableTextWhenTheTableHasTheKey) {
    startWithStrings("SOUND_IS_NOT_AVAILABLE = \"Kein Ton verf\u00fcgbar.\"\n");
    // The system box is the game's: the title is its caption.
    EXPECT_EQ(count(startLog, "Message box '" + title + "': Kein Ton verf\u00fcgbar."), 1u) << startLog;
    EXPECT_EQ(count(startLog, "Sound is not available."), 0u) << startLog;
    EXPECT_EQ(shownByScript(), "Kein Ton verf\u00fcgbar.");
}

TEST_F(LocalizedMessageTest, TheFallbackTextWhenTheTableLacksTheKey) {
    startWithStrings("OTHER_TEXT = \"Something else\"\n");
    EXPECT_EQ(count(startLog, "Message box '" + title + "': Sound is not available."), 1u) << startLog;
    EXPECT_EQ(count(startLog, "String 'SOUND_IS_NOT_AVAILABLE' not found."), 0u) << startLog;
    EXPECT_EQ(shownByScript(), "Sound is not available.");
}

TEST_F(ApplicationTest, FocusLossPausesOnlyAfterASecond) {
    writeData("Data/Scripts/Init.lua",
              "LOST = 0 GAINED = 0\n"
              "function initGame() end\n"
              "function appFocusLost() LOST = LOST + 1 end\n"
              "function appFocusGain() GAINED = GAINED + 1 end\n");
    start();
    InputDispatcher* driver = INSTANCE(InputDispatcher);
    AudioManager* audio = app->getAudioManager();
    ASSERT_TRUE(audio->isInitialized());
    int updates = 0;
    driver->m_gameUpdateSignal.add([&](float) { ++updates; });

    // Lost and regained within half a second: nothing pauses.
    driver->activityChanged(false);
    EXPECT_TRUE(driver->processFrame(0.25f));
    EXPECT_TRUE(driver->processFrame(0.25f));
    driver->activityChanged(true);
    EXPECT_TRUE(driver->processFrame(0.5f));
    EXPECT_FALSE(audio->isPaused());
    EXPECT_EQ(updates, 3);

    // A longer loss: the game updates for one second, then audio and updates stop.
    driver->activityChanged(false);
    EXPECT_TRUE(driver->processFrame(0.4f));
    EXPECT_TRUE(driver->processFrame(0.4f));
    EXPECT_FALSE(audio->isPaused());
    EXPECT_FALSE(driver->processFrame(0.3f));
    EXPECT_TRUE(audio->isPaused());
    EXPECT_FALSE(driver->processFrame(0.3f));
    EXPECT_EQ(updates, 5);
    driver->activityChanged(true);
    EXPECT_FALSE(audio->isPaused());
    EXPECT_TRUE(driver->processFrame(0.1f));
    EXPECT_EQ(updates, 6);
    EXPECT_EQ(host()->getGlobalNumber("LOST"), 2.0);
    EXPECT_EQ(host()->getGlobalNumber("GAINED"), 2.0);
}

TEST_F(ApplicationTest, WorldGeometryOfTheWindow) {
    start();
    IWindow* window = app->getPlatform()->getWindow();
    EXPECT_EQ(app->getWorldSizeForAspect(1.6f), Vector2<float>(1024.f, 768.f));
    EXPECT_EQ(app->getWorldSizeForAspect(5.f / 3.f), Vector2<float>(1366.f, 768.f));
    EXPECT_EQ(window->getBaseWorldOrigin(), Vector2<float>(171.f, 0.f));
    EXPECT_EQ(window->getWorldOrigin(), Vector2<float>(0.f, 0.f));
    EXPECT_EQ(window->getWorldCenter(), Vector2<float>(683.f, 384.f));
    EXPECT_EQ(window->screenToWorld(Vector2<float>(683.f, 384.f)), Vector2<float>(683.f, 384.f));
    EXPECT_EQ(window->getBaseWorldRect().getSize(), Vector2<float>(1024.f, 768.f));

    app->getMutableDescriptor().m_baseWorldAtOrigin = true;
    EXPECT_EQ(window->getWorldOrigin(), Vector2<float>(-171.f, 0.f));
    EXPECT_EQ(window->getBaseWorldOrigin(), Vector2<float>(0.f, 0.f));
    EXPECT_EQ(window->screenToWorld(Vector2<float>(0.f, 0.f)), Vector2<float>(-171.f, 0.f));
    EXPECT_EQ(window->worldToWindow(Vector2<float>(-171.f, 0.f)), Vector2<float>(0.f, 0.f));
}

TEST_F(ApplicationTest, WorldSizeModeFourFollowsTheWindowAspect) {
    descriptor.m_worldSizeMode = 4;
    descriptor.m_worldHeight = 768;
    start();
    IWindow* window = app->getPlatform()->getWindow();
    window->setSizes(Vector2<float>(1600.f, 900.f), Vector2<float>(0.f, 768.f));
    Vector2<float> extended = window->getExtendedWorldSize();
    EXPECT_NEAR(extended.x, 1365.33f, 0.01f);
    EXPECT_EQ(extended.y, 768.f);
    EXPECT_NEAR(app->getWorldSizeForAspect(1.6f).x, 1228.8f, 0.01f);
}

TEST_F(ApplicationTest, ScreenModeRequestsApplyInTheNextFrame) {
    start();
    IWindow* window = app->getPlatform()->getWindow();
    void* native = window->getNativeHandle();
    // A widescreen request while windowed: the flag changes, the window is not re-created.
    bool wide = window->isWidescreen();
    window->setWidescreen(!wide);
    EXPECT_EQ(window->isWidescreen(), wide);
    window->applyScreenMode();
    EXPECT_EQ(window->isWidescreen(), !wide);
    EXPECT_FALSE(window->needsRecreate());
    EXPECT_EQ(window->getNativeHandle(), native);

    // Alt+Enter asks for fullscreen; the switch waits for the frame's applyScreenMode.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    key.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&key);
    static_cast<PlatformPC*>(app->getPlatform())->pumpMessages();
    EXPECT_FALSE(window->isFullscreen());
    EXPECT_TRUE(window->isFullscreenRequested());
    EXPECT_TRUE(window->needsRecreate());
    EXPECT_TRUE(INSTANCE(InputDispatcher)->processFrame(0.016f));  // the game update applies it
    EXPECT_FALSE(window->needsRecreate());
    EXPECT_TRUE(window->isFullscreen()) << (messageBoxes.empty() ? "" : messageBoxes.front());
    {
        // The window's size is what it really draws: under Xvfb no window manager carries out the
        // fullscreen request, so that is not the monitor's size SDL reports.
        unsigned int drawableWidth = 0, drawableHeight = 0;
        ASSERT_TRUE(currentDrawableSize(drawableWidth, drawableHeight));
        EXPECT_EQ(window->getWindowSize(), Vector2<float>(float(drawableWidth), float(drawableHeight)));
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window->getNativeHandle()), &width, &height);
    EXPECT_EQ(width, int(window->getMonitorSize().x));
    EXPECT_EQ(height, int(window->getMonitorSize().y));

    // And back to the window.
    window->setFullscreen(false);
    EXPECT_TRUE(INSTANCE(InputDispatcher)->processFrame(0.016f));
    EXPECT_FALSE(window->isFullscreen());
    SDL_GetWindowSize(static_cast<SDL_Window*>(window->getNativeHandle()), &width, &height);
    EXPECT_EQ(width, 1366);
    EXPECT_EQ(height, 768);
    EXPECT_EQ(window->getExtendedWorldSize(), Vector2<float>(1366.f, 768.f));
}

TEST_F(ApplicationTest, CtrlF12WritesAScreenshotIntoTheStorageFolderWhenAllowed) {
    descriptor.allowScreenshots = true;
    start();
    InputDispatcher* dispatcher = INSTANCE(InputDispatcher);
    const std::filesystem::path folder = app->getPlatform()->getStoragePath() + "screenshots";
    auto shots = [&]() {
        int count = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            count += entry.path().extension() == ".jpg" ? 1 : 0;
        return count;
    };
    dispatcher->processKey(KeyF12, true, 0);  // F12 alone
    dispatcher->processKey(KeyF12, false, 0);
    dispatcher->render();
    EXPECT_EQ(shots(), 0);
    // A script's frame save in the same frame is written as well: both come from the one capture.
    ASSERT_TRUE(host()->doString("assert(saveFramebufferToFile('screenshots/by_script.jpg'))"));
    dispatcher->processKey(KeyControl, true, 0);
    dispatcher->processKey(KeyF12, true, 0);
    dispatcher->render();  // the frame is captured when it is presented
    EXPECT_EQ(shots(), 2);
    EXPECT_TRUE(std::filesystem::exists(folder / "by_script.jpg"));
    std::string log = QORTest::readFile(logFile);
    EXPECT_NE(log.find("Made 'screenshots/screenshot-"), std::string::npos);
    EXPECT_NE(log.find("by_script.jpg'."), std::string::npos);
}

// Screenshots made within one second keep a file each, as logs do: the first takes the plain
// name (or, when a file has it already, the first free "_NN" after it), the next ones "_02",
// "_03"... Two asked for in one frame are both written at its end under their own names.
TEST_F(ApplicationTest, ScreenshotsWithinOneSecondKeepAFileEach) {
    descriptor.allowScreenshots = true;
    start();
    InputDispatcher* dispatcher = INSTANCE(InputDispatcher);
    const std::filesystem::path folder = app->getPlatform()->getStoragePath() + "screenshots";
    auto stemOf = [](std::time_t when) {
        struct tm parts {};
        localtime_r(&when, &parts);
        char stem[64];
        std::snprintf(stem, sizeof(stem), "screenshot-%04d-%02d-%02d-%02d-%02d-%02d", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        return std::string(stem);
    };
    // The presses come at the start of a second, so that they fall in one; an earlier run's
    // screenshot of that second is there already.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(QORTest::waitUntil([&] { return std::time(nullptr) != before; }, 5));
    const std::time_t second = std::time(nullptr);
    QORTest::writeFile(folder / (stemOf(second) + ".jpg"), "an earlier run's");
    dispatcher->processKey(KeyControl, true, 0);
    dispatcher->processKey(KeyF12, true, 0);
    dispatcher->processKey(KeyF12, false, 0);
    dispatcher->processKey(KeyF12, true, 0);
    dispatcher->processKey(KeyF12, false, 0);
    dispatcher->render();
    dispatcher->processKey(KeyF12, true, 0);
    dispatcher->processKey(KeyF12, false, 0);
    dispatcher->render();
    const bool oneSecond = std::time(nullptr) == second;
    std::vector<std::string> made;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        made.push_back(entry.path().filename().string());
    std::sort(made.begin(), made.end());
    ASSERT_EQ(made.size(), 4u) << ::testing::PrintToString(made);
    EXPECT_EQ(QORTest::readFile(folder / (stemOf(second) + ".jpg")), "an earlier run's");
    if (oneSecond)
        EXPECT_EQ(made, (std::vector<std::string>{stemOf(second) + ".jpg", stemOf(second) + "_02.jpg",
                                                  stemOf(second) + "_03.jpg", stemOf(second) + "_04.jpg"}));
    const std::string log = QORTest::readFile(logFile);
    for (const std::string& name : made) {
        if (name == stemOf(second) + ".jpg") continue;
        EXPECT_EQ(QORTest::countOf(log, "Made 'screenshots/" + name + "'"), 1) << log;
        EXPECT_EQ(QORTest::countOf(log, "Screenshot saved to '" + (folder / name).string() + "'"), 1) << log;
    }
}

// A screenshot is said made only once its file is written, and a script's frame save answers
// whether its file is asked for: false, with a row saying why, where no file can be made (a
// folder in the file's place, a folder that cannot be written); true where it can, and then a
// disk that fills up before the frame is written has the row of the failed write.
TEST_F(ApplicationTest, AScreenshotIsSaidMadeOnlyWhenItsFileWasWritten) {
    descriptor.allowScreenshots = true;
    start();
    InputDispatcher* dispatcher = INSTANCE(InputDispatcher);
    const std::string storage = app->getPlatform()->getStoragePath();
    const std::filesystem::path folder = storage + "screenshots";
    std::filesystem::create_directories(folder);
    enum class Place { FolderInTheFilesPlace, ReadOnlyFolder, FullDisk };
    const struct {
        const char* what;
        Place place;
        bool scriptAsked;    // the script's answer
        bool keyMade;        // Ctrl+F12's file (a name taken by a folder is passed over)
        const char* reason;  // of the row at the script's request; null: taken
    } cases[] = {
        {"a folder in the file's place", Place::FolderInTheFilesPlace, false, true, "a folder is in the file's place"},
        {"a folder that cannot be written", Place::ReadOnlyFolder, false, false, "Read-only file system"},
        {"a disk that fills up", Place::FullDisk, true, false, nullptr},
    };
    std::vector<std::string> made;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "screenshots/by_script_" + std::to_string(int(c.place)) + ".jpg";
        const std::string file = storage + name;
        std::unique_ptr<QORTest::ReadOnlyFolder> readOnly;
        std::unique_ptr<QORTest::SmallTmpfs> smallDisk;
        if (c.place == Place::FolderInTheFilesPlace) std::filesystem::create_directory(file);
        if (c.place == Place::ReadOnlyFolder) {
            readOnly.reset(new QORTest::ReadOnlyFolder(folder.string()));
            if (!readOnly->mounted()) GTEST_SKIP() << "no read-only folder can be mounted: " << readOnly->whyNot();
        }
        if (c.place == Place::FullDisk) {
            smallDisk.reset(new QORTest::SmallTmpfs(folder.string(), 256 * 1024));
            if (!smallDisk->mounted()) GTEST_SKIP() << "no small disk can be mounted: " << smallDisk->whyNot();
            ASSERT_TRUE(smallDisk->fill());
        }
        const size_t logBefore = QORTest::readFile(logFile).size();
        ASSERT_TRUE(host()->doString("SAVED = saveFramebufferToFile('" + name + "')"));
        EXPECT_EQ(host()->getGlobalBool("SAVED"), c.scriptAsked);
        dispatcher->processKey(KeyControl, true, 0);
        dispatcher->processKey(KeyF12, true, 0);
        dispatcher->processKey(KeyF12, false, 0);
        dispatcher->processKey(KeyControl, false, 0);
        dispatcher->render();  // the frame is written when it is presented
        const std::string rows = QORTest::readFile(logFile).substr(logBefore);
        EXPECT_FALSE(std::filesystem::is_regular_file(file));
        const std::string notSaved = "Screenshot could not be saved to '" + file + "'";
        EXPECT_NE(rows.find(c.reason ? notSaved + ": " + c.reason + "." : notSaved + "."), std::string::npos) << rows;
        const size_t madeRow = rows.find("Made '");
        EXPECT_EQ(madeRow != std::string::npos, c.keyMade) << rows;
        if (madeRow != std::string::npos) {
            const size_t from = madeRow + 6;
            const std::string shot = rows.substr(from, rows.find('\'', from) - from);
            EXPECT_GT(QORTest::readFile(storage + shot).size(), 100u) << shot;
            made.push_back(std::filesystem::path(shot).filename().string());
        } else {
            EXPECT_NE(rows.find("Screenshot could not be saved to '" + storage + "screenshots/screenshot-"),
                      std::string::npos)
                << rows;
        }
        if (smallDisk) smallDisk->release();
    }
    // The folder holds the files said made and the folder put in a file's place, nothing else.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(left, made);
}

TEST_F(ApplicationTest, WebAddressesComeFromDataFilesAndOnlyHttpIsOpened) {
    writeData("Data/Links/good.txt", "  https://example.org/game \n");
    writeData("Data/Links/bad.txt", "file:///etc/passwd");
    writeData("Data/Scripts/Init.lua", "function initGame() openURL('Data/Links/good.txt') end\n");
    start();
    IPlatform* platform = app->getPlatform();
    EXPECT_EQ(platform->getDeferredUrl(), "  https://example.org/game \n");
    // Not opened inside the script call: it waits for the next update. A bad file replaces it here.
    platform->openUrlFromFile("Data/Links/bad.txt");
    EXPECT_EQ(platform->getDeferredUrl(), "file:///etc/passwd");
    platform->openDeferredUrl();
    EXPECT_EQ(platform->getDeferredUrl(), "");
    std::string log = QORTest::readFile(logFile);
    EXPECT_NE(log.find("Refused to open 'file:///etc/passwd'"), std::string::npos);
    platform->openUrlFromFile("Data/Links/missing.txt");
    EXPECT_EQ(platform->getDeferredUrl(), "");
    log = QORTest::readFile(logFile);
    EXPECT_NE(log.find("ASSERTION FAILED - (stream != NULL)"), std::string::npos);
}

TEST_F(ApplicationTest, ClipboardAndMemoryFigures) {
    start();
    IPlatform* platform = app->getPlatform();
    ASSERT_TRUE(platform->setClipboardText("Grüße aus Quillmere"));
    EXPECT_EQ(platform->getClipboardText(), "Grüße aus Quillmere");
    // Byte counts saturate at 32 bits instead of wrapping.
    unsigned long long total = ReadPhysicalMemoryBytes(false);
    EXPECT_EQ(platform->getTotalPhysMemorySize(), uint32_t(std::min<unsigned long long>(total, 0xFFFFFFFFull)));
    EXPECT_GT(platform->getTotalPhysMemorySize(), 0u);
    EXPECT_LE(platform->getAvailablePhysMemorySize(), platform->getTotalPhysMemorySize());
    std::string path = "unchanged";
    EXPECT_FALSE(platform->getOpenFileName(path));
    EXPECT_EQ(path, "unchanged");
}

// Handlers that run while the game shuts down: onDestroy handlers of entities the entity tree
// takes down (one before the keyboard's panel goes, one after it), and a finalizer that the
// script host's closing runs. Each reaches what a game script can keep or ask for: the on-screen
// keyboard (kept and asked for again), the inspector (its Escape hotkey calls it), and the
// global objects. Whatever each reaches either answers or raises a Lua error; nothing reads
// freed memory (the tests run under AddressSanitizer), and the shutdown goes on to the end.
TEST_F(ApplicationTest, HandlersRunningAtShutdownReachOnlyLiveObjects) {
    std::filesystem::create_directories(data.path() / "Data");
    std::filesystem::create_directory_symlink(std::filesystem::path(QOR_GAME_DATA_DIR) / "Data/Core",
                                              data.path() / "Data/Core");
    writeData("Data/Scripts/Init.lua", R"(
local function try(when, what, fn)
    local ok, result = pcall(fn)
    WriteInfo("shutdown " .. when .. " " .. what .. ": " .. (ok and "ok " or "error ") .. tostring(result))
end
local function useAll(when, closing)
    try(when, "kept keyboard", function() KEYBOARD:toggle() return KEYBOARD:isActive() end)
    try(when, "keyboard", function() local k = getBuiltInKeyboard() return k ~= nil and k:isActive() end)
    try(when, "inspector", function() INSPECTOR:getHotkeySignal(QORK_ESCAPE):notify(Hotkey_Raw(QORK_ESCAPE)) return 1 end)
    try(when, "players", function() return ProfilesManager:getProfiles():size() end)
    try(when, "console", function() return Console ~= nil and Console:getCommand("exit"):getName() end)
    try(when, "audio", function() AudioManager:setVoiceVolume(0.5) return 1 end)
    -- (a value made while the host closes would never be collected)
    if not closing then try(when, "application", function() return Application:getPlatform() ~= nil end) end
    try(when, "platform", function() return Platform:getStoragePath() ~= "" end)
    try(when, "window", function() return Window:isFullscreen() end)
    try(when, "strings", function() return StringManager:hasString("none") end)
end
function initGame()
    KEYBOARD = getBuiltInKeyboard()
    Console:runCommand("hierarch")
    -- The keyboard's layer stands at order 1000 under the game root.
    for _, place in ipairs({{"before", -1}, {"after", 2000}}) do
        local entity = CreateSpriteEntity("")
        entity:setOrder(place[2])
        entity.onDestroy:add(function() useAll(place[1]) end)
    end
end
function afterFrames()
    INSPECTOR = getGameRoot():getParent():getEntityNamed("Hierarch.WL")
    PANEL_SHOWN = getGameRoot():getParent():getEntityNamed("keyboard_background") ~= nil
    -- Made last, so that it is finalized first, while the values above are still there.
    CLOSING = setmetatable({}, {__gc = function() useAll("closing", true) end})
end
)");
    start();
    for (int i = 0; i < 2; ++i) INSTANCE(InputDispatcher)->processFrame(0.016f);
    ASSERT_TRUE(host()->callFunction("afterFrames"));
    ASSERT_TRUE(host()->getGlobalBool("PANEL_SHOWN"));
    delete app;
    app = nullptr;

    const std::string log = QORTest::readFile(logFile);
    const std::string gone = "error std::runtime_error: 'Accessing deleted object with ID";
    const struct {
        const char* row;
        std::string outcome;
    } expected[] = {
        // While the tree goes, the keyboard and the inspector are there (the keyboard does not
        // slide any more), and so is every global object.
        {"before kept keyboard", "ok false"}, {"before keyboard", "ok false"}, {"before inspector", "ok 1"},
        {"before players", "ok 0"}, {"before console", "ok exit"}, {"before audio", "ok 1"},
        {"before application", "ok true"}, {"before platform", "ok true"}, {"before window", "ok false"},
        {"before strings", "ok false"},
        {"after kept keyboard", "ok false"}, {"after keyboard", "ok false"}, {"after inspector", "ok 1"},
        {"after players", "ok 0"}, {"after console", "ok exit"}, {"after audio", "ok 1"},
        {"after application", "ok true"}, {"after platform", "ok true"}, {"after window", "ok false"},
        {"after strings", "ok false"},
        // Once the host closes, what went before it raises a Lua error; no keyboard is made again.
        {"closing kept keyboard", gone}, {"closing keyboard", "ok false"}, {"closing inspector", gone},
        {"closing players", gone}, {"closing console", "ok false"}, {"closing audio", gone},
        {"closing platform", "ok true"}, {"closing window", "ok false"}, {"closing strings", "ok false"},
    };
    for (const auto& e : expected) {
        const std::string row = std::string("shutdown ") + e.row + ": " + e.outcome;
        EXPECT_NE(log.find(row), std::string::npos) << row;
    }
    EXPECT_NE(log.find("QORApplication destroyed."), std::string::npos);
}

// A message a script makes is the script's to destroy; what it leaves is freed when the
// application closes (and said so), and what it destroyed is not freed twice.
TEST_F(ApplicationTest, MessagesScriptsNeverDestroyedAreFreedAtShutdown) {
    writeData("Data/Scripts/Init.lua", R"(
function initGame()
    for i = 1, 3 do
        local message = CreateFaceBookMessage()
        message:addText("left " .. i)
        if i == 2 then message:destroy() end
    end
end
)");
    start();
    delete app;
    app = nullptr;
    const std::string log = QORTest::readFile(logFile);
    EXPECT_NE(log.find("2 Facebook message(s) made by scripts were never destroyed; freed at shutdown"),
              std::string::npos)
        << log;
}

// Once the tree goes, what a script would make (entities, windows, a capture, the debug overlay, the
// inspector, the cursor, a manager) would outlive everything that frees it: every request that
// makes engine objects answers nil with a warning, from the tree's onDestroy handlers and from
// the finalizers of the closing host alike. An object the tree has not taken yet still makes its
// own parts when asked (a video's soundtrack by path, a line of credits): they go with it. The
// leak checker watches the end of this test.
TEST_F(ApplicationTest, ScriptsMakeNoEngineObjectsOnceTheTreeGoes) {
    std::filesystem::create_directories(data.path() / "Data");
    std::filesystem::create_directory_symlink(std::filesystem::path(QOR_GAME_DATA_DIR) / "Data/Core",
                                              data.path() / "Data/Core");
    writeData("Data/Scripts/Init.lua", R"(
local requests = {
    {"CreateEntity", function() return CreateEntity() end},
    {"CreateSpriteEntity", function() return CreateSpriteEntity("") end},
    {"CreateTextEntity", function() return CreateTextEntity() end},
    {"CreateAnimationEffector", function() return CreateAnimationEffector() end},
    {"CreateWindowLayerEntity", function() return CreateWindowLayerEntity() end},
    {"CreateModalWindow", function() return CreateModalWindow() end},
    {"Loader3D:load", function() return LOADER:load("Data/none.qor") end},
    {"getGameRoot", function() return getGameRoot() end},
    {"getHandledCursor", function() return getHandledCursor() end},
    {"getBuiltInKeyboard", function() return getBuiltInKeyboard() end},
    {"showDebugInfo", function() APPLICATION:showDebugInfo() return "done" end},
    {"Console:runCommand", function() CONSOLE:runCommand("hierarch") return "done" end},
    {"renderToFile", function() return renderToFile(SHOT, "shot.png", SHOT_SIZE) and "made" or nil end},
    {"VideoEntity:setVoiceTrack", function() VIDEO:setVoiceTrack("Data/none.wav") return "done" end},
    {"Credits:addPerson", function() CREDITS:addPerson("name") return "done" end},
}
local function requestAll(when)
    for _, request in ipairs(requests) do
        local ok, result = pcall(request[2])
        local outcome = not ok and "error" or result == nil and "nil" or result == "done" and "done" or "made"
        WriteInfo("shutdown " .. when .. " " .. request[1] .. ": " .. outcome)
    end
end
function appWillClose() requestAll("closing starts") end
function initGame()
    -- (the finalizers of the closing host must not make script values: those are never collected)
    APPLICATION = Application
    CONSOLE = Console
    LOADER = CreateLoader3D()
    VIDEO = CreateVideoEntity("Data/none.avi", false)
    CREDITS = CreateCredits()
    -- One handler runs first while the tree goes, one last (under the top root, after the
    -- console, the overlay and the inspector).
    local first = CreateSpriteEntity("")
    first:setOrder(-1)
    first.onDestroy:add(function() requestAll("tree first") end)
    local last = CreateSpriteEntity("")
    last:attachTo(getGameRoot():getParent():getEntityNamed("top"))
    last:setOrder(1000000)
    last.onDestroy:add(function() requestAll("tree last") SHOT = nil end)
    -- What renderToFile captures: alive until the tree's last handler is done.
    SHOT = last
    SHOT_SIZE = Vector2f(8, 8)
end
function afterFrames()
    -- Made last, so that it is finalized first, while the values above are still there.
    CLOSING = setmetatable({}, {__gc = function() requestAll("host closing") end})
end
)");
    start();
    for (int i = 0; i < 2; ++i) INSTANCE(InputDispatcher)->processFrame(0.016f);
    ASSERT_TRUE(host()->callFunction("afterFrames"));
    delete app;
    app = nullptr;

    const std::string log = QORTest::readFile(logFile);
    // Before the tree goes (appWillClose) scripts make what they ask for: the tree frees it. From
    // then on nothing is made: the factories answer nil (or do nothing), after a warning; what
    // still exists is still answered (the cursor until it goes with the tree, the keyboard until
    // the host closes), and the console goes with the tree. The video and the credits make their
    // parts until they go with the tree (the first handler runs before them, the last after).
    const char* const requests[] = {"CreateEntity", "CreateSpriteEntity", "CreateTextEntity",
                                    "CreateAnimationEffector", "CreateWindowLayerEntity", "CreateModalWindow",
                                    "Loader3D:load", "getGameRoot", "getHandledCursor", "getBuiltInKeyboard",
                                    "showDebugInfo", "Console:runCommand", "renderToFile",
                                    "VideoEntity:setVoiceTrack", "Credits:addPerson"};
    const struct {
        const char* when;
        const char* outcomes[15];  // in the order of requests
    } expected[] = {
        {"closing starts", {"made", "made", "made", "made", "made", "made", "made", "made", "made", "made", "done", "done", "made",
                            "done", "done"}},
        {"tree first", {"nil", "nil", "nil", "nil", "nil", "nil", "nil", "nil", "made", "made", "done", "done", "nil",
                        "done", "done"}},
        {"tree last", {"nil", "nil", "nil", "nil", "nil", "nil", "nil", "nil", "nil", "made", "done", "error", "nil",
                       "error", "error"}},
        {"host closing", {"nil", "nil", "nil", "nil", "nil", "nil", "nil", "nil", "nil", "nil", "done", "error", "nil",
                          "error", "error"}},
    };
    for (const auto& e : expected) {
        for (size_t i = 0; i < std::size(requests); ++i) {
            const std::string row = std::string("shutdown ") + e.when + " " + requests[i] + ": " + e.outcomes[i];
            EXPECT_NE(log.find(row), std::string::npos) << row;
        }
    }
    for (const char* request :
         {"CreateEntity", "Loader3D:load", "getHandledCursor", "showDebugInfo", "Console:runCommand", "renderToFile"}) {
        const std::string warning = std::string(request) + ": the application is shutting down; nothing is made now";
        EXPECT_NE(log.find(warning), std::string::npos) << warning;
    }
    EXPECT_NE(log.find("QORApplication destroyed."), std::string::npos);
}

// The commonest script bug, a handler that fails every frame, and a flood of different errors
// (twenty handlers failing with long texts of their own every frame): the first is written once
// and counted, the second stops at the log's size limit, in the file and on stdout alike.
TEST_F(ApplicationTest, AFloodOfScriptErrorsStaysWithinTheLogsLimit) {
    using QORTest::countOf;
    writeData("Data/Scripts/Init.lua", R"(
FLOOD = false
FRAME = 0
function initGame()
    local sprite = CreateSpriteEntity("")
    sprite.onUpdate:add(function()
        FRAME = FRAME + 1
        if not FLOOD then local broken = nil; return broken.field end
    end)
    local long = string.rep("a long error text ", 230)
    for i = 1, 20 do
        sprite.onUpdate:add(function()
            if FLOOD then error(long .. " handler " .. i .. " frame " .. FRAME) end
        end)
    end
end
)");
    start();
    // stdout goes to a file for the flood, so its size can be measured.
    const std::string outPath = home.str() + "/stdout.txt";
    std::optional<QORTest::ScopedStdoutToFile> out(std::in_place, outPath);

    for (int i = 0; i < 10; ++i) INSTANCE(InputDispatcher)->processFrame(0.016f);
    const uintmax_t afterTen = std::filesystem::file_size(logFile);
    for (int i = 0; i < 1000; ++i) INSTANCE(InputDispatcher)->processFrame(0.016f);
    const uintmax_t afterThousand = std::filesystem::file_size(logFile);
    const std::string repeated = QORTest::readFile(logFile);

    host()->setGlobal("FLOOD", true);
    uintmax_t size = 0;
    int frames = 0;
    const uint64_t limit = INSTANCE(Log)->getSizeLimit();
    // Until the limit is reached (about 75 KB a frame), then as long again.
    for (; frames < 4000 && (size = std::filesystem::file_size(logFile)) < limit - 200000; ++frames)
        INSTANCE(InputDispatcher)->processFrame(0.016f);
    for (int i = 0; i < frames; ++i) INSTANCE(InputDispatcher)->processFrame(0.016f);
    const uintmax_t flooded = std::filesystem::file_size(logFile);
    delete app;
    app = nullptr;
    // The log ends last, as when the process exits: the counts of what it left out come then.
    Singleton<Log>::destroyInstance();
    out.reset();

    EXPECT_EQ(afterThousand, afterTen) << "the failing handler's rows are counted, not written again";
    EXPECT_EQ(countOf(repeated, "attempt to index local 'broken'"), 2);
    EXPECT_LT(frames, 4000);
    EXPECT_EQ(limit, 64u << 20);
    EXPECT_LE(flooded, limit + 4096);
    EXPECT_LE(std::filesystem::file_size(outPath), limit + 4096);
    const std::string log = QORTest::readFile(logFile);
    EXPECT_NE(log.find("the last 2 rows repeated "), std::string::npos);
    EXPECT_EQ(countOf(log, "The log reached its size limit of 67108864 bytes"), 1);
    EXPECT_EQ(log.find("QORApplication destroyed."), std::string::npos) << "a row past the limit";
    EXPECT_NE(log.find(" rows past the log's size limit not written: "), std::string::npos);
    EXPECT_NE(log.rfind("Log finished."), std::string::npos);
}
