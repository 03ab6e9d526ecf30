-- Script values that outlive their engine objects: a script keeps an entity, a sprite, a button,
-- a notification of a button or the receiver its update handler got, and the object is
-- destroyed. Every use writes the access log rows (the object's id and why it went); tostring
-- and == still answer (without touching the object), every other use is refused with the Lua
-- error of a method call on the object. Live objects and value types answer as they always did.

function tearDown()
    TestFrames.finish()
end

local function newButton()
    return CreateButtonEntity(CreateSpriteEntity(""), CreateSpriteEntity(""), CreateSpriteEntity(""))
end

-- Each kind makes an object to destroy and a live one like it. `value` is the script value kept
-- past the object, `second` another script value of the same object (a distinct userdata),
-- `other` a value of a live object of the same class. `method`, `read` and `write` use the
-- object through a method, a property read and a property write (nil where the class has none).
local function entityKind(name, create, method)
    return {
        name = name,
        make = function()
            local object = create()
            local received
            object.onUpdate:add(function(self) received = self end)
            TestFrames.frame()
            assertNotNil(received, name .. ": the update handler ran")
            assertFalse(rawequal(received, object), name .. ": the handler's value is a value of its own")
            return {
                value = object,
                second = received,
                other = create(),
                destroy = function() object:destroy() end,
            }
        end,
        method = method,
        read = function(v) return v.onUpdate end,
        write = function(v) v.properties = {speed = 1} end,
    }
end

local KINDS = {
    entityKind("entity", CreateEntity, function(v) return v:getName() end),
    entityKind("sprite", function() return CreateSpriteEntity("") end, function(v) v:setXY(1, 2) end),
    entityKind("button", newButton, function(v) return v:getText() end),
    {
        name = "notification kept past its owner",
        make = function()
            local button = newButton()
            local objects = {
                value = button.onPress,
                second = button.onPress,
                other = newButton().onPress,
                destroy = function() button:destroy() end,
            }
            TestFrames.frame()
            return objects
        end,
        method = function(v) return v:add(function() end) end,
    },
    {
        -- The receiver an update handler got, kept by the script: the same value the handler
        -- gets every frame (kept by the binding layer for the object).
        name = "update handler's receiver",
        make = function()
            local sprite = CreateSpriteEntity("")
            local received
            sprite.onUpdate:add(function(self) received = self end)
            TestFrames.frame()
            local first = received
            TestFrames.frame()
            assertTrue(rawequal(first, received), "the handler gets one value every frame")
            return {
                value = received,
                second = sprite,
                other = CreateSpriteEntity(""),
                destroy = function() sprite:destroy() end,
            }
        end,
        method = function(v) return v:getX() end,
        read = function(v) return v.onUpdate end,
        write = function(v) v.properties = {} end,
    },
}

-- The objects of a kind, the class name its live value shows, and (after the object was
-- destroyed and frames passed) the id that a method call's error names.
local function destroyedObjects(kind)
    local o = kind.make()
    local live = tostring(o.value)
    o.class = live:match("^(%w[%w_]*) object: 0x%x+$")
    assertNotNil(o.class, kind.name .. ": live text " .. live)
    assertEqual(live, tostring(o.second), kind.name .. ": one object")
    assertFalse(rawequal(o.value, o.second), kind.name .. ": two values of the object")
    o.destroy()
    TestFrames.frame()
    TestFrames.frame()
    local ok, err = pcall(kind.method, o.value)
    assertFalse(ok, kind.name .. ": a method call on the destroyed object")
    o.id = tostring(err):match("Accessing deleted object with ID (%d+)")
    assertNotNil(o.id, kind.name .. ": " .. tostring(err))
    return o
end

function testTostringOfADestroyedObjectSaysItIsGone()
    for _, kind in ipairs(KINDS) do
        local o = destroyedObjects(kind)
        local expected = o.class .. " object: deleted (ID " .. o.id .. ")"
        local log, ok = TestHost.captureLog(function()
            assertEqual(expected, tostring(o.value), kind.name)
            assertEqual(expected, string.format("%s", o.value), kind.name .. ": format")
            assertEqual(expected, tostring(o.second), kind.name .. ": the other value")
            print(o.value)
        end)
        assertTrue(ok, kind.name .. ": " .. log)
        assertEqual(4, countOf(log, "Accessing deleted object with ID " .. o.id .. "\n"), kind.name .. ": rows for each use")
        assertEqual(4, countOf(log, "ASSERTION FAILED - (m_pointer != NULL)"), kind.name .. ": assertion rows")
        -- A live object of the class keeps its text.
        assertTrue(tostring(o.other):match("^" .. o.class .. " object: 0x%x+$") ~= nil, kind.name .. ": live text")
    end
    -- Value types are not engine objects: their text is luabind's as always.
    assertTrue(tostring(Vector2f(1, 2)):match("^Vector2f object: 0x%x+$") ~= nil, "Vector2f")
    assertTrue(tostring(Colorf(1, 1, 1, 1)):match("^Colorf object: 0x%x+$") ~= nil, "Colorf")
end

function testEqualityOfADestroyedObjectComparesWithoutTouchingIt()
    for _, kind in ipairs(KINDS) do
        local o = destroyedObjects(kind)
        local log, ok = TestHost.captureLog(function()
            -- (a value against itself, a table or nil is answered by Lua without the metamethod)
            local cases = {
                {"two values of the object", true, function() return o.value == o.second end},
                {"the other way round", true, function() return o.second == o.value end},
                {"not equal", false, function() return o.value ~= o.second end},
                {"a live object", false, function() return o.value == o.other end},
                {"a live object first", false, function() return o.other == o.value end},
                {"a live object, ~=", true, function() return o.value ~= o.other end},
                {"a value type", false, function() return o.value == Vector2f(1, 2) end},
                {"a value type first", false, function() return Vector2f(1, 2) == o.value end},
            }
            for _, case in ipairs(cases) do
                assertEqual(case[2], case[3](), kind.name .. ": " .. case[1])
            end
        end)
        assertTrue(ok, kind.name .. ": " .. log)
        assertContains(log, "Accessing deleted object with ID " .. o.id .. "\n", kind.name .. ": access rows")
        -- Live values compare as before, without rows.
        local spare = kind.make()
        log, ok = TestHost.captureLog(function()
            assertTrue(spare.value == spare.second, kind.name .. ": live values of one object")
            assertFalse(spare.value == spare.other, kind.name .. ": live objects")
            assertTrue(tostring(spare.value) == tostring(spare.second), kind.name .. ": live texts")
        end)
        assertTrue(ok, kind.name .. ": " .. log)
        assertNotContains(log, "Accessing deleted object", kind.name .. ": live objects write no rows")
    end
    assertTrue(Vector2f(1, 2) == Vector2f(1, 2), "Vector2f ==")
    assertFalse(Vector2f(1, 2) == Vector2f(1, 3), "Vector2f ~=")
    assertTrue(Vector3(1, 2, 3) == Vector3(1, 2, 3), "Vector3 ==")
end

-- Every other use: the error and the log rows of a method call on the object.
local USES = {
    {"<", function(v, o) return v < o end},
    {"< with the live object first", function(v, o) return o < v end},
    {"<=", function(v, o) return v <= o end},
    {">", function(v, o) return v > o end},
    {".. a text", function(v) return v .. "!" end},
    {"a text ..", function(v) return "it is " .. v end},
    {"#", function(v) return #v end},
    {"unary -", function(v) return -v end},
    {"+", function(v) return v + 1 end},
    {"- with a number first", function(v) return 1 - v end},
    {"*", function(v, o) return v * o end},
    {"/", function(v) return v / 2 end},
    {"%", function(v) return v % 2 end},
    {"^", function(v) return v ^ 2 end},
    {"call", function(v) return v() end},
    {"call with arguments", function(v, o) return v(o, 1) end},
    {"method", function(v, o, kind) return kind.method(v) end},
    {"property read", function(v, o, kind) return kind.read(v) end, "read"},
    {"property write", function(v, o, kind) return kind.write(v) end, "write"},
}

function testEveryOtherUseOfADestroyedObjectRaisesTheAccessError()
    for _, kind in ipairs(KINDS) do
        local o = destroyedObjects(kind)
        local message = "std::runtime_error: 'Accessing deleted object with ID " .. o.id .. "'"
        for _, use in ipairs(USES) do
            if not use[3] or kind[use[3]] then
                local name = kind.name .. ": " .. use[1]
                local log, ok, err = TestHost.captureLog(use[2], o.value, o.other, kind)
                assertFalse(ok, name)
                assertContains(tostring(err), message, name)
                assertContains(log, "Accessing deleted object with ID " .. o.id, name)
                assertContains(log, "ASSERTION FAILED - (m_pointer != NULL)", name)
            end
        end
        -- The script's own fields on the value are its own data, as they always were.
        o.value.note = "kept"
        assertEqual("kept", o.value.note, kind.name .. ": own field")
    end
    -- The values are collected after their objects went.
    collectgarbage("collect")
    collectgarbage("collect")
end

-- What the operator guards leave as it was: value types keep their operators, and live objects
-- get luabind's error for operators their class lacks.
function testOperatorsOfLiveObjectsAndValueTypes()
    -- Value types keep their operators.
    local v = Vector2f(1, 2)
    assertEqual(2, (v + Vector2f(1, 1)).x, "Vector2f +")
    assertEqual(-2, (-v).y, "Vector2f unary -")
    assertEqual(4, (v * 2).y, "Vector2f * number")
    assertEqual(6, (Vector3(1, 2, 3) * 2).z, "Vector3 * number")
    -- Live objects: luabind's error for an operator their class does not define, on either
    -- side of it (a number or a text first used to abort the process).
    local entity, sprite, button = CreateEntity(), CreateSpriteEntity(""), newButton()
    local live = {
        {"class Entity: no __lt operator defined.", function() return entity < CreateEntity() end},
        {"class SpriteEntity: no __call operator defined.", function() return sprite() end},
        {"class Entity: no __sub operator defined.", function() return 1 - entity end},
        {"class ButtonEntity: no __concat operator defined.", function() return "pressed: " .. button end},
        {"class ButtonEntity: no __concat operator defined.", function() return button .. "!" end},
        {"class SpriteEntity: no __le operator defined.", function() return 2 <= sprite end},
        {"class Notification_Entity_ScreenFocus: no __len operator defined.", function() return #button.onPress end},
        {"class Notification_Entity_ScreenFocus: no __add operator defined.", function() return 1 + button.onPress end},
    }
    for _, case in ipairs(live) do
        local ok, err = pcall(case[2])
        assertFalse(ok, case[1])
        assertEqual(case[1], err, case[1])
    end
end
