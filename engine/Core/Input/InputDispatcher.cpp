#include "Core/Input/InputDispatcher.h"

#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/ScreenFocus.h"
#include "Core/Log/Log.h"
#include "GUI/Cursor/CursorEntity.h"
#include "GUI/Cursor/TouchCursorEntity.h"
#include "GameObjects/RenderedObject.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {

InputDispatcher::InputDispatcher() {
    m_activitySignal.add([this](bool active) { onActivityChange(active); });
    m_multiTouchSignal.add([this](int type, const Vector2<float>& position, int tap, unsigned id) {
        onMultiTouch(type, position, tap, static_cast<int>(id));
    });
    m_mouseMoveSignal.add([this](const Vector2<float>& position) { onMouseMove(position); });
    m_mouseButtonSignal.add([this](QORKey button, bool pressed, int clicks) { onMouseClick(button, pressed, clicks); });
    m_gameUpdateSignal.add([this](float dt) { onGameUpdate(dt); });
    m_renderSignal.add([this]() { onGameRender(); });
}

InputDispatcher::~InputDispatcher() {
    INSTANCE(Log)->info("InputDispatcher destroyed.");
    // The tree is gone by now: the records are dropped without events.
    for (auto& item : m_activeScreenFocuses) {
        ScreenFocusInfo* focus = item.second;
        focus->m_dragResponder = nullptr;
        focus->m_dragPointedResponder = nullptr;
        focus->m_pointedResponder = nullptr;
        delete focus;
    }
    m_activeScreenFocuses.clear();
    m_renderSignal.removeAll();
    m_postUpdateSignal.removeAll();
    m_gameUpdateSignal.removeAll();
    m_multiTouchSignal.removeAll();
    m_mouseButtonSignal.removeAll();
    m_mouseMoveSignal.removeAll();
    m_keySignal.removeAll();
    m_activitySignal.removeAll();
}

// ---- entry calls of the window's event loop ----

void InputDispatcher::processKey(QORKey key, bool pressed, int character, unsigned modifiers) {
    int count = 0;
    if (pressed) {
        count = ++m_keyStates[key];
    } else {
        m_keyStates.erase(key);
        modifiers &= ~modifierOfKey(key);
    }
    // The event's own values while its notification runs, and the ones around it again after (a
    // handler may make a key event of its own).
    struct Current {
        Current(unsigned& current, unsigned next) : m_current(current), m_around(current) { m_current = next; }
        ~Current() { m_current = m_around; }
        unsigned& m_current;
        const unsigned m_around;
    };
    Current event(m_currentKeyEvent, ++m_keyEvents == 0 ? ++m_keyEvents : m_keyEvents);  // never 0: none
    Current eventModifiers(m_eventModifiers, modifiers);
    m_keySignal.notify(key, count, character);
}

void InputDispatcher::injectKey(QORKey key, int character) {
    processKey(key, true, character);
    processKey(key, false, character);
}

void InputDispatcher::processMouseButton(QORKey button, bool pressed, int clicks) {
    if (m_touchSimulation) {
        m_multiTouchSignal.notify(pressed ? ETouchBegin : ETouchEnd, m_lastMousePosition, 1,
                                  static_cast<unsigned>(kSimulatedTouchId));
        return;
    }
    // A press is always at least one click: its key state must read as pressed.
    m_mouseButtonSignal.notify(button, pressed, clicks < 1 ? 1 : clicks);
}

void InputDispatcher::processMouseMove(const Vector2<float>& windowPosition) {
    if (!m_touchSimulation) {
        m_mouseMoveSignal.notify(windowPosition);
        return;
    }
    m_lastMousePosition = windowPosition;
    if (getScreenFocus(kSimulatedTouchId))
        m_multiTouchSignal.notify(ETouchMove, m_lastMousePosition, 1, static_cast<unsigned>(kSimulatedTouchId));
}

void InputDispatcher::onMouseWheel(float delta) {
    ScreenFocusInfo* focus = getScreenFocus(kMouseTouchId);
    if (!focus) return;
    HandledFocusScope scope(focus);
    getHost()->scrollKeyboardFocus(delta);
}

void InputDispatcher::processActivation(bool active) {
    clearKeyStates();
    m_activitySignal.notify(active);
}

void InputDispatcher::onWindowOpened() {
    // Without a window manager (a bare X server) the window may never be told that it is
    // active; the mouse focus must exist anyway so that clicks reach the tree.
    m_windowInactive = false;
    INSTANCE(EntityManager)->updateRootPosition();
    ensureMouseFocus(getHost()->getMouseWindowPosition());
}

bool InputDispatcher::ensureMouseFocus(const Vector2<float>& windowPosition) {
    if (getScreenFocus(kMouseTouchId)) return true;
    if (isMultiTouchSupported() || m_windowInactive) return false;
    beginTouch(windowPosition, 1, kMouseTouchId, getHost()->getMouseCursor());
    return getScreenFocus(kMouseTouchId) != nullptr;
}

// ---- frame ----

bool InputDispatcher::processFrame(float dt) {
    InputHost* host = getHost();
    if (host->isPaused() && host->getPauseDelay() > 0.001f) {
        const float delay = host->getPauseDelay() - dt;
        if (delay <= 0.001f) {
            host->setPauseDelay(0.0f);
            host->pauseAudio();
        } else {
            host->setPauseDelay(delay);
        }
    }
    if (host->isPaused() && host->getPauseDelay() <= 0.001f && !host->isQuitRequested()) {
        m_postUpdateSignal.notify(dt);
        return false;
    }
    m_gameUpdateSignal.notify(dt);
    m_postUpdateSignal.notify(dt);
    return true;
}

void InputDispatcher::processResourcePostLoading() {
    // Finished loads are uploaded and announced here, once per frame, before the tree updates.
    if (ResourceManager::exists()) INSTANCE(ResourceManager)->processPostLoadingList();
}

void InputDispatcher::onGameUpdate(float dt) {
    processResourcePostLoading();
    EntityManager* manager = INSTANCE(EntityManager);
    manager->update(dt);
    if (!ScreenFocusInfo::m_handledScreenFocus) updateScreenFocuses();
    manager->reattach();
    if (m_abortDragsRequested) {
        abortAllDrags();
        m_abortDragsRequested = false;
    }
    if (m_clearFocusesRequested) {
        QOR_ASSERT(isMultiTouchSupported());
        m_clearFocusesRequested = false;
        clearFocuses();
    }
    getHost()->applyPendingDisplayMode();
    // The root follows the base world's origin, which a display-mode change moves.
    manager->updateRootPosition();
}

void InputDispatcher::onGameRender() {
    InputHost* host = getHost();
    if (!host->beginFrame()) return;
    RenderedObject* root = INSTANCE(EntityManager)->getRoot();
    if (root) {
        root->updateGlobalState(nullptr, 1.0f, false);
        root->render();
    }
    host->endFrame();
}

void InputDispatcher::updateScreenFocuses() {
    std::vector<int> ids;
    for (const auto& item : m_activeScreenFocuses) ids.push_back(item.first);
    for (int id : ids) {
        if (m_clearFocusesRequested) break;
        ScreenFocusInfo* focus = getScreenFocus(id);
        if (!focus) continue;
        focus->update(true);
        focus->m_lastMove = Vector2<float>(0.0f, 0.0f);
    }
}

// ---- keys and buttons ----

int InputDispatcher::getKeyState(QORKey key) const {
    auto it = m_keyStates.find(key);
    if (it != m_keyStates.end()) return it->second;
    // A modifier the desktop latched or locked for the key event being delivered.
    return (m_eventModifiers & modifierOfKey(key)) ? 1 : 0;
}

void InputDispatcher::pressResponder(ScreenFocusInfo* focus, InputResponder* target) {
    target->m_isHoldingFocus = target->shouldHoldFocus();
    focus->m_pressedResponder = target;
}

void InputDispatcher::onMouseClick(QORKey button, bool pressed, int clicks) {
    if (ScreenFocusInfo::m_handledScreenFocus) return;
    if (pressed)
        m_keyStates[button] = clicks;
    else
        m_keyStates.erase(button);

    ScreenFocusInfo* focus = getScreenFocus(kMouseTouchId);
    if (!focus && ensureMouseFocus(getHost()->getMouseWindowPosition())) focus = getScreenFocus(kMouseTouchId);
    if (!focus) return;
    focus->assertValidity();
    // The pointer may have moved since the last frame aimed the focus (a move and a press in
    // one batch of window messages, as a busy machine delivers them): a press or release goes
    // to what lies under the pointer now, not to what lay there a frame ago.
    if (focus->m_lastMove.x != 0.0f || focus->m_lastMove.y != 0.0f) focus->update(false);
    const bool left = button == KeyMouseLeft;
    const bool right = button == KeyMouseRight;
    // That motion brought the pointer to the press; it is no motion of what the press begins. Left
    // in the frame's move, the next frame would tell it to a drag the press starts as its first
    // step (a scroll view thrown by the way the pointer came), on a busy machine only. A drag under
    // way keeps its moves.
    if (pressed && (left || right) && !focus->m_dragResponder) focus->m_lastMove = Vector2<float>(0.0f, 0.0f);
    QOR_ASSERT(ScreenFocusInfo::m_handledScreenFocus == NULL);
    HandledFocusScope scope(focus);

    bool normalPath = true;
    if (focus->m_dragResponder) {
        if (focus->m_dragIsSticky) {
            focus->m_clicksCount = clicks;
            if (left)
                focus->m_dragResponder->respond(pressed ? EInputDragClickBegin : EInputDragClickEnd, focus);
            else if (right)
                focus->m_dragResponder->respond(pressed ? EInputDragRightClickBegin : EInputDragRightClickEnd, focus);
        } else if (!pressed) {
            focus->finishDrag();
        }
        normalPath = focus->m_dragClickingPassed && focus->m_discardingResponder == nullptr;
    }

    if (normalPath) {
        InputResponder* target = focus->getPointedResponder();
        if (target && (left || right)) {
            focus->m_clicksCount = clicks;
            if (left && pressed) {
                pressResponder(focus, target);
                target->respond(EInputClickBegin, focus);
            } else if (left) {
                target->respond(EInputClickEnd, focus);
                focus->m_pressedResponder = nullptr;
                target->m_isHoldingFocus = false;
            } else {
                target->respond(pressed ? EInputRightClickBegin : EInputRightClickEnd, focus);
            }
            return;
        }
    }
    if (left && !pressed && focus->m_pressedResponder) {
        // The press is over even when no click end was delivered (a finished drag): release
        // the pressed responder's hold unless it is still being dragged.
        InputResponder* pressedResponder = focus->m_pressedResponder;
        focus->m_pressedResponder = nullptr;
        if (pressedResponder != focus->m_dragResponder) pressedResponder->m_isHoldingFocus = false;
    }
}

void InputDispatcher::onMouseMove(const Vector2<float>& windowPosition) {
    if (ScreenFocusInfo::m_handledScreenFocus) return;
    if (!getScreenFocus(kMouseTouchId) && !ensureMouseFocus(windowPosition)) return;
    moveTouch(windowPosition, kMouseTouchId);
}

void InputDispatcher::onActivityChange(bool active) {
    if (m_multiTouchSupported) return;
    if (active) {
        m_windowInactive = false;
        // The pointer's window position, converted to the world once (in beginTouch).
        if (!getScreenFocus(kMouseTouchId))
            beginTouch(getHost()->getMouseWindowPosition(), 1, kMouseTouchId, getHost()->getMouseCursor());
    } else {
        m_windowInactive = true;
        if (getScreenFocus(kMouseTouchId)) cancelTouch(kMouseTouchId, false);
    }
}

void InputDispatcher::onMultiTouch(int type, const Vector2<float>& windowPosition, int tap, int id) {
    switch (type) {
    case ETouchBegin: {
        CursorEntity* cursor = new TouchCursorEntity();
        cursor->setScrPosition(getHost()->screenToWorld(windowPosition));
        beginTouch(windowPosition, tap, id, cursor);
        ScreenFocusInfo* focus = getScreenFocus(id);
        if (!focus || focus->getCursor() != cursor) destroyCursor(cursor);  // the begin was refused
        break;
    }
    case ETouchMove:
        moveTouch(windowPosition, id);
        break;
    case ETouchEnd:
        if (getScreenFocus(id) && !m_clearFocusesRequested) endTouch(windowPosition, id);
        break;
    case ETouchCancel:
        if (getScreenFocus(id)) cancelTouch(id, true, tap);
        break;
    default:
        reportAssertion("NULL", __FILE__, __LINE__, "QOREngine::InputDispatcher::onMultiTouch");
        break;
    }
}

// ---- screen focuses ----

ScreenFocusInfo* InputDispatcher::getScreenFocus(int id) const {
    auto it = m_activeScreenFocuses.find(id);
    return it == m_activeScreenFocuses.end() ? nullptr : it->second;
}

ScreenFocusInfo* InputDispatcher::getScreenFocusAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_activeScreenFocuses.size())) {
        reportAssertion("0 <= index && index < screenFocuses.size()", __FILE__, __LINE__,
                        "QOREngine::getScreenFocus");
        return nullptr;
    }
    auto it = m_activeScreenFocuses.begin();
    std::advance(it, index);
    return it->second;
}

std::vector<ScreenFocusInfo*> InputDispatcher::getScreenFocuses() const {
    std::vector<ScreenFocusInfo*> focuses;
    focuses.reserve(m_activeScreenFocuses.size());
    for (const auto& item : m_activeScreenFocuses) focuses.push_back(item.second);
    return focuses;
}

void InputDispatcher::destroyCursor(CursorEntity* cursor) {
    if (!cursor || cursor->willBeDestroyed()) return;
    INSTANCE(EntityManager)->destroyEntity(cursor);
}

void InputDispatcher::beginTouch(const Vector2<float>& windowPosition, int clicks, int id, CursorEntity* cursor) {
    if (m_clearFocusesRequested) return;
    if (!m_multiTouchEnabled && !m_activeScreenFocuses.empty()) return;
    if (ScreenFocusInfo* old = getScreenFocus(id)) {
        // A touch begun twice (its end was lost): end the old record first so its focus
        // counts and latches do not keep pointing at it.
        reportAssertion("it == m_activeScreenFocuses.end()", __FILE__, __LINE__,
                        "QOREngine::InputDispatcher::beginTouch");
        cancelTouch(id, old->getCursor() != cursor);
    }
    const Vector2<float> world = getHost()->screenToWorld(windowPosition);
    ScreenFocusInfo* focus = new ScreenFocusInfo();
    m_activeScreenFocuses[id] = focus;
    QOR_ASSERT(ScreenFocusInfo::m_handledScreenFocus == NULL);
    HandledFocusScope scope(focus);
    focus->m_rawPosition = world;
    focus->m_scrPosition = world + focus->m_hotSpot;
    focus->m_lastMove = Vector2<float>(0.0f, 0.0f);
    focus->m_id = id;
    focus->m_clicksCount = clicks;
    focus->setCursor(cursor);
    InputResponder* hit = INSTANCE(EntityManager)->findResponderAt(focus->m_scrPosition, focus->m_dragResponder);
    focus->setPointedResponder(hit);
    if (isMultiTouchSupported()) {
        InputResponder* target = focus->getPointedResponder();
        if (target) {
            target->respond(EInputClickBegin, focus);
            pressResponder(focus, target);
        }
    }
}

void InputDispatcher::moveTouch(const Vector2<float>& windowPosition, int id) {
    if (m_clearFocusesRequested) return;
    ScreenFocusInfo* focus = getScreenFocus(id);
    if (focus) focus->moveTo(windowPosition);
}

void InputDispatcher::endTouch(const Vector2<float>& windowPosition, int id) {
    ScreenFocusInfo* focus = getScreenFocus(id);
    if (!focus) return;
    {
        HandledFocusScope scope(focus);
        focus->moveTo(windowPosition);
        if (focus->m_dragResponder) {
            if (focus->m_dragClickingPassed) {
                if (InputResponder* target = focus->getPointedResponder()) target->respond(EInputClickEnd, focus);
            }
            focus->finishDrag();
        } else if (InputResponder* target = focus->getPointedResponder()) {
            target->respond(EInputClickEnd, focus);
        }
        focus->releaseFocus();
    }
    auto it = m_activeScreenFocuses.find(id);
    if (it != m_activeScreenFocuses.end() && it->second == focus) m_activeScreenFocuses.erase(it);
    destroyCursor(focus->getCursor());
    delete focus;
}

void InputDispatcher::cancelTouch(int id, bool destroyCursorToo, int tap) {
    if (getHost()->getInputLogLevel() >= 2) INSTANCE(Log)->info("cancelTouch(id = %d, tap = %d)", id, tap);
    ScreenFocusInfo* focus = getScreenFocus(id);
    if (!focus) return;
    {
        HandledFocusScope scope(focus);
        focus->releaseFocus();
    }
    auto it = m_activeScreenFocuses.find(id);
    if (it != m_activeScreenFocuses.end() && it->second == focus) m_activeScreenFocuses.erase(it);
    if (destroyCursorToo) destroyCursor(focus->getCursor());
    delete focus;
}

void InputDispatcher::clearFocuses() {
    QOR_ASSERT(ScreenFocusInfo::m_handledScreenFocus == NULL);
    if (getHost()->getInputLogLevel() >= 2) INSTANCE(Log)->info("clearFocuses()");
    std::map<int, ScreenFocusInfo*> focuses;
    focuses.swap(m_activeScreenFocuses);
    for (auto& item : focuses) {
        ScreenFocusInfo* focus = item.second;
        {
            HandledFocusScope scope(focus);
            focus->releaseFocus();
        }
        // The mouse's own cursor outlives its focus (the touch simulation's switch clears every
        // focus), as when its touch is cancelled; a touch's cursor goes with its touch.
        if (focus->getCursor() != getHost()->getMouseCursor()) destroyCursor(focus->getCursor());
        delete focus;
    }
}

void InputDispatcher::abortAllDrags() {
    for (ScreenFocusInfo* focus : getScreenFocuses()) {
        if (!focus->m_dragResponder) continue;
        HandledFocusScope scope(focus);
        focus->abortDrag();
    }
}

void InputDispatcher::cancelRespondingTreeFocuses(InputResponder* treeRoot) {
    if (!QOR_CHECK(treeRoot != NULL)) return;
    InputResponder* game = EntityManager::exists() ? INSTANCE(EntityManager)->getGameRoot() : nullptr;
    auto inTree = [treeRoot](InputResponder* r) { return r && r->hasAscendant(treeRoot); };
    for (ScreenFocusInfo* focus : getScreenFocuses()) {
        HandledFocusScope scope(focus);
        if (focus->m_dragResponder) focus->m_dragResponder->assertValidity();
        if (focus->m_dragResponder && inTree(focus->m_dragResponder)) {
            focus->abortDrag();
            focus->setPointedResponder(game);
        } else if (focus->m_dragResponder &&
                   (inTree(focus->m_dragPointedResponder) || inTree(focus->m_pointedResponder))) {
            if (focus->m_dragPointedResponder != game) focus->switchDragFocus(game, focus->m_dragFocusingPassed);
        } else if (!focus->m_dragResponder && inTree(focus->m_pointedResponder)) {
            focus->setPointedResponder(game);
        }
        // Nothing may keep pointing into a subtree that is about to be deleted.
        if (inTree(focus->m_pointedResponder)) focus->setPointedResponder(game);
        if (inTree(focus->m_dragPointedResponder)) focus->m_dragPointedResponder = nullptr;
        if (inTree(focus->m_pressedResponder)) focus->m_pressedResponder = game;
    }
}

void InputDispatcher::setTouchSimulation(bool on) {
    if (on == m_touchSimulation) return;
    m_touchSimulation = on;
    if (on) {
        if (CursorEntity* cursor = getHost()->getMouseCursor()) cursor->setVisibleSystemCursor(true);
        getHost()->setVisibleSystemCursor(true);
    }
    if (isMultiTouchSupported()) m_clearFocusesRequested = true;
}

void InputDispatcher::setMultiTouchEnabled(bool enabled) {
    m_multiTouchEnabled = enabled;
    if (!enabled && isMultiTouchSupported()) m_clearFocusesRequested = true;
}

void InputDispatcher::cancelScreenFocuses() {
    if (isMultiTouchSupported()) m_clearFocusesRequested = true;
}

}  // namespace QOREngine
