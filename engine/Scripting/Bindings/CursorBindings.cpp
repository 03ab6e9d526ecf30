// Script class "CursorEntity" (a "RenderedObject") and the cursor free functions.
#include "GUI/Cursor/CursorEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/NotificationBindings.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "Scripting/ScriptShutdown.h"

namespace QOREngine {

namespace {

// The sprite is to become a part of the cursor, so requirePart is asked with the cursor as the
// owner. It throws when the sprite is the cursor itself or holds it, is being destroyed, or
// belongs to another object. A null sprite passes and reaches the cursor.
void setSpriteCursor(CursorEntity& cursor, const std::string& name, SpriteEntity* sprite) {
    requirePart(&cursor, sprite, "setSpriteCursor");
    cursor.setSpriteCursor(name, sprite);
}
bool setState(CursorEntity& cursor, const std::string& name) { return cursor.setState(name); }
void setVisibleSystemCursor(CursorEntity& cursor, bool visible) { cursor.setVisibleSystemCursor(visible); }
std::string getCurrentStateName(const CursorEntity& cursor) { return cursor.getCurrentStateName(); }

// The mouse cursor is made on first use: while the application shuts down only one that exists
// is answered.
LuaCheckedPtr<CursorEntity> handledCursor() {
    // The order matters: once the cursor exists, the shutdown test is skipped and the cursor is
    // still answered. Otherwise a refusal returns an empty pointer before getHandledCursor can
    // make one.
    if (!isMouseCursorMade() && refusesNewObjects("getHandledCursor")) return {};
    return LuaCheckedPtr<CursorEntity>(getHandledCursor());
}
// The signal belongs to the class and not to one cursor, so a script can reach it without having a
// cursor object.
LuaCheckedPtr<Notification<void(CursorEntity*)>> onCursorInit() {
    return LuaCheckedPtr<Notification<void(CursorEntity*)>>(&CursorEntity::getOnCursorInit());
}

}  // namespace

void registerCursorBindings(lua_State* L) {
    using namespace luabind;
    // Several functions are registered under two names, such as setState and set, lockState and
    // lock, or stateIsLocked and isHold. Both names of a pair must keep pointing at the same
    // function, or scripts would behave differently depending on the name they use. The same holds
    // for getHandledCursor and GetCursorEntity.
    module(L)[
        class_<CursorEntity, bases<RenderedObject>, LuaCheckedPtr<CursorEntity>>("CursorEntity")
            .def("setSpriteCursor", &setSpriteCursor)
            .def("removeCursor", &CursorEntity::removeCursor)
            .def("setState", &setState)
            .def("set", &setState)
            .def("lockState", &CursorEntity::lockState)
            .def("lock", &CursorEntity::lockState)
            .def("unlockState", &CursorEntity::unlockState)
            .def("unlock", &CursorEntity::unlockState)
            .def("stateIsLocked", &CursorEntity::stateIsLocked)
            .def("isHold", &CursorEntity::stateIsLocked)
            .def("setVisibleSystemCursor", &setVisibleSystemCursor)
            .def("isVisibleSystemCursor", &CursorEntity::isVisibleSystemCursor)
            .def("getCurrentStateName", &getCurrentStateName)
            .def("getActiveNameCursor", &getCurrentStateName),
        def("getHandledCursor", &handledCursor),
        def("GetCursorEntity", &handledCursor),
        def("getOnCursorInit", &onCursorInit)
    ];
    registerCheckedType<CursorEntity>();
}

}  // namespace QOREngine
