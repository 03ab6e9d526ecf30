-- The players' script classes: GameState, GameStateRecord, Preferences, Profile and the global
-- ProfilesManager.

local function values(record)
    local list = {}
    for i = 0, record:getSize() - 1 do list[#list + 1] = record:get(i) end
    return table.concat(list, ",")
end

local function restart()
    TestProfiles.stop()
    TestProfiles.start(TEMP_DIR)
end

function tearDown()
    TestProfiles.stop()
end

function testGameStateValueListsAndTags()
    assertEqual("Default", DEFAULT_TAG_NAME)
    local state = GameState(TEMP_DIR .. "free.xml")
    state:addState("s", "1")
    state:addState("s", "2")
    state:addState("s", "1")
    assertEqual("1,2,1", values(state:getState("s")))
    state:removeStateValue("s", "1")
    assertEqual("2,1", values(state:getState("s", "Default")))
    state:setState("s", "x")
    assertEqual("x,1", values(state:getState("s")))
    state:removeStateValue("s", "x", DEFAULT_TAG_NAME)
    state:removeStateValue("s", "1")
    assertFalse(state:hasState("s"))
    state:addState("k", "v", "Chapter")
    assertTrue(state:hasState("k", "Chapter"))
    assertFalse(state:hasState("k"))
    assertFalse(state:hasState("k", "chapter"))
    -- the record is the stored one: values added to it are in the state
    state:getState("k", "Chapter"):addValue("w")
    assertEqual("v,w", values(state:getState("k", "Chapter")))
    assertTrue(state:getState("k", "Chapter"):hasValue("w"))
    -- a missing state gives an empty record that belongs to nothing
    local log = TestHost.captureLog(function() state:getState("missing"):addValue("stray") end)
    assertContains(log, "hasState(state, tag)")
    assertFalse(state:hasState("missing"))
    state:removeState("k", "Chapter")
    assertFalse(state:hasState("k", "Chapter"))
    state:addState("a", "1")
    state:clear("Default")
    assertFalse(state:hasState("a"))
    state:addState("a", "1", "T")
    state:clear()
    assertFalse(state:hasState("a", "T"))
end

function testGameStateFilesFromScripts()
    local state = GameState(TEMP_DIR .. "progress.xml")
    assertEqual(TEMP_DIR .. "progress.xml", state:getPath())
    state:addState("answer", "O\"Brien & <Co>")
    assertTrue(state:save())
    assertTrue(state:save(TEMP_DIR .. "copy.xml"))
    assertEqual(TEMP_DIR .. "progress.xml", state:getPath())
    local again = GameState(TEMP_DIR .. "copy.xml")
    assertEqual("O\"Brien & <Co>", again:getState("answer"):get(0))
    assertFalse(again:load(TEMP_DIR .. "missing.xml"))
    assertTrue(again:hasState("answer"))
    local record = GameStateRecord()
    record:addValue("a")
    assertEqual(1, record:getSize())
    assertEqual("a", record:get(0))
end

function testProfilesManagerFromScripts()
    TestProfiles.start(TEMP_DIR)
    assertNil(ProfilesManager:getCurrentProfile())
    assertEqual(0, ProfilesManager:getProfiles():size())
    local ann = ProfilesManager:addProfile("Ann")
    assertEqual("Ann", ann.name)
    assertNil(ProfilesManager:addProfile("ann"))
    assertNil(ProfilesManager:addProfile("../x"))
    assertNil(ProfilesManager:addProfile(""))
    assertNil(ProfilesManager:addProfile("a/b"))
    ProfilesManager:setCurrentProfile(ann)
    assertEqual("Ann", ProfilesManager:getCurrentProfile().name)
    ann:getGameState():addState("room", "attic")
    ann:getPreferences():setShowCustomCursor(false)
    assertEqual("Ann", ProfilesManager:getProfiles():get(0).name)
    assertTrue(ProfilesManager:save())
    restart()
    local current = ProfilesManager:getCurrentProfile()
    assertEqual("Ann", current.name)
    assertEqual("attic", current:getGameState():getState("room"):get(0))
    assertFalse(current:getPreferences():isShowCustomCursor())
    assertEqual("", ProfilesManager:getLastProfilesLoadResult())
    -- a deleted profile stays usable for a script that holds it
    assertFalse(ProfilesManager:deleteProfile("ANN"))
    assertTrue(ProfilesManager:deleteProfile("Ann"))
    assertNil(ProfilesManager:getCurrentProfile())
    assertEqual("Ann", current.name)
    assertEqual("attic", current:getGameState():getState("room"):get(0))
end

function testScriptProfilesReadTheirStateAndCopyAssignedStates()
    local state = GameState(TEMP_DIR .. "mine_state.xml")
    state:addState("chapter", "2")
    assertTrue(state:save())
    local profile = Profile("Mine", TEMP_DIR .. "mine_state.xml")
    assertEqual("Mine", profile.name)
    assertEqual("2", profile:getGameState():getState("chapter"):get(0))
    assertEqual(0.5, profile:getPreferences():getSoundVolume())
    assertTrue(profile:getPreferences():isFullScreen())
    local other = GameState(TEMP_DIR .. "other.xml")
    other:addState("chapter", "3")
    profile.gameState = other
    assertEqual(TEMP_DIR .. "other.xml", profile:getGameState():getPath())
    other:setState("chapter", "4")
    assertEqual("3", profile.gameState:getState("chapter"):get(0))  -- a copy
    expectError("", function() profile.name = "Renamed" end)
end

function testAScriptProfileMadeCurrentOutlivesItsScriptReference()
    TestProfiles.start(TEMP_DIR)
    local profile = Profile("Visitor", TEMP_DIR .. "visitor_state.xml")
    ProfilesManager:setCurrentProfile(profile)
    profile = nil
    collectgarbage()
    collectgarbage()
    assertEqual("Visitor", ProfilesManager:getCurrentProfile().name)
    assertTrue(ProfilesManager:save())
end

-- A record a script keeps reads and changes its state while the state exists; once the state
-- is gone, whichever way it went, every method of the record raises a Lua error.
function testAKeptRecordIsRefusedOnceItsStateIsGone()
    local saved = GameState(TEMP_DIR .. "saved.xml")
    saved:setState("other", "1")
    assertTrue(saved:save())
    local holder = Profile("Holder", TEMP_DIR .. "holder_state.xml")
    local ways = {
        {"removeState", "was removed", function(s) s:removeState("a") end},
        {"removeStateValue of its last values", "was removed",
         function(s) s:removeStateValue("a", "1"); s:removeStateValue("a", "2") end},
        {"clear of its tag", "the tag was cleared", function(s) s:clear("Default") end},
        {"clear of every tag", "every tag was cleared", function(s) s:clear() end},
        {"load of a file", "loaded again", function(s) assertTrue(s:load(TEMP_DIR .. "saved.xml")) end},
        {"assignment of another game state", "assigned another one",
         function(s) holder.gameState = saved end, function() return holder:getGameState() end},
    }
    local methods = {
        get = function(r) return r:get(0) end,
        getSize = function(r) return r:getSize() end,
        hasValue = function(r) return r:hasValue("1") end,
        addValue = function(r) r:addValue("3") end,
    }
    for _, way in ipairs(ways) do
        local name, cause, remove, stateOf = way[1], way[2], way[3], way[4]
        local state = stateOf and stateOf() or GameState(TEMP_DIR .. "free.xml")
        state:setState("a", "1")
        local record = state:getState("a")
        -- while the state exists the record is the stored one
        record:addValue("2")
        assertEqual("1,2", values(state:getState("a")), name)
        assertEqual(2, record:getSize(), name)
        remove(state)
        assertFalse(state:hasState("a"), name)
        for method, call in pairs(methods) do
            local log, ok, err = TestHost.captureLog(call, record)
            assertFalse(ok, name .. ": " .. method)
            assertContains(tostring(err), "Accessing deleted object", name .. ": " .. method)
            assertContains(log, cause, name .. ": " .. method)
        end
        assertFalse(state:hasState("a"), name)
    end
    -- a record of a profile's state held past its profile's deletion keeps working: the profile
    -- (and its state) lives while the script holds it
    TestProfiles.start(TEMP_DIR)
    local ann = ProfilesManager:addProfile("Ann")
    ann:getGameState():setState("room", "attic")
    local room = ann:getGameState():getState("room")
    ann = nil
    assertTrue(ProfilesManager:deleteProfile("Ann"))
    collectgarbage()
    collectgarbage()
    assertEqual("attic", room:get(0))
end
