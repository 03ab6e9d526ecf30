#pragma once
// Precompiled header of the script registrations: luabind and Lua are the expensive parts.
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>

// Every registration sees how checked pointers convert (luabind must know get_pointer for
// LuaCheckedPtr<T> in every file that converts one, or it treats the pointer as a value).
#include "Scripting/Bindings/CheckedPtrBinding.h"
