// The per-frame methods of drawn objects: every class that inherits them (sprites, text, buttons)
// holds the direct entry, a class with a method of its own of that name keeps its own, and a
// method that was not installed stays luabind's.
#include <gtest/gtest.h>

#include <cstring>

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>

#include "Core/Entity/Entity.h"
#include "GameObjects/RenderedObject.h"
#include "GameObjects/SpriteEntity.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/Bindings/FastMethods.h"
#include "Scripting/ScriptManager.h"
#include "support/LuaTestRunner.h"
#include "support/TestSupport.h"

using namespace QOREngine;

namespace {

class DrawnObjectEntriesTest : public ::testing::Test {
protected:
    void SetUp() override { QORTest::prepareLuaTestHost(m_temp.str() + "/", m_temp.str() + "/"); }
    void TearDown() override {
        Singleton<ScriptManager>::destroyInstance();
        Singleton<ResourceManager>::destroyInstance();
    }

    // The C function the class's method table holds under the name (what its instances reach).
    lua_CFunction entryOf(const char* className, const char* method) {
        lua_State* L = INSTANCE(ScriptManager)->getLuaState();
        for (const auto& entry : luabind::detail::class_registry::get_registry(L)->get_classes()) {
            if (!entry.second || std::strcmp(entry.second->name(), className) != 0) continue;
            entry.second->get_table(L);
            lua_getfield(L, -1, method);
            const lua_CFunction function = lua_tocfunction(L, -1);
            lua_pop(L, 2);
            return function;
        }
        ADD_FAILURE() << "no class " << className;
        return nullptr;
    }

    QORTest::TempFolder m_temp{"qor-drawn-entries"};
};

TEST_F(DrawnObjectEntriesTest, DerivedClassesReachTheDirectEntries) {
    const lua_CFunction setXY = &fast::entry<&RenderedObject::setXY>;
    for (const char* className : {"RenderedObject", "SpriteEntity", "TextEntity", "ButtonEntity"}) {
        EXPECT_EQ(setXY, entryOf(className, "setXY")) << className;
        EXPECT_EQ(&fast::entry<&RenderedObject::setRotationDeg>, entryOf(className, "setRotationDeg")) << className;
        EXPECT_EQ(&fast::entry<&RenderedObject::getOpacity>, entryOf(className, "getOpacity")) << className;
    }
    EXPECT_EQ(&fast::entry<&SpriteEntity::setFrame>, entryOf("SpriteEntity", "setFrame"));
}

TEST_F(DrawnObjectEntriesTest, OwnMethodsOfTheSameNameStayTheirs) {
    const lua_CFunction setPosition = &fast::entry<&RenderedObject::setPosition>;
    EXPECT_EQ(setPosition, entryOf("SpriteEntity", "setPosition"));
    const lua_CFunction threeD = entryOf("Entity3D", "setPosition");
    ASSERT_NE(nullptr, threeD);
    EXPECT_NE(setPosition, threeD);
    // A method that is not a per-frame one keeps luabind's entry, shared with the derived classes.
    EXPECT_EQ(entryOf("RenderedObject", "getBoundingBox"), entryOf("SpriteEntity", "getBoundingBox"));
    EXPECT_NE(nullptr, entryOf("RenderedObject", "getBoundingBox"));
}

}  // namespace
