-- The methods scripts call on drawn objects every frame, and the receiver (`self`) that update
-- and input handlers get: the results, the refusals and their exact messages are those scripts
-- have always seen.

function tearDown()
    TestFrames.finish()
end

-- "ok: <results>" or "error: <message>" for a call.
local function outcome(fn, ...)
    local results = table.pack(pcall(fn, ...))
    if not results[1] then return "error: " .. tostring(results[2]) end
    local parts = {}
    for i = 2, results.n do
        local value = results[i]
        if type(value) == "number" then
            parts[#parts + 1] = string.format("%.4g", value)
        elseif type(value) == "userdata" then
            parts[#parts + 1] = "userdata"
        else
            parts[#parts + 1] = tostring(value)
        end
    end
    return "ok: " .. table.concat(parts, ",")
end

local function vectorText(v) return string.format("(%.4g, %.4g)", v.x, v.y) end

-- Each case: a name, and a function of the objects answering what the script saw.
local function buildCases()
    local cases = {}
    local function case(name, fn) cases[#cases + 1] = {name, fn} end

    -- the calls as the frame's handlers make them
    case("setXY", function(o) o.sprite:setXY(12.5, -3); return outcome(function() return o.sprite:getX(), o.sprite:getY() end) end)
    case("setX/setY", function(o) o.sprite:setX(7); o.sprite:setY(8); return vectorText(o.sprite:getPosition()) end)
    case("setPosition", function(o) o.sprite:setPosition(Vector2f(3, 4)); return vectorText(o.sprite:getPosition()) end)
    case("setScrXY", function(o) o.sprite:setScrXY(30, 40); return outcome(function() return o.sprite:getScrX(), o.sprite:getScrY() end) end)
    case("setRotationDeg", function(o) o.sprite:setRotationDeg(45); return outcome(function() return o.sprite:getRotationDeg() end) end)
    case("setRotationRad", function(o) o.sprite:setRotationRad(1); return outcome(function() return o.sprite:getRotationRad(), o.sprite:getRotationDeg() end) end)
    case("setScale one", function(o) o.sprite:setScale(0.5); return vectorText(o.sprite:getScale()) end)
    case("setScale two", function(o) o.sprite:setScale(2, 3); return vectorText(o.sprite:getScale()) end)
    case("setScale vector", function(o) o.sprite:setScale(Vector2f(4, 5)); return vectorText(o.sprite:getScale()) end)
    case("setScaleX/Y", function(o) o.sprite:setScaleX(6); o.sprite:setScaleY(7); return vectorText(o.sprite:getScale()) end)
    case("setOpacity", function(o) o.sprite:setOpacity(0.25); return outcome(function() return o.sprite:getOpacity() end) end)
    case("setColor rgba", function(o)
        o.sprite:setColor(1, 0.5, 0.25, 0.75)
        local c = o.sprite:getColor()
        return string.format("%.4g %.4g %.4g %.4g", c.r, c.g, c.b, c.a)
    end)
    case("setColor value", function(o)
        o.sprite:setColor(Colorf(0.5, 0.5, 1, 1))
        local c = o.sprite:getColor()
        return string.format("%.4g %.4g %.4g %.4g", c.r, c.g, c.b, c.a)
    end)
    case("setVisible", function(o) o.sprite:setVisible(false); return outcome(function() return o.sprite:isVisible() end) end)
    case("setFrame", function(o)
        o.sprite:setFramesCount(4)
        o.sprite:setFrame(2)
        return outcome(function() return o.sprite:getFrame() end)
    end)
    case("setFrame fraction", function(o)
        o.sprite:setFramesCount(4)
        o.sprite:setFrame(2.7)
        return outcome(function() return o.sprite:getFrame() end)
    end)
    case("results", function(o) return outcome(function() return o.sprite:setXY(1, 2), o.sprite:setVisible(true) end) end)

    -- wrong arguments
    case("setXY nil", function(o) return outcome(function() o.sprite:setXY(nil, 2) end) end)
    case("setXY string", function(o) return outcome(function() o.sprite:setXY("1", 2) end) end)
    case("setXY table", function(o) return outcome(function() o.sprite:setXY({}, 2) end) end)
    case("setXY too few", function(o) return outcome(function() o.sprite:setXY(1) end) end)
    case("setXY none", function(o) return outcome(function() o.sprite:setXY() end) end)
    case("setXY too many", function(o) return outcome(function() o.sprite:setXY(1, 2, 3) end) end)
    case("setX string", function(o) return outcome(function() o.sprite:setX("3") end) end)
    case("setRotationDeg boolean", function(o) return outcome(function() o.sprite:setRotationDeg(true) end) end)
    case("setScale string", function(o) return outcome(function() o.sprite:setScale("x") end) end)
    case("setScale three", function(o) return outcome(function() o.sprite:setScale(1, 2, 3) end) end)
    case("setScale none", function(o) return outcome(function() o.sprite:setScale() end) end)
    case("setOpacity string", function(o) return outcome(function() o.sprite:setOpacity("0.5") end) end)
    case("setColor three", function(o) return outcome(function() o.sprite:setColor(1, 2, 3) end) end)
    case("setColor vector", function(o) return outcome(function() o.sprite:setColor(Vector2f(1, 2)) end) end)
    case("setVisible number", function(o) return outcome(function() o.sprite:setVisible(1) end) end)
    case("setVisible nil", function(o) return outcome(function() o.sprite:setVisible(nil) end) end)
    case("setFrame string", function(o) return outcome(function() o.sprite:setFrame("2") end) end)
    case("setPosition numbers", function(o) return outcome(function() o.sprite:setPosition(3, 4) end) end)

    -- wrong receivers
    case("receiver nil", function(o) return outcome(o.sprite.setXY, nil, 1, 2) end)
    case("receiver string", function(o) return outcome(o.sprite.setXY, "sprite", 1, 2) end)
    case("receiver table", function(o) return outcome(o.sprite.setXY, {}, 1, 2) end)
    case("receiver entity", function(o) return outcome(o.sprite.setXY, o.entity, 1, 2) end)
    case("receiver vector", function(o) return outcome(o.sprite.setXY, Vector2f(1, 2), 1, 2) end)
    case("setFrame on a rendered object", function(o) return outcome(o.sprite.setFrame, o.rendered, 1) end)
    case("getX on an entity", function(o) return outcome(o.sprite.getX, o.entity) end)
    case("setVisible on an entity", function(o) return outcome(o.sprite.setVisible, o.entity, false) end)

    -- derived classes
    case("text entity", function(o)
        o.text:setXY(5, 6)
        o.text:setOpacity(0.5)
        o.text:setVisible(false)
        return outcome(function() return o.text:getX(), o.text:getY(), o.text:getOpacity(), o.text:isVisible() end)
    end)
    case("button", function(o)
        o.button:setXY(9, 10)
        o.button:setRotationDeg(30)
        o.button:setScale(2)
        return outcome(function() return o.button:getX(), o.button:getRotationDeg(), o.button:getScale().x end)
    end)
    case("text entity wrong", function(o) return outcome(function() o.text:setXY("a", 1) end) end)
    return cases
end

local function makeObjects()
    local o = {}
    o.sprite = CreateSpriteEntity("")
    o.entity = CreateEntity()
    o.rendered = CreateRenderedObject()
    o.text = CreateTextEntity()
    o.button = CreateButtonEntity(CreateSpriteEntity(""), CreateSpriteEntity(""), CreateSpriteEntity(""))
    return o
end

local EXPECTED = {
    ["setXY"] = "ok: 12.5,-3",
    ["setX/setY"] = "(7, 8)",
    ["setPosition"] = "(3, 4)",
    ["setScrXY"] = "ok: 30,40",
    ["setRotationDeg"] = "ok: 45",
    ["setRotationRad"] = "ok: 1,57.3",
    ["setScale one"] = "(0.5, 0.5)",
    ["setScale two"] = "(2, 3)",
    ["setScale vector"] = "(4, 5)",
    ["setScaleX/Y"] = "(6, 7)",
    ["setOpacity"] = "ok: 0.25",
    ["setColor rgba"] = "1 0.5 0.25 0.75",
    ["setColor value"] = "0.5 0.5 1 1",
    ["setVisible"] = "ok: false",
    ["setFrame"] = "ok: 2",
    ["setFrame fraction"] = "ok: 2",
    ["results"] = "ok: nil",
    ["setXY nil"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
    ["setXY string"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
    ["setXY table"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
    ["setXY too few"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
    ["setXY none"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
    ["setXY too many"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
    ["setX string"] = "error: No matching overload found, candidates:\
void setX(RenderedObject&,custom [float])",
    ["setRotationDeg boolean"] = "error: No matching overload found, candidates:\
void setRotationDeg(RenderedObject&,custom [float])",
    ["setScale string"] = "error: No matching overload found, candidates:\
void setScale(RenderedObject&,custom [float],custom [float])\
void setScale(RenderedObject&,custom [float])\
void setScale(RenderedObject&,Vector2f const&)",
    ["setScale three"] = "error: No matching overload found, candidates:\
void setScale(RenderedObject&,custom [float],custom [float])\
void setScale(RenderedObject&,custom [float])\
void setScale(RenderedObject&,Vector2f const&)",
    ["setScale none"] = "error: No matching overload found, candidates:\
void setScale(RenderedObject&,custom [float],custom [float])\
void setScale(RenderedObject&,custom [float])\
void setScale(RenderedObject&,Vector2f const&)",
    ["setOpacity string"] = "error: No matching overload found, candidates:\
void setOpacity(RenderedObject&,custom [float])",
    ["setColor three"] = "error: No matching overload found, candidates:\
void setColor(RenderedObject&,Colorf const&)\
void setColor(RenderedObject&,custom [float],custom [float],custom [float],custom [float])",
    ["setColor vector"] = "error: No matching overload found, candidates:\
void setColor(RenderedObject&,Colorf const&)\
void setColor(RenderedObject&,custom [float],custom [float],custom [float],custom [float])",
    ["setVisible number"] = "error: No matching overload found, candidates:\
void setVisible(Entity&,bool)",
    ["setVisible nil"] = "error: No matching overload found, candidates:\
void setVisible(Entity&,bool)",
    ["setFrame string"] = "error: No matching overload found, candidates:\
void setFrame(SpriteEntity&,int)",
    ["setPosition numbers"] = "error: No matching overload found, candidates:\
void setPosition(RenderedObject&,Vector2f const&)",
    ["receiver nil"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
    ["receiver string"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
    ["receiver table"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
    ["receiver entity"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
    ["receiver vector"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
    ["setFrame on a rendered object"] = "error: No matching overload found, candidates:\
void setFrame(SpriteEntity&,int)",
    ["getX on an entity"] = "error: No matching overload found, candidates:\
custom [float] getX(RenderedObject const&)",
    ["setVisible on an entity"] = "ok: ",
    ["text entity"] = "ok: 5,6,0.5,false",
    ["button"] = "ok: 9,30,2",
    ["text entity wrong"] = "error: No matching overload found, candidates:\
void setXY(RenderedObject&,custom [float],custom [float])",
}

function testCallsAnswerAsTheyAlwaysDid()
    for _, case in ipairs(buildCases()) do
        local name, run = case[1], case[2]
        assertEqual(EXPECTED[name], run(makeObjects()), name)
    end
end

-- A destroyed object: each call is refused with the message and the log rows of any other
-- method (getName here), and a call with the wrong argument count is refused as a mismatch
-- before the object is looked at, as it always was.
function testDestroyedObjectIsRefusedWithTheSameErrorAndLogRows()
    local calls = {
        setXY = function(s) s:setXY(1, 2) end,
        getX = function(s) return s:getX() end,
        setVisible = function(s) s:setVisible(true) end,
        setScale = function(s) s:setScale(1) end,
        setColor = function(s) s:setColor(1, 1, 1, 1) end,
        setFrame = function(s) s:setFrame(1) end,
        setPosition = function(s) s:setPosition(Vector2f(1, 2)) end,
        setXYWrongType = function(s) s:setXY("a", 2) end,
    }
    for name, call in pairs(calls) do
        local sprite = CreateSpriteEntity("")
        sprite:destroy()
        TestFrames.frame()
        local referenceLog, referenceOk, referenceError = TestHost.captureLog(function() return sprite:getName() end)
        assertFalse(referenceOk)
        assertTrue(string.match(referenceError, "^std::runtime_error: 'Accessing deleted object with ID %d+'$") ~= nil, referenceError)
        local log, ok, err = TestHost.captureLog(call, sprite)
        assertFalse(ok, name)
        assertEqual(referenceError, err, name)
        assertEqual(2, countOf(log, "Accessing deleted object"), name)
        assertEqual(countOf(referenceLog, "Deletion cause"), countOf(log, "Deletion cause"), name)
    end
    local sprite = CreateSpriteEntity("")
    sprite:destroy()
    TestFrames.frame()
    local log, ok, err = TestHost.captureLog(function() sprite:setXY("a") end)
    assertFalse(ok)
    assertEqual("No matching overload found, candidates:\nvoid setXY(RenderedObject&,custom [float],custom [float])", err)
    assertEqual(0, countOf(log, "Accessing deleted object"))
end

-- The update handler's self: the entity with its methods, properties and comparisons. The
-- same script value comes back each frame; one that a script gave fields of its own is not
-- handed out again, so every call starts without fields as it always did.
function testUpdateHandlerSelf()
    local sprite = CreateSpriteEntity("")
    sprite:setName("swarm")
    sprite.properties = {speed = 3}
    local selves = {}
    sprite.onUpdate:add(function(self, dt)
        selves[#selves + 1] = self
        assertEqual("userdata", type(self))
        assertEqual("swarm", self:getName())
        assertEqual(3, self.properties.speed)
        assertTrue(self == sprite)
        assertFalse(self ~= sprite)
        assertFalse(rawequal(self, sprite))
        assertNil(self.tag)
        for i = 1, #selves - 1 do assertTrue(self == selves[i]) end
        local keys = {[self] = true}
        assertTrue(keys[self])
        self:setXY(#selves, dt)
        if #selves == 2 then self.tag = "second" end
    end)
    TestFrames.frame()
    TestFrames.frame()
    collectgarbage()
    TestFrames.frame()
    collectgarbage()
    TestFrames.frame()
    assertEqual(4, #selves)
    assertTrue(rawequal(selves[1], selves[2]))
    assertFalse(rawequal(selves[2], selves[3]))
    assertEqual("second", selves[2].tag)
    assertNil(selves[3].tag)
    assertNil(sprite.tag)
    assertEqual(4, sprite:getX())
    assertNear(0.016, sprite:getY())
end

-- Errors inside handlers (a refused call, a plain error) are logged and contained: the other
-- handlers and the next frames still run.
function testErrorsInsideHandlersAreContained()
    local sprite = CreateSpriteEntity("")
    local after = 0
    sprite.onUpdate:add(function(self, dt) self:setXY("left", 1) end)
    sprite.onUpdate:add(function(self, dt) self:setOpacity() end)
    sprite.onUpdate:add(function(self, dt) after = after + 1 self:setOpacity(0.5) end)
    local log, ok = TestHost.captureLog(function() TestFrames.frame() end)
    assertTrue(ok)
    assertContains(log, "void setXY(RenderedObject&,custom [float],custom [float])")
    assertContains(log, "void setOpacity(RenderedObject&,custom [float])")
    assertEqual(1, after)
    TestFrames.frame()
    assertEqual(2, after)
    assertNear(0.5, sprite:getOpacity())
end

-- A handler that destroys its own entity: the calls after it behave as any other method does,
-- the handler is not called again and the kept self is refused afterwards.
function testHandlerThatDestroysItsEntity()
    local sprite = CreateSpriteEntity("")
    local calls, kept = 0, nil
    local sameOutcome
    sprite.onUpdate:add(function(self, dt)
        calls = calls + 1
        kept = self
        self:destroy()
        local nameOk = pcall(self.getName, self)
        local moveOk = pcall(self.setXY, self, 1, 2)
        sameOutcome = nameOk == moveOk
    end)
    TestFrames.frame()
    TestFrames.frame()
    assertEqual(1, calls)
    assertTrue(sameOutcome)
    local _, _, nameError = TestHost.captureLog(function() return kept:getName() end)
    local _, ok, moveError = TestHost.captureLog(function() kept:setXY(1, 2) end)
    assertFalse(ok)
    assertEqual(nameError, moveError)
end

-- Input handlers get their entity the same way.
function testInputHandlerSelfReachesTheMethods()
    local box = CreateRenderedObject()
    local seen = {}
    box.onClickBegin:add(function(self, focus)
        seen[#seen + 1] = self
        assertNil(focus)
        self:setOpacity(0.25 * #seen)
    end)
    box.onClickBegin:notify(box, nil)
    box.onClickBegin:notify(box, nil)
    assertEqual(2, #seen)
    assertTrue(seen[1] == box)
    assertTrue(seen[2] == box)
    assertNear(0.5, box:getOpacity())
end
