#pragma once
// The base of everything that receives pointer input: a name, the input parent events bubble
// to, the input notifications scripts connect to, and the delivery rules of respond().
#include <cstdint>
#include <string>

#include "Core/Math/Vector2.h"
#include "Core/Notification/LazyNotification.h"
#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

class Entity;
class InputResponder;
class ScreenFocusInfo;

// The pointer's screen position and one responder the hit test must not find (typically the
// responder being dragged).
struct HitTestQuery {
    Vector2<float> screenPosition;
    InputResponder* excluded = nullptr;
};

// Names one of the seventeen input notifications of a responder, in declaration order.
enum EInputEvent {
    EInputFocusIn = 0,
    EInputFocusOut,
    EInputFocusKeep,
    EInputSlide,
    EInputClickBegin,
    EInputClickEnd,
    EInputRightClickBegin,
    EInputRightClickEnd,
    EInputDragFocusIn,
    EInputDragFocusOut,
    EInputDragFocusKeep,
    EInputDragFinish,
    EInputDragAbort,
    EInputDragClickBegin,
    EInputDragClickEnd,
    EInputDragRightClickBegin,
    EInputDragRightClickEnd,
    EInputEventsCount
};
typedef EInputEvent InputEvent;

typedef Notification<void(Entity*, ScreenFocusInfo*)> InputNotification;
typedef Notification<void(Entity*, const std::string&, const std::string&)> RenameNotification;
// The members: made when first connected to.
typedef LazyNotification<void(Entity*, ScreenFocusInfo*)> InputNotificationMember;
typedef LazyNotification<void(Entity*, const std::string&, const std::string&)> RenameNotificationMember;

class InputResponder : public Validated {
public:
    InputResponder();
    InputResponder(const InputResponder&) = delete;
    InputResponder& operator=(const InputResponder&) = delete;

    virtual void setRespondable(bool respondable);
    virtual bool isRespondable() const;
    // Hit test in this responder's local space; concrete classes decide what can be hit.
    virtual InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) = 0;
    virtual ~InputResponder();

    // This responder as an entity, or null when it is none.
    virtual Entity* asEntity() { return nullptr; }

    void setName(const std::string& name);
    const std::string& getName() const { return m_name; }

    void setHandlingChildEvents(bool handling) { m_handlingChildEvents = handling; }
    void setSendEventsToParent(bool send) { m_sendEventsToParent = send; }
    void setShouldHoldFocus(bool hold) { m_shouldHoldFocus = hold; }
    void setMultiTouchable(bool multiTouchable) { m_multiTouchable = multiTouchable; }
    bool isMultiTouchable() const { return m_multiTouchable; }
    void setCursorOverName(const std::string& name) { m_cursorOverName = name; }
    const std::string& getCursorOverName() const { return m_cursorOverName; }
    int getFocusCount() const { return m_focusesCount; }
    InputResponder* getInputParent() const { return m_inputParent; }

    bool isGlobalRespondable() const;
    bool shouldHoldFocus() const;
    bool hasAscendant(const InputResponder* responder) const;

    void increaseFocusesCount(int n);
    void decreaseFocusesCount(int n);

    // "'root' (1) < 'gui'(3) < 'ok'(7)" (root first) or "'ok'(7) > 'gui'(3) > 'root' (1)".
    std::string getNamesChain(bool rootFirst) const;

    // Delivers the event here and carries it up the input parents; bubbling ends at stop.
    void respond(InputEvent event, ScreenFocusInfo* focus, InputResponder* child = nullptr,
                 InputResponder* stop = nullptr);
    // Stops the event being dispatched after the current responder.
    void discardEvent();

    InputNotificationMember& notificationFor(InputEvent event);
    // The script property name of an event ("onClickBegin"...).
    static const char* getEventPropertyName(InputEvent event);
    // The name the delivery trace uses at the current input-log level, or null for no trace.
    static const char* getEventName(InputEvent event);
    // The current nesting depth of respond (-1 outside any delivery).
    static int getRespondDepth();

    std::string m_name;
    InputResponder* m_inputParent = nullptr;

    InputNotificationMember onFocusIn;
    InputNotificationMember onFocusOut;
    InputNotificationMember onFocusKeep;
    InputNotificationMember onSlide;
    InputNotificationMember onClickBegin;
    InputNotificationMember onClickEnd;
    InputNotificationMember onRightClickBegin;
    InputNotificationMember onRightClickEnd;
    InputNotificationMember onDragFocusIn;
    InputNotificationMember onDragFocusOut;
    InputNotificationMember onDragFocusKeep;
    InputNotificationMember onDragFinish;
    InputNotificationMember onDragAbort;
    InputNotificationMember onDragClickBegin;
    InputNotificationMember onDragClickEnd;
    InputNotificationMember onDragRightClickBegin;
    InputNotificationMember onDragRightClickEnd;
    RenameNotificationMember onRename;

    Vector2<float> m_lastHitPosition;
    bool m_handlingChildEvents = false;
    bool m_sendEventsToParent = true;
    bool m_respondable = true;
    bool m_shouldHoldFocus = false;
    std::string m_cursorOverName;
    bool m_isHoldingFocus = false;
    int32_t m_focusesCount = 0;
    bool m_multiTouchable = false;

private:
    std::string namesChain(bool rootFirst, const InputResponder* stop) const;
};

}  // namespace QOREngine
