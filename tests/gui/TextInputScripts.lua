-- The text field and the on-screen keyboard as scripts see them.

local gui = dofile(TEST_DIR .. "GuiTestSupport.lua")

function testTextFieldMethodsAndNotifications()
    local layer = CreateWindowLayerEntity()
    local window = layer:createWindow()
    local field = createTextFieldEntity()
    assertEqual("TextFieldEntity", field:getName())
    field:attachTo(window)
    window:registerControl(field)
    field:setMaxLength(5)
    field:setFieldWidth(120)
    field:setFieldHeight(24)
    field:setScrollRatio(2)
    field:setCtrlScrollRatio(4)
    field:setFontColor(Colorf(1, 0, 0, 1))
    field:setText("Zoë")
    assertEqual("Zoë", field:getText())
    assertEqual("Zoë", field:getTextView():getText())
    assertEqual("|", field:getCursor():getText())
    field:moveCursorLeft(true)
    field:moveCursorRight(false)
    field:setCursorOnEnd()
    field:stopSelection()
    field:setIsSecret(true)
    assertEqual("Zoë", field:getText())
    field:setIsSecret(false)
    local seen = {}
    field.onValueChange:add(function(value) seen[#seen + 1] = "value:" .. value end)
    field.onEditingFinished:add(function(changed, value) seen[#seen + 1] = "finished:" .. tostring(changed) .. ":" .. value end)
    window:switchControlFocus(field)
    field.onEditingFinished:notify(true, "x")
    assertEqual("finished:true:x", seen[1])
    layer:destroy()
end

function testKeyboardToggleCallsTheShowHookAndContainsItsError()
    local keyboard = getBuiltInKeyboard()
    assertNotNil(keyboard)
    assertFalse(keyboard:isActive())
    local called = 0
    function onBuiltInKeyboardShow()
        called = called + 1
        error("hook failed on purpose")
    end
    local log, ok = TestHost.captureLog(function() keyboard:toggle() end)
    assertTrue(ok, "the hook's error escaped the toggle")
    assertEqual(1, called)
    assertContains(log, "hook failed on purpose")
    -- A second toggle during the slide does nothing, so the hook is not called again.
    keyboard:toggle()
    assertEqual(1, called)
    assertFalse(keyboard:isActive())
end

-- A field that has the desktop's text input and goes without losing the focus first: destroyed
-- alone, with its window (drawn in it, or outside it in the layer, where it stays), or with its
-- layer. The text input is off once it went, but stays on for a field that asked for it since
-- (the rebuilt window's).
function testAFieldThatGoesPutsTheTextInputAwayUnlessAnotherTookIt()
    TestGui.followTextInput()
    local goings = {
        {"destroyed", function(s) s.field:destroy() end},
        {"destroyed with its window", function(s) s.window:destroy() end},
        {"outside its window, which is destroyed", function(s) s.window:destroy() end, outside = true},
        {"destroyed with its layer", function(s) s.layer:destroy() end},
        {"destroyed with its window, which is rebuilt", function(s)
            s.window:destroy()
            gui.buildWindow(s)
        end, textInput = true},
    }
    for _, going in ipairs(goings) do
        local row = "a field " .. going[1]
        local s = gui.layerWithWindow("layer", "window")
        s.field = gui.field(s.window, "field")
        if going.outside then s.field:attachTo(s.layer) end
        s.window:switchControlFocus(s.field)
        assertTrue(TestGui.textInputShown(), row .. ": the field took no text input")
        going[2](s)
        TestGui.frame(2)
        assertEqual(going.textInput == true, TestGui.textInputShown(),
                    row .. ": the text input, the keys going down " .. TestGui.keyboardChain())
        if gui.alive(s.layer) then s.layer:destroy() end
        TestGui.frame(2)
    end
    TestGui.finish()
end

-- A field behind a modal window heard of its loss when the modal window's field took the keys and
-- the text input. A script that then moves the focus away from it (in its window, or by giving the
-- field to another window) tells it of a loss again: the text input stays with the modal field.
function testAFieldBehindAModalWindowLeavesTheModalFieldsTextInputOn()
    TestGui.followTextInput()
    local moves = {
        {"the focus moved on in its window", function(s) s.window:switchControlFocus(s.other) end},
        {"the field given to another window", function(s) s.second:registerControl(s.field) end},
    }
    for _, move in ipairs(moves) do
        local row = "a field behind a modal window, " .. move[1]
        local s = gui.layerWithWindow("layer", "window")
        s.second = s.layer:createWindow()
        s.second:setName("secondWindow")
        s.other = gui.field(s.window, "otherField")
        s.field = gui.focusedField(s.window, "field")
        gui.openModal(s)
        assertTrue(TestGui.textInputShown(), row .. ": the modal window's field took no text input")
        move[2](s)
        TestGui.frame(2)
        assertEqual("handlerModal > modalField", TestGui.keyboardChain(), row)
        assertTrue(TestGui.textInputShown(), row .. ": the modal window's field lost its text input")
        s.modal:destroy()
        s.layer:destroy()
        TestGui.frame(2)
    end
    TestGui.finish()
end

-- A field focused in two windows of a layer (registered in the second, the one on top): the keys
-- reach it through the second. Destroying the first leaves the text input on, since the keys
-- still reach the field.
function testAFieldFocusedInTwoWindowsKeepsTheTextInputWhenTheFirstGoes()
    TestGui.followTextInput()
    local s = gui.layerWithWindow("layer", "firstWindow")
    s.second = s.layer:createWindow()
    s.second:setName("secondWindow")
    s.field = gui.field(s.second, "field")
    s.window:switchControlFocus(s.field)
    s.second:switchControlFocus(s.field)
    TestGui.frame(2)
    assertEqual("layer > secondWindow > field", TestGui.keyboardChain())
    assertTrue(TestGui.textInputShown(), "the field took no text input")
    s.window:destroy()
    TestGui.frame(2)
    assertEqual("layer > secondWindow > field", TestGui.keyboardChain())
    assertTrue(TestGui.textInputShown(), "the first window's end put the text input away from the field the keys reach")
    s.layer:destroy()
    TestGui.frame(2)
    assertFalse(TestGui.textInputShown(), "the text input outlived the field")
    TestGui.finish()
end
