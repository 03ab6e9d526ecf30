-- Scripts build scene trees, connect to input notifications and see injected mouse input
-- arrive through the input dispatcher, as the game's scripts do.

function tearDown()
    TestScene.finish()
end

local function newBox(name, x, y, w, h)
    local box = CreateRenderedObject()
    box:setName(name)
    box:setXY(x, y)
    box:setBoundingBox(Rectanglef(0, 0, w, h))
    return box
end

function testClicksReachHandlersInOrder()
    local events = {}
    local function rec(text) events[#events + 1] = text end
    local panel = newBox("panel", 100, 100, 200, 200)
    panel:setHandlingChildEvents(true)
    local button = newBox("button", 10, 10, 50, 50)
    button:attachTo(panel)
    assertEqual("panel", button:getParent():getName())
    assertEqual("game", panel:getParent():getName())
    button.onFocusIn:add(function(e, focus) rec("in:" .. e:getName()) end)
    button.onPress:add(function(e, focus) rec("press:" .. e:getName() .. ":" .. focus:getClicksCount()) end)
    panel.onClickBegin:add(function(e, focus) rec("panel:" .. e:getName()) end)
    button.onClickEnd:add(function(e, focus)
        rec("end:" .. e:getName() .. ":" .. getHandledScreenFocus():getPointedResponder():getName())
    end)

    TestScene.frame()
    TestScene.windowOpened()
    TestScene.moveMouse(120, 120)
    TestScene.frame()
    TestScene.press()
    TestScene.release()

    assertEqual("in:button press:button:1 panel:panel end:button:button", table.concat(events, " "))
    assertEqual("button", findResponderAtScrPos(Vector2f(120, 120)):getName())
    assertEqual("root", findResponderAtScrPos(Vector2f(5, 5)):getName())
    assertEqual(1, getScreenFocusesCount())
    assertEqual(1, button:getFocusCount())
    assertNil(getScreenFocus(1))
end

function testDragAndDropFromScripts()
    local item = newBox("item", 0, 0, 50, 50)
    local slot = newBox("slot", 200, 0, 100, 100)
    local dropped
    item.onPress:add(function(e, focus) focus:startDrag(e) end)
    item.onDragFinish:add(function(e, focus) dropped = focus:getPointedResponder():getName() end)
    TestScene.frame()
    TestScene.moveMouse(10, 10)
    TestScene.frame()
    TestScene.press()
    assertEqual("item", getScreenFocus(0):getDragResponder():getName())
    TestScene.moveMouse(250, 50)
    TestScene.frame()
    TestScene.release()
    assertEqual("slot", dropped)
    assertNil(getScreenFocus(0):getDragResponder())
    assertFalse(getScreenFocus(0):finishDrag())
end

function testKeptChildrenListOutlivesTheChildren()
    local parent = CreateEntity()
    local child = CreateEntity()
    child:setName("child")
    child:attachTo(parent)
    local kids = parent:getChilds()
    assertEqual(1, kids:size())
    assertEqual("child", kids:get(0):getName())
    TestScene.frame()
    parent:destroy()
    TestScene.frame()
    assertEqual(1, kids:size())
    assertNil(kids:get(0))
    expectError("Accessing deleted object", function() return child:getName() end)
end

function testPropertiesAndLockedRoots()
    local e = CreateEntity()
    e.properties = { score = 3 }
    e.properties.score = e.properties.score + 1
    assertEqual(4, e.properties.score)
    -- set from a coroutine: the table kept is the one given
    local co = coroutine.create(function(a, b, c)
        e.properties = { from = "coroutine" }
        coroutine.yield()
    end)
    assertTrue(coroutine.resume(co, "filler", "filler", "filler"))
    assertEqual("coroutine", e.properties.from)
    assertFalse(getGameRoot():destroy())
    assertFalse(getGameRoot():willBeDestroyed())
    TestScene.frame()
    assertEqual(e, getGameRoot():getEntityNamed("Entity"))
    assertEqual("grave", getGrave():getName())
    e:setActive(false)
    assertFalse(e:isActive())
    assertFalse(e:isGlobalActive())
end
