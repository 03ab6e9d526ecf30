// Script helpers for the 3D Lua tests: run frames of the scene, write model and animation files
// with the tests' writer, and drop the scene before the script host goes.
#include "Core/Entity/EntityManager.h"
#include "GameObjects/RenderedObject.h"
#include "ModelWriter.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "support/LuaTestRunner.h"
#include "support/TestSupport.h"

using namespace QOREngine;

namespace QORTest {
namespace {

void frame(float dt) {
    EntityManager* manager = INSTANCE(EntityManager);
    manager->reattach();
    manager->getRoot()->update(dt);
    manager->reattach();
    manager->getRoot()->updateGlobalState(nullptr, 1.f, false);
}

void finish() { Singleton<EntityManager>::destroyInstance(); }

// A model with the skinned triangle "body" (bones "root" and "tip") and a child "arm".
void writeTestModel(const std::string& path) {
    MeshDesc body = skinnedTriangle("body");
    MeshDesc arm = skinnedTriangle("arm");
    arm.parent = "body";
    arm.bones.clear();
    writeFile(path, writeModel({body, arm}));
}

// Tracks "root" and "tip" of three frames; frame i moves by i along x.
void writeTestAnimation(const std::string& path) {
    std::vector<TrackDesc> tracks(2);
    tracks[0].name = "root";
    tracks[1].name = "tip";
    for (TrackDesc& track : tracks)
        for (int i = 0; i < 3; ++i) track.frames.push_back(Matrix44::translation(Vector3(static_cast<float>(i), 0.f, 0.f)));
    writeFile(path, writeAnimation(tracks));
}

void registerThreeDTestBindings(lua_State* L) {
    using namespace luabind;
    module(L, "TestThreeD")[
        def("frame", &frame),
        def("finish", &finish),
        def("writeModel", &writeTestModel),
        def("writeAnimation", &writeTestAnimation)
    ];
}

LuaTestBindings add(&registerThreeDTestBindings);

}  // namespace
}  // namespace QORTest
