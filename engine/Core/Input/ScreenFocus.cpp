/*
 * Tracks what one pointer lies over and what it drags, and turns changes of either into input
 * events for the responders concerned. moveTo only stores a position; update then hit-tests it and
 * passes the result to setPointedResponder, or to switchDragFocus while a drag runs. The raw focus
 * (m_pointedResponder) and the drag focus (m_dragPointedResponder) are separate, and a drag leaves
 * the raw one empty unless m_dragFocusingPassed is set. Event handlers may start or end drags and
 * move the focus from inside these methods, so members are read again after an event is sent. Both
 * focuses must be released before a record is destroyed.
 */
#include "Core/Input/ScreenFocus.h"

#include <vector>

#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "GUI/Cursor/CursorEntity.h"
#include "GameObjects/RenderedObject.h"

namespace QOREngine {

ScreenFocusInfo* ScreenFocusInfo::m_handledScreenFocus = nullptr;
ScreenFocusInfo* ScreenFocusInfo::s_dragTerminatingFocus = nullptr;

namespace {

int inputLogLevel() { return InputDispatcher::getHost()->getInputLogLevel(); }

// Null without an entity manager; setPointedResponder takes that as pointing at nothing, so a drag
// can still end then.
InputResponder* rootEntity() { return EntityManager::exists() ? INSTANCE(EntityManager)->getRoot() : nullptr; }
InputResponder* gameEntity() { return EntityManager::exists() ? INSTANCE(EntityManager)->getGameRoot() : nullptr; }

// The format must hold exactly one %s, for the names chain. Level 1 writes the row, level 2 adds
// the script call stack.
void logDragStep(const char* format, InputResponder* responder) {
    const int level = inputLogLevel();
    if (level < 1) return;
    INSTANCE(Log)->info(format, responder ? responder->getNamesChain(false).c_str() : "(NULL)");
    if (level >= 2) InputDispatcher::getHost()->printScriptCallStack();
}

// Marks a record as ending its drag, which makes endDrag refuse a second end of it. The previous
// mark is restored, because a handler may end another record's drag meanwhile.
struct DragTerminatingScope {
    ScreenFocusInfo* previous;
    explicit DragTerminatingScope(ScreenFocusInfo* focus) : previous(ScreenFocusInfo::s_dragTerminatingFocus) {
        ScreenFocusInfo::s_dragTerminatingFocus = focus;
    }
    ~DragTerminatingScope() { ScreenFocusInfo::s_dragTerminatingFocus = previous; }
};

}  // namespace

ScreenFocusInfo::ScreenFocusInfo() = default;

// Expects releaseFocus to have emptied the drag and the pointed responder. The static pointers are
// cleared so that they do not outlive the record.
ScreenFocusInfo::~ScreenFocusInfo() {
    QOR_ASSERT(m_dragResponder == NULL);
    QOR_ASSERT(m_pointedResponder == NULL);
    m_pressedResponder = nullptr;
    if (m_handledScreenFocus == this) m_handledScreenFocus = nullptr;
    if (s_dragTerminatingFocus == this) s_dragTerminatingFocus = nullptr;
}

CursorEntity* ScreenFocusInfo::getCursor() const { return m_cursor.isAlive() ? m_cursor.rawPointer() : nullptr; }

void ScreenFocusInfo::setCursor(CursorEntity* cursor) { m_cursor = LuaCheckedPtr<CursorEntity>(cursor); }

// Compares the two parent chains from their topmost ends and keeps the last match. For root >
// window > button and root > window > list that is window. Each chain includes its own responder,
// so when a lies above b the result is a; with different topmost responders, or a null one, it is
// null.
InputResponder* ScreenFocusInfo::findCommonAscendant(InputResponder* a, InputResponder* b) {
    if (!a || !b) return nullptr;
    std::vector<InputResponder*> chainA, chainB;
    for (InputResponder* r = a; r; r = r->m_inputParent) chainA.push_back(r);
    for (InputResponder* r = b; r; r = r->m_inputParent) chainB.push_back(r);
    InputResponder* common = nullptr;
    auto ia = chainA.rbegin();
    auto ib = chainB.rbegin();
    for (; ia != chainA.rend() && ib != chainB.rend() && *ia == *ib; ++ia, ++ib) common = *ia;
    return common;
}

void ScreenFocusInfo::setPointedResponder(InputResponder* responder) {
    assertValidity();
    InputResponder* old = m_pointedResponder;
    InputResponder* common = findCommonAscendant(old, responder);
    // During a drag that does not pass the raw focus on, the pointer and the counts still change
    // but no focus event is sent.
    const bool sendFocus = !m_dragResponder || m_dragFocusingPassed;
    if (old) {
        // A handler of the leaving that moved the focus itself (a drag it started) took the old
        // responder's count down and pointed the focus where it stays.
        if (sendFocus && !tellLeaving(old, common)) return;
        old->decreaseFocusesCount(1);
    }
    // Stored before EInputFocusIn goes out, so its handler sees the new state and may move the
    // focus on.
    m_pointedResponder = responder;
    if (responder) {
        responder->increaseFocusesCount(1);
        if (sendFocus) responder->respond(EInputFocusIn, this, nullptr, common);
    }
}

// Suppose a handler of old's leaving starts a drag: startDrag calls setPointedResponder(nullptr),
// which comes back here, gets true without a second event, lowers the count and clears the focus.
// The outer call then finds m_pointedResponder changed and answers false, so its caller drops its
// own target.
bool ScreenFocusInfo::tellLeaving(InputResponder* old, InputResponder* stop) {
    if (old == m_leavingResponder) return true;
    InputResponder* const outer = m_leavingResponder;
    m_leavingResponder = old;
    old->respond(EInputFocusOut, this, nullptr, stop);
    m_leavingResponder = outer;
    return m_pointedResponder == old;
}

void ScreenFocusInfo::update(bool sendKeepEvents) {
    assertValidity();
    QOR_ASSERT(m_handledScreenFocus == NULL);
    HandledFocusScope scope(this);
    InputResponder* hit = INSTANCE(EntityManager)->findResponderAt(m_scrPosition, m_dragResponder);
    if (m_dragResponder) {
        if (sendKeepEvents) m_dragResponder->respond(EInputDragFocusKeep, this);
        // Checked again because the handler of the keep event may have ended the drag.
        if (m_dragResponder && hit != m_dragPointedResponder) switchDragFocus(hit, m_dragFocusingPassed);
    } else {
        QOR_ASSERT(m_pointedResponder != NULL);
        if (sendKeepEvents && m_pointedResponder) {
            // The copy makes both events go to the same responder, even if the first handler moves
            // the focus.
            InputResponder* pointed = m_pointedResponder;
            pointed->respond(EInputFocusKeep, this);
            pointed->respond(EInputSlide, this);
        }
        // The hit is ignored if a keep handler has just started a drag, or while the pointed
        // responder holds the focus.
        if (!m_dragResponder && hit != m_pointedResponder &&
            !(m_pointedResponder && m_pointedResponder->m_isHoldingFocus))
            setPointedResponder(hit);
    }
    updateCursorState();
}

// The events go to the dragged responder, not to the one beneath it. EInputDragFocusOut is sent
// while m_dragPointedResponder still names the old target, EInputDragFocusIn once it names the new
// one.
void ScreenFocusInfo::switchDragFocus(InputResponder* responder, bool passRawFocus) {
    assertValidity();
    if (!QOR_CHECK(m_dragResponder != NULL)) return;
    QOR_ASSERT(responder != m_dragPointedResponder);
    if (m_dragPointedResponder) m_dragResponder->respond(EInputDragFocusOut, this);
    m_dragPointedResponder = responder;
    if (passRawFocus) setPointedResponder(responder);
    if (responder && m_dragResponder) m_dragResponder->respond(EInputDragFocusIn, this);
}

bool ScreenFocusInfo::startDrag(InputResponder* dragResponder) {
    assertValidity();
    if (!QOR_CHECK(dragResponder != NULL)) return false;
    // Nothing tells the record of the end of an entity that is already going (its subtree's
    // focuses were released before its onDestroy): dragging it would leave a freed responder.
    if (Entity* entity = dragResponder->asEntity(); entity && entity->isGoing()) {
        INSTANCE(Log)->warning("No drag starts on %s: it is being destroyed.", entity->getNamesChain(false).c_str());
        return false;
    }
    // A second drag ends the first one, so its holder's latch does not stay set.
    if (m_dragResponder) abortDrag();
    if (m_dragResponder) return false;  // the first drag could not be ended (we are inside its end)
    logDragStep("+> Starting drag on %s", dragResponder);
    m_dragIsSticky = false;
    m_dragResponder = dragResponder;
    dragResponder->m_isHoldingFocus = true;
    if (m_pointedResponder && !m_dragFocusingPassed) {
        // Set just for this call: with the drag already recorded, setPointedResponder would
        // otherwise clear the focus without sending EInputFocusOut.
        m_dragFocusingPassed = true;
        setPointedResponder(nullptr);
        m_dragFocusingPassed = false;
        if (m_dragResponder != dragResponder) return true;  // ended by a handler meanwhile
        InputResponder* hit = INSTANCE(EntityManager)->findResponderAt(m_scrPosition, m_dragResponder);
        switchDragFocus(hit, false);
    }
    return true;
}

bool ScreenFocusInfo::startStickyDrag(InputResponder* dragResponder) {
    if (!startDrag(dragResponder)) return false;
    // Has to follow startDrag, which clears the flag.
    m_dragIsSticky = true;
    if (inputLogLevel() >= 1) INSTANCE(Log)->info("+> Drag is sticky");
    return true;
}

bool ScreenFocusInfo::finishDrag() {
    assertValidity();
    return endDrag("+> Finishing drag on %s", EInputDragFinish, true);
}

bool ScreenFocusInfo::abortDrag() {
    assertValidity();
    return endDrag("+> Aborting drag on %s", EInputDragAbort, false);
}

bool ScreenFocusInfo::endDrag(const char* logFormat, InputEvent event, bool pointAtGame) {
    // A handler of the finish or abort event that tries to end the same drag again is turned away
    // here.
    if (s_dragTerminatingFocus == this) return false;
    if (!m_dragResponder) return false;  // nothing to end
    DragTerminatingScope scope(this);
    logDragStep(logFormat, m_dragResponder);
    m_dragResponder->respond(event, this);
    // The handler may already have called terminateDrag itself.
    if (m_dragResponder) terminateDrag();
    if (pointAtGame) setPointedResponder(gameEntity());
    return true;
}

void ScreenFocusInfo::terminateDrag() {
    assertValidity();
    if (!QOR_CHECK(m_dragResponder != NULL)) return;
    if (m_dragPointedResponder) m_dragResponder->respond(EInputDragFocusOut, this);
    if (m_dragResponder) m_dragResponder->m_isHoldingFocus = false;
    m_dragResponder = nullptr;
    m_dragPointedResponder = nullptr;
    // Such a drag kept the raw focus empty, while update expects a pointed responder outside a
    // drag, so the root takes it. m_dragResponder is already null here, so the root does hear
    // EInputFocusIn.
    if (!m_dragFocusingPassed) {
        QOR_ASSERT(m_pointedResponder == NULL);
        setPointedResponder(rootEntity());
    }
    // Reset last, since the test above reads it; passing has to be asked for again for the next
    // drag.
    m_dragFocusingPassed = false;
    m_dragClickingPassed = false;
}

void ScreenFocusInfo::releaseFocus() {
    assertValidity();
    // A handler of the drag's end or of the pointer's leaving may start a drag or point the focus
    // anew (the end of a drag points it at the root): the record lets go of that too, in a few
    // turns (each tells only what it lets go of).
    for (int turn = 0; turn < 3 && (m_dragResponder || m_pointedResponder); ++turn) {
        if (m_dragResponder) abortDrag();
        if (m_pointedResponder && !m_dragResponder) setPointedResponder(nullptr);
    }
}

void ScreenFocusInfo::moveTo(const Vector2<float>& windowPosition) {
    assertValidity();
    const Vector2<float> world = InputDispatcher::getHost()->screenToWorld(windowPosition);
    // Adds up over several calls: moves of (3,0) and (2,1) give (5,1). It needs the old
    // m_rawPosition, so it comes before the assignment.
    m_lastMove = m_lastMove + (world - m_rawPosition);
    m_rawPosition = world;
    // Hit tests use the point shifted by the hot spot, the cursor the unshifted one: at (100,50)
    // with a hot spot of (4,4), the test is at (104,54).
    m_scrPosition = world + m_hotSpot;
    if (CursorEntity* cursor = getCursor()) cursor->setScrPosition(world);
}

void ScreenFocusInfo::setHotSpot(const Vector2<float>& hotSpot) {
    m_hotSpot = hotSpot;
    m_scrPosition = m_rawPosition + hotSpot;
}

// When the pointer is inside a subtree that changes parent, the responder under it stays but its
// ascendants differ. The focus is set to oldParent for a moment, switched to newParent, then put
// back. Moving a button from panel A to panel B under one root thus tells A of the leaving and B
// of the entering, with the root as the stop.
void ScreenFocusInfo::onResponderReattached(InputResponder* child, InputResponder* oldParent,
                                            InputResponder* newParent) {
    assertValidity();
    const bool dragHit = m_dragPointedResponder && m_dragPointedResponder->hasAscendant(child);
    const bool rawHit = m_pointedResponder && m_pointedResponder->hasAscendant(child);
    const int level = inputLogLevel();
    if (dragHit && m_dragResponder) {
        if (level >= 2)
            INSTANCE(Log)->info("Switching %s ascendant focus:\n\tfrom:  %s\n\tto  :  %s", rawHit ? "drag+raw" : "drag",
                                oldParent ? oldParent->getNamesChain(false).c_str() : "(NULL)",
                                newParent ? newParent->getNamesChain(false).c_str() : "(NULL)");
        InputResponder* savedDrag = m_dragPointedResponder;
        InputResponder* savedRaw = m_pointedResponder;
        m_dragPointedResponder = oldParent;
        if (rawHit) m_pointedResponder = oldParent;
        if (newParent != m_dragPointedResponder) switchDragFocus(newParent, rawHit);
        // Not restored once a handler has ended the drag, or getPointedResponder would go on
        // answering with it.
        if (m_dragResponder) m_dragPointedResponder = savedDrag;
        if (rawHit) m_pointedResponder = savedRaw;
    } else if (rawHit) {
        if (level >= 2)
            INSTANCE(Log)->info("Switching raw ascendant focus:\n\tfrom:  %s\n\tto  :  %s",
                                oldParent ? oldParent->getNamesChain(false).c_str() : "(NULL)",
                                newParent ? newParent->getNamesChain(false).c_str() : "(NULL)");
        InputResponder* saved = m_pointedResponder;
        m_pointedResponder = oldParent;
        setPointedResponder(newParent);
        m_pointedResponder = saved;
    }
}

// Works only while a HandledFocusScope is active; otherwise it changes nothing.
void ScreenFocusInfo::discardHandledEvent(InputResponder* lastResponder) {
    INSTANCE(InputDispatcher);
    ScreenFocusInfo* focus = m_handledScreenFocus;
    if (!focus) return;
    QOR_ASSERT(lastResponder != NULL);
    focus->m_discardingResponder = lastResponder;
}

// The nearest responder whose cursor name is not empty and is accepted by setState wins; a refused
// name passes the choice to its parent. The walk starts at the raw focus, so a drag that keeps it
// empty shows the default state.
void ScreenFocusInfo::updateCursorState() {
    CursorEntity* cursor = getCursor();
    if (!cursor || cursor->stateIsLocked()) return;
    for (InputResponder* r = m_pointedResponder; r; r = r->m_inputParent) {
        const std::string& name = r->getCursorOverName();
        if (!name.empty() && cursor->setState(name)) return;
    }
    cursor->setDefaultState();
}

}  // namespace QOREngine
