-- The options window's player name: a text field showing the current player's name. Enter with
-- a new name adds that player (or picks the one of that name) through the profiles manager,
-- makes it current and saves. F2 slides the engine's on-screen keyboard in and out; its keys
-- type into the focused field.

local FIELD_WIDTH, FIELD_HEIGHT = 140, 26
local KEYBOARD_KEY = 0x71  -- F2

local function currentName()
    local player = ProfilesManager:getCurrentProfile()
    return player and player.name or ""
end

local function choosePlayer(name)
    if name == "" or name == currentName() then return end
    local player = ProfilesManager:getProfile(name) or ProfilesManager:addProfile(name)
    if not player then
        WriteWarning("Name field demo: no player could be made for that name")
        return
    end
    ProfilesManager:setCurrentProfile(player)
    if ProfilesManager:save() then
        WriteInfo("Name field demo: player '" .. player.name .. "' selected")
    else
        WriteWarning("Name field demo: the player list could not be saved")
    end
end

-- The field's bottom-left corner at (x, y) of the window.
function buildNameFieldDemo(window, layer, x, y)
    local back = CreateSpriteEntity("")
    back:setSize(FIELD_WIDTH + 8, FIELD_HEIGHT + 4)
    back:setHotSpot(0, 0)
    back:setColor(1, 1, 0.94, 0.95)
    back:setRespondable(false)
    back:setXY(x - 4, y - FIELD_HEIGHT - 2)
    back:attachTo(window)

    local field = createTextFieldEntity()
    field:setName("playerNameField")
    field:setFieldWidth(FIELD_WIDTH)
    field:setFieldHeight(FIELD_HEIGHT)
    field:setMaxLength(24)
    field:setText(currentName())
    field:setXY(x, y)
    field:attachTo(window)
    window:registerControl(field)
    field.onEditingFinished:add(function(changed, value)
        if changed then choosePlayer(value) end
    end)
    WriteInfo("Name field demo: current player '" .. currentName() .. "'")

    layer:getHotkeySignal(KEYBOARD_KEY):add(function()
        getBuiltInKeyboard():toggle()
    end)
    return field
end

function onBuiltInKeyboardShow()
    WriteInfo("Name field demo: on-screen keyboard shown")
end

function onBuiltInKeyboardHide()
    WriteInfo("Name field demo: on-screen keyboard hidden")
end
