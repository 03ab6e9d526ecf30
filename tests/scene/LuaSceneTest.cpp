// Scripts build a tree, connect to its input notifications and see injected mouse clicks
// arrive in the right order, through the real script host.
#include "SceneTestSupport.h"
#include "Scripting/ScriptManager.h"

namespace QORSceneTest {

// Adds a script host to the scene fixture, so each test drives the same entity manager and
// dispatcher from Lua and from C++. Scripts leave their answer in the global "result", which the
// C++ side reads back as text.
class LuaSceneTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        host = INSTANCE(ScriptManager);
    }
    void TearDown() override {
        // Entities release their script values while the Lua state still lives.
        Singleton<EntityManager>::destroyInstance();
        Singleton<ScriptManager>::destroyInstance();
        // The base class calls destroyInstance on the entity manager again, so that call has to
        // accept an instance that is already gone.
        SceneTest::TearDown();
    }
    // A failed chunk doesn't stop the test, and "result" is a global that outlives the chunk: code
    // that doesn't set it gets the value of an earlier run back.
    std::string run(const std::string& code) {
        EXPECT_TRUE(host->doString(code)) << log().text();
        return host->getGlobalString("result");
    }
    ScriptManager* host = nullptr;
};

TEST_F(LuaSceneTest, ScriptBuiltTreeSeesClicksInOrder) {
    run(R"(
        events = {}
        local function rec(text) events[#events + 1] = text end
        panel = CreateRenderedObject()
        panel:setName("panel")
        panel:setXY(100, 100)
        panel:setBoundingBox(Rectanglef(0, 0, 200, 200))
        panel:setHandlingChildEvents(true)
        button = CreateRenderedObject()
        button:setName("button")
        button:setXY(10, 10)
        button:setBoundingBox(Rectanglef(0, 0, 50, 50))
        button:attachTo(panel)
        button.onFocusIn:add(function(e, focus) rec("in:" .. e:getName()) end)
        button.onPress:add(function(e, focus) rec("press:" .. e:getName() .. ":" .. focus:getClicksCount()) end)
        panel.onClickBegin:add(function(e, focus) rec("panel:" .. e:getName()) end)
        button.onClickEnd:add(function(e, focus)
            rec("end:" .. e:getName() .. ":" .. getHandledScreenFocus():getPointedResponder():getName())
        end)
        result = tostring(button:getParent():getName()) .. "/" .. tostring(panel:getParent():getName())
    )");
    // Checked before any frame has run: getParent already names the requested parent.
    EXPECT_EQ(host->getGlobalString("result"), "panel/game");
    frame();
    dispatcher->onWindowOpened();
    // The panel at (100, 100) plus the button's offset (10, 10) puts the 50 x 50 button at
    // 110..160 on both axes, so (120, 120) hits it at its local (10, 10).
    moveMouse(120, 120);
    frame();
    press();
    release();
    // The panel hears the button's click because it handles child events, and its handler receives
    // the panel itself as e, hence "panel:panel".
    EXPECT_EQ(run("result = table.concat(events, ' ')"),
              "in:button press:button:1 panel:panel end:button:button");
    EXPECT_EQ(run("result = findResponderAtScrPos(Vector2f(120, 120)):getName()"), "button");
    EXPECT_EQ(run("result = getGameRoot():getEntityNamed('button'):getName()"), "button");
}

TEST_F(LuaSceneTest, ChildrenListKeptByAScriptOutlivesTheChildrenSafely) {
    run(R"(
        parent = CreateEntity()
        child = CreateEntity()
        child:setName("child")
        child:attachTo(parent)
        kids = parent:getChilds()
        result = tostring(kids:size()) .. ":" .. kids:get(0):getName()
    )");
    EXPECT_EQ(host->getGlobalString("result"), "1:child");
    frame();
    run("parent:destroy()");
    frame();
    // The list keeps its size of 1, but its entry reads as nil once the child has gone with its
    // parent. Calling a method through the old child variable raises a Lua error, which pcall
    // turns into false.
    EXPECT_EQ(run(R"(
        local gone = kids:get(0) == nil
        local ok = pcall(function() return child:getName() end)
        result = tostring(kids:size()) .. ":" .. tostring(gone) .. ":" .. tostring(ok)
    )"),
              "1:true:false");
    EXPECT_TRUE(log().contains("Accessing deleted object"));
}

TEST_F(LuaSceneTest, PropertiesHoldAScriptValueAndLockedDestroyIsRefused) {
    // The table is changed in place through the property, so 3 becomes 4. The game root refuses
    // destroy() and isn't marked for destruction either.
    EXPECT_EQ(run(R"(
        e = CreateEntity()
        e.properties = { score = 3 }
        local before = tostring(e.properties)
        e.properties.score = e.properties.score + 1
        local accepted = getGameRoot():destroy()
        result = tostring(e.properties.score) .. ":" .. tostring(accepted) .. ":" ..
                 tostring(getGameRoot():willBeDestroyed())
    )"),
              "4:false:false");
    frame();
    EXPECT_EQ(run("result = tostring(getGrave():getName()) .. ':' .. tostring(getScreenFocus(5) == nil)"),
              "grave:true");
}

}  // namespace QORSceneTest
