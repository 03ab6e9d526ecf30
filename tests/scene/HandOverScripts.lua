-- What a script hands to an engine object to keep (a drag, a soundtrack, a composition's element
-- or parent element, a parent, an order parent, a mask, an effector's entity) must not be on its
-- way to destruction. Handed over from inside its own onDestroy, from inside its onDestroy while
-- a destroyed holder takes it along, or after its destroy was requested, it is refused with a Lua
-- error naming the call, and the object keeps what it had; the frames that follow, which would
-- reach a kept entity, go on.

function tearDown()
    TestScene.finish()
end

local frames = TestScene.frame  -- frames(n) runs n frames

local function nameOf(entity)
    return entity and entity:getName() or "-"
end

local function named(entity, name)
    entity:setName(name)
    return entity
end

-- The receivers and, per call, a maker of the entity handed over, the handing itself and what
-- the receiver shows afterwards (which must stay as it was).
local function handOverCases()
    TestScene.windowOpened()
    TestScene.moveMouse(10, 10)
    frames(1)
    local focus = getScreenFocus(0)
    local video = named(CreateVideoEntity("Videos/none.avi", false), "video")
    local sequence = named(CreateCompositionSequence(), "sequence")
    local element = named(CreateCompositionElement(""), "element")
    local child = named(CreateEntity(), "child")
    local masked = named(CreateRenderedObject(), "masked")
    masked:setMaskObject(named(CreateRenderedObject(), "keeper"))
    local effector = CreateAnimationEffector()
    frames(1)
    local function sprite() return named(CreateSpriteEntity(""), "going") end
    return {
        {"startDrag", sprite, function(e) focus:startDrag(e) end,
         function() return nameOf(focus:getDragResponder()) end, "-"},
        {"startStickyDrag", sprite, function(e) focus:startStickyDrag(e) end,
         function() return nameOf(focus:getDragResponder()) end, "-"},
        {"setAudioTrack", function() return named(CreateSoundTrack("Sounds/none.ogg"), "going") end,
         function(e) video:setAudioTrack(e) end,
         function()
             video:stop()
             return nameOf(video:getAudioTrack())
         end, "-"},
        {"addElement", function() return named(CreateCompositionElement(""), "going") end,
         function(e) sequence:addElement(e) end,
         function()
             sequence:setDuration(1)
             sequence:play()
             return tostring(sequence:getElementsForRender():size())
         end, "0"},
        {"setParentElement", function() return named(CreateCompositionElement(""), "going") end,
         function(e) element:setParentElement(e) end,
         function() return nameOf(element:getParentElement()) end, "-"},
        {"attachTo", sprite, function(e) child:attachTo(e) end,
         function() return nameOf(child:getParent()) end, "game"},
        {"setOrderParent", sprite, function(e) child:setOrderParent(e) end,
         function() return nameOf(child:getOrderParent()) end, "-"},
        {"setMaskObject", sprite, function(e) masked:setMaskObject(e) end,
         function() return TestScene.maskOf(masked) end, "keeper"},
        {"attachTo", sprite, function(e) effector:attachTo(e) end,
         function() return nameOf(effector:getTarget()) end, "grave"},
    }
end

function testAnEntityOnItsWayToDestructionIsRefusedWhereverItIsHandedOver()
    local cases = handOverCases()
    expectHandOversRefused(cases, function() frames(1) end)
    -- A function connected to the destruction being announced would never run: refused too.
    local going = named(CreateEntity(), "going")
    local late
    going.onDestroy:add(function(e) late = {pcall(function() e.onDestroy:add(function() end) end)} end)
    going:destroy()
    frames(2)
    assertFalse(late[1])
    assertContains(tostring(late[2]), "add: ")
end
