-- The text field and the on-screen keyboard as scripts see them.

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
