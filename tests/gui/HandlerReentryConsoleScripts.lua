-- The developer console (its keyboard connected, as with QOR_CONSOLE=1) under handlers that change
-- the GUI from inside the console's own notifications: a hotkey of the console, and a command typed
-- on its line and run with Enter. Each row of a table is one handler: it hides, toggles or destroys
-- the console, moves the keyboard to a game field, opens a modal window, builds a window in the
-- game's layer, registers or runs commands. Each key must run the handler once, and what the
-- handler did stays (a console it hid stays hidden); the Enter that ran a command reaches nothing of
-- the game's.

local gui = dofile(TEST_DIR .. "GuiTestSupport.lua")
local alive, descendant = gui.alive, gui.descendant

setUp, tearDown = TestGui.windowOpened, TestGui.finish

local KEY_GRAVE, KEY_RETURN, KEY_UP, KEY_DOWN, KEY_CONTROL, KEY_F5 = 192, 13, 38, 40, 17, 116

-- The game's layer with a window of a field that has the keyboard; the console.
local function scene()
    local s = gui.gameScene()
    -- Enter as the game's layer hears it (after the focused field and its window).
    s.gameEnters = 0
    s.layer:getHotkeySignal(KEY_RETURN):add(function() s.gameEnters = s.gameEnters + 1 end)
    s.console = TestGui.consoleWithKeyboard()
    return s
end

local function show(s)
    if not s.console:isVisible() then TestGui.key(KEY_GRAVE, 96) end
    assertTrue(s.console:isVisible(), "the grave key did not show the console")
end

local function typeLine(text)
    for letter in text:gmatch(".") do TestGui.key(string.byte(letter:upper()), string.byte(letter)) end
end

local function commandLine(s)
    return descendant(s.console, "command"):getText()
end

-- What an author's handler does to the GUI from inside the console's notification.
local actions = {
    {"hides the console", function(s) s.console:setActive(false) end, visible = false},
    {"toggles the console", function(s) s.console:setActive(not s.console:isVisible()) end, visible = false},
    {"hides and shows the console", function(s)
        s.console:setActive(false)
        s.console:setActive(true)
    end, visible = true},
    {"moves the keyboard to a game field", function(s) s.window:switchControlFocus(s.field) end, visible = true},
    {"opens a modal window", function(s) gui.openModal(s) end, visible = true},
    {"builds a window in the game's layer", function(s) gui.buildWindow(s) end, visible = true},
    {"registers commands", function(s)
        for i = 1, 40 do s.console:registerCommand("made" .. i) end
    end, visible = true},
    {"runs another command", function(s) s.console:runCommand("other") end, visible = true},
    {"destroys the console", function(s) s.console:destroy() end, gone = true},
}

-- What an action did to the console stays: it is gone, or shown or hidden as the action left it.
-- Answers whether the console is still there.
local function consoleAsLeft(s, action, row)
    if action.gone then
        s.gone = true
        return false
    end
    assertEqual(action.visible, s.console:isVisible(), row .. ": what the action did to the console did not stay")
    return true
end

-- The console stays from row to row (one per process): its handlers go with the row.
local function finishRow(s)
    if alive(s.modal) then s.modal:destroy() end
    if not s.gone then
        s.console:getHotkeySignal(KEY_F5):removeAll()
        s.console:setActive(false)
    end
    s.layer:destroy()
    TestGui.frame(2)
end

-- A key reaches the console's hotkeys once, whichever way it comes: through the window manager
-- while the console has the keyboard, else through the console's own connection.
function testAKeyReachesTheConsolesHotkeysOnceWhereverTheKeyboardIs()
    local cases = {
        {"hidden", function(s) end},
        {"shown", function(s) show(s) end},
        {"shown, a game field given the keyboard", function(s)
            show(s)
            s.window:switchControlFocus(s.field)
        end},
        {"shown under a modal window", function(s)
            show(s)
            CreateModalWindow():setName("overModal")
        end},
    }
    for _, case in ipairs(cases) do
        local s = scene()
        case[2](s)
        local heard = 0
        s.console:getHotkeySignal(KEY_F5):add(function() heard = heard + 1 end)
        TestGui.key(KEY_F5, 0)
        assertEqual(1, heard, "console " .. case[1] .. ": one press of F5 reached its hotkey " .. heard .. " times")
        finishRow(s)
    end
    -- The console's own hotkeys too: Ctrl+Down slides the shown panel by 5, once per press.
    local s = scene()
    show(s)
    local panel = descendant(s.console, "background")
    local before = panel:getPosition().y
    TestGui.keyState(KEY_CONTROL, true)
    TestGui.key(KEY_DOWN, 0)
    TestGui.keyState(KEY_CONTROL, false)
    assertEqual(before + 5, panel:getPosition().y, "Ctrl+Down slid the shown console more than once")
    finishRow(s)
end

function testTheConsolesHotkeyHandlerRunsOnceWhateverItDoes()
    for _, action in ipairs(actions) do
        local row = "a hotkey of the shown console whose handler " .. action[1]
        local s = scene()
        show(s)
        local runs = 0
        s.console:getHotkeySignal(KEY_F5):add(function()
            runs = runs + 1
            if runs <= 10 then action[2](s) end
        end)
        local log, ok = TestHost.captureLog(function() TestGui.key(KEY_F5, 0) end)
        gui.assertRanOnce(row, "key", runs, ok, log, {"ASSERTION FAILED", "stack overflow"})
        if consoleAsLeft(s, action, row) then
            -- The next press runs it once more.
            TestGui.key(KEY_F5, 0)
            assertEqual(2, runs, row .. ": the second press")
        end
        finishRow(s)
    end
end

-- A command typed on the console's line and run with Enter, whose action changes the GUI: it runs
-- once, the line is kept once in the history, and the Enter that ran it reaches no game field.
function testACommandTypedOnTheConsoleRunsOnceWhateverItDoes()
    for index, action in ipairs(actions) do
        local row = "a command whose action " .. action[1]
        local s = scene()
        if not s.console:getCommand("other") then s.console:registerCommand("other"):setAction(function() end) end
        local name = "row" .. index
        local runs = 0
        s.console:registerCommand(name):setAction(function()
            runs = runs + 1
            if runs <= 10 then action[2](s) end
        end)
        show(s)
        typeLine(name)
        local log, ok = TestHost.captureLog(function() TestGui.key(KEY_RETURN, 0) end)
        gui.assertRanOnce(row, "Enter", runs, ok, log, {"ASSERTION FAILED", "stack overflow", "failed in its action"})
        assertEqual(0, s.gameEnters, row .. ": the console's Enter reached the game's layer")
        TestGui.frame(2)
        if consoleAsLeft(s, action, row) then
            -- The history holds the line (Up brings it back, after the line the action ran).
            show(s)
            assertEqual("/>", commandLine(s), row .. ": the line was not cleared")
            TestGui.key(KEY_UP, 0)
            local expected = action[1] == "runs another command" and "other" or name
            assertEqual("/>" .. expected, commandLine(s), row .. ": the history")
            if action[1] == "runs another command" then
                TestGui.key(KEY_UP, 0)
                assertEqual("/>" .. name, commandLine(s), row .. ": the history before the line the action ran")
            end
            TestGui.key(KEY_UP, 0)
            TestGui.key(KEY_UP, 0)
            assertEqual(1, runs, row .. ": browsing the history ran it")
        end
        finishRow(s)
    end
end
