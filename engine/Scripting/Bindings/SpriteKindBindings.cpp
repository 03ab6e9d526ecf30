// The sprite kinds of the periphery: "RTTObject" (render to texture), "NinePatchSpriteEntity"
// and "ZoomEntity", each a "SpriteEntity", with their factories.
#include "GameObjects/NinePatchSpriteEntity.h"
#include "GameObjects/RTTObject.h"
#include "GameObjects/ZoomEntity.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// Adds three specialised sprites to Lua, each with its own factory and only the methods that
// SpriteEntity lacks; everything else is inherited from the sprite class. Creation goes through
// madeForScript, so scripts receive checked pointers. registerSpriteBindings has to run first on
// the same Lua state, since luabind requires a base class to be registered before the classes
// derived from it.
LuaCheckedPtr<RTTObject> createRTT(int width, int height) {
    return madeForScript<RTTObject>("CreateRTTEntity", [&] { return CreateRTTEntity(width, height); });
}
void manuallyUpdate(RTTObject& rtt) { rtt.manuallyUpdate(); }
void setManuallyUpdated(RTTObject& rtt, bool manual) { rtt.setManuallyUpdated(manual); }
bool isManuallyUpdated(const RTTObject& rtt) { return rtt.isManuallyUpdated(); }

LuaCheckedPtr<NinePatchSpriteEntity> createNinePatch(const std::string& path) {
    return madeForScript<NinePatchSpriteEntity>("CreateNinePatchSpriteEntity",
                                                [&] { return CreateNinePatchSpriteEntity(path); });
}

LuaCheckedPtr<ZoomEntity> createZoom(const std::string& path) {
    return madeForScript<ZoomEntity>("CreateZoomEntity", [&] { return CreateZoomEntity(path); });
}
// Serves CreateZoomEntity called without arguments, which needs its own function because luabind
// ignores C++ default arguments. It passes the same name to madeForScript as createZoom does, as
// scripts see the two as one function.
LuaCheckedPtr<ZoomEntity> createZoomEmpty() {
    return madeForScript<ZoomEntity>("CreateZoomEntity", [&] { return CreateZoomEntity(std::string()); });
}

}  // namespace

void registerSpriteKindBindings(lua_State* L) {
    using namespace luabind;
    // The two CreateZoomEntity entries form one overloaded Lua function: one string argument leads
    // to createZoom, none to createZoomEmpty.
    module(L)[
        class_<RTTObject, bases<SpriteEntity>, LuaCheckedPtr<RTTObject>>("RTTObject")
            .def("manuallyUpdate", &manuallyUpdate)
            .def("setManuallyUpdated", &setManuallyUpdated)
            .def("isManuallyUpdated", &isManuallyUpdated),
        def("CreateRTTEntity", &createRTT),
        class_<NinePatchSpriteEntity, bases<SpriteEntity>, LuaCheckedPtr<NinePatchSpriteEntity>>("NinePatchSpriteEntity")
            .def("setInsets", &NinePatchSpriteEntity::setInsets),
        def("CreateNinePatchSpriteEntity", &createNinePatch),
        class_<ZoomEntity, bases<SpriteEntity>, LuaCheckedPtr<ZoomEntity>>("ZoomEntity")
            .def("setBoundRect", &ZoomEntity::setBoundRect)
            .def("setMinZoom", &ZoomEntity::setMinZoom)
            .def("setMaxZoom", &ZoomEntity::setMaxZoom)
            .def("setZoomLimits", &ZoomEntity::setZoomLimits)
            .def("setZoomAnimationProperties", &ZoomEntity::setZoomAnimationProperties)
            .def("setZoomEnabled", &ZoomEntity::setZoomEnabled)
            .def("performZoomToPoint", &ZoomEntity::performZoomToPoint)
            .def("resetZoom", &ZoomEntity::resetZoom),
        def("CreateZoomEntity", &createZoom),
        def("CreateZoomEntity", &createZoomEmpty)
    ];
    // The template works on one exact type, so the call made for SpriteEntity does not stand in
    // for these. A further sprite kind needs its own line here besides its class entry.
    registerCheckedType<RTTObject>();
    registerCheckedType<NinePatchSpriteEntity>();
    registerCheckedType<ZoomEntity>();
}

}  // namespace QOREngine
