-- The demo's menus: a main menu window (buttons with hover and press looks and a click sound),
-- an options window (music and sound volume sliders, a fullscreen check box) bound to the
-- player's preferences, and a modal "quit?" box. Escape opens the quit box too.

dofile("Data/Scripts/Demo/NameFieldDemo.lua")
local T = "Data/Textures/Demo/"
local S = "Data/Sounds/Demo/"

-- A button from the demo's menu button texture in three tints: up, over (warm) and down (dark).
-- Its play triangle sits at the left end; the caption is centred in the room right of it.
local function menuButton(window, caption, x, y, onPress)
    local function tinted(r, g, b)
        local sprite = CreateSpriteEntityInstant(T .. "menu_button.png")
        sprite:setColor(r, g, b, 1)
        return sprite
    end
    local button = CreateButtonEntity(tinted(1, 1, 1), tinted(1, 0.85, 0.45), tinted(0.55, 0.55, 0.6))
    button:setName("menu" .. caption)
    button:setText(caption)
    local text = button:getOverlayTextEntity()
    text:setColor(0.1, 0.1, 0.2, 1)
    text:setX(12)
    button:setSFXTrackOnPress(S .. "click.wav")
    button:attachTo(window)
    button:setXY(x, y)
    window:registerControl(button)
    button.onPress:add(function()
        WriteInfo("Menu demo: pressed " .. caption)
        onPress()
    end)
    return button
end

local function preferences()
    local player = ProfilesManager:getCurrentProfile()
    return player and player:getPreferences() or nil
end

local function label(parent, caption, x, y)
    local text = CreateTextEntity()
    text:setText(caption)
    text:setHotSpotType(TextEntity.ETextHotSpotTypeLeft)
    text:setXY(x, y)
    text:attachTo(parent)
    return text
end

-- A volume slider: a 200-unit track, the star as its cursor.
local function volumeSlider(window, caption, y, value, apply)
    label(window, caption, -150, y - 22)
    local bar = CreateSpriteEntityInstant(T .. "panel.png")
    bar:setScale(200 / 320, 8 / 160)
    local cursor = CreateSpriteEntityInstant(T .. "star.png")
    cursor:setScale(0.5)
    local slider = createSliderEntity(bar, cursor)
    slider:setName("slider" .. caption)
    slider:setActiveRectSize(200, 24)
    slider:setRange(0, 1)
    slider:setValue(value)
    slider:attachTo(window)
    slider:setXY(-40, y)
    window:registerControl(slider)
    slider.onValueChange:add(function(s, v) apply(v) end)
    return slider
end

local function buildOptionsWindow(layer, x, y)
    local window = layer:createWindow()
    window:setName("optionsWindow")
    window:setXY(x, y)
    local panel = CreateSpriteEntityInstant(T .. "panel.png")
    panel:setScale(1.1, 1.4)
    panel:setRespondable(false)
    panel:attachTo(window)
    label(window, "Options", -150, -95)
    local prefs = preferences()
    local audio = Application:getAudioManager()
    volumeSlider(window, "Music", -35, prefs and prefs:getMusicVolume() or 1, function(v)
        if prefs then prefs:setMusicVolume(v) end
        if audio then audio:setMusicVolume(v) end
    end)
    volumeSlider(window, "Sound", 20, prefs and prefs:getSoundVolume() or 1, function(v)
        if prefs then prefs:setSoundVolume(v) end
        if audio then audio:setSoundVolume(v) end
    end)
    local off = CreateSpriteEntityInstant(T .. "button.png")
    off:setScale(0.25, 0.5)
    off:setColor(0.5, 0.5, 0.5, 1)
    local on = CreateSpriteEntityInstant(T .. "button.png")
    on:setScale(0.25, 0.5)
    on:setColor(0.4, 1, 0.4, 1)
    local fullscreen = createCheckBoxEntity(off, on)
    fullscreen:setName("fullscreenBox")
    fullscreen:setActiveRectSize(32, 24)
    fullscreen:setChecked(prefs and prefs:isFullScreen() or false)
    fullscreen:attachTo(window)
    fullscreen:setXY(-130, 75)
    window:registerControl(fullscreen)
    label(window, "Fullscreen", -100, 75)
    fullscreen.onCheck:add(function(box, checked)
        if prefs then prefs:setFullScreen(checked) end
        local gameWindow = Platform:getWindow()
        if gameWindow then gameWindow:setFullscreen(checked) end
        WriteInfo("Menu demo: fullscreen " .. tostring(checked))
    end)
    dofile("Data/Scripts/Demo/ListsDemo.lua")
    buildListsDemo(window)
    buildNameFieldDemo(window, layer, 10, 88)
    return window
end

local quitBox = nil

local function openQuitBox()
    if quitBox then return end
    quitBox = CreateModalWindow()
    quitBox:setName("quitBox")
    local world = demoWorldRect()
    quitBox:setXY(world:getLeftTop().x + world:getWidth() / 2, world:getLeftTop().y + world:getHeight() / 2)
    local panel = CreateSpriteEntityInstant(T .. "panel.png")
    panel:setRespondable(false)
    panel:attachTo(quitBox)
    local question = CreateTextEntity()
    question:setText("quit?")
    question:setY(-30)
    question:attachTo(quitBox)
    local function close()
        ProfilesManager:save()
        quitBox:destroy()
        quitBox = nil
    end
    menuButton(quitBox, "Yes", -70, 35, function()
        close()
        Platform:exit()
    end)
    menuButton(quitBox, "No", 70, 35, close)
    WriteInfo("Menu demo: quit box open")
end

function buildMenuDemo()
    local layer = CreateWindowLayerEntity()
    layer:setName("menuLayer")
    -- In the sky between the framed picture and the sun, below the title.
    local world = demoWorldRect()
    local origin, w, h = world:getLeftTop(), world:getWidth(), world:getHeight()
    local x, y = origin.x + w * 0.5, origin.y + h * 0.2
    local options = buildOptionsWindow(layer, origin.x + w * 0.5, origin.y + h * 0.42)
    -- Hidden, it takes no pointer input either.
    options:setVisible(false)
    options:setRespondable(false)
    local menu = layer:createWindow()
    menu:setName("mainMenu")
    menu:setXY(x, y)
    menuButton(menu, "Options", 0, 0, function()
        options:setVisible(not options:isVisible())
        options:setRespondable(options:isVisible())
        if options:isVisible() then layer:setWindowToTop(options) end
        ProfilesManager:save()
    end)
    menuButton(menu, "Quit", 0, 60, openQuitBox)
    menu:getHotkeySignal(0x1B):add(function() openQuitBox() end)
    demoMenu = menu
end
