// The input host the engine uses by default: the running application, its platform, window and
// render system when they exist, the neutral answers of InputHost otherwise (tools and tests).
#include "Core/Input/InputHost.h"

#include <SDL.h>

#include "AudioManager/AudioManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "GUI/Windows/WindowManager.h"
#include "Main/IPlatform.h"
#include "Main/IWindow.h"
#include "Main/QORApplication.h"
#include "Render/RenderSystem.h"
#include "Scripting/ScriptManager.h"
#include "platforms/pc/Main/CursorEntityPC.h"

namespace QOREngine {

namespace {

// Holds no state: the application, platform, window and render system are looked up again on each
// call, so they may appear or go between two calls.
class ApplicationInputHost : public InputHost {
public:
    int getInputLogLevel() const override {
        QORApplication* application = QORApplication::m_instance;
        return application ? application->getRespondingChainLogMode() : 0;
    }
    Vector2<float> screenToWorld(const Vector2<float>& windowPosition) const override {
        return IWindow::m_instance ? IWindow::m_instance->screenToWorld(windowPosition) : windowPosition;
    }
    Vector2<float> getBaseWorldOrigin() const override {
        return IWindow::m_instance ? IWindow::m_instance->getBaseWorldOrigin() : Vector2<float>(0.0f, 0.0f);
    }
    // With no application the answer is true, the same as the base class gives.
    bool isBaseWorldAtOrigin() const override {
        QORApplication* application = QORApplication::m_instance;
        return !application || application->getApplicationDescriptor().m_baseWorldAtOrigin;
    }
    // SDL reports the pointer relative to its focus window, so without a window the answer is (0,
    // 0) and SDL is not asked.
    Vector2<float> getMouseWindowPosition() const override {
        if (!IWindow::m_instance) return Vector2<float>(0.0f, 0.0f);
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        return Vector2<float>(static_cast<float>(x), static_cast<float>(y));
    }
    // Paused here means that the application has a pause pending; without an application nothing
    // is paused.
    bool isPaused() const override {
        QORApplication* application = QORApplication::m_instance;
        return application && application->isPausePending();
    }
    float getPauseDelay() const override {
        QORApplication* application = QORApplication::m_instance;
        return application ? application->getPauseDelay() : 0.0f;
    }
    void setPauseDelay(float delay) override {
        if (QORApplication* application = QORApplication::m_instance) application->setPauseDelay(delay);
    }
    bool isQuitRequested() const override { return IPlatform::m_instance && IPlatform::m_instance->isExitRequested(); }
    void pauseAudio() override {
        QORApplication* application = QORApplication::m_instance;
        if (application && application->getAudioManager()) application->getAudioManager()->pause();
    }
    bool beginFrame() override {
        RenderSystem* renderSystem = RenderSystem::getInstance();
        // The message is written only when a platform exists, so a tool or test that runs without
        // one gets a plain false and no log line.
        if (!renderSystem) {
            if (IPlatform::m_instance)
                INSTANCE(Log)->info("IPlatform: getting m_renderSystem when it hasn't been created yet.");
            return false;
        }
        renderSystem->beginFrame();
        return true;
    }
    // Looks the render system up again instead of relying on beginFrame(), and ends the frame
    // before presenting it.
    void endFrame() override {
        if (RenderSystem* renderSystem = RenderSystem::getInstance()) {
            renderSystem->endFrame();
            renderSystem->present();
        }
    }
    void applyPendingDisplayMode() override {
        if (IWindow::m_instance) IWindow::m_instance->applyScreenMode();
    }
    CursorEntity* getMouseCursor() override { return IWindow::m_instance ? CursorEntityPC::instance() : nullptr; }
    void setVisibleSystemCursor(bool visible) override {
        if (IWindow::m_instance) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }
    // A wheel step is dropped when there is no window manager.
    void scrollKeyboardFocus(float delta) override {
        if (WindowManager* manager = WindowManager::existing()) manager->onScroll(delta);
    }
    // False has two sources: there is no script manager, or its printCallStack() answered false.
    bool printScriptCallStack() override {
        ScriptManager* host = ScriptManager::existing();
        return host && host->printCallStack();
    }
};

ApplicationInputHost g_applicationHost;
// Starts at the default host and is never set to null by setHost(), so callers such as
// InputResponder::getEventName() use getHost() without a check.
InputHost* g_host = &g_applicationHost;

}  // namespace

InputHost* InputDispatcher::getHost() { return g_host; }

// Null brings the default host back. Only the pointer is kept and the previous host is not
// deleted, so the caller owns its host and must keep it alive until another one is set.
void InputDispatcher::setHost(InputHost* host) { g_host = host ? host : &g_applicationHost; }

}  // namespace QOREngine
