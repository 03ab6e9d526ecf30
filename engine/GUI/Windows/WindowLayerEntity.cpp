#include "GUI/Windows/WindowLayerEntity.h"

#include <algorithm>

#include "Core/Assert.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowManager.h"

namespace QOREngine {

WindowLayerEntity::WindowLayerEntity() { setName("WindowLayerEntity"); }

WindowLayerEntity::~WindowLayerEntity() {
    setWindowToTop(nullptr, nullptr);
    if (WindowManager* manager = WindowManager::existing()) manager->unregisterLayer(this);
    for (WindowEntity* window : m_windows)
        if (window->m_layer == this) window->m_layer = nullptr;
    m_windows.clear();
}

WindowEntity* WindowLayerEntity::createWindow() {
    WindowEntity* window = new WindowEntity();
    window->attachTo(this);
    window->m_layer = this;
    m_windows.push_back(window);
    setWindowToTop(window, nullptr);
    return window;
}

void WindowLayerEntity::setWindowToTop(WindowEntity* window, ScreenFocusInfo* focus) {
    if (!window) {
        m_activeWindow = nullptr;
        m_focusGainPending = false;
        return;
    }
    // Only a window of this layer: a layer is told when its own windows go, so a foreign top
    // window would be left behind when it is destroyed. One of its own never passes the focus
    // back to it: windows refuse every control that would close such a loop.
    if (!QOR_CHECK(window->getLayer() == this)) return;
    if (window != m_activeWindow) {
        const float order = window->getOrder();
        for (WindowEntity* other : m_windows)
            if (other->getOrder() > order) other->setOrder(other->getOrder() - 1.0f);
        window->setOrder(static_cast<float>(m_windows.size()));
        // The window is on top before the two are told; a handler that raises another window
        // meanwhile (a new one made from a field's end of editing) wins, as in switchControlFocus.
        WindowEntity* previous = m_activeWindow;
        const bool previousWasTold = !m_focusGainPending;
        m_activeWindow = window;
        m_focusGainPending = true;
        if (previous && previousWasTold) previous->onControlFocusLost();
        if (m_activeWindow == window && m_focusGainPending) {
            m_focusGainPending = false;
            window->onControlFocusGain(focus);
        }
    }
    if (m_activeWindow) INSTANCE(WindowManager)->setActiveLayer(this, focus);
}

void WindowLayerEntity::unregisterWindow(WindowEntity* window) {
    if (window == m_activeWindow) {
        m_activeWindow = nullptr;
        m_focusGainPending = false;
    }
    auto it = std::find(m_windows.begin(), m_windows.end(), window);
    if (QOR_CHECK(it != m_windows.end())) m_windows.erase(it);
}

void WindowLayerEntity::onControlFocusGain(ScreenFocusInfo* focus) {
    m_focusGainPending = false;
    if (m_activeWindow) m_activeWindow->onControlFocusGain(focus);
}

void WindowLayerEntity::onControlFocusLost() {
    // A top window that has not heard of its gain yet hears nothing now: it hears of the gain when
    // the layer has the focus again.
    if (m_focusGainPending) {
        m_focusGainPending = false;
        return;
    }
    if (m_activeWindow) m_activeWindow->onControlFocusLost();
}

void WindowLayerEntity::onKeyEvent(QORKey key, int count, int character) {
    if (m_activeWindow) m_activeWindow->onKeyEvent(key, count, character);
    ControlEntity::onKeyEvent(key, count, character);
}

void WindowLayerEntity::onScroll(float delta) {
    if (m_activeWindow) m_activeWindow->onScroll(delta);
    ControlEntity::onScroll(delta);
}

}  // namespace QOREngine
