#include "Main/QORApplication.h"

#include "GUI/BuiltInKeyboard.h"
#include "GUI/Windows/MessageBox.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/FreeTypeFont.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "AudioManager/AudioManager.h"
#include "VideoDecoder/CompositionVideos.h"
#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "Core/Serialization/ProfilesManager.h"
#include "GUI/Console/Console.h"
#include "GameObjects/DebugInfoEntity.h"
#include "GameObjects/RenderedObject.h"
#include "Core/Input/InputDispatcher.h"
#include "Main/IPlatform.h"
#include "Main/IWindow.h"
#include "Main/ImmediateEnd.h"
#include "Main/ScriptBridge.h"
#include "Main/ServiceHelpers.h"
#include "Utilities/DesktopOpener.h"
#include "Utilities/FileUtilities.h"
#include "Utilities/StorageFolder.h"
#include "GUI/Hierarch.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Scripting/ScriptManager.h"
#include "Scripting/ScriptShutdown.h"
#include "Scripting/ScriptWatch.h"
#include "StringManager/StringManager.h"
#include "platforms/pc/Main/PlatformPC.h"

namespace QOREngine {

QORApplication* QORApplication::m_instance = nullptr;

QORApplication::QORApplication(const QORApplicationDescriptor& descriptor) : m_descriptor(descriptor) {
    QOR_ASSERT(m_instance == NULL);
    m_instance = this;
    QORApplicationDescriptor::setActive(&m_descriptor);
    QOR_ASSERT(descriptor.landscapeModeEnabled() || descriptor.portraitModeEnabled());
    m_platform = new PlatformPC();
    // A script call that never returns is interrupted once a quit request of the platform's has
    // waited for it (see Scripting/ScriptWatch.h).
    ScriptWatch::reset();
    ScriptWatch::setQuitProbe(&PlatformPC::lookForQuitRequest, m_platform);
    // From here to the end of the shutdown, exit() called from inside a call ends the game at once
    // with its players saved, instead of running the managers' exit destroyers under the frame.
    endAtExitWhileRunning(true);
}

void QORApplication::computeWorldSizes(const QORApplicationDescriptor& d, Vector2<float>& base,
                                       Vector2<float>& extended, Vector2<float>& windowed) {
    base = extended = windowed = Vector2<float>(0.f, 0.f);
    const int W = d.m_width, H = d.m_height, T = d.m_worldHeight;
    const float fourThirdsT = float((4 * T) / 3);
    switch (d.m_worldSizeMode) {
        case 0: {
            const QORApplicationDescriptor& m_descriptor = d;
            QOR_ASSERT(m_descriptor.m_width > 0 && m_descriptor.m_height > 0);
            base = (d.m_baseWorldWidth == 0 && d.m_baseWorldHeight == 0)
                       ? Vector2<float>(float(W), float(H))
                       : Vector2<float>(float(d.m_baseWorldWidth), float(d.m_baseWorldHeight));
            if (std::abs(3 * W - 4 * H) < 10) {
                extended = Vector2<float>(base.x * 16.f / 12.f, base.y);
                windowed = base;
            } else {
                const bool gameIsFor16_9 = std::abs(9 * W - 16 * H) < 10;
                QOR_ASSERT(gameIsFor16_9);
                extended = windowed = Vector2<float>(float(W), float(H));
            }
            break;
        }
        case 1:
            base = extended = windowed = Vector2<float>(fourThirdsT, float(T));
            break;
        case 2:
            base = windowed = Vector2<float>(fourThirdsT, float(T));
            extended = Vector2<float>(base.x * 4.f / 3.f, float(T));
            break;
        case 3:
            base = Vector2<float>(fourThirdsT, float(T));
            extended = windowed = Vector2<float>(base.x * 4.f / 3.f, float(T));
            break;
        case 4:
            base = windowed = Vector2<float>(float(T) * 16.f / 9.f, float(T));
            extended = Vector2<float>(0.f, float(T));
            break;
        default:
            break;
    }
}

std::string QORApplication::editionStorageName(const std::string& storageName, bool collectorsEdition) {
    if (storageName.empty()) return collectorsEdition ? "CE" : "SE";
    return storageName + (collectorsEdition ? "_CE" : "_SE");
}

bool QORApplication::isScreenshotHotkey(QORKey key, int count, bool ctrl, bool alt, bool shift) {
    return key == KeyF12 && count == 1 && ctrl && !alt && !shift;
}

bool QORApplication::resourceItemExists(const std::string& path) const {
    return INSTANCE(ResourceManager)->resourceItemExists(path);
}

namespace {
// The screenshots of one second: the plain name, then "_02" to "_99".
constexpr int kMaxScreenshotsPerSecond = 99;

// The players' preferences drive the running application's audio categories.
class ApplicationAudioVolumes : public AudioVolumeControl {
public:
    void setSoundVolume(float volume) override { if (AudioManager* a = audio()) a->setSoundVolume(volume); }
    void setAmbientVolume(float volume) override { if (AudioManager* a = audio()) a->setAmbientVolume(volume); }
    void setMusicVolume(float volume) override { if (AudioManager* a = audio()) a->setMusicVolume(volume); }
    void setVoiceVolume(float volume) override { if (AudioManager* a = audio()) a->setVoiceVolume(volume); }
    float getSoundVolume() const override { return audio() ? audio()->getSoundVolume() : 0.f; }
    float getMusicVolume() const override { return audio() ? audio()->getMusicVolume() : 0.f; }
    float getVoiceVolume() const override { return audio() ? audio()->getVoiceVolume() : 0.f; }

private:
    static AudioManager* audio() {
        return QORApplication::m_instance ? QORApplication::m_instance->getAudioManager() : nullptr;
    }
};

ApplicationAudioVolumes g_audioVolumes;

}  // namespace

void QORApplication::initApplication() {
    // 1. World sizes.
    computeWorldSizes(m_descriptor, m_baseWorldSize, m_extendedWorldSize, m_worldSizeInWindowedMode);
    // 2. Audio manager.
    m_audioManager = new AudioManager();
    // Composition elements play their videos through video entities.
    InstallCompositionVideos();
    // 3. Log: its folder beside the storage folder's files goes where that folder goes.
    if (m_descriptor.m_logDirectory.empty()) INSTANCE(Log)->init(StorageFolder::place().inside("logs/"));
    else INSTANCE(Log)->init(m_descriptor.m_logDirectory);
    // 4.
    QOR_LOG_INFO("Library _DEBUG: off.");
    QOR_LOG_INFO("Launched at '%s'", m_platform->getResourcesDirectoryPath().c_str());
    // 5. Resource root and package (the password is handed over, never logged). Texture
    // opacity masks, built on the loader thread, use the descriptor's minimum alpha.
    Texture::setMinAlphaTestedValue(m_descriptor.m_minAlphaTestedValue);
    ResourceManager* resources = INSTANCE(ResourceManager);
    resources->setRootDirectoryPath(m_platform->getResourcesDirectoryPath());
    if (!m_platform->getPackageFilePath().empty())
        resources->setPackageFilePath(m_platform->getPackageFilePath(), m_platform->getPackagePassword());
    // 6. Constants scripts, edition and storage name.
    if (resourceItemExists("Data/Scripts/Common/Utils/Constants.lua")) {
        INSTANCE(ScriptManager)->setScriptKey(m_descriptor.m_scriptKey);
        ScriptBridge::runFile("Data/Scripts/Common/Utils/Constants.lua");
        if (resourceItemExists("Data/Scripts/Constants.lua")) ScriptBridge::runFile("Data/Scripts/Constants.lua");
        bool collectors = ScriptBridge::globalIsTrue("IS_COLLECTORS_EDITION");
        m_platform->initStoragePath(editionStorageName(m_descriptor.m_storageName, collectors));
        // Another running game holds these players: nothing more is set up (no players are read).
        if (m_platform->isRefusedAsSecondInstance()) return;
    }
    // 7. Profiles: the current player's volumes reach the audio manager.
    ProfilesManager::setAudioVolumeControl(&g_audioVolumes);
    INSTANCE(ProfilesManager);
    // 8-9. Window and render system, title. The window places the entity manager's roots and
    // publishes SCR_W and SCR_H to the script host, which exists by then with or without
    // constants scripts.
    INSTANCE(ScriptManager);
    INSTANCE(EntityManager);
    m_platform->createWindow(m_descriptor.m_width, m_descriptor.m_height);
    if (IWindow* window = m_platform->getWindow()) window->setTitle(m_descriptor.m_title);
    // 10.
    QOR_LOG_INFO("Production Name - %s", m_descriptor.m_title.c_str());
    QOR_LOG_INFO("Version - %s %s", __DATE__, __TIME__);
    // 11. The input dispatcher drives the frames: its own handlers first, then the application's.
    InputDispatcher* dispatcher = INSTANCE(InputDispatcher);
    m_platform->setFrameDriver(dispatcher);
    dispatcher->m_gameUpdateSignal.add([](float dt) {
        if (RenderSystem* renderSystem = RenderSystem::getInstance()) renderSystem->updateFPS(dt);
    });
    dispatcher->m_gameUpdateSignal.add([this](float dt) { update(dt); });
    dispatcher->m_activitySignal.add([this](bool active) { onFocusChange(active); });
    dispatcher->m_keySignal.add([this](QORKey key, int count, int character) { makeScreenshot(key, count, character); });
    if (m_platform->getWindow()) dispatcher->onWindowOpened();
    // 12. Script globals.
    INSTANCE(ScriptManager)->setScriptKey(m_descriptor.m_scriptKey);
    ScriptBridge::publishApplicationGlobals();
    // 13. Built-in resources (the system font and shaders) come with the render system.
    if (RenderSystem::getInstance()) resources->createBuiltInResources();
    // 14. Audio.
    m_audioManager->init();
    // 15. Console commands (QOR_CONSOLE=1 turns the console's keyboard on for a development run).
    Console* console = Console::instance();
    console->registerCommand("debug_border_active")->setAction([this](bool active) { setDebugBorderActive(active); });
    console->registerCommand("log_responding_chain")->setAction([this](std::vector<std::string>& words) {
        if (words.empty()) return;
        if (words[0] == "0") setRespondingChainLogMode(0);
        else if (words[0] == "1" || words[0] == "true") setRespondingChainLogMode(1);
        else if (words[0] == "2") setRespondingChainLogMode(2);
    });
    console->registerCommand("log_browse")->setAction([]() { browseLog(); });
    console->registerCommand("reload_context")->setAction([this]() { reloadContext(); });
    console->registerCommand("exit")->setAction([this]() { m_platform->exit(); });
    console->registerCommand("log_content_entity")->setAction([]() { INSTANCE(EntityManager)->logContent(); });
    console->registerCommand("log_textures_memory")->setAction([]() { INSTANCE(ResourceManager)->logTextureMemoryUsage(); });
    console->registerCommand("simulate_touch")->setAction([]() { INSTANCE(InputDispatcher)->setTouchSimulation(true); });
    console->registerCommand("hierarch")->setAction(
        [](std::vector<std::string>& words) { Hierarch::ShowAndHighlight(words); });
    // 16. Debug overlay.
    DebugInfoEntity::instance();
    // 17.
    QOR_LOG_INFO("QORApplication constructed");
    QOR_LOG_INFO("%s", std::string(116, '-').c_str());
    // 18. The game.
    initializeGame();
    // 19.
    if (m_audioManager->getErrorCode() != 0) m_audioManager->showSoundNotAvailable();
}

int QORApplication::run() {
    initApplication();
    return m_platform->runMainLoop();
}

bool QORApplication::browseLog() {
    const std::string path = INSTANCE(Log)->getFileName();
    if (path.empty()) {
        QOR_LOG_WARNING("log_browse: there is no log file");
        return false;
    }
    if (!openWithDesktop(path)) {
        QOR_LOG_WARNING("log_browse: could not start xdg-open");
        return false;
    }
    return true;
}

void QORApplication::setDebugBorderActive(bool active) { RenderedObject::setDebugBorderActive(active); }

bool QORApplication::isDebugBorderActive() const { return RenderedObject::isDebugBorderActive(); }

QORApplication::~QORApplication() {
    ScriptBridge::callIfFunction("appWillClose");
    onScreenModeChange.removeAll();
    onScreenRatioChange.removeAll();
    onScreenOrientationChange.removeAll();

    // The tree goes first: entities release their textures and script values while the
    // resource manager and the script host still exist. The developer tools and the on-screen
    // keyboard go after it: the tree's onDestroy handlers may still reach them (the inspector's
    // buttons and hotkey call it, scripts keep the keyboard), and their entities go with the tree.
    // From here on scripts make no engine objects: nothing left would free them.
    setApplicationShuttingDown(true);
    Singleton<EntityManager>::destroyInstance();
    RemoveCompositionVideos();
    QOR_LOG_INFO("Shutdown: entity manager destroyed.");
    DebugInfoEntity::destroyInstance();
    Hierarch::destroyInstance();
    if (Singleton<BuiltInKeyboard>::exists()) Singleton<BuiltInKeyboard>::destroyInstance();
    Singleton<ProfilesManager>::destroyInstance();
    ProfilesManager::setAudioVolumeControl(nullptr);
    QOR_LOG_INFO("Shutdown: profiles manager destroyed.");
    delete m_audioManager;
    m_audioManager = nullptr;
    QOR_LOG_INFO("Shutdown: audio manager destroyed.");
    // Font styles hold fonts; the fonts go with the resource manager, then FreeType itself.
    Singleton<FontManager>::destroyInstance();
    Singleton<ResourceManager>::destroyInstance();
    ReleaseFreeTypeLibrary();
    QOR_LOG_INFO("Shutdown: resource manager destroyed.");
    Singleton<ScriptManager>::destroyInstance();
    FaceBookMessage::freeScriptMessages();
    QOR_LOG_INFO("Shutdown: script host destroyed.");
    if (m_platform) m_platform->setFrameDriver(nullptr);
    Singleton<InputDispatcher>::destroyInstance();
    Console::destroyInstance();
    QOR_LOG_INFO("Shutdown: input dispatcher destroyed.");

    if (m_platform) m_platform->openDeferredUrl();
    ScriptWatch::setQuitProbe(nullptr, nullptr);
    delete m_platform;
    m_platform = nullptr;
    QOR_LOG_INFO("QORApplication destroyed.");
    if (QORApplicationDescriptor::active() == &m_descriptor) QORApplicationDescriptor::setActive(nullptr);
    if (m_instance == this) m_instance = nullptr;
    setApplicationShuttingDown(false);
    endAtExitWhileRunning(false);
}

void QORApplication::update(float dt) {
    if (m_platform) m_platform->openDeferredUrl();
}

const Vector2<float>& QORApplication::getBaseWorldSize() const {
    QOR_ASSERT(m_baseWorldSize.x > 0 && m_baseWorldSize.y > 0);
    return m_baseWorldSize;
}

const Vector2<float>& QORApplication::getExtendedWorldSize() const {
    QOR_ASSERT(m_extendedWorldSize.x > 0 && m_extendedWorldSize.y > 0);
    return m_extendedWorldSize;
}

const Vector2<float>& QORApplication::getWorldSizeInWindowedMode() const {
    QOR_ASSERT(m_worldSizeInWindowedMode.x > 0 && m_worldSizeInWindowedMode.y > 0);
    return m_worldSizeInWindowedMode;
}

Vector2<float> QORApplication::getWorldSizeForAspect(float aspect) const {
    if (m_descriptor.m_worldSizeMode == 4) {
        QOR_ASSERT(m_extendedWorldSize.x == 0 && m_extendedWorldSize.y > 0);
        return Vector2<float>(aspect * m_extendedWorldSize.y, m_extendedWorldSize.y);
    }
    return aspect < 5.f / 3.f ? m_baseWorldSize : m_extendedWorldSize;
}

void QORApplication::onFocusChange(bool active) {
    if (!active) {
        m_pauseDelay = 1.0f;
        m_isPausePending = true;
        ScriptBridge::callIfFunction("appFocusLost");
    } else {
        resume();
        ScriptBridge::callIfFunction("appFocusGain");
    }
}

void QORApplication::resume() {
    m_isPausePending = false;
    m_pauseDelay = 0.f;
    if (m_audioManager && m_audioManager->isInitialized() && m_audioManager->getErrorCode() == 0) m_audioManager->start();
}

void QORApplication::makeScreenshot(QORKey key, int count, int character) {
    if (!m_descriptor.allowScreenshots || !Singleton<InputDispatcher>::exists()) return;
    InputDispatcher* dispatcher = INSTANCE(InputDispatcher);
    bool ctrl = dispatcher->isKeyPressed(KeyControl);
    bool alt = dispatcher->isKeyPressed(KeyMenu);
    bool shift = dispatcher->isKeyPressed(KeyShift);
    if (!isScreenshotHotkey(key, count, ctrl, alt, shift)) return;
    // Where the storage folder is now (a row says why there is none).
    const std::string storage = StorageFolder::pathForWriting();
    if (storage.empty()) return;
    StorageFolder::makeFolderInside(storage, storage + "screenshots");
    std::time_t now = std::time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    char stem[96];
    std::snprintf(stem, sizeof(stem), "screenshots/screenshot-%04d-%02d-%02d-%02d-%02d-%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    // Two screenshots in the same second keep both files, as two logs do: the second one's name
    // ends in "_02", and so on; the suffix sorts after the plain name. A screenshot is written at
    // the end of its frame, so the names given out in this second count as taken as well as the
    // files that are there.
    int suffix = m_lastScreenshotStem == stem ? m_lastScreenshotSuffix + 1 : 1;
    std::string name;
    for (;; ++suffix) {
        if (suffix > kMaxScreenshotsPerSecond) {
            QOR_LOG_ERROR("No screenshot made: the %d names of this second ('%s.jpg' and those ending in '_02' to "
                          "'_%02d') are taken.",
                          kMaxScreenshotsPerSecond, stem, kMaxScreenshotsPerSecond);
            return;
        }
        char tail[24];
        if (suffix == 1) std::snprintf(tail, sizeof(tail), ".jpg");
        else std::snprintf(tail, sizeof(tail), "_%02d.jpg", suffix);
        name = std::string(stem) + tail;
        if (!PathExists(storage + name)) break;
    }
    m_lastScreenshotStem = stem;
    m_lastScreenshotSuffix = suffix;
    // The file is written when the frame has been drawn; it is made only if that write succeeds
    // (a refused request and a failed write have rows of their own).
    RenderSystem* renderSystem = RenderSystem::getInstance();
    if (renderSystem)
        renderSystem->makeScreenshot(storage + name, [name](bool written) {
            if (written) QOR_LOG_INFO("Made '%s'", name.c_str());
        });
}

void QORApplication::displayMessage(const std::string& text, bool useSystemBox) {
    IWindow* window = IWindow::m_instance;
    // In test and headless runs every message becomes a log row (the system box's path does
    // that), never a box that waits for a click.
    bool logged = false;
    for (const char* variable : {"QOR_TEST_MODE", "QOR_HEADLESS"}) {
        const char* value = std::getenv(variable);
        if (value && *value && std::string(value) != "0") logged = true;
    }
    if (!logged && !useSystemBox && window && window->isFullscreen()) {
        if (ScriptBridge::callWithText("displayMessage", text)) return;
        showMessageBox("", text);
        return;
    }
    // The system box is the game's own: its caption is the game's title.
    IPlatform::showSystemMessageBox(m_descriptor.m_title, text);
}

void QORApplication::displayLocalizedMessage(const std::string& key, const std::string& fallback) {
    // The game's own text when its string table has the key; the fallback only when it has not.
    StringManager* strings = INSTANCE(StringManager);
    displayMessage(strings->hasString(key) ? strings->getString(key) : fallback, false);
}

void QORApplication::showDebugInfo() {
    DebugInfoEntity* overlay = DebugInfoEntity::instance();
    overlay->show();
    overlay->setActive(true);
}

void QORApplication::hideDebugInfo() {
    DebugInfoEntity* overlay = DebugInfoEntity::instance();
    overlay->hide();
    overlay->setActive(false);
}

void QORApplication::reloadContext() {
    if (ResourceManager* resources = ResourceManager::existingInstance()) resources->reloadRenderingResources();
}

}  // namespace QOREngine
