-- A window never takes as its own control itself, a control above it in the tree, or a control
-- that passes the focus back down to it: the call logs the assertion and changes nothing, and the
-- game goes on (frames, keys and wheel steps pass through the windows).

setUp, tearDown = TestGui.windowOpened, TestGui.finish

local function checkBox(window, name)
    local box = createCheckBoxEntity(CreateSpriteEntity(""), CreateSpriteEntity(""))
    box:setName(name)
    box:attachTo(window)
    window:registerControl(box)
    window:switchControlFocus(box)
    return box
end

local function layerWithWindow(layerName, windowName)
    local layer = CreateWindowLayerEntity()
    layer:setName(layerName)
    local window = layer:createWindow()
    window:setName(windowName)
    checkBox(window, windowName .. "Box")
    return layer, window
end

-- Each case builds its windows and answers the window to look at, the refused call and the
-- entities to destroy afterwards.
local cases = {
    {"the window itself", function()
        local layer, w = layerWithWindow("layer", "w")
        return w, function() w:switchControlFocus(w) end, {layer}
    end},
    {"a modal window itself", function()
        local m = CreateModalWindow()
        m:setName("modal")
        checkBox(m, "modalBox")
        return m, function() m:switchControlFocus(m) end, {m}
    end},
    {"its layer, the control above it", function()
        local layer, w = layerWithWindow("layer", "w")
        return w, function() w:switchControlFocus(layer) end, {layer}
    end},
    {"a window above it", function()
        local layer, outer = layerWithWindow("layer", "outer")
        local innerLayer = CreateWindowLayerEntity()
        innerLayer:setName("innerLayer")
        innerLayer:attachTo(outer)
        local inner = innerLayer:createWindow()
        inner:setName("inner")
        checkBox(inner, "innerBox")
        return inner, function() inner:switchControlFocus(outer) end, {layer}
    end},
    {"a window whose focus is this window", function()
        local layer, w = layerWithWindow("layer", "w")
        local otherLayer, other = layerWithWindow("otherLayer", "other")
        w:switchControlFocus(other)
        return other, function() other:switchControlFocus(w) end, {layer, otherLayer}
    end},
    {"registering the window itself", function()
        local layer, w = layerWithWindow("layer", "w")
        return w, function() w:registerControl(w) end, {layer}
    end},
    {"registering a modal window in itself", function()
        local m = CreateModalWindow()
        m:setName("modal")
        checkBox(m, "modalBox")
        return m, function() m:registerControl(m) end, {m}
    end},
    {"registering its layer", function()
        local layer, w = layerWithWindow("layer", "w")
        return w, function() w:registerControl(layer) end, {layer}
    end},
    {"registering a window that holds it", function()
        local layer, w = layerWithWindow("layer", "w")
        local otherLayer, other = layerWithWindow("otherLayer", "other")
        other:registerControl(w)
        return w, function() w:registerControl(other) end, {layer, otherLayer}
    end},
    {"a layer's top window that passes the focus back to the layer", function()
        local layer, w = layerWithWindow("layer", "w")
        local otherLayer, other = layerWithWindow("otherLayer", "other")
        other:switchControlFocus(layer)
        return w, function() layer:setWindowToTop(other) end, {layer, otherLayer}
    end},
}

function testAWindowRefusesControlsThatLeadTheFocusBackToIt()
    for _, case in ipairs(cases) do
        local name, build = case[1], case[2]
        local window, refused, made = build()
        TestGui.frame()
        local before = TestGui.focusOf(window)
        local log, ok, err = TestHost.captureLog(refused)
        assertTrue(ok, name .. ": " .. tostring(err))
        assertEqual(1, countOf(log, "ASSERTION FAILED"), name .. ": " .. log)
        assertEqual(before, TestGui.focusOf(window), name)
        -- The game goes on: frames, Tab (which moves the focus), a key and a wheel step.
        log = TestHost.captureLog(function()
            for _ = 1, 3 do TestGui.frame() end
            TestGui.key(9, 0)
            TestGui.key(65, 0)
            TestGui.wheel(1)
            TestGui.frame()
        end)
        assertNotContains(log, "ASSERTION FAILED", name)
        for _, entity in ipairs(made) do entity:destroy() end
        TestGui.frame()
    end
end

-- A layer takes only its own windows as its top one: a window of another layer is refused (a
-- layer hears only of its own windows' end, so it would keep the foreign one past its end), and
-- keys, wheel steps and focus calls on the layer after that window is gone reach nothing freed.
function testALayerRefusesAnotherLayersWindowAsItsTop()
    local layer, w = layerWithWindow("layer", "w")
    local otherLayer, other = layerWithWindow("otherLayer", "other")
    TestGui.frame()
    local before = TestGui.focusOf(w)
    local log, ok, err = TestHost.captureLog(function() layer:setWindowToTop(other) end)
    assertTrue(ok, tostring(err))
    assertEqual(1, countOf(log, "ASSERTION FAILED"), log)
    assertContains(log, "window->getLayer() == this")
    assertEqual(before, TestGui.focusOf(w))
    otherLayer:destroy()
    log = TestHost.captureLog(function()
        for _ = 1, 3 do TestGui.frame() end
        layer:setWindowToTop(w)
        TestGui.key(9, 0)
        TestGui.key(65, 0)
        TestGui.wheel(1)
        TestGui.frame()
    end)
    assertNotContains(log, "ASSERTION FAILED")
    layer:destroy()
    TestGui.frame()
end

-- A window may give its focus to a control it does not hold (any control, registered or not).
-- When that control goes, the window forgets it as it forgets its own registered controls: no
-- focus call reaches the destroyed control, the window reads as having no focused control, and
-- focus changes, keys and wheel steps afterwards reach only live controls. Each case focuses
-- a control the window does not hold (the window's own check box stays registered) and answers
-- the window, that control, the entity to destroy (the control or what holds it), what to run
-- afterwards and the entities to destroy at the end.
local function strayBox(parent, name)
    local box = createCheckBoxEntity(CreateSpriteEntity(""), CreateSpriteEntity(""))
    box:setName(name)
    box:attachTo(parent)
    return box
end

local strayCases = {
    {"a control in no window", function()
        local layer, w = layerWithWindow("layer", "w")
        local box = strayBox(w, "stray")
        w:switchControlFocus(box)
        return w, box, box, function() layer:setWindowToTop(w) end, {layer}
    end},
    {"a control in no tree", function()
        local layer, w = layerWithWindow("layer", "w")
        local box = CreateScrollBarEntity(50)
        box:setName("stray")
        w:switchControlFocus(box)
        return w, box, box, function() layer:setWindowToTop(w) end, {layer}
    end},
    {"a control inside an entity that goes", function()
        local layer, w = layerWithWindow("layer", "w")
        local holder = CreateSpriteEntity("")
        holder:attachTo(w)
        local box = strayBox(holder, "stray")
        w:switchControlFocus(box)
        return w, box, holder, function() layer:setWindowToTop(w) end, {layer}
    end},
    {"a control registered in another window", function()
        local layer, w = layerWithWindow("layer", "w")
        local otherLayer, other = layerWithWindow("otherLayer", "other")
        local box = strayBox(other, "stray")
        other:registerControl(box)
        w:switchControlFocus(box)
        return w, box, box, function() layer:setWindowToTop(w) end, {layer, otherLayer}
    end},
    {"a control focused in two windows", function()
        local layer, w = layerWithWindow("layer", "w")
        local v = layer:createWindow()
        v:setName("v")
        local box = strayBox(w, "stray")
        v:switchControlFocus(box)
        w:switchControlFocus(box)
        return w, box, box, function()
            assertContains(TestGui.focusOf(v), "focused -,")
            layer:setWindowToTop(v)
            layer:setWindowToTop(w)
        end, {layer}
    end},
    {"another layer's window", function()
        local layer, w = layerWithWindow("layer", "w")
        local otherLayer, other = layerWithWindow("otherLayer", "other")
        w:switchControlFocus(other)
        return w, other, otherLayer, function() layer:setWindowToTop(w) end, {layer}
    end},
    {"another layer", function()
        local layer, w = layerWithWindow("layer", "w")
        local otherLayer = layerWithWindow("otherLayer", "other")
        w:switchControlFocus(otherLayer)
        return w, otherLayer, otherLayer, function() layer:setWindowToTop(w) end, {layer}
    end},
    {"a modal window's stray control", function()
        local m = CreateModalWindow()
        m:setName("modal")
        checkBox(m, "modalBox")
        local box = strayBox(m, "stray")
        m:switchControlFocus(box)
        return m, box, box, function()
            -- A second modal window takes the focus from the first and gives it back.
            local second = CreateModalWindow()
            TestGui.frame()
            second:destroy()
        end, {m}
    end},
    {"the console's window", function()
        local console = TestGui.console()
        TestGui.frame()
        local window = console:getParent()
        local box = strayBox(window, "stray")
        window:switchControlFocus(box)
        -- The console takes its window's focus when it shows and hands the keyboard on when it hides.
        return window, box, box, function()
            console:setActive(true)
            console:setActive(false)
        end, {}
    end},
}

function testAWindowForgetsAControlItDoesNotHoldWhenTheControlGoes()
    for _, case in ipairs(strayCases) do
        local name, build = case[1], case[2]
        local window, focused, doomed, afterwards, made = build()
        TestGui.frame()
        assertContains(TestGui.focusOf(window), "focused " .. focused:getName() .. ",", name)
        doomed:destroy()
        TestGui.frame()
        assertContains(TestGui.focusOf(window), "focused -,", name)
        local log, ok, err = TestHost.captureLog(function()
            afterwards()
            TestGui.key(9, 0)
            TestGui.key(65, 0)
            TestGui.wheel(1)
            window:switchControlFocus(nil)
            TestGui.frame()
        end)
        assertTrue(ok, name .. ": " .. tostring(err))
        assertNotContains(log, "ASSERTION FAILED", name)
        for _, entity in ipairs(made) do entity:destroy() end
        TestGui.frame()
    end
end

-- A modal window on its way out tells the window manager, which passes the modal focus on and may
-- give the focus back to it (through a window that holds it as a control, or from a script's
-- onModalFocusGain handler). Whatever it is given then, it leaves nothing behind: each control
-- it focused or held forgets it, and keys, wheel steps and that control's own end afterwards
-- reach nothing freed. Each case answers the window that goes, the entities that outlive it (its
-- control's end among them) in the order they are destroyed.
local modalEndCases = {
    {"under another modal window, focused in the top window of the active layer", function()
        local layer, host = layerWithWindow("layer", "host")
        local w = CreateModalWindow()
        w:setName("modal")
        local box = checkBox(w, "modalBox")
        host:registerControl(w)
        host:switchControlFocus(w)
        local top = CreateModalWindow()
        top:setName("top")
        return w, {layer, top}
    end},
    {"the top one, given a control from its own onModalFocusGain", function()
        local layer, host = layerWithWindow("layer", "host")
        local w = CreateModalWindow()
        w:setName("modal")
        local box = strayBox(host, "outside")
        w.onModalFocusGain:add(function(window, gained)
            if not gained then
                window:registerControl(box)
                window:switchControlFocus(box)
            end
        end)
        return w, {box, layer}
    end},
}

function testAModalWindowThatGoesLeavesNoFocusBehind()
    for _, case in ipairs(modalEndCases) do
        local name, build = case[1], case[2]
        local w, made = build()
        TestGui.frame()
        local log = TestHost.captureLog(function()
            w:destroy()
            for _ = 1, 2 do TestGui.frame() end
            TestGui.key(9, 0)
            TestGui.key(65, 0)
            TestGui.wheel(1)
            for _, entity in ipairs(made) do
                entity:destroy()
                TestGui.frame()
            end
        end)
        assertNotContains(log, "ASSERTION FAILED", name)
    end
end
