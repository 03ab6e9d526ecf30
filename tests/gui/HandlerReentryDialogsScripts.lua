-- The engine's own dialogs under handlers that change the GUI from inside their notifications: a
-- button of the message box (whose own handler closes the box first), a text field typed into
-- with the on-screen keyboard's keys (its Enter ends the edit), and the keyboard's slide in and out
-- (the global onBuiltInKeyboardShow and onBuiltInKeyboardHide). Each row of a table is one handler
-- that opens another message box or a modal window, destroys the control or its window, builds a
-- window in a layer, moves the focus, sets the value again or slides the keyboard. The event is
-- made once with the pointer: the handler must run once, and afterwards the keys go where the
-- handler left the keyboard.

local gui = dofile(TEST_DIR .. "GuiTestSupport.lua")
local descendant, click, alive = gui.descendant, gui.click, gui.alive
local buildWindow, openModal = gui.buildWindow, gui.openModal

function setUp()
    TestGui.windowOpened()
    TestGui.useGameData("Data/Core/BuiltInKeyboard", TEMP_DIR)
end

function tearDown()
    onBuiltInKeyboardShow, onBuiltInKeyboardHide = nil, nil
    TestGui.finish()
end

local KEY_A = 65

-- Every field of these tests has this size.
local FIELD_SIZE = {160, 28}

local function field(window, name)
    return gui.field(window, name, FIELD_SIZE)
end

-- The game's layer: a window with a field that has the keyboard.
local function gameScene()
    return gui.gameScene(FIELD_SIZE)
end

-- ---- the message box ----

-- What a handler of a message box's button does, and which field the keys reach afterwards.
local boxActions = {
    {"does nothing else", function(s) end, keys = "field"},
    {"opens another message box", function(s) s.second = TestGui.messageBox() end, keys = "none"},
    {"destroys the message box", function(s) s.box:destroy() end, keys = "field"},
    {"builds a window in the game's layer", function(s) buildWindow(s) end, keys = "built"},
    {"opens a modal window", function(s) openModal(s) end, keys = "modalField"},
    {"gives the keyboard to the game's field", function(s) s.window:switchControlFocus(s.field) end, keys = "field"},
    {"gives the keyboard to a new layer's field", function(s)
        s.otherLayer = CreateWindowLayerEntity()
        s.built = gui.focusedField(s.otherLayer:createWindow(), "layerField", FIELD_SIZE)
    end, keys = "built"},
}

function testAMessageBoxButtonsHandlerRunsOnceWhateverItDoes()
    for _, button in ipairs({"okButton", "cancelButton"}) do
        for _, action in ipairs(boxActions) do
            local row = "the message box's " .. button .. " whose handler " .. action[1]
            local s = gameScene()
            s.box = TestGui.messageBox()
            TestGui.frame(2)
            local pressed = descendant(s.box, button)
            local presses = 0
            pressed.onPress:add(function()
                presses = presses + 1
                if presses <= 10 then action[2](s) end
            end)
            local at = pressed:getScrPosition()
            local log, ok = TestHost.captureLog(function()
                click(at.x, at.y)
                TestGui.frame(2)
            end)
            gui.assertRanOnce(row, "click", presses, ok, log)
            assertFalse(alive(s.box), row .. ": the message box stayed")
            -- The keys go where the handler left the keyboard, and nowhere else.
            TestGui.key(KEY_A, 97)
            local fields = {field = s.field, built = s.built, modalField = s.modalField}
            for name, f in pairs(fields) do
                assertEqual(name == action.keys and "a" or "", f:getText(), row .. ": the text of " .. name)
            end
            for _, k in ipairs({"second", "modal"}) do
                if alive(s[k]) then s[k]:destroy() end
            end
            if s.otherLayer then s.otherLayer:destroy() end
            s.layer:destroy()
            TestGui.frame(2)
        end
    end
end

-- ---- the on-screen keyboard ----

-- A key of the on-screen keyboard, clicked with the pointer in its middle.
local function clickKey(label)
    local key = TestGui.keyboardKey(label)
    local at = key:localToScreen(Vector2f(10, 10))
    click(at.x, at.y)
end

local function slideIn()
    local keyboard = getBuiltInKeyboard()
    if not keyboard:isActive() then keyboard:toggle() end
    for _ = 1, 100 do
        if keyboard:isActive() then break end
        TestGui.frame()
    end
    assertTrue(keyboard:isActive(), "the on-screen keyboard did not slide in")
end

local function typedInto(s)
    local texts = {}
    for _, name in ipairs({"field", "other", "built", "modalField"}) do
        if alive(s[name]) and s[name]:getText() ~= "" then texts[#texts + 1] = name .. "=" .. s[name]:getText() end
    end
    return table.concat(texts, " ")
end

local fieldActions = {
    {"destroys the field", function(s) s.field:destroy() end, keys = ""},
    {"destroys its window", function(s) s.window:destroy() end, keys = ""},
    {"builds a new window in the same layer", function(s) buildWindow(s) end, keys = "field=x built=y"},
    {"rebuilds its window", function(s)
        s.window:destroy()
        buildWindow(s)
    end, keys = "built=y"},
    -- A modal window takes every click, the on-screen keyboard's too: the desktop's keys type then.
    {"opens a modal window", function(s) openModal(s) end, keys = "field=x modalField=y", desktopKeys = true},
    {"moves the focus", function(s) s.window:switchControlFocus(s.other) end, keys = "field=x other=y"},
    {"sets the text again", function(s) s.field:setText("handler") end, keys = "field=handlery", keepsKeyboard = true},
    {"slides the keyboard out", function(s) getBuiltInKeyboard():toggle() end, keys = "field=yx", keepsKeyboard = true},  -- the caret went home at Enter
}

function testAFieldTypedIntoWithTheOnScreenKeyboardTellsItsEditOnce()
    slideIn()
    for _, notification in ipairs({"onEditingFinished", "onValueChange"}) do
        for _, action in ipairs(fieldActions) do
            local row = "a field's " .. notification .. " (the on-screen keyboard's Enter) whose handler " .. action[1]
            slideIn()
            local s = gameScene()
            s.other = field(s.window, "otherField")
            local calls = 0
            s.field[notification]:add(function()
                calls = calls + 1
                if calls <= 10 then action[2](s) end
            end)
            clickKey("x")
            assertEqual("x", s.field:getText(), row .. ": the keyboard's key did not type")
            local log, ok = TestHost.captureLog(function()
                clickKey("enter")
                TestGui.frame(2)
            end)
            gui.assertRanOnce(row, "click on Enter", calls, ok, log)
            -- A field that lost the keyboard (or went) does not take it again.
            if not action.keepsKeyboard then
                assertNotContains(log, "Text field 'gameField' has the keyboard focus", row)
            end
            -- The keyboard's keys type where the handler left the keyboard (once a slide it began
            -- has ended).
            TestGui.frame(60)
            if getBuiltInKeyboard():isActive() and not action.desktopKeys then
                clickKey("y")
            else
                TestGui.key(string.byte("Y"), string.byte("y"))
            end
            assertEqual(action.keys, typedInto(s), row .. ": where the keys went")
            if alive(s.modal) then s.modal:destroy() end
            s.layer:destroy()
            TestGui.frame(2)
        end
    end
end

-- The keyboard's slide told to the scripts, whose handler slides it again, destroys the field that
-- has the keyboard, moves the focus or opens a modal window: told once per slide, and the slide it
-- began runs to its end.
function testTheOnScreenKeyboardsSlideIsToldOnce()
    local actions = {
        {"slides the keyboard again", function(s) getBuiltInKeyboard():toggle() end},
        {"destroys the field", function(s)
            if not s.fieldGone then s.field:destroy() end
            s.fieldGone = true
        end},
        {"moves the focus", function(s) s.window:switchControlFocus(s.other) end},
        {"opens a modal window", function(s) openModal(s) end},
    }
    for _, action in ipairs(actions) do
        local s = gameScene()
        s.other = field(s.window, "otherField")
        local told = {}
        local function handler(which)
            return function()
                told[which] = (told[which] or 0) + 1
                if told[which] <= 10 then action[2](s) end
            end
        end
        onBuiltInKeyboardShow, onBuiltInKeyboardHide = handler("show"), handler("hide")
        local keyboard = getBuiltInKeyboard()
        for _, step in ipairs({{"show", true}, {"hide", false}}) do
            local row = "the keyboard's " .. step[1] .. " whose handler " .. action[1]
            local log = TestHost.captureLog(function()
                keyboard:toggle()
                TestGui.frame(60)
            end)
            assertEqual(1, told[step[1]], row .. ": told " .. tostring(told[step[1]]) .. " times")
            assertEqual(step[2], keyboard:isActive(), row .. ": the slide did not end where it went")
            assertNotContains(log, "ASSERTION FAILED", row)
        end
        onBuiltInKeyboardShow, onBuiltInKeyboardHide = nil, nil
        if alive(s.modal) then s.modal:destroy() end
        s.layer:destroy()
        TestGui.frame(2)
    end
end
