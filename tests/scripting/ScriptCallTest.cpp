// Calling Lua functions from engine code with C++ arguments and results.
#include <gtest/gtest.h>

#include "Core/Math/Vector2.h"
#include "Core/Pointers/LuaCheckedPtr.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/Bindings/ScriptCall.h"
#include "scripting/TestBindings.h"
#include "support/LuaTestRunner.h"
#include "support/TestSupport.h"

using namespace QOREngine;

namespace {

// Gives the tests a Lua host with five small global functions, then calls them from C++ by name or
// through a kept reference. The tests check the converted arguments and results, and also what a
// call leaves behind: the output variable, the Lua stack, the log and the reference count.
class ScriptCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        QORTest::prepareLuaTestHost(m_temp.str() + "/", m_temp.str() + "/");
        // record returns nothing, so it leaves its joined text in the global got, where the test
        // reads it back.
        ASSERT_TRUE(host()->doString("function record(text, number, vector) got = text .. number .. ':' .. vector.x end\n"
                                     "function makeVector(x, y) return Vector2f(x, y) end\n"
                                     "function broken() error('broken on purpose') end\n"
                                     "function valueOf(object) return object:getValue() end\n"
                                     "function named() return 'name' end"));
    }
    void TearDown() override {
        Singleton<ScriptManager>::destroyInstance();
        Singleton<ResourceManager>::destroyInstance();
    }
    ScriptManager* host() { return INSTANCE(ScriptManager); }

    QORTest::TempFolder m_temp{"qor-script-call"};
};

TEST_F(ScriptCallTest, ArgumentsAndResultsConvert) {
    EXPECT_TRUE(callScriptGlobal("record", std::string("t"), 3, Vector2f(1.5f, 0.f)));
    // "t", 3, ":" and the vector's x of 1.5 join to "t3:1.5".
    EXPECT_EQ("t3:1.5", host()->getGlobalString("got"));
    Vector2f result;
    ASSERT_TRUE(callScriptGlobalForResult(result, "makeVector", 2.5f, -1.f));
    // Exact comparison works because 2.5 and -1 have exact binary forms, so no rounding occurs
    // between float and Lua number.
    EXPECT_EQ(Vector2f(2.5f, -1.f), result);
    std::string text;
    EXPECT_TRUE(callScriptGlobalForResult(text, "named"));
    EXPECT_EQ("name", text);
}

TEST_F(ScriptCallTest, FailuresAnswerFalseAndKeepTheStack) {
    lua_State* L = host()->getLuaState();
    // Taken before the three failing calls, so a value left behind by one of them shows in the
    // final comparison.
    const int top = lua_gettop(L);
    LogBuffer buffer;
    // 7 is a marker: a failed conversion must leave the caller's variable untouched.
    int number = 7;
    EXPECT_FALSE(callScriptGlobalForResult(number, "named")) << "a text is not a number";
    EXPECT_EQ(7, number);
    EXPECT_FALSE(callScriptGlobal("broken"));
    EXPECT_FALSE(callScriptGlobal("missingFunction"));
    EXPECT_EQ(top, lua_gettop(L));
    const std::string log = buffer.getContent();
    EXPECT_NE(std::string::npos, log.find("broken on purpose"));
}

TEST_F(ScriptCallTest, KeptFunctionsReceiveCheckedObjects) {
    lua_State* L = host()->getLuaState();
    QORTest::TestObject object(41);
    lua_getglobal(L, "valueOf");
    // The reference is built from the stack top, so it must come before the pop. Holding it by
    // pointer lets the test choose when it is released.
    auto kept = std::make_unique<ScriptReference>(L, -1);
    lua_pop(L, 1);
    double value = 0;
    ASSERT_TRUE(callScriptFunctionForResult(value, *kept, LuaCheckedPtr<QORTest::TestObject>(&object)));
    EXPECT_EQ(41, value);
    // Only the kept function counts; passing the object added no lasting reference.
    EXPECT_EQ(1u, host()->referenceCount());
    kept.reset();
    EXPECT_EQ(0u, host()->referenceCount());
}

}  // namespace
