-- Composition scripts build nested elements and sequences; containers run them; the end of a
-- run reaches the scripts.

function tearDown()
    TestAnim.finish()
end

local COMPOSITION = [[
intro = function()
    local seq = CreateCompositionSequence()
    seq:setName("intro")
    seq:setDuration(2)
    local frame = CreateCompositionElement("")
    frame:setName("frame")
    frame:setParentElement(seq)
    frame:getEffector():setKey(1, 0, 0)
    frame:getEffector():setKey(1, 2, 100)
    local badge = CreateCompositionElement("")
    badge:setName("badge")
    badge:setXY(5, 5)
    badge:getEffector():setLifeTime(0.5, 1.5)
    seq:addElement(frame)
    seq:addElement(badge)
    seq:registerParentInfo("badge", "frame")
    seq:addElement(part())
    return seq
end

loop = function()
    local seq = CreateCompositionSequence()
    seq:setName("loop")
    seq:setDuration(1)
    seq:setCyclic(true)
    return seq
end

part = function()
    local sub = CreateCompositionSequence()
    sub:setName("part")
    sub:setDuration(1)
    sub:setParentElement(nil)
    return sub
end

broken = function()
    error("this composition is broken")
end

nothing = function()
end
]] .. "\ttabbed = function()\n    return CreateCompositionSequence()\nend\n"

function testContainerCallsTopLevelCompositions()
    writeTextFile(TEMP_DIR .. "Compositions/Intro.lua", COMPOSITION)
    local container
    local log = TestHost.captureLog(function()
        container = CreateCompositionContainer("Compositions/Intro.lua")
    end)
    assertNotNil(container)
    assertContains(log, "this composition is broken")
    assertContains(log, "composition 'nothing' of 'Compositions/Intro.lua' gave no sequence")
    -- A tab stays part of the scanned name, which names no global.
    assertContains(log, "\ttabbed' is not a script function")
    assertNil(container:getComposition("tabbed"))
    assertEqual("intro", container:getComposition("intro"):getName())
    assertEqual("loop", container:getComposition("loop"):getName())
    assertNil(container:getComposition("part"))
    assertNil(container:getComposition("broken"))
    assertTrue(container:isOfKind(6))
    TestAnim.frame(0)
    assertEqual(container:getName(), container:getComposition("intro"):getParent():getName())
    -- Created hidden and inactive; the container does not play them.
    assertFalse(container:getComposition("loop"):isActive())
end

function testNestedElementsPlayAndTheEndReachesTheScript()
    writeTextFile(TEMP_DIR .. "Compositions/Intro.lua", COMPOSITION)
    local container = CreateCompositionContainer("Compositions/Intro.lua")
    local intro = container:getComposition("intro")
    local elements = intro:getElementsForRender()
    assertEqual(3, elements:size())
    assertEqual("frame", elements:get(0):getName())
    assertEqual("part", elements:get(2):getName())
    local ends = {}
    intro.onFinish:add(function(seq) ends[#ends + 1] = seq:getName() .. ":" .. seq:getCurrentTime() end)
    TestAnim.frame(0)
    intro:play()
    local frame = intro:getElementByName("frame")
    local badge = intro:getElementByName("badge")
    assertNil(intro:getElementByName("missing"))
    assertEqual("frame", badge:getParentElement():getName())
    assertEqual("intro", frame:getParentElement():getName())
    assertFalse(badge:isVisible())
    TestAnim.frame(1)
    assertEqual(50, frame:getX())
    assertTrue(badge:isVisible())
    TestAnim.frame(0.75)
    assertFalse(badge:isVisible())
    assertEqual(0, #ends)
    TestAnim.frame(0.5)
    assertEqual("intro:2.25", table.concat(ends, " "))
    TestAnim.frame(0.5)
    assertEqual(1, #ends)
    intro:rewind(5)
    assertEqual(2, intro:getCurrentTime())
    intro:rewind(false)
    assertEqual(0, intro:getCurrentTime())
end

function testSequenceSettingsFromScripts()
    local seq = CreateCompositionSequence()
    seq:setDuration(3)
    assertEqual(3, seq:getDuration())
    assertTrue(seq:isVisible())
    seq:setSpeed(2)
    assertEqual(2, seq:getSpeed())
    seq:setCyclic(true)
    assertTrue(seq:isCyclic())
    seq:setBoundingBox(Rectanglef(0, 0, 100, 50))
    local element = CreateCompositionElement("")
    element:setVisibleElement(false)
    assertFalse(element:isVisibleElement())
    element:setFrameSynchronizationActive(true)
    assertNil(element:getVideo())
    assertNil(element:getParentElement())
    assertEqual(0, element:getEffector():getCurTime())
    seq:addElement(element)
    expectError("addElement expects a composition element", function() seq:addElement(nil) end)
    local log = TestHost.captureLog(function()
        local movie = CreateCompositionElement("Movies/intro.webm")
        assertNil(movie:getVideo())
    end)
    assertContains(log, "video is not available")
end

function testParticleEffectFromARecord()
    TestAnim.writeParticleRecord("Particles/Stream.psi", 100, -1, 1)
    local fx = CreateParticleEntity()
    assertTrue(fx:setParticle("Particles/Stream.psi", ""))
    assertEqual(100, fx:getNumberOfEmissions())
    assertEqual(-1, fx:getLifetime())
    fx:setNumberOfEmissions(20)
    fx:setSpeedMin(1)
    fx:setSpeedMax(2)
    assertEqual(2, fx:getSpeedMax())
    fx:setParticleLifeMin(0.5)
    fx:setParticleLifeMax(0.5)
    assertEqual(0.5, fx:getParticleLifeMin())
    fx:setSpread(1)
    assertEqual(1, fx:getSpread())
    fx:setGenerateAreaSize(10, 10)
    fx:setParticlesScale(2)
    fx:fire()
    TestAnim.frame(0.25)
    assertEqual(5, fx:getParticleAlive())
    TestAnim.frame(0.125)
    assertTrue(fx:getParticleAlive() > 5)
    fx:stopParticle(false)
    TestAnim.frame(1)
    assertEqual(0, fx:getParticleAlive())
    local log = TestHost.captureLog(function()
        assertFalse(fx:setParticle("Particles/Missing.psi", ""))
    end)
    assertContains(log, "ParticleEntity::setParticle - Resource 'Particles/Missing.psi' not available.")
    assertEqual(0, fx:getNumberOfEmissions())
end

-- Lists of elements hold checked pointers: an element destroyed while a list holds it reads as
-- nil, whether the list came from a sequence or a script filled it.
function testElementListsGiveNilForDestroyedElements()
    local seq = CreateCompositionSequence()
    local gone = CreateCompositionElement("")
    local kept = CreateCompositionElement("")
    kept:setName("kept")
    seq:addElement(gone)
    seq:addElement(kept)
    local snapshot = seq:getElementsForRender()
    local own = vector_composition_element()
    own:push_back(gone)
    own:push_back(kept)
    gone:destroy()
    TestAnim.frame(0)
    TestAnim.frame(0)
    for name, list in pairs({snapshot = snapshot, own = own}) do
        assertEqual(2, list:size(), name)
        assertNil(list:get(0), name)
        assertEqual("kept", list:get(1):getName(), name)
    end
    assertEqual(1, seq:getElementsForRender():size())
    own:erase(0)
    assertEqual("kept", own:get(0):getName())
    own:clear()
    assertEqual(0, own:size())
    expectError("Accessing deleted object", function() own:push_back(gone) end)
end

-- A sequence reached again through its own elements (standing under one of them, or under what
-- one of them holds) is updated once a frame, and the loop is reported once.
function testSequenceReachedThroughItsOwnElementsIsUpdatedOnceAFrame()
    local cases = {
        {"attached under its own element", function(seq, element)
             seq:addElement(element)
             element:attachTo(getGameRoot())
             seq:attachTo(element)
         end},
        {"attached under a child of its element", function(seq, element)
             seq:addElement(element)
             element:attachTo(getGameRoot())
             local child = CreateEntity()
             child:attachTo(element)
             seq:attachTo(child)
         end},
        {"the element added while the sequence stands under it", function(seq, element)
             element:attachTo(getGameRoot())
             seq:attachTo(element)
             TestAnim.frame(0)
             seq:addElement(element)
         end},
        {"under the element of a sequence it holds", function(seq, element)
             local inner = CreateCompositionSequence()
             inner:setDuration(10)
             inner:addElement(element)
             seq:addElement(inner)
             element:attachTo(getGameRoot())
             seq:attachTo(element)
         end},
    }
    for _, case in ipairs(cases) do
        local name, build = case[1], case[2]
        local seq = CreateCompositionSequence()
        seq:setName("looped")
        seq:setDuration(10)
        local element = CreateCompositionElement("")
        build(seq, element)
        local log = TestHost.captureLog(function()
            seq:play()
            for _ = 1, 4 do TestAnim.frame(0.25) end
        end)
        assertEqual(1, seq:getCurrentTime(), name)
        assertEqual(1, countOf(log, "is reached again through its own elements"), name)
        element:destroy()
        seq:destroy()
        TestAnim.frame(0)
    end
end

-- A sequence that holds another, however deep, is refused as that one's element (its play,
-- rewind and updates would go round without end); a sequence held twice on different paths is
-- no loop and is taken.
function testASequenceThatHoldsAnotherIsNotItsElement()
    local function newSequence(name)
        local seq = CreateCompositionSequence()
        seq:setName(name)
        seq:setDuration(1)
        return seq
    end
    local top, middle, side, bottom = newSequence("top"), newSequence("middle"), newSequence("side"),
        newSequence("bottom")
    top:addElement(middle)
    top:addElement(side)
    middle:addElement(bottom)
    for _, case in ipairs({{middle, top}, {bottom, top}, {bottom, middle}}) do
        local holder, held = case[1], case[2]
        local before = holder:getElementsForRender():size()
        local log = TestHost.captureLog(function() holder:addElement(held) end)
        assertContains(log, "'" .. held:getName() .. "' already holds '" .. holder:getName() .. "'", holder:getName())
        assertEqual(before, holder:getElementsForRender():size(), holder:getName())
    end
    side:addElement(bottom)
    assertEqual("bottom", side:getElementsForRender():get(0):getName())
    top:play()
    top:rewind(0.5)
    TestAnim.frame(0.25)
    top:rewind(false)
    assertEqual(0, top:getCurrentTime())
end
