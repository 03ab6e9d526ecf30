-- A window never takes as its own control itself, a control above it in the tree, or a control
-- that passes the focus back down to it: the call logs the assertion and changes nothing, and the
-- game goes on (frames, keys and wheel steps pass through the windows).

function setUp()
    TestGui.windowOpened()
end

function tearDown()
    TestGui.finish()
end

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
