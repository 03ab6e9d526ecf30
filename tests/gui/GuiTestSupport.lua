-- Helpers shared by the GUI's Lua tests (this file has no tests of its own). A test file takes
-- them with
--   local gui = dofile(TEST_DIR .. "GuiTestSupport.lua")

local gui = {}

-- A text field named `name`, made one of the window's controls (given the size {width, height}
-- first, when there is one).
function gui.field(window, name, size)
    local f = createTextFieldEntity()
    f:setName(name)
    if size then
        f:setFieldWidth(size[1])
        f:setFieldHeight(size[2])
    end
    f:attachTo(window)
    window:registerControl(f)
    return f
end

-- A field made as gui.field does, given the keyboard in its window.
function gui.focusedField(window, name, size)
    local f = gui.field(window, name, size)
    window:switchControlFocus(f)
    return f
end

-- The first entity named `name` below the given one, looked for depth first (nil when none is).
function gui.descendant(entity, name)
    local children = entity:getChilds()
    for i = 0, children:size() - 1 do
        local c = children:get(i)
        if c:getName() == name then return c end
        local found = gui.descendant(c, name)
        if found then return found end
    end
end

-- A press and release of the pointer's button at a point of the screen, a frame after each step
-- (clicks = 2 for the second click of a double click).
function gui.click(x, y, clicks)
    TestGui.mouseMove(x, y)
    TestGui.frame()
    TestGui.mouseButton(true, clicks or 1)
    TestGui.frame()
    TestGui.mouseButton(false, clicks or 1)
    TestGui.frame()
end

-- Whether an entity a script holds is still there (every call of a destroyed one raises).
function gui.alive(entity)
    return entity ~= nil and pcall(function() return entity:getName() end)
end

-- A new layer (named, when a name is given) with one window: {layer =, window =}.
function gui.layerWithWindow(layerName, windowName)
    local s = {}
    s.layer = CreateWindowLayerEntity()
    if layerName then s.layer:setName(layerName) end
    s.window = s.layer:createWindow()
    s.window:setName(windowName)
    return s
end

-- The game's layer: a window with a field (s.field) that has the keyboard. The scene's fields,
-- the ones its handlers make too, have the size given (s.fieldSize), or a field's own.
function gui.gameScene(fieldSize)
    local s = gui.layerWithWindow("gameLayer", "gameWindow")
    s.fieldSize = fieldSize
    s.field = gui.focusedField(s.window, "gameField", fieldSize)
    return s
end

-- What an author's handler does to a scene: builds a window in the scene's layer whose field
-- (s.built) takes the keyboard.
function gui.buildWindow(s)
    local w = s.layer:createWindow()
    w:setName("builtWindow")
    s.built = gui.focusedField(w, "builtField", s.fieldSize)
end

-- What an author's handler does to a scene: opens a modal window (s.modal) whose field
-- (s.modalField) takes the keyboard.
function gui.openModal(s)
    s.modal = CreateModalWindow()
    s.modal:setName("handlerModal")
    s.modalField = gui.focusedField(s.modal, "modalField", s.fieldSize)
end

-- What a handler that changes the GUI from inside its notification must not bring about.
gui.REENTRY_FAULTS = {"ASSERTION FAILED", "stack overflow", "runs inside itself"}

-- One event (a "click", a "key"...) ran its handler once: the event raised nothing (ok), the
-- handler ran `runs` times, and the log written meanwhile has none of the faults (REENTRY_FAULTS
-- when none are given).
function gui.assertRanOnce(row, event, runs, ok, log, faults)
    assertTrue(ok, row .. ": the " .. event .. " raised an error")
    assertEqual(1, runs, row .. ": it ran " .. runs .. " times for one " .. event)
    for _, fault in ipairs(faults or gui.REENTRY_FAULTS) do assertNotContains(log, fault, row) end
end

return gui
