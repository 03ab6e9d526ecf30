/*
 * Delivers pointer events to a responder and carries them up its input parents, and keeps the
 * focus counts that the delivery rules depend on. respond() handles one level: it fires the
 * matching notification, then calls itself on the parent until it meets the stop responder, the
 * top of the chain, a responder that does not send the event up, or a discard. A nesting depth
 * shared by all responders tells the outermost call from the rest and indents the trace. Focus
 * counts climb the same parent links, so a parent's count includes its children's, and a
 * responder's parent must stay the same between an increase and the matching decrease.
 */
#include "Core/Input/InputResponder.h"

#include <exception>

#include <boost/format.hpp>

#include "Core/Assert.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Input/ScreenFocus.h"
#include "Core/Log/Log.h"

namespace QOREngine {

namespace {

// It is -1 outside any delivery, so the outermost respond() runs at depth 0 and each parent one
// deeper. A respond() started from inside a handler also counts as nested.
int g_respondDepth = -1;

// Restores the nesting depth however respond() is left, so one failing handler cannot skew
// the indentation, the discard record or later deliveries.
struct DepthGuard {
    int previous;
    DepthGuard() : previous(g_respondDepth) { ++g_respondDepth; }
    ~DepthGuard() { g_respondDepth = previous; }
};

// Indexed by InputEvent, so the order must follow the enum, as in the two tables below. An entry
// left out would not fail to compile: the array's size is fixed and the last slot would become a
// null member pointer.
InputNotificationMember InputResponder::*const kEventMembers[EInputEventsCount] = {
    &InputResponder::onFocusIn,         &InputResponder::onFocusOut,
    &InputResponder::onFocusKeep,       &InputResponder::onSlide,
    &InputResponder::onClickBegin,      &InputResponder::onClickEnd,
    &InputResponder::onRightClickBegin, &InputResponder::onRightClickEnd,
    &InputResponder::onDragFocusIn,     &InputResponder::onDragFocusOut,
    &InputResponder::onDragFocusKeep,   &InputResponder::onDragFinish,
    &InputResponder::onDragAbort,       &InputResponder::onDragClickBegin,
    &InputResponder::onDragClickEnd,    &InputResponder::onDragRightClickBegin,
    &InputResponder::onDragRightClickEnd,
};

const char* const kEventNames[EInputEventsCount] = {
    "onFocusIn",         "onFocusOut",         "onFocusKeep",      "onSlide",
    "onClickBegin",      "onClickEnd",         "onRightClickBegin", "onRightClickEnd",
    "onDragFocusIn",     "onDragFocusOut",     "onDragFocusKeep",  "onDragFinish",
    "onDragAbort",       "onDragClickBegin",   "onDragClickEnd",   "onDragRightClickBegin",
    "onDragRightClickEnd",
};

// The input-log level from which the trace names an event (3: never).
const int kEventTraceLevel[EInputEventsCount] = {2, 2, 3, 3, 1, 1, 1, 1, 2, 2, 3, 1, 1, 1, 1, 1, 1};

std::string chainOrNull(const InputResponder* responder) {
    return responder ? responder->getNamesChain(false) : std::string("(null)");
}

}  // namespace

InputResponder::InputResponder() : m_name("InputResponder") {}

InputResponder::~InputResponder() { assertValidity(); }

void InputResponder::setRespondable(bool respondable) {
    assertValidity();
    m_respondable = respondable;
}

bool InputResponder::isRespondable() const {
    assertValidity();
    return m_respondable;
}

// There is no test for an unchanged name: setting the same name again still fires onRename.
void InputResponder::setName(const std::string& name) {
    assertValidity();
    if (onRename.hasSlots()) {
        // Handlers still read the old name through getName().
        onRename.notify(asEntity(), m_name, name);
    }
    m_name = name;
}

// One unrespondable ancestor switches off everything below it. The flag is read directly, so an
// override of isRespondable() has no say here.
bool InputResponder::isGlobalRespondable() const {
    assertValidity();
    if (!m_respondable) return false;
    return m_inputParent ? m_inputParent->isGlobalRespondable() : true;
}

// A parent's wish to hold the focus counts only while this responder sends its events up;
// otherwise its own flag decides alone.
bool InputResponder::shouldHoldFocus() const {
    assertValidity();
    if (m_shouldHoldFocus) return true;
    return m_sendEventsToParent && m_inputParent && m_inputParent->shouldHoldFocus();
}

// The walk starts at this responder, so it counts as its own ascendant. Null is never found.
bool InputResponder::hasAscendant(const InputResponder* responder) const {
    for (const InputResponder* r = this; r; r = r->m_inputParent) {
        r->assertValidity();
        if (r == responder) return true;
    }
    return false;
}

// Adds n to every ancestor as well. With one touch on each of two sibling buttons, each button
// counts 1 and their parent 2, which is the number respond() tests for multi-touch.
void InputResponder::increaseFocusesCount(int n) {
    assertValidity();
    if (m_focusesCount < 0)
        reportAssertion("m_focusesCount >= 0", __FILE__, __LINE__, "QOREngine::InputResponder::increaseFocusesCount");
    if (m_inputParent) m_inputParent->increaseFocusesCount(n);
    m_focusesCount += n;
}

void InputResponder::decreaseFocusesCount(int n) {
    assertValidity();
    if (m_inputParent) m_inputParent->decreaseFocusesCount(n);
    m_focusesCount -= n;
    // The last focus leaving releases the holding latch, at each level separately: a parent with
    // another focused child keeps its own.
    if (m_focusesCount == 0) {
        m_isHoldingFocus = false;
    } else if (m_focusesCount < 0) {
        // The count stays negative (and the latch untouched) so the fault stays visible.
        reportAssertion("m_focusesCount >= 0", __FILE__, __LINE__, "QOREngine::InputResponder::decreaseFocusesCount");
    }
}

std::string InputResponder::getNamesChain(bool rootFirst) const { return namesChain(rootFirst, nullptr); }

// The chain ends at the root or at stop, which is itself included. That last element is the one
// written with a space before its id; the others are added around it as the recursion returns.
std::string InputResponder::namesChain(bool rootFirst, const InputResponder* stop) const {
    const unsigned long long id = static_cast<unsigned long long>(m_valId);
    if (!m_inputParent || this == stop) return (boost::format("'%1%' (%2%)") % m_name % id).str();
    const std::string parentChain = m_inputParent->namesChain(rootFirst, stop);
    if (rootFirst) return (boost::format("%1% < '%2%'(%3%)") % parentChain % m_name % id).str();
    return (boost::format("'%1%'(%2%) > %3%") % m_name % id % parentChain).str();
}

// An event out of range yields onFocusKeep, so the returned reference is always to a real member.
// respond() has already rejected such values before it gets here.
InputNotificationMember& InputResponder::notificationFor(InputEvent event) {
    if (event < 0 || event >= EInputEventsCount) event = EInputFocusKeep;
    return this->*kEventMembers[event];
}

const char* InputResponder::getEventPropertyName(InputEvent event) {
    if (event < 0 || event >= EInputEventsCount) return "";
    return kEventNames[event];
}

const char* InputResponder::getEventName(InputEvent event) {
    if (event < 0 || event >= EInputEventsCount) return nullptr;
    // At level 1 onClickBegin (1) is traced and onFocusIn (2) is not; onSlide (3) needs a level
    // above the documented 0 to 2.
    const int level = InputDispatcher::getHost()->getInputLogLevel();
    return level >= kEventTraceLevel[event] ? kEventNames[event] : nullptr;
}

int InputResponder::getRespondDepth() { return g_respondDepth; }

void InputResponder::respond(InputEvent event, ScreenFocusInfo* focus, InputResponder* child, InputResponder* stop) {
    assertValidity();
    if (event < 0 || event >= EInputEventsCount) {
        reportAssertion("event < EInputEventsCount", __FILE__, __LINE__, "QOREngine::InputResponder::respond");
        return;
    }
    DepthGuard depthGuard;
    const int depth = g_respondDepth;
    // Only the outermost call clears the discard record. Clearing it at each level would erase a
    // discard that the levels above still have to see.
    if (depth == 0 && focus) focus->m_discardingResponder = nullptr;

    const char* eventName = getEventName(event);
    const int indent = 2 * depth;

    // Tested before the delivery, so the stop responder does not receive the event itself.
    if (this == stop) {
        if (eventName)
            INSTANCE(Log)->info("%*s+ %s - stopped on %s", indent, "", eventName, getNamesChain(false).c_str());
        return;
    }

    // These three focus events ignore both m_handlingChildEvents and m_sendEventsToParent, so
    // ancestors hear them whatever their flags. The drag focus events are not among them and obey
    // the flags.
    const bool isFocusEvent = event == EInputFocusIn || event == EInputFocusKeep || event == EInputFocusOut;
    const bool acceptsChildEvent = m_handlingChildEvents || isFocusEvent;

    if (depth == 0 && eventName && focus) {
        INSTANCE(Log)->info(
            "\nResponding for %s:\n\tm_dragResponder = %s\n\tm_pointedResponder = %s\n\tm_dragPointedResponder = %s",
            eventName, chainOrNull(focus->m_dragResponder).c_str(), chainOrNull(focus->m_pointedResponder).c_str(),
            chainOrNull(focus->m_dragPointedResponder).c_str());
    }

    // Ignoring a child's event skips only this level's handlers; the climb goes on. With the
    // default flags a click on 'ok' passes silently through 'gui' and on to 'root'.
    if (child && !acceptsChildEvent) {
        if (eventName)
            INSTANCE(Log)->info("%*s+ %s - CHILD EVENT IGNORED BY '%s'", indent, "", eventName, m_name.c_str());
    } else {
        if (eventName) INSTANCE(Log)->info("%*s+ %s '%s'", indent, "", eventName, m_name.c_str());
        const bool isClick = event == EInputClickBegin || event == EInputClickEnd || event == EInputRightClickBegin ||
                             event == EInputRightClickEnd;
        // The count includes focuses on descendants, so a second touch on another child also mutes
        // this responder's clicks. Other events, drag clicks included, still arrive.
        if (m_focusesCount > 1 && !m_multiTouchable && isClick) {
            if (eventName)
                INSTANCE(Log)->info("%*s+ %s - MULTI TOUCH IGNORED BY '%s'", indent, "", eventName, m_name.c_str());
        } else {
            // A throwing handler is logged and the event still goes on to the parent. The log
            // takes the name from kEventNames because eventName is null when the event is not
            // traced.
            try {
                notificationFor(event).notify(asEntity(), focus);
            } catch (const std::exception& e) {
                INSTANCE(Log)->error("Input handler '%s' of '%s' failed: %s", kEventNames[event], m_name.c_str(),
                                     e.what());
            } catch (...) {
                INSTANCE(Log)->error("Input handler '%s' of '%s' failed.", kEventNames[event], m_name.c_str());
            }
        }
    }

    const bool sendUp = m_sendEventsToParent || isFocusEvent;
    // Read after the handlers have run, so that a discard made by one of them takes effect at this
    // level. Without a focus there is no record and nothing can be discarded.
    const bool discarded = focus && focus->m_discardingResponder != nullptr;
    if (m_inputParent && sendUp && !discarded) {
        m_inputParent->respond(event, focus, this, stop);
        return;
    }
    // From here on there is only tracing. Reaching the top of the chain with the event neither
    // held back nor discarded writes nothing.
    if (!eventName) return;
    if (!sendUp) {
        INSTANCE(Log)->info("%*s+ %s - NOT SENT TO %s", indent + 2, "", eventName,
                            m_inputParent ? m_inputParent->getNamesChain(false).c_str() : "(NULL)");
    } else if (discarded) {
        INSTANCE(Log)->info("%*s+ %s - EVENT DISCARDED BEFORE %s", indent + 2, "", eventName,
                            m_inputParent ? m_inputParent->getNamesChain(false).c_str() : "(NULL)");
    }
}

void InputResponder::discardEvent() {
    assertValidity();
    ScreenFocusInfo::discardHandledEvent(this);
}

}  // namespace QOREngine
