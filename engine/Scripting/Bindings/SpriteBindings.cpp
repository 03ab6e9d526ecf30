// The sprite family: the script class "SpriteEntity" (a "RenderedObject") and its factories.
#include "GameObjects/SpriteEntity.h"
#include "ResourceManager/Texture.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/EnumArgument.h"
#include "Scripting/Bindings/FastMethods.h"
#include "Scripting/Bindings/RenderBindings.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// Exposes sprites to Lua: factories that create them and a class that inherits the script methods
// of RenderedObject. Each factory runs the engine's creation function inside madeForScript, which
// turns the result into a checked pointer, and the script then works on the sprite through thin
// wrappers or directly bound members. The wrappers give luabind one exact signature per overload,
// and return sizes by value so that Lua holds its own copy. RenderedObject must be registered
// before registerSpriteBindings runs, because luabind needs the base class first.
LuaCheckedPtr<SpriteEntity> createSprite(const std::string& path) {
    return madeForScript<SpriteEntity>("CreateSpriteEntity", [&] { return CreateSpriteEntity(path); });
}
// The string is the script-visible function name, so it must match the def line below. The lambda
// captures path by reference and is valid only during this call; madeForScript must not keep it.
LuaCheckedPtr<SpriteEntity> createSpriteInstant(const std::string& path) {
    return madeForScript<SpriteEntity>("CreateSpriteEntityInstant", [&] { return CreateSpriteEntityInstant(path); });
}
LuaCheckedPtr<SpriteEntity> createSavedSprite(const std::string& path) {
    return madeForScript<SpriteEntity>("CreateSavedSpriteEntity", [&] { return CreateSavedSpriteEntity(path); });
}
LuaCheckedPtr<SpriteEntity> createSavedSpriteInstant(const std::string& path) {
    return madeForScript<SpriteEntity>("CreateSavedSpriteEntityInstant",
                                       [&] { return CreateSavedSpriteEntityInstant(path); });
}

void setTexturePath(SpriteEntity& sprite, const std::string& path) { sprite.setTexture(path); }
// Shares the script name setTexture with the path version. A string selects the path overload and
// a Texture object selects this one; nil also lands here, since luabind turns nil into a null
// pointer.
void setTextureObject(SpriteEntity& sprite, Texture* texture) { sprite.setTexture(texture); }
void setTextureInstant(SpriteEntity& sprite, const std::string& path) { sprite.setTextureInstant(path); }
void setTextureWrapMode(SpriteEntity& sprite, int mode) {
    // Clamp and Repeat are the ends of the accepted range. If enumArgument yields nothing, the
    // sprite keeps its present wrap mode.
    if (auto wrap = enumArgument("SpriteEntity:setTextureWrapMode", mode, ETextureWrapModeClamp, ETextureWrapModeRepeat))
        sprite.setTextureWrapMode(*wrap);
}
void setSizeVector(SpriteEntity& sprite, const Vector2f& size) { sprite.setSize(size); }
// Whole numbers only: a fraction passed from Lua is lost in the conversion to int. A script that
// needs fractional sizes has to pass a Vector2f, which selects the overload above.
void setSizeInts(SpriteEntity& sprite, int width, int height) { sprite.setSize(width, height); }
Vector2f getSize(const SpriteEntity& sprite) { return sprite.getSize(); }
void setAnimationSizeVector(SpriteEntity& sprite, const Vector2f& size) { sprite.setAnimationSize(size); }
void setAnimationSizeInts(SpriteEntity& sprite, int width, int height) { sprite.setAnimationSize(width, height); }
void setFrameSizeVector(SpriteEntity& sprite, const Vector2f& size) { sprite.setAnimationFrameSize(size); }
// Builds the vector itself, so setAnimationFrameSize(64, 32) does the same as passing Vector2f(64,
// 32). Unlike the two-number forms of setSize and setAnimationSize, it keeps fractions.
void setFrameSizeFloats(SpriteEntity& sprite, float width, float height) {
    sprite.setAnimationFrameSize(Vector2f(width, height));
}
Vector2f getFrameSize(const SpriteEntity& sprite) { return sprite.getAnimationFrameSize(); }
void setTextureRectObject(SpriteEntity& sprite, const Rectanglef& rect) { sprite.setTextureRect(rect); }
// Four separate integers instead of a Rectanglef, in the order x, y, width, height; as with
// setSizeInts, fractions do not survive.
void setTextureRectInts(SpriteEntity& sprite, int x, int y, int width, int height) {
    sprite.setTextureRect(x, y, width, height);
}
void play(SpriteEntity& sprite) { sprite.play(); }
void stop(SpriteEntity& sprite) { sprite.stop(); }
void resume(SpriteEntity& sprite) { sprite.resume(); }
// The flag has no default on the Lua side, so a script must always pass it: rewind() without an
// argument matches no overload and raises an error.
void rewind(SpriteEntity& sprite, bool toEnd) { sprite.rewind(toEnd); }

}  // namespace

void registerSpriteBindings(lua_State* L) {
    using namespace luabind;
    // Names bound twice are overloads, told apart by argument types and count. onStart and
    // onFinish have no setter, so scripts cannot swap the notification objects.
    module(L)[
        class_<SpriteEntity, bases<RenderedObject>, LuaCheckedPtr<SpriteEntity>>("SpriteEntity")
            .def("setTexture", &setTexturePath)
            .def("setTexture", &setTextureObject)
            .def("setTextureInstant", &setTextureInstant)
            .def("getTextureResourcePath", &SpriteEntity::getTextureResourcePath)
            .def("setTextureWrapMode", &setTextureWrapMode)
            .def("setSize", &setSizeVector)
            .def("setSize", &setSizeInts)
            .def("getSize", &getSize)
            .def("getWidth", &SpriteEntity::getWidth)
            .def("getHeight", &SpriteEntity::getHeight)
            .def("setAnimationSize", &setAnimationSizeVector)
            .def("setAnimationSize", &setAnimationSizeInts)
            .def("setAnimationFrameSize", &setFrameSizeVector)
            .def("setAnimationFrameSize", &setFrameSizeFloats)
            .def("getAnimationFrameSize", &getFrameSize)
            .def("setTextureRect", &setTextureRectObject)
            .def("setTextureRect", &setTextureRectInts)
            .def("changeTextureRect", &SpriteEntity::changeTextureRect)
            .def("setMode", &SpriteEntity::setMode)
            .def("setFramesCount", &SpriteEntity::setFramesCount)
            .def("getFramesCount", &SpriteEntity::getFramesCount)
            .def("setFPS", &SpriteEntity::setFPS)
            .def("getFPS", &SpriteEntity::getFPS)
            .def("setFrame", &SpriteEntity::setFrame)
            .def("getFrame", &SpriteEntity::getFrame)
            .def("play", &play)
            .def("stop", &stop)
            .def("resume", &resume)
            .def("isPlaying", &SpriteEntity::isPlaying)
            .def("rewind", &rewind)
            .def("setSmoothed", &SpriteEntity::setSmoothed)
            .def("isSmoothed", &SpriteEntity::isSmoothed)
            .property("onStart", &checkedMember<&SpriteEntity::onStart>)
            .property("onFinish", &checkedMember<&SpriteEntity::onFinish>),
        def("CreateSpriteEntity", &createSprite),
        def("CreateSpriteEntityInstant", &createSpriteInstant),
        def("CreateSavedSpriteEntity", &createSavedSprite),
        def("CreateSavedSpriteEntityInstant", &createSavedSpriteInstant)
    ];
    // Frame sheets driven from update handlers (FastMethods.h).
    installFastMethod<&SpriteEntity::setFrame>(L, "SpriteEntity", "setFrame");
    // Both fast methods name the class and method by their script names, so they belong after the
    // module that defines them and must follow any renaming there.
    installFastMethod<&SpriteEntity::getFrame>(L, "SpriteEntity", "getFrame");
    registerCheckedType<SpriteEntity>();
}

}  // namespace QOREngine
