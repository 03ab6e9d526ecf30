// The render family: the script classes "RenderSystem" and "Surface".
//
// Scripts reach surfaces through RenderedObject:getSurface; a script surface is a small value
// naming its owner (checked) and its index, so a surface kept after its owner died, or after
// the owner's surfaces were replaced, is refused instead of touching freed memory.
#include <stdexcept>
#include <vector>

#include "Core/Log/Log.h"
#include "GameObjects/3D/Camera.h"
#include "GameObjects/RenderedObject.h"
#include "Render/RenderSystem.h"
#include "Render/Surface.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/RenderBindings.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// Turns a script's handle back into the live surface for the three setters below. The lookup by
// index is repeated on every call, so a handle names a position in its owner's surfaces and not
// one particular Surface. Use the returned reference within the call and don't store it.
Surface& surfaceOf(const ScriptSurface& ref) {
    RenderedObject* owner = get_pointer(ref.owner);
    Surface* surface = owner ? owner->getSurface(ref.index) : nullptr;
    // A null owner and an index without a surface both end here, with the same message. luabind
    // turns the exception into a Lua error, so the setters need no null check of their own.
    if (!surface) throw std::out_of_range("surface index out of range");
    return *surface;
}

void surfaceSetVertices(const ScriptSurface& ref, const std::vector<Vector2f>& vertices) {
    surfaceOf(ref).setVertices(vertices);
}
void surfaceSetTexCoords(const ScriptSurface& ref, const std::vector<Vector2f>& texCoords) {
    surfaceOf(ref).setTexCoords(texCoords);
}
// Unlike the other two setters, this one hands the surface's bool answer on to the script.
bool surfaceSetIndices(const ScriptSurface& ref, const std::vector<unsigned short>& indices) {
    return surfaceOf(ref).setIndices(indices);
}

unsigned getMaxTextureSize(RenderSystem& renderSystem) { return renderSystem.getMaxTextureSize(); }
void enableCullingBackFace(RenderSystem& renderSystem, bool enable) { renderSystem.enableCullingBackFace(enable); }
void setNonPowerOfTwo(RenderSystem& renderSystem, bool support) { renderSystem.setTextureNonPowerOfTwoSupport(support); }
bool isNonPowerOfTwo(RenderSystem& renderSystem) { return renderSystem.isTextureNonPowerOfTwoSupport(); }
LuaCheckedPtr<Camera> getCurrentCamera(RenderSystem& renderSystem) {
    return LuaCheckedPtr<Camera>(renderSystem.getCurrentCamera());
}
void setCurrentCamera(RenderSystem& renderSystem, Camera* camera) {
    // Runs before the render system is touched, so a camera refused here by an exception never
    // becomes the current one.
    requireNotGoing(camera, "setCurrentCamera");
    renderSystem.setCurrentCamera(camera);
}

}  // namespace

luabind::object surfaceForScript(lua_State* L, RenderedObject& owner, int index) {
    // The sign must be tested before the cast: as a uint32_t, -1 would become 4294967295 and be
    // looked up as an ordinary index.
    if (index < 0 || !owner.getSurface(static_cast<uint32_t>(index))) return luabind::object();
    // Only the owner and the index are kept, not the Surface pointer just found; surfaceOf finds
    // it again at each use.
    return luabind::object(L, ScriptSurface{LuaCheckedPtr<RenderedObject>(&owner), static_cast<uint32_t>(index)});
}

void registerRenderBindings(lua_State* L) {
    using namespace luabind;
    // Surface is registered without a constructor, so a script can't build a handle from an owner
    // and index of its own choosing.
    module(L)[
        class_<RenderSystem, LuaCheckedPtr<RenderSystem>>("RenderSystem")
            .def("getMaxTextureSize", &getMaxTextureSize)
            .def("enableCullingBackFace", &enableCullingBackFace)
            .def("setTextureNonPowerOfTwoSupport", &setNonPowerOfTwo)
            .def("isTextureNonPowerOfTwoSupport", &isNonPowerOfTwo)
            .def("getCurrentCamera", &getCurrentCamera)
            .def("setCurrentCamera", &setCurrentCamera),
        class_<ScriptSurface>("Surface")
            .def("setVertices", &surfaceSetVertices)
            .def("setTexCoords", &surfaceSetTexCoords)
            .def("setIndices", &surfaceSetIndices)
    ];
    registerCheckedType<RenderSystem>();
}

}  // namespace QOREngine
