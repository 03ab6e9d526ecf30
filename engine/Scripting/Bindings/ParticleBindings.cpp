// The particle emitter: the script class "ParticleEntity" (a "SpriteEntity") and its factory.
#include "GameObjects/Particle/ParticleEntity.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// Makes the engine's particle emitter available to Lua as a class derived from SpriteEntity, plus
// one global factory function. The factory hands the engine's creation call to madeForScript as a
// lambda and returns the emitter as a checked pointer, while the class methods bind straight to
// ParticleEntity.
LuaCheckedPtr<ParticleEntity> createParticleEntity() {
    return madeForScript<ParticleEntity>("CreateParticleEntity", [&] { return CreateParticleEntity(); });
}

}  // namespace

void registerParticleBindings(lua_State* L) {
    using namespace luabind;
    // bases<SpriteEntity> needs that class registered already, so registerSpriteBindings must stay
    // ahead of this family in kFamilies. The global CreateParticleEntity is bound to the local
    // wrapper, whose name differs only in its first letter.
    module(L)[
        class_<ParticleEntity, bases<SpriteEntity>, LuaCheckedPtr<ParticleEntity>>("ParticleEntity")
            .def("setParticle", &ParticleEntity::setParticle)
            .def("fire", &ParticleEntity::fire)
            .def("stopParticle", &ParticleEntity::stopParticle)
            .def("getParticleAlive", &ParticleEntity::getParticleAlive)
            .def("setLifetime", &ParticleEntity::setLifetime)
            .def("getLifetime", &ParticleEntity::getLifetime)
            .def("setSpread", &ParticleEntity::setSpread)
            .def("getSpread", &ParticleEntity::getSpread)
            .def("setSpeedMin", &ParticleEntity::setSpeedMin)
            .def("getSpeedMin", &ParticleEntity::getSpeedMin)
            .def("setSpeedMax", &ParticleEntity::setSpeedMax)
            .def("getSpeedMax", &ParticleEntity::getSpeedMax)
            .def("setParticleLifeMin", &ParticleEntity::setParticleLifeMin)
            .def("getParticleLifeMin", &ParticleEntity::getParticleLifeMin)
            .def("setParticleLifeMax", &ParticleEntity::setParticleLifeMax)
            .def("getParticleLifeMax", &ParticleEntity::getParticleLifeMax)
            .def("setNumberOfEmissions", &ParticleEntity::setNumberOfEmissions)
            .def("getNumberOfEmissions", &ParticleEntity::getNumberOfEmissions)
            .def("setGenerateAreaSize", &ParticleEntity::setGenerateAreaSize)
            .def("setParticlesScale", &ParticleEntity::setParticlesScale),
        def("CreateParticleEntity", &createParticleEntity)
    ];
    // Supplies the conversions ScriptArgument looks up for ParticleEntity*; without them, passing
    // a non-null emitter to a handler throws.
    registerCheckedType<ParticleEntity>();
}

}  // namespace QOREngine
