#pragma once
// Shared by the render family's registrations (included by binding files only).
#include <cstdint>

#include "Core/Pointers/LuaCheckedPtr.h"
#include "Scripting/Bindings/BindingsPCH.h"

namespace QOREngine {

class RenderedObject;

// A script's handle on one surface of a rendered object.
struct ScriptSurface {
    LuaCheckedPtr<RenderedObject> owner;
    uint32_t index = 0;
};

// The script value of owner:getSurface(index): nil for an index out of range.
luabind::object surfaceForScript(lua_State* L, RenderedObject& owner, int index);

}  // namespace QOREngine
