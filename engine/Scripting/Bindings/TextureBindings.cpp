// The texture family: the script classes "Texture" (a "Resource") and "PixelsBuffer".
// Pixel buffers are script values: Lua's collector frees them, destroy() only empties them, so a
// second destroy or a use after destroy is harmless.
#include "ResourceManager/Texture.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

int getOriginalWidth(Texture& texture) { return texture.getOriginalWidth(); }
int getOriginalHeight(Texture& texture) { return texture.getOriginalHeight(); }
void updateContent(Texture& texture, const PixelsBuffer& buffer) { texture.updateContent(buffer); }
PixelsBuffer extractAll(Texture& texture) { return texture.extractContent(); }
PixelsBuffer extractRegion(Texture& texture, int x, int y, int width, int height) {
    return texture.extractContent(x, y, width, height);
}

Colorf getPixel(const PixelsBuffer& buffer, int x, int y) { return buffer.getPixel(x, y); }
void setPixel(PixelsBuffer& buffer, int x, int y, const Colorf& colour) { buffer.setPixel(x, y, colour); }
void destroyBuffer(PixelsBuffer& buffer) { buffer.destroy(); }
int getWidth(const PixelsBuffer& buffer) { return buffer.getWidth(); }
int getHeight(const PixelsBuffer& buffer) { return buffer.getHeight(); }

}  // namespace

void registerTextureBindings(lua_State* L) {
    using namespace luabind;
    module(L)[
        class_<Texture, bases<Resource>, LuaCheckedPtr<Texture>>("Texture")
            .def("getOriginalWidth", &getOriginalWidth)
            .def("getOriginalHeight", &getOriginalHeight)
            .def("updateContent", &updateContent)
            .def("extractContent", &extractAll)
            .def("extractContent", &extractRegion),
        class_<PixelsBuffer>("PixelsBuffer")
            .def("setPixel", &setPixel)
            .def("getPixel", &getPixel)
            .def("destroy", &destroyBuffer)
            .def("getWidth", &getWidth)
            .def("getHeight", &getHeight)
    ];
    registerCheckedType<Texture>();
}

}  // namespace QOREngine
