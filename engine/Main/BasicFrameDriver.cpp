/*
 * Turns frame steps and render calls into notifications; the constructor connects the driver's own
 * handlers to two of them, so a game update also applies the window's screen mode and a render
 * presents a cleared frame. While a pause is pending, processFrame first counts its delay down and
 * then withholds game updates, leaving only the post-update notification. Presses are counted per
 * key until a release erases the count.
 */
#include "Main/BasicFrameDriver.h"

#include "AudioManager/AudioManager.h"
#include "Main/IPlatform.h"
#include "Main/IWindow.h"
#include "Main/QORApplication.h"
#include "Render/RenderSystem.h"

namespace QOREngine {

BasicFrameDriver::BasicFrameDriver() {
    m_gameUpdateSignal.add([this](float dt) { onGameUpdate(dt); });
    m_renderSignal.add([this]() { onGameRender(); });
}

bool BasicFrameDriver::processFrame(float dt) {
    QORApplication* application = QORApplication::m_instance;
    if (application && application->isPausePending()) {
        // A delay of 0.05 with frames of 0.02 leaves about 0.03, then 0.01, both still updating
        // the game; the third frame stores 0, pauses the audio and returns false.
        if (application->getPauseDelay() > 0.001f) {
            float delay = application->getPauseDelay() - dt;
            if (delay <= 0.001f) {
                application->setPauseDelay(0.f);
                if (application->getAudioManager()) application->getAudioManager()->pause();
            } else {
                application->setPauseDelay(delay);
            }
        }
        // A requested exit keeps game updates running through the pause.
        bool quitting = IPlatform::m_instance && IPlatform::m_instance->isExitRequested();
        if (application->getPauseDelay() <= 0.001f && !quitting) {
            m_postUpdateSignal.notify(dt);
            return false;
        }
    }
    m_gameUpdateSignal.notify(dt);
    m_postUpdateSignal.notify(dt);
    return true;
}

void BasicFrameDriver::render() { m_renderSignal.notify(); }

void BasicFrameDriver::processKey(QORKey key, bool pressed, int character) {
    int count = 0;
    // Presses without a release between them count 1, 2, 3; a release notifies 0.
    if (pressed) count = ++m_keyStates[key];
    else m_keyStates.erase(key);
    m_keySignal.notify(key, count, character);
}

int BasicFrameDriver::getKeyState(QORKey key) const {
    auto it = m_keyStates.find(key);
    return it == m_keyStates.end() ? 0 : it->second;
}

void BasicFrameDriver::onGameUpdate(float) {
    // A pending change of the window's screen mode is applied once per game update.
    if (IWindow::m_instance) IWindow::m_instance->applyScreenMode();
}

void BasicFrameDriver::onGameRender() {
    // An empty scene: a cleared frame, presented.
    if (RenderSystem* renderSystem = RenderSystem::getInstance()) {
        renderSystem->beginFrame();
        renderSystem->endFrame();
        renderSystem->present();
    } else if (IWindow::m_instance) {
        IWindow::m_instance->fillBlack();
    }
}

}  // namespace QOREngine
