-- A handler that changes the GUI from inside its control's notification: it destroys the control
-- or its window, builds a new window in the same layer (or rebuilds its own), opens a modal
-- window, moves the focus, or sets the value again. Each row of the table is one control with one
-- such handler: the event is made once, the handler must run once for it (a value the handler set
-- is a new change and is told once more, with that value), the value the handler set stays, and
-- nothing loops. Where the handler left the keys (a field it gave them to, a window it built or
-- opened) is where they go, and a field there has the desktop's text input. Afterwards a control
-- that went, or whose window went, tells nothing of new input.

local gui = dofile(TEST_DIR .. "GuiTestSupport.lua")
local field, alive, buildWindow = gui.field, gui.alive, gui.buildWindow

function setUp()
    TestGui.windowOpened()
    TestGui.followTextInput()
end

tearDown = TestGui.finish

local KEY_RETURN = 13
local KEY_A = 65

-- A handler acts on every call up to this many (so that a loop ends and is counted).
local LOOP_GUARD = 12

-- A window of its own layer with a spare field (where "move the focus" takes it).
local function scene()
    local s = gui.layerWithWindow("reentryLayer", "reentryWindow")
    s.other = field(s.window, "otherField")
    return s
end

-- What an author's handler does, and the field the keys reach afterwards (reaches; the control
-- itself: reachesControl), unless a modal window opened over the control's window meanwhile.
local actions = {
    {"destroys the control", function(s, c) c:destroy() end, gone = true},
    {"destroys its window", function(s, c) s.window:destroy() end, gone = true},
    {"builds a new window in the same layer", function(s, c) buildWindow(s) end, reaches = "builtField"},
    {"rebuilds its window", function(s, c)
        s.window:destroy()
        buildWindow(s)
    end, gone = true, reaches = "builtField"},
    -- (The handler's modal window is on top of one that opened over the control's window too.)
    {"opens a modal window", function(s, c) gui.openModal(s) end, reaches = "modalField", onTop = true},
    {"moves the focus", function(s, c) s.window:switchControlFocus(s.other) end, reaches = "otherField"},
    {"sets the value again", function(s, c, control) control.setAgain(c) end, setsValue = true},
    -- A form that keeps the player in a field until it is right: its window on top and the
    -- focus back in the control (which then has the keyboard again, where nothing is over it).
    {"takes the focus back", function(s, c)
        s.layer:setWindowToTop(s.window)
        s.window:switchControlFocus(c)
    end, keepsKeyboard = true, reachesControl = true},
}

local function typeAndEnter()
    TestGui.key(KEY_A, 97)
    TestGui.key(KEY_RETURN, 0)
end

-- The pointer pressed at a point of a control and held there for frames, then let go.
local function pressAndHold(c, point)
    local at = c:localToScreen(point)
    TestGui.mouseMove(at.x, at.y)
    TestGui.frame()
    TestGui.mouseButton(true, 1)
    TestGui.frame(10)
    TestGui.mouseButton(false, 1)
    TestGui.frame()
end

local function focusedField(s, name)
    return gui.focusedField(s.window, name)
end

-- The controls and their notifications: how the control is made, the event made once, the value
-- a handler sets again and how it is read back.
-- (modalOver: the name of a modal window that the event opens over the field's window.)
local function fieldRow(name, notification, trigger, modalOver)
    return {name = name, notification = notification, isField = true, modalOver = modalOver,
            make = function(s) return focusedField(s, "field") end, trigger = trigger,
            setAgain = function(c) c:setText("handler") end, read = function(c) return c:getText() end,
            handlerValue = "handler"}
end

-- The field's edit ended by a focus loss that `change` brings about, after a typed letter.
local function typeThen(change)
    return function(s, c)
        TestGui.key(KEY_A, 97)
        change(s, c)
    end
end

local function sliderRow(name, trigger)
    return {name = name, notification = "onValueChange",
            make = function(s)
                local slider = createSliderEntity(CreateSpriteEntity(""), CreateSpriteEntity(""))
                slider:attachTo(s.window)
                s.window:registerControl(slider)
                slider:setActiveRectSize(200, 20)
                return slider
            end,
            trigger = trigger,
            setAgain = function(c) c:setValue(0.5) end, read = function(c) return c:getValue() end, handlerValue = 0.5}
end

local function scrollBarRow(name, trigger)
    return {name = name, notification = "onScrollPositionChange",
            make = function(s)
                local bar = CreateScrollBarEntity(200)
                bar:attachTo(s.window)
                s.window:registerControl(bar)
                bar:setContentSize(1000, 100)
                return bar
            end,
            trigger = trigger,
            setAgain = function(c) c:setScrollPosition(0.5) end, read = function(c) return c:getScrollPosition() end,
            handlerValue = 0.5}
end

local controls = {
    fieldRow("a text field's end of editing (Enter)", "onEditingFinished", typeAndEnter),
    fieldRow("a text field's end of editing (focus loss)", "onEditingFinished",
             typeThen(function(s) s.window:switchControlFocus(field(s.window, "thirdField")) end)),
    -- The field's window loses the focus: another window of its layer raised, another layer given
    -- the keyboard, a modal window opened over it.
    fieldRow("a text field's end of editing (another window of its layer raised)", "onEditingFinished",
             typeThen(function(s)
                 s.layer:createWindow():setName("raisedWindow")  -- a new window comes on top
             end)),
    fieldRow("a text field's end of editing (another layer given the keyboard)", "onEditingFinished",
             typeThen(function(s)
                 local layer = CreateWindowLayerEntity()
                 layer:setName("otherLayer")
                 s.extras[#s.extras + 1] = layer
                 layer:createWindow():setName("otherLayerWindow")  -- its first window makes it active
             end)),
    fieldRow("a text field's end of editing (a modal window opened over it)", "onEditingFinished",
             typeThen(function(s)
                 s.overModal = CreateModalWindow()
                 s.overModal:setName("overModal")
             end), "overModal"),
    fieldRow("a text field's value change (Enter)", "onValueChange", typeAndEnter),
    sliderRow("a slider's value change", function(s, c) c:setValue(0.6) end),
    -- The pointer pressed on the track and held still there for frames: the control takes its
    -- place once, however the handler changes the value meanwhile.
    sliderRow("a slider's value change (pressed and held still)", function(s, c) pressAndHold(c, Vector2f(40, 0)) end),
    scrollBarRow("a scroll bar's position change (its thumb pressed and held still)",
                 function(s, c) pressAndHold(c, Vector2f(0, 60)) end),
    scrollBarRow("a scroll bar's position change", function(s, c) c:setScrollPosition(0.6) end),
}

local function argumentsText(...)
    local parts = {}
    for i = 1, select("#", ...) do
        local value = select(i, ...)
        parts[#parts + 1] = type(value) == "userdata" and "object" or tostring(value)
    end
    return table.concat(parts, ",")
end

-- The keys go to `expected`, down the chain; the desktop's text input is on when `textInput` is
-- true (a field has the keys), off when it is false (a modal window or a control that is no field
-- has them).
local function assertKeysGoTo(row, expected, textInput)
    local chain = TestGui.keyboardChain()
    assertEqual(expected, chain:match(".* > (.*)$") or chain, row .. ": the keys go down " .. chain)
    if textInput == nil then return end
    assertEqual(textInput, TestGui.textInputShown(), row .. ": the keys reach " .. expected ..
                (textInput and " without" or " with") .. " text input")
end

-- The keys go where the action left them (the field it gave them to, or the control it took them
-- back to), or to the modal window that the event opened over the control's window; a field they
-- reach has the desktop's text input, one behind the modal window has it once that window closes,
-- and another control has it off (whatever field had it before).
local function assertKeysGoWhereTheHandlerLeftThem(row, s, control, action, c)
    local expected = action.reaches or (action.reachesControl and c:getName())
    if not expected then return end
    local isField = action.reaches ~= nil or control.isField == true
    if control.modalOver and not action.onTop then
        assertKeysGoTo(row, control.modalOver, false)
        s.overModal:destroy()
        TestGui.frame(2)
        row = row .. ", once " .. control.modalOver .. " closed"
    end
    assertKeysGoTo(row, expected, isField)
end

local function runRow(control, action)
    local row = control.name .. " whose handler " .. action[1]
    local s = scene()
    s.extras = {}
    local c = control.make(s)
    local calls, seen = {}, {}
    c[control.notification]:add(function(...)
        local text = argumentsText(...)
        calls[#calls + 1] = text
        seen[text] = (seen[text] or 0) + 1
        if #calls <= LOOP_GUARD then action[2](s, c, control) end
    end)
    local log, ok = TestHost.captureLog(function() control.trigger(s, c) end)
    assertTrue(ok, row .. ": the event raised an error")
    assertTrue(#calls >= 1, row .. ": the handler never ran")
    for text, count in pairs(seen) do
        assertEqual(1, count, row .. ": the handler was told the same change again (" .. text .. "), calls: " ..
                    table.concat(calls, " | "))
    end
    assertTrue(#calls <= (action.setsValue and 2 or 1), row .. ": " .. #calls .. " calls: " .. table.concat(calls, " | "))
    assertNotContains(log, "stack overflow", row)
    assertNotContains(log, "runs inside itself", row)
    local leftTheKeyboard = not action.setsValue and not action.keepsKeyboard
    if leftTheKeyboard then assertNotContains(log, "Text field 'field' has the keyboard focus", row) end
    if action.setsValue then assertEqual(control.handlerValue, control.read(c), row .. ": the handler's value did not stay") end
    -- The requests are carried out; a control that went tells nothing of new input, and the
    -- scene still takes keys.
    TestGui.frame(2)
    assertKeysGoWhereTheHandlerLeftThem(row, s, control, action, c)
    local before = #calls
    log, ok = TestHost.captureLog(function() typeAndEnter() end)
    assertTrue(ok, row .. ": the next keys raised an error")
    if action.gone then assertEqual(before, #calls, row .. ": a control that went still notifies") end
    -- A field the handler took the keyboard from, or destroyed, does not take it again.
    if leftTheKeyboard then assertNotContains(log, "Text field 'field' has the keyboard focus", row) end
    if alive(s.modal) then s.modal:destroy() end
    if alive(s.overModal) then s.overModal:destroy() end
    for _, extra in ipairs(s.extras) do extra:destroy() end
    s.layer:destroy()
    TestGui.frame(2)
    -- The field that had the desktop's text input went with its layer: it is off.
    assertFalse(TestGui.textInputShown(), row .. ": the text input stays on once the scene's layer went")
end

function testEveryControlsHandlerRunsOnceWhateverItDoesToTheGui()
    for _, control in ipairs(controls) do
        for _, action in ipairs(actions) do runRow(control, action) end
    end
end

-- A modal window's notification of losing the keyboard (another modal window opens over it)
-- whose handler opens one more, ends its own modality, or destroys itself: it is told once.
function testAModalWindowThatLosesTheKeyboardIsToldOnce()
    local handlerActions = {
        {"opens another modal window", function(m) CreateModalWindow():setName("another") end},
        {"destroys itself", function(m) m:destroy() end},
        {"opens a window in a layer", function(m)
            local layer = CreateWindowLayerEntity()
            layer:createWindow()
        end},
    }
    for _, action in ipairs(handlerActions) do
        local m = CreateModalWindow()
        m:setName("firstModal")
        local lost = 0
        m.onModalFocusGain:add(function(window, gained)
            if gained then return end
            lost = lost + 1
            if lost <= LOOP_GUARD then action[2](m) end
        end)
        local log, ok = TestHost.captureLog(function() CreateModalWindow():setName("over") end)
        assertTrue(ok, action[1])
        assertEqual(1, lost, "a modal window whose handler " .. action[1] .. " was told " .. lost .. " times")
        assertNotContains(log, "stack overflow", action[1])
        TestGui.frame(2)
        if alive(m) then m:destroy() end
        TestGui.frame(2)
    end
end

-- A modal window's notification of having the keyboard again (the modal window over it closes)
-- whose handler opens another modal window, destroys itself, gives its own field the keyboard,
-- closes the window under it, or gives a layer's window the keyboard: it is told once, and the
-- keys then go where the handler left them.
function testAModalWindowThatRegainsTheKeyboardIsToldOnce()
    local handlerActions = {
        {"opens another modal window", function(t) t.another = CreateModalWindow() end, keys = "none"},
        {"destroys itself", function(t) t.m:destroy() end, keys = "below"},
        {"gives its own field the keyboard", function(t) t.m:switchControlFocus(t.own) end, keys = "own"},
        {"closes the modal window under it", function(t) t.below:destroy() end, keys = "own"},
        {"gives a layer's window the keyboard", function(t)
            t.layer = CreateWindowLayerEntity()
            t.layerField = gui.focusedField(t.layer:createWindow(), "layerField")
        end, keys = "own"},
    }
    for _, action in ipairs(handlerActions) do
        local row = "a modal window that has the keyboard again, whose handler " .. action[1]
        local t = {}
        t.below = CreateModalWindow()
        t.below:setName("belowModal")
        t.belowField = gui.focusedField(t.below, "belowField")
        t.m = CreateModalWindow()
        t.m:setName("firstModal")
        t.own = gui.focusedField(t.m, "ownField")
        local over = CreateModalWindow()
        over:setName("over")
        local gained = 0
        t.m.onModalFocusGain:add(function(window, gainedNow)
            if not gainedNow then return end
            gained = gained + 1
            if gained <= LOOP_GUARD then action[2](t) end
        end)
        local log, ok = TestHost.captureLog(function()
            over:destroy()
            TestGui.frame(2)
        end)
        assertTrue(ok, row)
        assertEqual(1, gained, row .. ": told " .. gained .. " times")
        assertNotContains(log, "stack overflow", row)
        assertNotContains(log, "ASSERTION FAILED", row)
        TestGui.frame(2)
        -- The keys go to the top modal window's field: the first one's, the one below it, or none
        -- (a new modal window without fields).
        TestGui.key(KEY_A, 97)
        local texts = {own = t.own, below = t.belowField}
        for name, f in pairs(texts) do
            if alive(f) then assertEqual(name == action.keys and "a" or "", f:getText(), row .. ": the text of " .. name) end
        end
        if t.layerField then assertEqual("", t.layerField:getText(), row .. ": a layer's field took keys over a modal window") end
        for _, k in ipairs({"another", "m", "below", "layer"}) do
            if t[k] and alive(t[k]) then t[k]:destroy() end
        end
        TestGui.frame(2)
    end
end

-- A handler that loops on purpose (a value that differs every time) is the script's own loop:
-- the log says so once, past eight levels, and the calls go on as the script makes them.
function testAHandlerThatLoopsByItselfIsLoggedOnce()
    local s = scene()
    local slider = createSliderEntity(CreateSpriteEntity(""), CreateSpriteEntity(""))
    slider:attachTo(s.window)
    s.window:registerControl(slider)
    slider:setRange(0, 100)
    local calls = 0
    slider.onValueChange:add(function(_, value)
        calls = calls + 1
        if calls < 20 then slider:setValue(value + 1) end
    end)
    local log = TestHost.captureLog(function() slider:setValue(1) end)
    assertEqual(20, calls)
    assertEqual(20, slider:getValue())
    assertEqual(1, countOf(log, "runs inside itself more than 8 levels deep"))
    s.layer:destroy()
    TestGui.frame(2)
end

-- An item of a window dragged the way an inventory starts it: the handler of one of the pointer's
-- notifications on the item (its press, the pointer coming in, staying, sliding, or leaving it
-- while the button is held) starts the drag. The pointer then takes the item onto a slot and lets
-- go; or, while the button is held on the item, the game's window goes inactive (the pointer's
-- leaving starts the drag then) and comes back. Each notification is told once for its event (the
-- leaving that began the drag is not told again by the drag's start), the drop at most once,
-- nothing asserts, and no entity is left counted as pointed at.
function testAPointerNotificationThatStartsADragIsToldOnce()
    local function box(window, name, x)
        local s = CreateSpriteEntity("")
        s:setName(name)
        s:setSize(40, 40)
        s:setXY(x, 200)
        s:attachTo(window)
        return s
    end
    local function dragOntoTheSlot()
        TestGui.mouseMove(300, 200)  -- the pointer leaves the item, the button held
        TestGui.frame(2)
        TestGui.mouseMove(400, 200)
        TestGui.frame(2)
        TestGui.mouseButton(false, 1)
        TestGui.frame(3)
        TestGui.mouseMove(600, 600)
        TestGui.frame(2)
    end
    local function windowGoesInactive()
        TestGui.windowActive(false)
        TestGui.frame(2)
        TestGui.mouseButton(false, 1)
        TestGui.windowActive(true)
        TestGui.frame(2)
        TestGui.mouseMove(600, 600)
        TestGui.frame(2)
    end
    local rows = {
        {"onClickBegin", dragOntoTheSlot, drops = 1},
        {"onFocusIn", dragOntoTheSlot, drops = 1},
        {"onFocusKeep", dragOntoTheSlot, drops = 1, everyFrame = true},
        {"onSlide", dragOntoTheSlot, drops = 1, everyFrame = true},
        {"onFocusOut", dragOntoTheSlot, drops = 1},
        {"onFocusOut", windowGoesInactive, drops = 0, inactive = true},
    }
    for _, r in ipairs(rows) do
        local notification = r[1]
        local row = "an item whose " .. notification .. " handler starts its drag" ..
                    (r.inactive and " (the window goes inactive)" or "")
        local s = gui.layerWithWindow("dragLayer", "dragWindow")
        local item = box(s.window, "item", 200)
        box(s.window, "slot", 400)
        local pressed, told, drops, started = false, 0, 0, false
        item.onClickBegin:add(function() pressed = true end)
        item.onClickEnd:add(function() pressed = false end)
        item[notification]:add(function(entity, focus)
            told = told + 1
            if pressed or notification == "onClickBegin" or notification == "onFocusIn" then
                if not started and focus:startDrag(item) then started = true end
            end
        end)
        item.onDragFinish:add(function() drops = drops + 1 end)
        TestGui.frame(2)
        local log, ok = TestHost.captureLog(function()
            TestGui.mouseMove(250, 200)
            TestGui.frame()
            TestGui.mouseMove(200, 200)  -- the pointer comes onto the item
            TestGui.frame()
            TestGui.mouseButton(true, 1)
            TestGui.frame()
            r[2]()
        end)
        assertTrue(ok, row .. ": the pointer's events raised an error")
        assertTrue(started, row .. ": no drag started")
        if not r.everyFrame then assertEqual(1, told, row .. ": told " .. told .. " times") end
        assertEqual(r.drops, drops, row .. ": the drop was told " .. drops .. " times")
        assertNotContains(log, "ASSERTION FAILED", row)
        assertEqual(0, item:getFocusCount(), row .. ": the item is still counted as pointed at")
        assertEqual(0, s.window:getFocusCount(), row .. ": the window is still counted as pointed at")
        s.layer:destroy()
        TestGui.frame(2)
    end
end

-- Two inputs in one frame (the window's event loop hands over what has come since the last one),
-- the first one's handler closing the window: it destroys it, or rebuilds it. The window's
-- controls tell nothing of the second input, also one drawn outside the window (attached to its
-- layer, one of the window's controls), and a field of the window does not tell the end of an edit
-- that the second input or the rebuild brings about: before the end of the frame removes them.
function testAControlWhoseWindowTheFirstInputOfAFrameClosesTellsNothingOfTheNext()
    local KEY_ESCAPE = 27
    -- A press and release of the pointer's button in the middle of a control, with no frame after.
    local function clickNow(c)
        local at = c:localToScreen(Vector2f(0, 0))
        TestGui.mouseMove(at.x, at.y)
        TestGui.mouseButton(true, 1)
        TestGui.mouseButton(false, 1)
    end
    local function checkBox(window, parent, name, x)
        local box = createCheckBoxEntity(CreateSpriteEntity(""), CreateSpriteEntity(""))
        box:setName(name)
        box:setXY(x, 300)
        box:attachTo(parent)
        window:registerControl(box)
        box:setActiveRectSize(40, 40)
        return box
    end
    -- A field with a letter typed, not yet committed.
    local function typedField(s, parent)
        local f = field(s.window, "field")
        f:attachTo(parent)
        s.window:switchControlFocus(f)
        TestGui.key(KEY_A, 97)
        return f
    end
    local controls = {
        {"a check box clicked twice", make = function(s, parent) return checkBox(s.window, parent, "box", 300) end,
         closedBy = function(s, c) return c.onCheck end,
         inputs = function(s, c)
             clickNow(c)
             clickNow(c)
         end, told = {onCheck = 1}},
        {"a field whose Escape hotkey closes the window, then Return", make = typedField,
         closedBy = function(s, c) return c:getHotkeySignal(KEY_ESCAPE) end,
         inputs = function(s, c)
             TestGui.key(KEY_ESCAPE, 0)
             TestGui.key(KEY_RETURN, 0)
         end, told = {onValueChange = 0, onEditingFinished = 0}},
        -- The button is no control of the window: pressing it leaves the field the focus.
        {"a field whose window a button of it closes, then a click into another window", make = function(s, parent)
             s.button = CreateButtonEntity(CreateSpriteEntity(""), CreateSpriteEntity(""), CreateSpriteEntity(""))
             s.button:setXY(600, 300)
             s.button:attachTo(s.window)
             s.button:setActiveRectSize(40, 40)
             return typedField(s, parent)
         end,
         closedBy = function(s, c) return s.button.onPress end,
         inputs = function(s, c)
             clickNow(s.button)
             clickNow(s.elsewhere)
         end, told = {onValueChange = 0, onEditingFinished = 0}},
    }
    local closings = {
        {"destroys", function(s) s.window:destroy() end},
        {"rebuilds", function(s)
            s.window:destroy()
            buildWindow(s)
        end},
    }
    for _, control in ipairs(controls) do
        for _, outside in ipairs({false, true}) do
            for _, closing in ipairs(closings) do
                local row = control[1] .. (outside and " (drawn outside its window)" or "") .. ", whose handler " ..
                            closing[1] .. " the window"
                local s = gui.layerWithWindow("closingLayer", "closingWindow")
                -- Another window of the layer, below the control's, with a check box of its own.
                local second = s.layer:createWindow()
                second:setName("secondWindow")
                s.elsewhere = checkBox(second, second, "elsewhere", 900)
                s.layer:setWindowToTop(s.window)
                local c = control.make(s, outside and s.layer or s.window)
                local told, closed = {}, 0
                for notification in pairs(control.told) do
                    told[notification] = 0
                    c[notification]:add(function() told[notification] = told[notification] + 1 end)
                end
                control.closedBy(s, c):add(function()
                    closed = closed + 1
                    if closed == 1 then closing[2](s) end
                end)
                TestGui.frame()
                if control.told.onValueChange then assertEqual("a", c:getText(), row .. ": the letter was not typed") end
                local log, ok = TestHost.captureLog(function()
                    control.inputs(s, c)
                    TestGui.frame(2)
                end)
                assertTrue(ok, row .. ": the inputs raised an error")
                assertEqual(1, closed, row .. ": the closing handler ran " .. closed .. " times")
                for notification, count in pairs(control.told) do
                    assertEqual(count, told[notification], row .. ": " .. notification .. " told " .. told[notification] ..
                                " times")
                end
                for _, fault in ipairs(gui.REENTRY_FAULTS) do assertNotContains(log, fault, row) end
                s.layer:destroy()
                TestGui.frame(2)
            end
        end
    end
end
