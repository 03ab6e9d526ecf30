#include "GUI/Windows/WindowEntity.h"

#include <algorithm>
#include <unordered_set>

#include "Core/Assert.h"
#include "GUI/Windows/WindowLayerEntity.h"
#include "GUI/Windows/WindowManager.h"

namespace QOREngine {

WindowEntity::WindowEntity() {
    setName("WindowEntity");
    setHandlingChildEvents(true);
    // After the control's own handler, which does nothing for a window not registered elsewhere.
    connectOwnSlot(onClickBegin, [this](Entity*, ScreenFocusInfo* focus) {
        if (m_layer) m_layer->setWindowToTop(this, focus);
    });
}

WindowEntity::~WindowEntity() {
    // The layer and the manager first: passing the modal focus on may reach this window again
    // (through a window that holds it as a control, or a script's onModalFocusGain handler) and
    // give it a focused control. Whatever it holds then is let go below.
    if (m_layer) m_layer->unregisterWindow(this);
    m_layer = nullptr;
    if (WindowManager* manager = WindowManager::existing()) manager->onWindowDestroyed(this);
    ControlEntity* focused = m_focusedControl;
    setFocusedControl(nullptr);
    if (focused) focused->onKeysGone();
    for (ControlEntity* control : m_controls)
        if (control->m_window == this) control->m_window = nullptr;
    m_controls.clear();
}

InputResponder* WindowEntity::findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) {
    InputResponder* found = ControlEntity::findResponderAt(localPoint, query);
    if (!found && m_isModal) {
        m_lastHitPosition = localPoint;
        return this;
    }
    return found;
}

bool WindowEntity::passesFocusTo(const ControlEntity* from, const ControlEntity* to) {
    if (!from || !to) return false;
    if (from == to) return true;
    // Only windows and layers pass the focus on: a plain control (what a click hands over) ends
    // the walk before it starts.
    if (!dynamic_cast<const WindowEntity*>(from) && !dynamic_cast<const WindowLayerEntity*>(from)) return false;
    // Each control is looked at once, so a walk costs no more than the controls it reaches.
    std::vector<const ControlEntity*> pending{from};
    std::unordered_set<const ControlEntity*> seen{from};
    auto reaches = [&](const ControlEntity* next) {
        if (!next || !seen.insert(next).second) return false;
        if (next == to) return true;
        pending.push_back(next);
        return false;
    };
    while (!pending.empty()) {
        const ControlEntity* control = pending.back();
        pending.pop_back();
        if (const WindowEntity* window = dynamic_cast<const WindowEntity*>(control)) {
            if (reaches(window->m_focusedControl)) return true;
            for (const ControlEntity* registered : window->m_controls)
                if (reaches(registered)) return true;
        } else if (const WindowLayerEntity* layer = dynamic_cast<const WindowLayerEntity*>(control)) {
            if (reaches(layer->m_activeWindow)) return true;
            for (const WindowEntity* window : layer->m_windows)
                if (reaches(window)) return true;
        }
    }
    return false;
}

bool WindowEntity::wouldLoopThrough(const ControlEntity* control) const {
    if (!control) return false;
    for (const Entity* above = getParent(); above; above = above->getParent())
        if (above == control) return true;
    return passesFocusTo(control, this);
}

void WindowEntity::registerControl(ControlEntity* control) {
    if (!QOR_CHECK(control != NULL)) return;
    if (!QOR_CHECK(!wouldLoopThrough(control))) return;
    if (WindowEntity* old = control->getWindow(); old != this && old != NULL) {
        // Reported, then moved: the old window must not keep a control it no longer owns.
        QOR_ASSERT(control->getWindow() == NULL);
        const bool wasFocused = old->getFocusedControl() == control;
        old->forgetControl(control);
        control->m_window = nullptr;
        if (wasFocused) control->onControlFocusLost();
    }
    if (!QOR_CHECK(std::find(m_controls.begin(), m_controls.end(), control) == m_controls.end())) return;
    m_controls.push_back(control);
    control->m_window = this;
}

void WindowEntity::unregisterControl(ControlEntity* control) {
    if (!QOR_CHECK(control != NULL)) return;
    QOR_ASSERT(control->getWindow() == this);
    if (control == m_focusedControl) switchControlFocus(nullptr, nullptr);
    auto it = std::find(m_controls.begin(), m_controls.end(), control);
    if (QOR_CHECK(it != m_controls.end())) m_controls.erase(it);
    if (control->m_window == this) control->m_window = nullptr;
}

void WindowEntity::forgetControl(ControlEntity* control) {
    if (m_focusedControl == control) setFocusedControl(nullptr);
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
}

void WindowEntity::switchControlFocus(ControlEntity* control, ScreenFocusInfo* focus) {
    // Refused before anything moves: the focus would come back here and go round for ever.
    if (!QOR_CHECK(!wouldLoopThrough(control))) return;
    if (m_layer) m_layer->setWindowToTop(this, focus);
    if (control == m_focusedControl) return;
    // The focus moves first, then the two controls are told. A handler that moves it again meanwhile
    // (from the old control's focus loss, a field's end of editing) wins: the control it replaced
    // is told nothing, as it never heard of its gain, and the gain here is not told late.
    ControlEntity* previous = m_focusedControl;
    const bool previousWasTold = !m_focusGainPending;
    setFocusedControl(control);
    m_focusGainPending = control != nullptr;
    if (previous && previousWasTold) previous->onControlFocusLost();
    if (control && m_focusedControl == control && m_focusGainPending) {
        m_focusGainPending = false;
        control->onControlFocusGain(focus);
    }
}

void WindowEntity::setFocusedControl(ControlEntity* control) {
    m_focusGainPending = false;
    if (control == m_focusedControl) return;
    if (m_focusedControl) {
        std::vector<WindowEntity*>& windows = m_focusedControl->m_focusedIn;
        windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    }
    m_focusedControl = control;
    if (control) control->m_focusedIn.push_back(this);
}

void WindowEntity::onControlFocusGain(ScreenFocusInfo* focus) {
    if (!m_focusedControl && !m_controls.empty()) setFocusedControl(m_controls.front());
    m_focusGainPending = false;
    if (m_focusedControl) m_focusedControl->onControlFocusGain(focus);
}

void WindowEntity::onControlFocusLost() {
    // A focused control that has not heard of its gain yet hears nothing now (see
    // switchControlFocus): it hears of the gain when the window has the focus again.
    if (m_focusGainPending) {
        m_focusGainPending = false;
        return;
    }
    if (m_focusedControl) m_focusedControl->onControlFocusLost();
}

void WindowEntity::onKeyEvent(QORKey key, int count, int character) {
    if (key == KeyTab) {
        if (count > 0 && !m_controls.empty()) {
            auto it = std::find(m_controls.begin(), m_controls.end(), m_focusedControl);
            // No focused control: the first one. A focused control that is not listed stands at
            // the end of the list: (count + 1) modulo count.
            size_t next = 0;
            if (m_focusedControl) {
                const size_t at = it != m_controls.end() ? static_cast<size_t>(it - m_controls.begin()) : m_controls.size();
                next = (at + 1) % m_controls.size();
            }
            switchControlFocus(m_controls[next], nullptr);
        }
    } else if (m_focusedControl) {
        m_focusedControl->onKeyEvent(key, count, character);
    }
    ControlEntity::onKeyEvent(key, count, character);
}

void WindowEntity::onScroll(float delta) {
    if (m_focusedControl) m_focusedControl->onScroll(delta);
    ControlEntity::onScroll(delta);
}

}  // namespace QOREngine
