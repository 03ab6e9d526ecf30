// The 3D family: the script classes "Entity3D", "Camera", "Light", "RenderedObject3D",
// "Surface3D", "Skeleton", "Bone", "Animation", "AnimationTrack", "Loader3D",
// "AnimationEffector3D", their factories and the loading functions.
//
// 3D entities, skeletons and bones reach scripts as checked pointers, so a script that keeps one
// after it died gets a refused call. Surfaces, animations and tracks are shared: a script value
// holds its share, so what a script keeps stays alive and is freed once.
#include "Core/Entity/Effectors/AnimationEffector3D.h"
#include "Core/Log/Log.h"
#include "GameObjects/3D/Animation.h"
#include "GameObjects/3D/Camera.h"
#include "GameObjects/3D/Light.h"
#include "GameObjects/3D/Loader3D.h"
#include "GameObjects/3D/RenderedObject3D.h"
#include "GameObjects/3D/Skeleton.h"
#include "ResourceManager/Texture.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/EnumArgument.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// Shared engine values as script values: each copy holds one share.
struct ScriptSurface3D {
    // The struct is local to this file and "Surface3D" is registered without a constructor, so a
    // script gets one from RenderedObject3D:getSurface. Adding a surface to another object
    // therefore shares one that an object already has.
    std::shared_ptr<Surface3D> surface;
};
// Scripts get an "Animation" from a loading call, since the class has no constructor. The value
// goes out through shareWithScript, so it holds a non-null pointer when the script receives it.
struct ScriptAnimation {
    std::shared_ptr<Animation> animation;
};
// Scripts obtain a track from Animation:getTrack. It can then be added to another animation or
// given to an entity, and every copy of the struct counts as one more owner.
struct ScriptAnimationTrack {
    std::shared_ptr<AnimationTrack> track;
};

// Wraps an engine share for Lua. Script must be an aggregate whose first member takes the shared
// pointer, because it is filled by brace initialization, and it must be registered as a class
// before the first call, or luabind has no way to convert it. Value is deduced from the argument,
// so callers have to pass a real shared_ptr, not a bare nullptr.
template <class Script, class Value>
luabind::object shareWithScript(lua_State* L, std::shared_ptr<Value> value) {
    // A missing surface, track or animation becomes an empty luabind object. The script therefore
    // does not receive a wrapper that looks usable but holds nothing.
    if (!value) return luabind::object();
    return luabind::object(L, Script{std::move(value)});
}

// ---- factories ----

LuaCheckedPtr<Entity3D> createEntity3D() {
    // The string given to madeForScript is the name scripts call, so it has to change together
    // with the def() entry in registerThreeDBindings. The same holds for the other Create
    // functions.
    return madeForScript<Entity3D>("CreateEntity3D", [&] { return new Entity3D(); });
}
LuaCheckedPtr<Camera> createCamera() {
    return madeForScript<Camera>("CreateCamera", [&] { return new Camera(); });
}
LuaCheckedPtr<Light> createLight() {
    return madeForScript<Light>("CreateLight", [&] { return new Light(); });
}
LuaCheckedPtr<AnimationEffector3D> createAnimationEffector3D() {
    // The call inside the lambda is the engine's CreateAnimationEffector3D with a capital C.
    // Writing the lower-case name there would make this wrapper call itself without end.
    return madeForScript<AnimationEffector3D>("CreateAnimationEffector3D", [&] { return CreateAnimationEffector3D(); });
}
LuaCheckedPtr<RenderedObject3D> createRenderedObject3D() {
    return madeForScript<RenderedObject3D>("CreateRenderedObject3D", [&] { return new RenderedObject3D(); });
}

// ---- Entity3D ----

void setAnimationTrack(Entity3D& entity, const luabind::object& track) {
    // The parameter is a luabind::object so that a script can pass nil to take the track away; a
    // reference to ScriptAnimationTrack would not match nil. Validity is tested first because
    // luabind::type() needs an object with a Lua state behind it.
    if (!track.is_valid() || luabind::type(track) == LUA_TNIL) {
        entity.setAnimationTrack(nullptr);
        return;
    }
    // object_cast throws when the script passed some other kind of value, and it does so before
    // the entity is touched, so a wrong argument leaves the current track in place.
    entity.setAnimationTrack(luabind::object_cast<ScriptAnimationTrack>(track).track);
}

// ---- Camera ----

void setPerspective3(Camera& camera, float fov, float zNear, float zFar) { camera.setPerspectiveProjection(fov, zNear, zFar); }
// Shares the script name setPerspectiveProjection with the three-number form; luabind tells them
// apart by argument count. The aspect ratio is the second number, not an extra one at the end:
// (fov, 1.5, 1, 100) gives near 1 and far 100, as (fov, 1, 100) does.
void setPerspective4(Camera& camera, float fov, float aspect, float zNear, float zFar) {
    camera.setPerspectiveProjection(fov, aspect, zNear, zFar);
}
// Copies the 16 floats m[0] to m[15] in the order they lie in memory; matrix.m + 16 is the end of
// the range and is not read. The result is a snapshot, so later camera changes do not show in it
// and edits to it do not reach the camera.
std::vector<float> matrixValues(const Matrix44& matrix) { return std::vector<float>(matrix.m, matrix.m + 16); }
std::vector<float> getProjMatrix(const Camera& camera) { return matrixValues(camera.getProjMatrix()); }
std::vector<float> getViewMatrix(const Camera& camera) { return matrixValues(camera.getViewMatrix()); }
void setXShift(Camera& camera, float x, float y) { camera.setXShift(x, y); }
void recalculateShift(Camera& camera, const Vector2f& shift) { camera.recalculateShift(shift); }

// ---- Light ----

void setLightType(Light& light, int type) {
    // Scripts pass a plain number, so it goes through enumArgument with Point and Spot, the first
    // and last of the three values registered below. The light is changed if a value comes back;
    // otherwise it keeps its type.
    if (auto value = enumArgument("Light:setLightType", type, Light::ELightTypePoint, Light::ELightTypeSpot))
        light.setLightType(*value);
}
// Returns the enum as an int, which a script can compare with the ELightType values registered on
// the class or hand back to setLightType.
int getLightType(const Light& light) { return light.getLightType(); }
// The three colour getters return copies. Writing to r, g, b or a of the result leaves the light
// unchanged; a script has to pass the edited colour to the matching setter.
Colorf getDiffuse(const Light& light) { return light.getDiffuseColor(); }
Colorf getSpecular(const Light& light) { return light.getSpecularColor(); }
Colorf getAmbient(const Light& light) { return light.getAmbientColor(); }

// ---- RenderedObject3D ----

void createCube(RenderedObject3D& object) { object.createCube(); }
void createSphere(RenderedObject3D& object, int bands) { object.createSphere(bands); }
// Passes on the shared pointer inside the script value, not the surface itself, so no surface data
// is copied here.
void addSurface(RenderedObject3D& object, const ScriptSurface3D& surface) { object.addSurface(surface.surface); }
// luabind supplies the lua_State argument itself, so the script passes just the index. A null
// surface comes back as an empty object through shareWithScript.
luabind::object getSurface3D(lua_State* L, const RenderedObject3D& object, int index) {
    return shareWithScript<ScriptSurface3D>(L, object.getSurface(index));
}
void setColorValue(RenderedObject3D& object, const Colorf& color) { object.setColor(color); }
// Second form of the script's setColor: four numbers in the order red, green, blue, alpha, where
// setColorValue takes one Colorf.
void setColorRGBA(RenderedObject3D& object, float r, float g, float b, float a) { object.setColor(r, g, b, a); }
// The texture is a pointer because luabind turns nil into a null pointer, while a reference
// parameter would refuse nil. That null is passed on to the object.
void setTexture(RenderedObject3D& object, Texture* texture) { object.setTexture(texture); }
void setSkeleton(RenderedObject3D& object, Skeleton* skeleton) {
    // The object needs a shared pointer but the script supplies a raw one. shared_from_this joins
    // the existing share count; building a new shared_ptr from the raw pointer would start a
    // second count and free the skeleton twice. The skeleton must already be owned by a
    // shared_ptr. With nil the object gets an empty pointer.
    object.setSkeleton(skeleton ? skeleton->shared_from_this() : nullptr);
}
LuaCheckedPtr<Skeleton> getSkeleton(const RenderedObject3D& object) { return LuaCheckedPtr<Skeleton>(object.getSkeleton()); }
Vector3 getPickPosition(const RenderedObject3D& object) { return object.getPickPosition(); }
void objectPlay(RenderedObject3D& object) { object.play(); }
void objectStop(RenderedObject3D& object) { object.stop(); }

// ---- Skeleton, Bone ----

LuaCheckedPtr<Bone> getRootBone(const Skeleton& skeleton) { return LuaCheckedPtr<Bone>(skeleton.getRootBone()); }
void setAnimation(Skeleton& skeleton, const luabind::object& animation) {
    // Handles nil as setAnimationTrack does: nil detaches the animation, and a value of another
    // type makes object_cast throw before the skeleton is changed.
    if (!animation.is_valid() || luabind::type(animation) == LUA_TNIL) {
        skeleton.setAnimation(nullptr);
        return;
    }
    skeleton.setAnimation(luabind::object_cast<ScriptAnimation>(animation).animation);
}
LuaCheckedPtr<Notification<void(int)>> getFrameNotification(Skeleton& skeleton, int index) {
    return LuaCheckedPtr<Notification<void(int)>>(skeleton.getFrameNotification(index));
}
void skeletonPlay(Skeleton& skeleton) { skeleton.play(); }
void skeletonStop(Skeleton& skeleton) { skeleton.stop(); }

// ---- Animation, AnimationTrack ----

void addTrack(const ScriptAnimation& animation, const ScriptAnimationTrack& track) {
    // shareWithScript wraps no null pointer, so values it made pass this check. For an empty one
    // the call does nothing instead of dereferencing null.
    if (animation.animation) animation.animation->addTrack(track.track);
}
// An empty value counts as zero tracks, in step with getTrack, which gives an empty object for it.
int getTrackCount(const ScriptAnimation& animation) { return animation.animation ? animation.animation->getTrackCount() : 0; }
luabind::object getTrack(lua_State* L, const ScriptAnimation& animation, int index) {
    // The conditional has the shared_ptr type of its first branch, with nullptr converted to it.
    // That is what lets the template deduce AnimationTrack; a plain nullptr argument would not
    // compile.
    return shareWithScript<ScriptAnimationTrack>(L, animation.animation ? animation.animation->getTrack(index) : nullptr);
}
// Returns the name by value, so the script's string does not depend on the track. An empty value
// gives an empty string, which looks the same as a track with no name.
std::string getTrackName(const ScriptAnimationTrack& track) { return track.track ? track.track->getName() : std::string(); }
int getTrackFramesCount(const ScriptAnimationTrack& track) { return track.track ? track.track->getFramesCount() : 0; }

// ---- Loader3D ----

Loader3D createLoader3D() { return Loader3D(); }
// Load3DObject comes through here as well, so madeForScript sees the label "Loader3D:load" for
// both script calls. loaderLoadObject is shared with LoadSingle3DObject in the same way.
LuaCheckedPtr<RenderedObject3D> loaderLoad(Loader3D& loader, const std::string& path) {
    return madeForScript<RenderedObject3D>("Loader3D:load", [&] { return loader.load(path); });
}
LuaCheckedPtr<RenderedObject3D> loaderLoadObject(Loader3D& loader, const std::string& path, const std::string& name) {
    return madeForScript<RenderedObject3D>("Loader3D:loadObject", [&] { return loader.loadObject(path, name); });
}
// Does not use madeForScript, unlike the object loaders: the result is a shared value, not a
// checked pointer, and a null result ends as an empty object.
luabind::object loaderLoadAnimation(lua_State* L, Loader3D& loader, const std::string& path) {
    return shareWithScript<ScriptAnimation>(L, loader.loadAnimation(path));
}
LuaCheckedPtr<RenderedObject3D> load3DObject(const std::string& path) {
    // A fresh loader is built for this one call and destroyed on return. The loaded object must
    // therefore not point back into it, and no loader state carries over to the next call.
    Loader3D loader;
    return loaderLoad(loader, path);
}
LuaCheckedPtr<RenderedObject3D> loadSingle3DObject(const std::string& path, const std::string& name) {
    Loader3D loader;
    return loaderLoadObject(loader, path, name);
}
// Here L has to be passed on by hand, because loaderLoadAnimation is called as ordinary C++ and
// luabind fills in the state just for calls that come from Lua.
luabind::object load3DAnimation(lua_State* L, const std::string& path) {
    Loader3D loader;
    return loaderLoadAnimation(L, loader, path);
}

}  // namespace

// luabind needs a base class registered before a class that names it in bases<>. Entity and
// AnimationEffector are registered elsewhere, so that must have happened before this runs.
void registerThreeDBindings(lua_State* L) {
    using namespace luabind;
    // module() without a name puts the classes and functions into Lua's global table. Entries are
    // registered in the order written, so Entity3D has to stay ahead of Camera, Light and
    // RenderedObject3D, which derive from it. Where one name is defined twice, as with setColor,
    // luabind chooses by the arguments.
    module(L)[
        class_<Entity3D, bases<Entity>, LuaCheckedPtr<Entity3D>>("Entity3D")
            .def("setPosition", &Entity3D::setPosition)
            .def("setX", &Entity3D::setX)
            .def("setY", &Entity3D::setY)
            .def("setZ", &Entity3D::setZ)
            .def("getPosition", &Entity3D::getPosition)
            .def("setScale", &Entity3D::setScale)
            .def("setScaleX", &Entity3D::setScaleX)
            .def("setScaleY", &Entity3D::setScaleY)
            .def("setScaleZ", &Entity3D::setScaleZ)
            .def("getScale", &Entity3D::getScale)
            .def("setRotation", &Entity3D::setRotation)
            .def("setRotationX", &Entity3D::setRotationX)
            .def("getRotation", &Entity3D::getRotation)
            .def("setOpacity", &Entity3D::setOpacity)
            .def("getOpacity", &Entity3D::getOpacity)
            .def("setAnimationTrack", &setAnimationTrack),

        class_<Camera, bases<Entity3D>, LuaCheckedPtr<Camera>>("Camera")
            .def("setPerspectiveProjection", &setPerspective3)
            .def("setPerspectiveProjection", &setPerspective4)
            .def("getProjMatrix", &getProjMatrix)
            .def("getViewMatrix", &getViewMatrix)
            .def("setFOV", &Camera::setFOV)
            .def("setZNear", &Camera::setZNear)
            .def("setZFar", &Camera::setZFar)
            .def("setAspectRatio", &Camera::setAspectRatio)
            .def("getFOV", &Camera::getFOV)
            .def("getZNear", &Camera::getZNear)
            .def("getZFar", &Camera::getZFar)
            .def("getAspectRatio", &Camera::getAspectRatio)
            .def("setXShift", &setXShift)
            .def("recalculateShift", &recalculateShift)
            .def("updatePerspectiveProjection", &Camera::updatePerspectiveProjection)
            .def("setOrthoProjection", &Camera::setOrthoProjection),

        class_<Light, bases<Entity3D>, LuaCheckedPtr<Light>>("Light")
            .enum_("ELightType")[value("ELightTypePoint", Light::ELightTypePoint),
                                 value("ELightTypeDirectional", Light::ELightTypeDirectional),
                                 value("ELightTypeSpot", Light::ELightTypeSpot)]
            .def("setLightType", &setLightType)
            .def("getLightType", &getLightType)
            .def("setDiffuseColor", &Light::setDiffuseColor)
            .def("getDiffuseColor", &getDiffuse)
            .def("setSpecularColor", &Light::setSpecularColor)
            .def("getSpecularColor", &getSpecular)
            .def("setAmbientColor", &Light::setAmbientColor)
            .def("getAmbientColor", &getAmbient),

        class_<RenderedObject3D, bases<Entity3D>, LuaCheckedPtr<RenderedObject3D>>("RenderedObject3D")
            .def("createCube", &createCube)
            .def("createSphere", &createSphere)
            .def("addSurface", &addSurface)
            .def("getSurface", &getSurface3D)
            .def("getSurfaceCount", &RenderedObject3D::getSurfaceCount)
            .def("setColor", &setColorValue)
            .def("setColor", &setColorRGBA)
            .def("getColor", &RenderedObject3D::getColor)
            .def("setTexture", &setTexture)
            .def("setSkeleton", &setSkeleton)
            .def("getSkeleton", &getSkeleton)
            .def("getPickPosition", &getPickPosition)
            .def("setMode", &RenderedObject3D::setMode)
            .def("setFPS", &RenderedObject3D::setFPS)
            .def("getFPS", &RenderedObject3D::getFPS)
            .def("play", &objectPlay)
            .def("stop", &objectStop)
            .def("setFrame", &RenderedObject3D::setFrame),

        class_<ScriptSurface3D>("Surface3D"),

        class_<Skeleton, LuaCheckedPtr<Skeleton>>("Skeleton")
            .def("getBonesCount", &Skeleton::getBonesCount)
            .def("getRootBone", &getRootBone)
            .def("setAnimation", &setAnimation)
            .def("setMode", &Skeleton::setMode)
            .def("setFPS", &Skeleton::setFPS)
            .def("getFPS", &Skeleton::getFPS)
            .def("play", &skeletonPlay)
            .def("stop", &skeletonStop)
            .def("setFrame", &Skeleton::setFrame)
            .def("getFrameNotification", &getFrameNotification),

        class_<Bone, LuaCheckedPtr<Bone>>("Bone")
            .def("getFramesCount", &Bone::getFramesCount)
            .def("getID", &Bone::getID)
            .def("getName", &Bone::getName),

        class_<ScriptAnimation>("Animation")
            .def("addTrack", &addTrack)
            .def("getTrackCount", &getTrackCount)
            .def("getTrack", &getTrack),

        class_<ScriptAnimationTrack>("AnimationTrack")
            .def("getName", &getTrackName)
            .def("getFramesCount", &getTrackFramesCount),

        class_<Loader3D>("Loader3D")
            .def("load", &loaderLoad)
            .def("loadObject", &loaderLoadObject)
            .def("loadAnimation", &loaderLoadAnimation),

        class_<AnimationEffector3D, bases<AnimationEffector>, LuaCheckedPtr<AnimationEffector3D>>("AnimationEffector3D"),

        def("CreateEntity3D", &createEntity3D),
        def("CreateAnimationEffector3D", &createAnimationEffector3D),
        def("CreateCamera", &createCamera),
        def("CreateLight", &createLight),
        def("CreateRenderedObject3D", &createRenderedObject3D),
        def("CreateLoader3D", &createLoader3D),
        def("Load3DObject", &load3DObject),
        def("LoadSingle3DObject", &loadSingle3DObject),
        def("Load3DAnimation", &load3DAnimation)
    ];
    // Covers the five classes declared above with bases<>. Skeleton and Bone are also held by
    // checked pointers but have no base class and are not listed.
    registerCheckedType<Entity3D>();
    registerCheckedType<Camera>();
    registerCheckedType<Light>();
    registerCheckedType<RenderedObject3D>();
    registerCheckedType<AnimationEffector3D>();
}

}  // namespace QOREngine
