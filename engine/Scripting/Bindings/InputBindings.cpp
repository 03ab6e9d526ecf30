// Script class "ScreenFocus" and the input dispatcher's script functions.
#include <stdexcept>

#include "Core/Assert.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Input/ScreenFocus.h"
#include "Core/Entity/Entity.h"
#include "GUI/Cursor/CursorEntity.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/NotificationBindings.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// Exposes each pointer contact's ScreenFocusInfo and the InputDispatcher to Lua. The free
// functions taking a ScreenFocusInfo become methods of the script class, with the focus as self;
// those without one become global functions that ask the dispatcher on every call. Engine pointers
// leave here wrapped in LuaCheckedPtr, and a responder passes through asEntity first, so a null
// responder gives an empty pointer. registerInputBindings ties it together when the script
// interface is set up.
LuaCheckedPtr<Entity> asEntity(InputResponder* responder) {
    return LuaCheckedPtr<Entity>(responder ? responder->asEntity() : nullptr);
}

float getScrX(const ScreenFocusInfo& focus) { return focus.getScrPosition().x; }
float getScrY(const ScreenFocusInfo& focus) { return focus.getScrPosition().y; }
LuaCheckedPtr<Entity> getPointedResponder(const ScreenFocusInfo& focus) {
    return asEntity(focus.getPointedResponder());
}
LuaCheckedPtr<Entity> getDragResponder(const ScreenFocusInfo& focus) { return asEntity(focus.getDragResponder()); }
LuaCheckedPtr<CursorEntity> getCursor(const ScreenFocusInfo& focus) {
    CursorEntity* cursor = focus.getCursor();
    // The assertion only reports: execution goes on, and the script receives an empty pointer, so
    // it still has to cope with having no cursor.
    if (!cursor) reportAssertion("m_cursor != NULL", __FILE__, __LINE__, "QOREngine::ScreenFocusInfo::getCursor");
    return LuaCheckedPtr<CursorEntity>(cursor);
}
bool startDrag(ScreenFocusInfo& focus, InputResponder* responder) {
    // Runs before the focus is touched, so an error thrown here leaves the drag unstarted. A null
    // responder is passed on as a null entity, and the string names the script call.
    requireNotGoing(responder ? responder->asEntity() : nullptr, "startDrag");
    return focus.startDrag(responder);
}
bool startStickyDrag(ScreenFocusInfo& focus, InputResponder* responder) {
    // The same guard as in startDrag, under this call's own script name; it has to stay ahead of
    // the focus call.
    requireNotGoing(responder ? responder->asEntity() : nullptr, "startStickyDrag");
    return focus.startStickyDrag(responder);
}
bool finishDrag(ScreenFocusInfo& focus) { return focus.finishDrag(); }
// Takes two numbers and builds the vector here, so a script can set the hot spot without creating
// a Vector2f.
void setHotSpotXY(ScreenFocusInfo& focus, float x, float y) { focus.setHotSpot(Vector2f(x, y)); }
float getHotSpotX(const ScreenFocusInfo& focus) { return focus.getHotSpot().x; }
float getHotSpotY(const ScreenFocusInfo& focus) { return focus.getHotSpot().y; }

LuaCheckedPtr<ScreenFocusInfo> getHandledScreenFocus() {
    // Reads the static pointer afresh at each call, so the result reflects the focus set at that
    // moment and may be empty.
    return LuaCheckedPtr<ScreenFocusInfo>(ScreenFocusInfo::m_handledScreenFocus);
}
// The upper bound for getScreenFocus: with a count of 2, the valid indices are 0 and 1.
int getScreenFocusesCount() { return INSTANCE(InputDispatcher)->getScreenFocusesCount(); }
// nil (after the assertion) for an index outside 0 to count-1.
LuaCheckedPtr<ScreenFocusInfo> getScreenFocus(int index) {
    return LuaCheckedPtr<ScreenFocusInfo>(INSTANCE(InputDispatcher)->getScreenFocusAt(index));
}
bool isMultiTouchEnabled() { return INSTANCE(InputDispatcher)->isMultiTouchEnabled(); }
void setMultiTouchEnabled(bool enabled) { INSTANCE(InputDispatcher)->setMultiTouchEnabled(enabled); }
void cancelScreenFocuses() { INSTANCE(InputDispatcher)->cancelScreenFocuses(); }
void abortDrags() { INSTANCE(InputDispatcher)->requestAbortDrags(); }

}  // namespace

void registerInputBindings(lua_State* L) {
    using namespace luabind;
    // An unnamed module puts the class and the functions after it into Lua's global table.
    // LuaCheckedPtr is the holder type, matching what the functions above return.
    module(L)[
        class_<ScreenFocusInfo, LuaCheckedPtr<ScreenFocusInfo>>("ScreenFocus")
            .def("getScrPosition", &valueOf<ScreenFocusInfo, &ScreenFocusInfo::getScrPosition>)
            .def("getHitPosition", &valueOf<ScreenFocusInfo, &ScreenFocusInfo::getScrPosition>)
            .def("getScrX", &getScrX)
            .def("getScrY", &getScrY)
            .def("getClicksCount", &ScreenFocusInfo::getClicksCount)
            .def("getLastMove", &valueOf<ScreenFocusInfo, &ScreenFocusInfo::getLastMove>)
            .def("getPointedResponder", &getPointedResponder)
            .def("getDragResponder", &getDragResponder)
            .def("getCursor", &getCursor)
            .def("startDrag", &startDrag)
            .def("startStickyDrag", &startStickyDrag)
            .def("dragIsSticky", &ScreenFocusInfo::dragIsSticky)
            .def("finishDrag", &finishDrag)
            .def("setDragFocusingPassed", &ScreenFocusInfo::setDragFocusingPassed)
            .def("dragFocusingIsPassed", &ScreenFocusInfo::dragFocusingIsPassed)
            .def("setDragClickingPassed", &ScreenFocusInfo::setDragClickingPassed)
            .def("dragClickingIsPassed", &ScreenFocusInfo::dragClickingIsPassed)
            .def("setHotSpot", &ScreenFocusInfo::setHotSpot)
            .def("setHotSpotXY", &setHotSpotXY)
            .def("getHotSpot", &valueOf<ScreenFocusInfo, &ScreenFocusInfo::getHotSpot>)
            .def("getHotSpotX", &getHotSpotX)
            .def("getHotSpotY", &getHotSpotY),
        def("getHandledScreenFocus", &getHandledScreenFocus),
        def("getScreenFocusesCount", &getScreenFocusesCount),
        def("getScreenFocus", &getScreenFocus),
        def("isMultiTouchEnabled", &isMultiTouchEnabled),
        def("setMultiTouchEnabled", &setMultiTouchEnabled),
        def("cancelScreenFocuses", &cancelScreenFocuses),
        def("abortDrags", &abortDrags)
    ];
    // Lets a ScreenFocusInfo* travel as a notification argument, as in
    // Notification_Entity_ScreenFocus. Without it, ScriptArgument throws for a non-null focus, and
    // the handler is skipped with a logged error.
    registerCheckedType<ScreenFocusInfo>();
}

}  // namespace QOREngine
