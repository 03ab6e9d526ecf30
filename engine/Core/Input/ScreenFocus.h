#pragma once
// The record of one pointer (the mouse, a simulated or a native touch): what lies under it,
// what it drags, what it pressed, and the focus, drag and drop events it sends each frame.
#include "Core/Input/InputResponder.h"
#include "Core/Math/Vector2.h"
#include "Core/Pointers/LuaCheckedPtr.h"

namespace QOREngine {

class CursorEntity;

class ScreenFocusInfo : public Validated {
public:
    ScreenFocusInfo();
    ~ScreenFocusInfo();
    ScreenFocusInfo(const ScreenFocusInfo&) = delete;
    ScreenFocusInfo& operator=(const ScreenFocusInfo&) = delete;

    // The per-frame re-hit-test.
    void update(bool sendKeepEvents);
    // Moves the pointer (window position); the next update hit-tests.
    void moveTo(const Vector2<float>& windowPosition);
    void setPointedResponder(InputResponder* responder);
    void switchDragFocus(InputResponder* responder, bool passRawFocus);
    static InputResponder* findCommonAscendant(InputResponder* a, InputResponder* b);

    // Drags; each answers false when refused (no responder, or no drag to end).
    bool startDrag(InputResponder* responder);
    bool startStickyDrag(InputResponder* responder);
    bool finishDrag();
    bool abortDrag();
    void terminateDrag();
    void releaseFocus();

    void onResponderReattached(InputResponder* child, InputResponder* oldParent, InputResponder* newParent);
    static void discardHandledEvent(InputResponder* lastResponder);
    void updateCursorState();

    // The cursor showing this pointer, or null (also when it was destroyed meanwhile).
    CursorEntity* getCursor() const;
    void setCursor(CursorEntity* cursor);
    // The drag-pointed responder during a drag, else the pointed responder.
    InputResponder* getPointedResponder() const {
        return m_dragPointedResponder ? m_dragPointedResponder : m_pointedResponder;
    }
    InputResponder* getRawPointedResponder() const { return m_pointedResponder; }
    InputResponder* getDragResponder() const { return m_dragResponder; }
    InputResponder* getPressedResponder() const { return m_pressedResponder; }
    const Vector2<float>& getScrPosition() const { return m_scrPosition; }
    const Vector2<float>& getLastMove() const { return m_lastMove; }
    int getClicksCount() const { return m_clicksCount; }
    int getId() const { return m_id; }
    bool dragIsSticky() const { return m_dragIsSticky; }
    void setDragFocusingPassed(bool passed) { m_dragFocusingPassed = passed; }
    bool dragFocusingIsPassed() const { return m_dragFocusingPassed; }
    void setDragClickingPassed(bool passed) { m_dragClickingPassed = passed; }
    bool dragClickingIsPassed() const { return m_dragClickingPassed; }
    void setHotSpot(const Vector2<float>& hotSpot);
    const Vector2<float>& getHotSpot() const { return m_hotSpot; }

    InputResponder* m_dragResponder = nullptr;
    InputResponder* m_pressedResponder = nullptr;
    InputResponder* m_pointedResponder = nullptr;
    InputResponder* m_dragPointedResponder = nullptr;
    InputResponder* m_discardingResponder = nullptr;
    // The responder being told that the pointer leaves it, null otherwise.
    InputResponder* m_leavingResponder = nullptr;
    Vector2<float> m_lastMove;
    int m_id = -1;
    Vector2<float> m_rawPosition;
    Vector2<float> m_scrPosition;
    Vector2<float> m_hotSpot;
    int m_clicksCount = 0;
    bool m_dragIsSticky = false;
    bool m_dragFocusingPassed = false;
    bool m_dragClickingPassed = false;

    // The record whose event is being dispatched, null otherwise.
    static ScreenFocusInfo* m_handledScreenFocus;
    // The record inside finishDrag or abortDrag.
    static ScreenFocusInfo* s_dragTerminatingFocus;

private:
    // Tells `old` that the pointer leaves it (stopping at `stop`), unless it is being told so now:
    // a handler of that leaving that moves the pointer's focus itself (starts a drag) does not
    // make it hear the same leaving again. False when the handler moved the focus meanwhile.
    bool tellLeaving(InputResponder* old, InputResponder* stop);

    // The shared part of finishDrag and abortDrag: delivers the event to the drag responder and
    // ends the drag (then points at "game" when asked); false when there is no drag to end or
    // this record is already ending one.
    bool endDrag(const char* logFormat, InputEvent event, bool pointAtGame);

    // Held through the liveness record: a script may destroy a touch cursor it got from
    // getCursor, and the record must not write to it afterwards.
    LuaCheckedPtr<CursorEntity> m_cursor;
};

// Makes a record the handled one for a scope and restores the previous one afterwards.
class HandledFocusScope {
public:
    explicit HandledFocusScope(ScreenFocusInfo* focus) : m_previous(ScreenFocusInfo::m_handledScreenFocus) {
        ScreenFocusInfo::m_handledScreenFocus = focus;
    }
    ~HandledFocusScope() { ScreenFocusInfo::m_handledScreenFocus = m_previous; }
    HandledFocusScope(const HandledFocusScope&) = delete;
    HandledFocusScope& operator=(const HandledFocusScope&) = delete;

private:
    ScreenFocusInfo* m_previous;
};

}  // namespace QOREngine
