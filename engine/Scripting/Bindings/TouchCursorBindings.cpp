// Script class "TouchCursorEntity": the cursor of one touch and its state-change notification
// (scripts never create one).
#include "GUI/Cursor/TouchCursorEntity.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

void registerTouchCursorBindings(lua_State* L) {
    using namespace luabind;
    module(L)[
        class_<TouchCursorEntity, bases<CursorEntity>, LuaCheckedPtr<TouchCursorEntity>>("TouchCursorEntity")
            .property("onStateChange", &checkedMember<&TouchCursorEntity::onStateChange>)
    ];
    registerCheckedType<TouchCursorEntity>();
}

}  // namespace QOREngine
