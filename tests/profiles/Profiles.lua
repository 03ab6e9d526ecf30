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
    -- the content is copied; the profile keeps its own file
    assertEqual(TEMP_DIR .. "mine_state.xml", profile:getGameState():getPath())
    assertEqual(TEMP_DIR .. "other.xml", other:getPath())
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

local function readAll(path)
    local file = io.open(path, "rb")
    if not file then return nil end
    local text = file:read("*a")
    file:close()
    return text
end

-- Whatever a script does with the players' profiles and game states, a second start finds every
-- listed player with its own progress. Each case starts with Keeper and Other listed and saved
-- (Other current, so Keeper's file is one the manager's save does not rewrite unless Keeper
-- changed), runs the script's steps, saves through the manager and starts again. "keeper" and
-- "other" list the states each player must hold after the restart (state = value), "lacks"
-- those it must not hold, "warns" a warning row the steps must write.
function testNoScriptWriteLosesAListedPlayer()
    local cases = {
        {name = "Keeper's own game state saved",
         steps = function(c)
             assertTrue(c.keeper:getGameState():save())
             local text = readAll(c.keeperFile)
             assertContains(text, "<Checksum Value=")
             assertContains(text, "<Preferences>")
         end,
         keeper = {k = "1"}, other = {o = "1"}},
        {name = "Keeper's own game state saved to its own file by path",
         steps = function(c) assertTrue(c.keeper:getGameState():save(c.keeperFile)) end,
         keeper = {k = "1"}, other = {o = "1"}},
        {name = "Keeper's progress saved by its own game state alone",
         steps = function(c)
             c.keeper:getGameState():setState("k2", "2")
             assertTrue(c.keeper.gameState:save())
             assertContains(readAll(c.keeperFile), "k2")
         end,
         keeper = {k = "1", k2 = "2"}, other = {o = "1"}},
        {name = "Keeper's game state saved to another file: the plain layout there",
         steps = function(c)
             assertTrue(c.keeper:getGameState():save(c.dir .. "export.xml"))
             assertNotContains(readAll(c.dir .. "export.xml"), "Checksum")
             assertEqual("1", GameState(c.dir .. "export.xml"):getState("k"):get(0))
             assertEqual(c.keeperFile, c.keeper:getGameState():getPath())
         end,
         keeper = {k = "1"}, other = {o = "1"}},
        {name = "Keeper's game state loaded from another file",
         steps = function(c)
             local chapter = GameState(c.dir .. "chapter.xml")
             chapter:setState("c", "1")
             assertTrue(chapter:save())
             assertTrue(c.keeper:getGameState():load(c.dir .. "chapter.xml"))
             assertEqual(c.keeperFile, c.keeper:getGameState():getPath())
         end,
         keeper = {c = "1"}, keeperLacks = {"k"}, other = {o = "1"}, otherLacks = {"c"}},
        {name = "Other's game state assigned to Keeper",
         steps = function(c)
             c.keeper.gameState = c.other:getGameState()
             assertEqual(c.keeperFile, c.keeper:getGameState():getPath())
             c.keeper:getGameState():setState("k2", "2")
         end,
         keeper = {o = "1", k2 = "2"}, keeperLacks = {"k"}, other = {o = "1"}, otherLacks = {"k2"}},
        {name = "a script's profile on Keeper's file made current",
         steps = function(c)
             local visitor = Profile("Keeper", c.keeperFile)
             c.keeper:getGameState():setState("k2", "2")
             assertTrue(ProfilesManager:save())
             ProfilesManager:setCurrentProfile(visitor)
             visitor:getGameState():setState("intruder", "1")
             assertFalse(ProfilesManager:save())
         end,
         warns = "is the state file of the listed player Keeper",
         keeper = {k = "1", k2 = "2"}, keeperLacks = {"intruder"}, other = {o = "1"}},
        {name = "a script's profile on Keeper's file saves its game state",
         steps = function(c)
             local visitor = Profile("Visitor", c.keeperFile)
             visitor:getGameState():setState("intruder", "1")
             assertFalse(visitor:getGameState():save())
         end,
         warns = "is the state file of the listed player Keeper",
         keeper = {k = "1"}, keeperLacks = {"intruder"}, other = {o = "1"}},
        {name = "a free game state on Keeper's file saved",
         steps = function(c)
             local free = GameState(c.keeperFile)
             free:setState("intruder", "1")
             assertFalse(free:save())
             assertFalse(GameState(c.dir .. "elsewhere.xml"):save(c.keeperFile))
         end,
         warns = "is the state file of player Keeper",
         keeper = {k = "1"}, keeperLacks = {"intruder"}, other = {o = "1"}},
        {name = "a free game state saved over the players list",
         steps = function(c) assertFalse(GameState(c.dir .. "data/users.xml"):save()) end,
         warns = "is the players list",
         keeper = {k = "1"}, other = {o = "1"}},
        {name = "Keeper deleted while a script holds it, then added again",
         steps = function(c)
             local old = c.keeper
             assertTrue(ProfilesManager:deleteProfile("Keeper"))
             local new = ProfilesManager:addProfile("Keeper")
             new:getGameState():setState("n", "1")
             assertTrue(ProfilesManager:save())
             old:getGameState():setState("stale", "1")
             assertFalse(old:getGameState():save())
             ProfilesManager:setCurrentProfile(old)
             assertFalse(ProfilesManager:save())
         end,
         warns = "is the state file of the listed player Keeper",
         keeper = {n = "1"}, keeperLacks = {"k", "stale"}, other = {o = "1"}},
        {name = "Keeper's file replaced by a script's XML document",
         steps = function(c) assertTrue(XMLDocument("Notes"):Save(c.keeperFile)) end,
         keeper = {k = "1"}, other = {o = "1"}},
        {name = "names differing from Keeper only in case",
         steps = function(c)
             assertNil(ProfilesManager:addProfile("KEEPER"))
             assertFalse(ProfilesManager:deleteProfile("keeper"))
         end,
         keeper = {k = "1"}, other = {o = "1"}},
    }
    for i, case in ipairs(cases) do
        local dir = TEMP_DIR .. "case" .. i .. "/"
        TestProfiles.start(dir)
        local c = {dir = dir, keeperFile = dir .. "data/Keeper_state.xml",
                   keeper = ProfilesManager:addProfile("Keeper"), other = ProfilesManager:addProfile("Other")}
        c.keeper:getGameState():setState("k", "1")
        c.other:getGameState():setState("o", "1")
        ProfilesManager:setCurrentProfile(c.other)
        assertTrue(ProfilesManager:save(), case.name)
        local log, ok, err = TestHost.captureLog(case.steps, c)
        assertTrue(ok, case.name .. ": " .. tostring(err))
        if case.warns then assertContains(log, case.warns, case.name) end
        ProfilesManager:save()
        c = nil
        TestProfiles.stop()
        TestProfiles.start(dir)
        assertEqual("", ProfilesManager:getLastProfilesLoadResult(), case.name)
        for player, expected in pairs({Keeper = {case.keeper, case.keeperLacks}, Other = {case.other, case.otherLacks}}) do
            local where = case.name .. ": " .. player
            local profile = ProfilesManager:getProfile(player)
            assertNotNil(profile, where)
            local state = profile:getGameState()
            for name, value in pairs(expected[1]) do
                assertTrue(state:hasState(name), where .. " has " .. name)
                assertEqual(value, state:getState(name):get(0), where .. " " .. name)
            end
            for _, name in ipairs(expected[2] or {}) do assertFalse(state:hasState(name), where .. " lacks " .. name) end
        end
        TestProfiles.stop()
    end
end
