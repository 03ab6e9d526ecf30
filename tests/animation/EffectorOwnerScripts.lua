-- An effector belongs to one entity at a time: moved to another entity (attachTo) it leaves the
-- old one, which deletes only what it still holds; Entity:addEffector takes a free effector (a
-- new one, or one waiting in the grave) and refuses, with a Lua error, one that another entity
-- holds or one on its way to destruction. However the effector moved, it is deleted once.

function tearDown()
    TestAnim.finish()
end

local function newBox(name)
    local box = CreateRenderedObject()
    box:setName(name)
    box:setBoundingBox(Rectanglef(0, 0, 10, 10))
    return box
end

local function keyed(effector)
    effector:setKey(1, 0, 0)
    effector:setKey(1, 1, 10)
    effector:setMode(4)  -- loops: it keeps moving its entity
    return effector
end

function testAnEffectorBelongsToOneEntityAtATime()
    local cases = {
        {name = "an element's effector moved, then the element destroyed", owner = "box",
         act = function(t)
             t.fx:attachTo(t.box)
             TestAnim.frame(0)
             t.element:destroy()
             t.elementGone = true
         end},
        {name = "an element's effector moved and the element destroyed in one frame", owner = "box",
         act = function(t)
             t.fx:attachTo(t.box)
             t.element:destroy()
             t.elementGone = true
         end},
        {name = "an effector another entity holds given to addEffector", owner = "element",
         error = "addEffector: ",
         act = function(t) t.box:addEffector(t.fx) end},
        {name = "a new effector given to addEffector", owner = "box", fresh = true,
         act = function(t) t.box:addEffector(t.fx) end},
        {name = "a new effector given to addEffector after it waited in the grave", owner = "box", fresh = true,
         act = function(t)
             TestAnim.frame(0)
             assertEqual("grave", t.fx:getTarget():getName())
             t.box:addEffector(t.fx)
         end},
        {name = "a destroyed effector given to addEffector", owner = "-", fresh = true, error = "addEffector: ",
         act = function(t)
             t.fx:destroy()
             t.box:addEffector(t.fx)
         end},
    }
    for _, c in ipairs(cases) do
        local t = {box = newBox("box")}
        t.element = CreateCompositionElement("")
        t.element:setName("element")
        t.fx = c.fresh and CreateAnimationEffector() or t.element:getEffector()
        keyed(t.fx):play()
        local destroyed = 0
        t.fx.onDestroy:add(function() destroyed = destroyed + 1 end)
        TestAnim.frame(0)
        local ok, message = pcall(c.act, t)
        if c.error then
            assertFalse(ok, c.name)
            assertContains(tostring(message), c.error, c.name)
        else
            assertTrue(ok, c.name .. ": " .. tostring(message))
        end
        TestAnim.frame(0)
        TestAnim.frame(0.5)
        if c.owner == "box" then
            assertEqual("box", t.fx:getTarget():getName(), c.name)
            assertTrue(t.box:hasEffectors(), c.name)
            assertNear(5, t.box:getX(), 1e-4, c.name)
        else
            assertFalse(t.box:hasEffectors(), c.name)
            assertEqual(0, t.box:getX(), c.name)
        end
        if c.owner == "element" then assertEqual("element", t.fx:getTarget():getName(), c.name) end
        t.box:destroy()
        if not t.elementGone then t.element:destroy() end
        TestAnim.frame(0)
        TestAnim.frame(0)
        assertEqual(1, destroyed, c.name)
    end
end

-- An effector's onDestroy handlers run while the effector is still whole and has left its entity
-- (no target): what they ask of it (play, keys) reaches nothing half destroyed, and an entity
-- that takes it along reads as deleted to a script that kept it. An entity whose effector is
-- destroyed on its own lives on.
function testOnDestroyOfAnEffectorFindsNothingHalfDeleted()
    local kinds = {
        {"RenderedObject", function() return newBox("owner") end, "getBoundingBox"},
        {"RenderedObject3D", function()
             local object = CreateRenderedObject3D()
             object:setName("owner")
             return object
         end, "getColor"},
    }
    local ways = {
        {"the entity destroyed", false, function(t) t.owner:destroy() end},
        {"the entity's parent destroyed", false, function(t) t.holder:destroy() end},
        {"the effector destroyed", true, function(t) t.fx:destroy() end},
    }
    for _, kind in ipairs(kinds) do
        for _, way in ipairs(ways) do
            local name, method, entityLives = kind[1] .. ", " .. way[1], kind[3], way[2]
            local t = {holder = newBox("holder"), owner = kind[2](), fx = keyed(CreateAnimationEffector())}
            t.owner:attachTo(t.holder)
            t.fx:attachTo(t.owner)
            TestAnim.frame(0)
            local seen
            t.fx.onDestroy:add(function(fx)
                seen = {}
                -- play sets the keys' first values on its target.
                seen.effector = pcall(function()
                    fx:setKey(1, 2, 20)
                    fx:play()
                    return fx:getCurTime()
                end)
                seen.kept = pcall(function() return t.owner[method](t.owner) end)
                seen.target = fx:getTarget()
            end)
            local log = TestHost.captureLog(function()
                way[3](t)
                TestAnim.frame(0)
            end)
            assertNotNil(seen, name)
            assertEqual(entityLives and 0 or 1, countOf(log, "Accessing deleted object"), name)
            assertEqual(entityLives, seen.kept, name)
            assertNil(seen.target, name)
            assertTrue(seen.effector, name)
        end
    end
end
