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

-- An inventory item dragged onto a hotspot, as the README's author's guide writes it: the script
-- starts the drag and moves the item itself (the engine moves nothing), and the drop is told to
-- the item, whose handler asks what lies under the pointer (onDrop is a tree view's).
function testAnItemIsDraggedOntoAHotspotAsTheGuideSays()
    local door = newBox("door", 300, 0, 100, 200)
    local handle = newBox("handle", 10, 10, 20, 20)
    handle:attachTo(door)
    local item = newBox("key", 0, 0, 50, 50)
    local used = {}

    -- the guide's lines
    local home = item:getPosition()
    local grab
    item.onPress:add(function(item, focus)
        grab = item:getScrPosition() - focus:getScrPosition()
        focus:startDrag(item)
    end)
    item.onDragFocusKeep:add(function(item, focus)
        item:setScrPosition(focus:getScrPosition() + grab)
    end)
    item.onDragFinish:add(function(item, focus)
        local target = focus:getPointedResponder()
        if target == door or (target and target:hasParent(door)) then
            used[#used + 1] = item:getName() .. " on " .. target:getName()
        else
            item:setPosition(home)
        end
    end)

    TestScene.frame()
    TestScene.moveMouse(10, 20)
    TestScene.frame()
    TestScene.press()
    TestScene.moveMouse(110, 70)
    TestScene.frame()
    -- the item follows the pointer, held where it was taken
    assertEqual(100, item:getScrPosition().x)
    assertEqual(50, item:getScrPosition().y)
    TestScene.moveMouse(350, 100)
    TestScene.frame()
    TestScene.frame()
    assertEqual(340, item:getScrPosition().x)
    TestScene.release()
    TestScene.frame()
    assertEqual("key on door", table.concat(used, ", "))

    -- a press where the pointer is, the pointer moved, the release: a frame after each step
    local function dragTo(x, y)
        TestScene.press()
        TestScene.moveMouse(x, y)
        TestScene.frame()
        TestScene.release()
        TestScene.frame()
    end
    -- dropped on the door's handle: the hotspot's child counts as the hotspot
    dragTo(315, 15)
    assertEqual("key on door, key on handle", table.concat(used, ", "))

    -- dropped anywhere else: back where it came from, no onDrop anywhere
    local drops = 0
    for _, e in ipairs({door, handle, item}) do e.onDrop:add(function() drops = drops + 1 end) end
    dragTo(200, 300)
    assertEqual(2, #used)
    assertEqual(0, item:getPosition().x)
    assertEqual(0, item:getPosition().y)
    assertEqual(0, drops)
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

function testScreenSettersWorkThroughTheRenderParent()
    local parent = newBox("parent", 100, 50, 10, 10)
    parent:setScale(2, 4)
    parent:setRotationDeg(30)
    parent:setOpacity(0.5)
    local child = newBox("child", 3, 4, 1, 1)
    child:attachTo(parent)  -- still pending: the screen values go through the scheduled parent
    child:setScrX(140)
    child:setScrY(90)
    assertNear(140, child:getScrX(), 1e-3)
    assertNear(90, child:getScrY(), 1e-3)
    child:setScrRotationDeg(75)
    assertNear(45, child:getRotationDeg(), 1e-4)
    assertNear(75, child:getScrRotationDeg(), 1e-4)
    child:setScrRotationRad(math.pi / 2)
    assertNear(60, child:getRotationDeg(), 1e-3)
    assertNear(math.pi / 2, child:getScrRotationRad(), 1e-5)
    child:setScrScale(Vector2f(1, 1))
    assertNear(0.5, child:getScale().x, 1e-6)
    assertNear(0.25, child:getScale().y, 1e-6)
    assertNear(1, child:getScrScale().x, 1e-6)
    child:setScrOpacity(0.25)
    assertNear(0.5, child:getOpacity(), 1e-6)
    child:setScrOpacity(0.9)  -- more than the parent allows: opacity is kept to 1
    assertEqual(1, child:getOpacity())
    -- Under the untransformed root the values are taken as they are.
    parent:setScrScale(Vector2f(3, 3))
    parent:setScrRotationDeg(10)
    parent:setScrOpacity(2)
    assertNear(3, parent:getScale().x, 1e-6)
    assertNear(10, parent:getRotationDeg(), 1e-6)
    assertEqual(1, parent:getOpacity())
    TestScene.frame()
    assertEqual("parent", child:getParent():getName())
end

function testNotificationPropertiesKeepTheirRulesOnEveryRead()
    local box = newBox("box", 0, 0, 10, 10)
    local drops = 0
    local kept = box.onDrop
    box.onDrop:add(function(e) drops = drops + 1 end)
    kept:notify(box)
    box.onDrop:notify(box)
    assertEqual(2, drops)
    box.onDrop:removeAll()
    kept:notify(box)
    assertEqual(2, drops)
    -- A notification nobody connected to can be fired and cleared from scripts.
    box.onFocusIn:notify(box, nil)
    box.onChangeVisibility:removeAll()

    local updates = 0
    box.onUpdate:add(function(e, dt) updates = updates + 1 end)
    TestScene.frame()
    assertEqual(1, updates)
    box:destroy()
    TestScene.frame()
    -- The notification died with its owner, as before.
    expectError("Accessing deleted object", function() kept:add(function() end) end)
    expectError("Accessing deleted object", function() return box.onUpdate end)
end

-- Getters of values (an object's position, scale, colour and hot spot, a focus's points) give
-- copies: what a script keeps stays as it was read when its object changes or is gone.
function testValuesFromGettersAreCopies()
    local box = newBox("box", 1, 2, 50, 50)
    box:setScale(3, 4)
    box:setColor(Colorf(0.25, 0.5, 0.75, 1))
    box:setHotSpot(5, 6)
    TestScene.frame()
    TestScene.windowOpened()
    TestScene.moveMouse(20, 30)
    TestScene.frame()
    TestScene.moveMouse(40, 70)
    TestScene.frame()
    local focus = getScreenFocus(0)
    local function xy(v) return v.x .. "," .. v.y end
    local function rgb(c) return c.r .. "," .. c.g .. "," .. c.b end
    local kept = {
        {"getPosition", box:getPosition(), xy},
        {"getScale", box:getScale(), xy},
        {"getColor", box:getColor(), rgb},
        {"getHotSpot", box:getHotSpot(), xy},
        {"ScreenFocus getScrPosition", focus:getScrPosition(), xy},
        {"ScreenFocus getHitPosition", focus:getHitPosition(), xy},
        {"ScreenFocus getLastMove", focus:getLastMove(), xy},
        {"ScreenFocus getHotSpot", focus:getHotSpot(), xy},
    }
    local read = {}
    for i, case in ipairs(kept) do read[i] = case[3](case[2]) end
    assertEqual("1,2", read[1])
    assertEqual("0.25,0.5,0.75", read[3])
    box:setXY(10, 20)
    box:setScale(30, 40)
    box:setColor(Colorf(0, 0, 0, 0))
    box:setHotSpot(50, 60)
    focus:setHotSpotXY(7, 8)
    TestScene.moveMouse(300, 310)
    TestScene.frame()
    box:destroy()
    TestScene.finish()  -- the box and the focuses are gone
    collectgarbage()
    for i, case in ipairs(kept) do
        assertEqual(read[i], case[3](case[2]), case[1])
    end
end
