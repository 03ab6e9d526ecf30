-- The demo's player: created on the first start, remembered across restarts with the rooms the
-- player visited and the chosen music volume. The game's own drawn cursor follows the pointer:
-- an arrow, and a golden ring over what can be clicked.

local PLAYER_NAME = "Player 1"
local ROOMS_TAG = "Rooms"
local VOLUMES = {0.25, 0.5, 0.75, 1.0}

-- The current player, or nil when there can be none this run: the name is kept by a listed
-- player whose file cannot be read (the log says which), and the demo then runs without one.
local function currentPlayer()
    local player = ProfilesManager:getCurrentProfile()
    if player then return player end
    -- First start: a new player, made current and written at once.
    player = ProfilesManager:getProfile(PLAYER_NAME) or ProfilesManager:addProfile(PLAYER_NAME)
    if not player then
        WriteWarning("Players demo: no player this run ('" .. PLAYER_NAME .. "' cannot be made, see the log); " ..
                     "visited rooms are not recorded")
        return nil
    end
    ProfilesManager:setCurrentProfile(player)
    if ProfilesManager:save() then
        WriteInfo("Players demo: welcome, new player '" .. player.name .. "'")
    else
        WriteWarning("Players demo: the new player could not be saved")
    end
    return player
end

local function visitedRooms(state)
    local rooms = {}
    if state:hasState("visited", ROOMS_TAG) then
        local record = state:getState("visited", ROOMS_TAG)
        for i = 0, record:getSize() - 1 do rooms[#rooms + 1] = record:get(i) end
    end
    return rooms
end

local function visit(room)
    local player = ProfilesManager:getCurrentProfile()
    if not player then return end
    local state = player:getGameState()
    if not (state:hasState("visited", ROOMS_TAG) and state:getState("visited", ROOMS_TAG):hasValue(room)) then
        state:addState("visited", room, ROOMS_TAG)
    end
    state:setState("lastRoom", room)
    local saved = ProfilesManager:save()
    WriteInfo("Players demo: visited the " .. room .. "; rooms so far: " .. table.concat(visitedRooms(state), ", ") ..
              (saved and "" or " (not saved)"))
end

local function nextMusicVolume()
    local player = ProfilesManager:getCurrentProfile()
    if not player then return end
    local preferences = player:getPreferences()
    local current, nextVolume = preferences:getMusicVolume(), VOLUMES[1]
    for i, volume in ipairs(VOLUMES) do
        if math.abs(volume - current) < 0.01 then nextVolume = VOLUMES[i % #VOLUMES + 1] end
    end
    -- The audio manager plays it; the next save records the audio manager's volumes in the
    -- preferences.
    preferences:setMusicVolume(nextVolume)
    local audio = Application:getAudioManager()
    if audio then audio:setMusicVolume(nextVolume) end
    WriteInfo("Players demo: music volume " .. nextVolume)
end

local function drawnCursor(cursor, state, image, hotX, hotY)
    local sprite = CreateSpriteEntityInstant("Data/Cursors/" .. image)
    sprite:setHotSpot(hotX, hotY)
    cursor:setSpriteCursor(state, sprite)
end

function buildPlayersDemo()
    local result = ProfilesManager:getLastProfilesLoadResult()
    if result ~= "" then
        local outcome = result == "profiles list unreadable" and "nothing is saved this run" or
                        "the damaged files were set aside"
        WriteWarning("Players demo: " .. result .. " (" .. outcome .. ")")
        ProfilesManager:resetLastProfilesLoadResult()
    end
    local player = currentPlayer()
    if player then
        local state = player:getGameState()
        local rooms = visitedRooms(state)
        if #rooms > 0 then
            WriteInfo("Players demo: welcome back, " .. player.name .. "; last room " ..
                      (state:hasState("lastRoom") and state:getState("lastRoom"):get(0) or "none") ..
                      ", rooms visited: " .. table.concat(rooms, ", ") ..
                      ", music volume " .. player:getPreferences():getMusicVolume())
        end
    end

    -- The drawn cursor of the default state and of clickable things.
    local cursor = getHandledCursor()
    if cursor then
        drawnCursor(cursor, "CursorDefault", "Arrow.png", 2, 2)
        drawnCursor(cursor, "CursorActive", "Active.png", 16, 16)
        cursor:setState("CursorDefault")
    end

    -- Clicking the sun visits the sky and changes the music volume; the coin visits the treasury.
    if demoSun then
        demoSun:setCursorOverName("CursorActive")
        demoSun.onClickEnd:add(function()
            -- One save (in visit) records both the room and the volume.
            nextMusicVolume()
            visit("sky")
        end)
    end
    if demoCoin then
        demoCoin:setCursorOverName("CursorActive")
        demoCoin.onClickEnd:add(function() visit("treasury") end)
    end
end
