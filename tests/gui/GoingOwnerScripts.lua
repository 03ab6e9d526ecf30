-- An engine object on its way to destruction may still be asked for a part it makes itself (a
-- video's soundtrack by path, a button's sounds, a line of credits, a text field's secret view) or
-- be handed one a script just made: from its own onDestroy, from its onDestroy while a destroyed
-- holder takes it along, from an earlier entity's onDestroy in the pass that destroys it, or while
-- the tree is destroyed at exit. What it takes then goes with it, as its other parts do: nothing
-- is left behind where no one frees it.

function tearDown()
    TestGui.finish()
end

local frames = TestGui.frame  -- frames(n) runs n frames

-- The entities below the given one, all the way down.
local function descendants(entity, found)
    found = found or {}
    local children = entity:getChilds()
    for i = 0, children:size() - 1 do
        local child = children:get(i)
        found[#found + 1] = child
        descendants(child, found)
    end
    return found
end

local function listed(list, entity)
    for _, e in ipairs(list) do
        if e == entity then return true end
    end
    return false
end

-- The owners and the request that has each make or take a part. `scriptMade`: the part is one
-- the script makes itself, which its factory refuses while the tree is destroyed at exit.
local function ownerCases()
    local function button() return CreateButtonEntity(CreateSpriteEntity(""), nil, nil) end
    return {
        {"VideoEntity:setVoiceTrack", function() return CreateVideoEntity("Videos/none.avi", false) end,
         function(o) o:setVoiceTrack("Sounds/none.wav") end},
        {"VideoEntity:setSoundTrack", function() return CreateVideoEntity("Videos/none.avi", false) end,
         function(o) o:setSoundTrack("Sounds/none.wav") end},
        {"ButtonEntity:setSFXTrackOnPress", button, function(o) o:setSFXTrackOnPress("Sounds/none.wav") end},
        {"ButtonEntity:setSFXTrackOnFocusIn", button, function(o) o:setSFXTrackOnFocusIn("Sounds/none.wav") end},
        {"ButtonEntity:setSFXTrackOnFocusOut", button, function(o) o:setSFXTrackOnFocusOut("Sounds/none.wav") end},
        {"ButtonEntity:setSpriteOnStateUp", button,
         function(o) o:setSpriteOnStateUp(CreateSpriteEntity("")) end, scriptMade = true},
        {"CheckBoxEntity:setSFXTrack", function() return createCheckBoxEntity(CreateSpriteEntity(""), nil) end,
         function(o) o:setSFXTrack(CreateSFXTrack("Sounds/none.wav")) end, scriptMade = true},
        {"Credits:addPerson", TestGui.credits, function(o) o:addPerson("name") end},
        {"Credits:addSection", TestGui.credits, function(o) o:addSection("section") end},
        {"TextFieldEntity:setIsSecret", createTextFieldEntity, function(o) o:setIsSecret(true) end},
    }
end

-- Where the request comes from: each sets the owner up, connects `ask` (which makes the request
-- of the owner) and lets the owner go.
local places = {
    {"in its own onDestroy", function(owner, ask)
        owner.onDestroy:add(ask)
        owner:destroy()
        frames(2)
    end},
    {"in its onDestroy while a destroyed holder takes it along", function(owner, ask)
        local holder = CreateEntity()
        owner:attachTo(holder)
        frames(1)
        owner.onDestroy:add(ask)
        holder:destroy()
        frames(2)
    end},
    {"from an earlier entity's onDestroy in the pass that destroys it", function(owner, ask)
        local other = CreateEntity()
        frames(1)
        other.onDestroy:add(function() ask(owner) end)
        other:destroy()
        owner:destroy()
        frames(2)
    end},
    {"while the tree is destroyed at exit", function(owner, ask)
        local other = CreateEntity()
        other:setOrder(-1)  -- goes before the owner
        frames(1)
        other.onDestroy:add(function() ask(owner) end)
        TestGui.finish()
    end, atExit = true},
}

function testWhatAGoingOwnerMakesOrTakesGoesWithIt()
    local failures = {}
    local function expect(holds, what)
        if not holds then failures[#failures + 1] = what end
    end
    for _, place in ipairs(places) do
        for _, case in ipairs(ownerCases()) do
            if not (place.atExit and case.scriptMade) then
                local name = case[1] .. " " .. place[1]
                local owner = case[2]()
                frames(1)
                local outcome = {made = 0, gone = 0}
                local log = TestHost.captureLog(function()
                    place[2](owner, function(dying)
                        local before = descendants(dying)
                        outcome.ok, outcome.error = pcall(case[3], dying)
                        for _, e in ipairs(descendants(dying)) do
                            if not listed(before, e) then
                                outcome.made = outcome.made + 1
                                e.onDestroy:add(function() outcome.gone = outcome.gone + 1 end)
                            end
                        end
                    end)
                end)
                expect(outcome.ok, name .. ": " .. tostring(outcome.error))
                expect(outcome.made > 0, name .. ": the part is not the owner's")
                expect(outcome.made == outcome.gone, name .. ": the part did not go with the owner")
                for _, row in ipairs({"being deleted", "ASSERTION FAILED", "Accessing deleted object"}) do
                    expect(not log:find(row, 1, true), name .. ": the log says '" .. row .. "'")
                end
                -- (after the tree went, the next owner makes a new manager)
                if place.atExit then expect(log:find("EntityManager destroyed.", 1, true), name .. ": the tree went") end
            end
        end
    end
    assertEqual("", table.concat(failures, "\n"))
end
