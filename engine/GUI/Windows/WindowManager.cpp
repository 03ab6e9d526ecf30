#include "GUI/Windows/WindowManager.h"

#include <algorithm>

#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowLayerEntity.h"

namespace QOREngine {

void WindowManager::initSingleton() {
    m_keyConnection = INSTANCE(InputDispatcher)->m_keySignal.add(
        [this](QORKey key, int count, int character) { onKey(key, count, character); });
    QOR_ASSERT(m_serviceWindow == NULL);
    WindowLayerEntity* serviceLayer = createLayer();
    serviceLayer->setName("Service_layer");
    serviceLayer->setOrder(1000.0f);
    m_serviceWindow = serviceLayer->createWindow();
}

WindowManager::~WindowManager() {
    m_keyConnection.remove();
    QOR_LOG_INFO("WindowManager destroyed.");
    m_modalWindows.clear();
    m_layers.clear();
}

WindowLayerEntity* WindowManager::createLayer() {
    WindowLayerEntity* layer = new WindowLayerEntity();
    m_layers.push_back(layer);
    return layer;
}

WindowEntity* WindowManager::createModalWindow() {
    WindowEntity* window = new WindowEntity();
    changeWindowModality(window, true);
    return window;
}

void WindowManager::changeWindowModality(WindowEntity* window, bool modal) {
    if (!QOR_CHECK(window != NULL)) return;
    if (!modal) {
        endModality(window, false);
        return;
    }
    if (window->m_isModal || window->willBeDestroyed()) return;
    if (Entity* gui = INSTANCE(EntityManager)->getGuiRoot()) window->attachTo(gui);
    m_modalWindows.erase(std::remove(m_modalWindows.begin(), m_modalWindows.end(), window), m_modalWindows.end());
    // The window is modal and on top before anyone is told; a handler that opens or closes a
    // modal window meanwhile (or raises a layer) wins, and what it replaced hears nothing more.
    WindowEntity* previous = m_modalWindows.empty() ? nullptr : m_modalWindows.back();
    const bool previousWasTold = !m_modalGainPending;
    WindowLayerEntity* layer = previous ? nullptr : m_activeLayer;
    window->m_isModal = true;
    m_modalWindows.push_back(window);
    m_modalGainPending = true;
    if (previous && previousWasTold) {
        previous->onModalFocusGain.notify(previous, false);
        previous->onControlFocusLost();
    } else if (layer && m_layerGainPending) {
        m_layerGainPending = false;  // the layer never heard of its gain: nothing to take back
    } else if (layer) {
        layer->onControlFocusLost();
    }
    if (!isTopModal(window) || !m_modalGainPending) return;
    m_modalGainPending = false;
    window->onModalFocusGain.notify(window, true);
    if (isTopModal(window)) window->onControlFocusGain(nullptr);
}

bool WindowManager::isTopModal(const WindowEntity* window) const {
    return window->m_isModal && !m_modalWindows.empty() && m_modalWindows.back() == window;
}

void WindowManager::onWindowDestroyed(WindowEntity* window) {
    if (window == m_serviceWindow) m_serviceWindow = nullptr;
    endModality(window, true);
}

void WindowManager::endModality(WindowEntity* window, bool destroying) {
    if (!window->m_isModal) return;
    if (!destroying) {
        if (Entity* game = INSTANCE(EntityManager)->getGameRoot()) window->attachTo(game);
    }
    if (!m_modalWindows.empty() && m_modalWindows.back() == window) {
        // Out of the stack before anyone is told: a handler that ends the modality again, or
        // opens another modal window, finds the stack as it is now.
        const bool wasTold = !m_modalGainPending;
        window->m_isModal = false;
        m_modalWindows.pop_back();
        m_modalGainPending = false;
        WindowEntity* top = m_modalWindows.empty() ? nullptr : m_modalWindows.back();
        if (wasTold) {
            window->onModalFocusGain.notify(window, false);
            window->onControlFocusLost();
        }
        if (top && isTopModal(top)) top->onModalFocusGain.notify(top, true);
        // What the window covered is not told of a gain, but the control the keys reach again
        // takes them up (a field asks for the desktop's text input).
        if (ControlEntity* keys = getKeysTarget()) keys->onKeysReturned();
        return;
    }
    window->m_isModal = false;
    m_modalWindows.erase(std::remove(m_modalWindows.begin(), m_modalWindows.end(), window), m_modalWindows.end());
    m_layerGainPending = false;
    if (m_activeLayer) m_activeLayer->onControlFocusGain(nullptr);
}

void WindowManager::setActiveLayer(WindowLayerEntity* layer, ScreenFocusInfo* focus) {
    if (layer == m_activeLayer) return;
    if (layer) {
        // A layer that is not listed cannot be moved to the end: report it and change nothing.
        auto it = std::find(m_layers.begin(), m_layers.end(), layer);
        if (!QOR_CHECK(it != m_layers.end())) return;
        std::rotate(it, it + 1, m_layers.end());
    }
    // Active before the two are told; a handler that activates another layer meanwhile wins.
    WindowLayerEntity* previous = m_activeLayer;
    const bool previousWasTold = !m_layerGainPending;
    m_activeLayer = layer;
    m_layerGainPending = layer != nullptr && m_modalWindows.empty();
    if (previous && previousWasTold && m_modalWindows.empty()) previous->onControlFocusLost();
    if (!layer || m_activeLayer != layer || !m_layerGainPending) return;
    m_layerGainPending = false;
    if (m_modalWindows.empty()) layer->onControlFocusGain(focus);
}

void WindowManager::activatePreviousLayer() {
    if (m_layers.size() > 1) {
        setActiveLayer(m_layers[m_layers.size() - 2], nullptr);
    } else if (m_activeLayer) {
        WindowLayerEntity* previous = m_activeLayer;
        const bool previousWasTold = !m_layerGainPending;
        m_activeLayer = nullptr;
        m_layerGainPending = false;
        if (m_modalWindows.empty() && previousWasTold) previous->onControlFocusLost();
    }
}

namespace {

// Whether a visible entity shows anything: it is not merely a container of hidden entities. Its
// children are those it will have at the next frame, those being destroyed left out.
bool showsSomething(const Entity* entity) {
    bool hasChildren = false;
    for (const Entity* child : INSTANCE(EntityManager)->getNextFrameChildren(entity)) {
        if (child->willBeDestroyed()) continue;
        if (child->isVisible() && showsSomething(child)) return true;
        hasChildren = true;
    }
    return !hasChildren;
}

}  // namespace

bool WindowManager::canTakeKeyboard(const WindowLayerEntity* layer) const {
    if (!layer || std::find(m_layers.begin(), m_layers.end(), layer) == m_layers.end()) return false;
    // Without the entity tree (shutting down) nothing shows.
    if (!EntityManager::exists()) return false;
    return !layer->willBeDestroyed() && layer->isGlobalVisible() && showsSomething(layer);
}

void WindowManager::returnKeyboard(WindowLayerEntity* leaving, WindowLayerEntity* preferred) {
    if (!leaving || leaving != m_activeLayer) return;
    WindowLayerEntity* next = nullptr;
    if (preferred != leaving && canTakeKeyboard(preferred)) next = preferred;
    // The list runs in the order the layers were last activated: the newest first.
    for (auto it = m_layers.rbegin(); !next && it != m_layers.rend(); ++it)
        if (*it != leaving && canTakeKeyboard(*it)) next = *it;
    setActiveLayer(next, nullptr);
}

void WindowManager::unregisterLayer(WindowLayerEntity* layer) {
    if (layer == m_activeLayer) activatePreviousLayer();
    // The previous layer may be this one again (it was not last): then nothing is active.
    if (layer == m_activeLayer) {
        m_activeLayer = nullptr;
        m_layerGainPending = false;
    }
    auto it = std::find(m_layers.begin(), m_layers.end(), layer);
    if (QOR_CHECK(it != m_layers.end())) m_layers.erase(it);
}

ControlEntity* WindowManager::getKeysTarget() const {
    ControlEntity* at = m_modalWindows.empty() ? static_cast<ControlEntity*>(m_activeLayer) : m_modalWindows.back();
    // Windows refuse every loop; the bound is only a guard.
    for (int step = 0; at && step < 256; ++step) {
        if (const WindowEntity* window = dynamic_cast<const WindowEntity*>(at))
            at = window->getFocusedControl();
        else if (const WindowLayerEntity* layer = dynamic_cast<const WindowLayerEntity*>(at))
            at = layer->getActiveWindow();
        else
            return at;
    }
    return nullptr;
}

ControlEntity* WindowManager::getKeyboardFocus() {
    ControlEntity* focus = nullptr;
    if (!m_modalWindows.empty())
        focus = m_modalWindows.back();
    else
        focus = m_activeLayer;
    if (focus) focus->assertValidity();
    if (InputDispatcher::getHost()->getInputLogLevel() > 0) {
        const std::string chain = focus ? focus->getNamesChain(true) : std::string("(NULL)");
        if (chain != m_lastFocusChain) {
            QOR_LOG_INFO("Keyboard focus chain:  %s", chain.c_str());
            m_lastFocusChain = chain;
        }
    }
    return focus;
}

WindowEntity* WindowManager::getServiceWindow() {
    QOR_ASSERT(m_serviceWindow != NULL);
    return m_serviceWindow;
}

void WindowManager::onKey(QORKey key, int count, int character) {
    if (ControlEntity* focus = getKeyboardFocus()) focus->onKeyEvent(key, count, character);
}

void WindowManager::onScroll(float delta) {
    if (ControlEntity* focus = getKeyboardFocus()) focus->onScroll(delta);
}

}  // namespace QOREngine
