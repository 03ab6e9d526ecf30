// The key-frame effector: the script class "AnimationEffector" (an "Effector") and its factory.
#include "Core/Entity/Effectors/AnimationEffector.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// The factory is passed as a lambda, so madeForScript decides when it runs and wraps the result in
// the LuaCheckedPtr holder that the class is registered with below.
LuaCheckedPtr<AnimationEffector> createAnimationEffector() {
    return madeForScript<AnimationEffector>("CreateAnimationEffector", [&] { return CreateAnimationEffector(); });
}
// Channels are checked (and refusals logged) by the effector itself.
void setKey(AnimationEffector& effector, int channel, float time, float value) {
    effector.setKey(channel, time, value);
}
// A free function bound with def acts as a method when its first parameter is the object:
// effector:setSmoothMode(2, true) arrives here with channel 2 and smooth true.
void setSmoothMode(AnimationEffector& effector, int channel, bool smooth) { effector.setSmoothMode(channel, smooth); }
void play(AnimationEffector& effector) { effector.play(); }

}  // namespace

// The class names Effector as its base, so Effector must already be registered in this Lua state
// when this runs.
void registerAnimationBindings(lua_State* L) {
    using namespace luabind;
    // Each property is given a getter and no setter, so scripts can reach the two events but
    // cannot assign to them.
    module(L)[
        class_<AnimationEffector, bases<Effector>, LuaCheckedPtr<AnimationEffector>>("AnimationEffector")
            .property("onLifeTimeStart", &checkedMember<&AnimationEffector::onLifeTimeStart>)
            .property("onLifeTimeEnd", &checkedMember<&AnimationEffector::onLifeTimeEnd>)
            .def("setKey", &setKey)
            .def("setSmoothMode", &setSmoothMode)
            .def("setMode", &AnimationEffector::setMode)
            .def("setKeysMode", &AnimationEffector::setKeysMode)
            .def("setCurTime", &AnimationEffector::setCurTime)
            .def("getCurTime", &AnimationEffector::getCurTime)
            .def("setDestroysOnEnd", &AnimationEffector::setDestroysOnEnd)
            .def("setLifeTime", &AnimationEffector::setLifeTime)
            .def("getLifeTimeStart", &AnimationEffector::getLifeTimeStart)
            .def("getLifeTimeEnd", &AnimationEffector::getLifeTimeEnd)
            .def("play", &play)
            .def("setToStart", &AnimationEffector::setToStart)
            .def("setToFinish", &AnimationEffector::setToFinish),
        def("CreateAnimationEffector", &createAnimationEffector)
    ];
    // Comes after the module list, which has registered the class in the Lua state by then.
    registerCheckedType<AnimationEffector>();
}

}  // namespace QOREngine
