-- Scripts animate drawn objects with key frames, as cut-scene scripts do.

function tearDown()
    TestAnim.finish()
end

local function newBox(name)
    local box = CreateRenderedObject()
    box:setName(name)
    box:setBoundingBox(Rectanglef(0, 0, 10, 10))
    return box
end

function testKeyFramedIntroMovesFadesAndEnds()
    local box = newBox("title")
    local fx = CreateAnimationEffector()
    fx:setKey(1, 0, 0)
    fx:setKey(1, 2, 200)
    fx:setKey(4, 0, 0)
    fx:setKey(4, 1, 1)
    fx:setKey(3, 0, 0)
    fx:setKey(3, 2, math.pi)
    fx:attachTo(box)
    assertEqual("title", fx:getTarget():getName())
    local events = {}
    fx.onStart:add(function(e) events[#events + 1] = "start:" .. e:getCurTime() end)
    fx.onFinish:add(function(e) events[#events + 1] = "finish:" .. e:getCurTime() end)
    fx:play()
    TestAnim.frame(0.5)
    assertNear(50, box:getX(), 1e-4)
    assertNear(0.5, box:getOpacity(), 1e-4)
    assertNear(45, box:getRotationDeg(), 1e-3)
    TestAnim.frame(1.5)
    TestAnim.frame(0.5)
    assertEqual(200, box:getX())
    assertNear(180, box:getRotationDeg(), 1e-3)
    assertEqual("start:0 finish:2", table.concat(events, " "))
    assertTrue(fx:isPaused())
end

function testLifeTimeWindowFromScripts()
    local box = newBox("flash")
    local fx = CreateAnimationEffector()
    fx:setKey(1, 2, 0)
    fx:setLifeTime(0.5, 1)
    assertEqual(0.5, fx:getLifeTimeStart())
    assertEqual(1, fx:getLifeTimeEnd())
    local shown, ended = 0, 0
    fx.onLifeTimeStart:add(function() shown = shown + 1 end)
    fx.onLifeTimeEnd:add(function() ended = ended + 1 end)
    fx:attachTo(box)
    fx:play()
    assertFalse(box:isVisible())
    TestAnim.frame(0.75)
    assertTrue(box:isVisible())
    TestAnim.frame(0.5)
    assertFalse(box:isVisible())
    assertEqual(1, shown)
    assertEqual(1, ended)
end

function testBadChannelsAreLoggedAndIgnored()
    local fx = CreateAnimationEffector()
    local log = TestHost.captureLog(function()
        fx:setKey(0, 1, 1)
        fx:setKey(13, 1, 1)
        fx:setSmoothMode(99, false)
    end)
    assertContains(log, "channel 0 is outside 1..12")
    assertContains(log, "channel 13 is outside 1..12")
    assertContains(log, "channel 99 is outside 1..12")
end

function testModesCurTimeAndStepping()
    local box = newBox("stepper")
    local fx = CreateAnimationEffector()
    fx:setKey(2, 0, 10)
    fx:setKey(2, 1, 20)
    fx:setSmoothMode(2, false)
    fx:setMode(4)
    fx:attachTo(box)
    fx:play()
    TestAnim.frame(0.5)
    assertEqual(10, box:getY())
    fx:setCurTime(0.25)
    assertEqual(0.25, fx:getCurTime())
    assertEqual(10, box:getY())
    fx:setToFinish()
    assertEqual(20, box:getY())
    assertEqual(1, fx:getCurTime())
    fx:setToStart()
    assertEqual(10, box:getY())
    fx:setDestroysOnEnd(true)
end

function testReAttachingMovesTheEffectorToTheNewTarget()
    local cases = {
        {name = "attach", first = false, same = false, destroyOld = false, reported = false},
        {name = "another entity", first = true, same = false, destroyOld = false, reported = true},
        {name = "the same entity", first = true, same = true, destroyOld = false, reported = true},
        {name = "old target destroyed", first = true, same = false, destroyOld = true, reported = true},
    }
    for _, c in ipairs(cases) do
        local a, b = newBox("a"), newBox("b")
        local fx = CreateAnimationEffector()
        fx:setKey(1, 0, 0)
        fx:setKey(1, 1, 10)
        if c.first then fx:attachTo(a) end
        TestAnim.frame(0)
        local target = (c.same or not c.first) and a or b
        local log = TestHost.captureLog(function() fx:attachTo(target) end)
        assertEqual(c.reported, string.find(log, "m_renderedObject == NULL", 1, true) ~= nil, c.name)
        assertEqual(nil, string.find(log, "success", 1, true), c.name)
        assertEqual(target:getName(), fx:getTarget():getName(), c.name)
        if c.destroyOld then a:destroy() end
        fx:play()
        TestAnim.frame(0)
        TestAnim.frame(0.5)
        assertEqual(5, target:getX(), c.name)
        if not c.destroyOld and target:getName() ~= "a" then assertEqual(0, a:getX(), c.name) end
        assertEqual(target:getName(), fx:getTarget():getName(), c.name)
        if not c.destroyOld then a:destroy() end
        b:destroy()
        TestAnim.frame(0)
    end
end
