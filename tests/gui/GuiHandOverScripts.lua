-- The GUI's holders (a window's focus and controls, a layer's top window, the console's keyboard
-- fallback, credits rows, a tree view's parent, tree rows) refuse, with a Lua error naming the
-- call, an entity on its way to destruction: handed over from inside its own onDestroy, from
-- inside its onDestroy while a destroyed holder takes it along, or after its destroy was
-- requested. What they had stays, and the frames, keys and wheel steps that follow go on.

function setUp()
    TestGui.windowOpened()
end

function tearDown()
    TestGui.finish()
end

local function frames(count)
    for _ = 1, count do TestGui.frame() end
end

local function named(entity, name)
    entity:setName(name)
    return entity
end

local function control()
    return named(CreateScrollBarEntity(50), "going")
end

local function guiCases()
    local layer = named(CreateWindowLayerEntity(), "layer")
    local window = named(layer:createWindow(), "window")
    local box = named(CreateScrollBarEntity(50), "box")
    box:attachTo(window)
    window:registerControl(box)
    window:switchControlFocus(box)
    local credits = TestGui.credits()
    local console = TestGui.console()
    local tree = createTreeView(Rectanglef(0, 0, 300, 200), nil)
    frames(1)
    -- (a window made for a case tops the layer until it goes: the window is put back on top)
    local function state()
        layer:setWindowToTop(window)
        return TestGui.focusOf(window)
    end
    local before = state()
    return {
        {"switchControlFocus", control, function(e) window:switchControlFocus(e) end, state, before},
        {"registerControl", control, function(e) window:registerControl(e) end, state, before},
        {"setWindowToTop", function() return named(layer:createWindow(), "going") end,
         function(e)
             layer:setWindowToTop(e)
         end, state, before},
        {"setKeyboardFocusFallback", function() return named(CreateModalWindow(), "going") end,
         function(e) console:setKeyboardFocusFallback(e) end, state, before},
        {"addEntity", function() return named(CreateSpriteEntity(""), "going") end,
         function(e) credits:addEntity(e) end, state, before},
        {"addField", function() return named(CreateTextEntity(), "going") end,
         function(e) credits:addField({object = e, kind = 0}) end, state, before},
        {"createTreeView", function() return named(CreateEntity(), "going") end,
         function(e) createTreeView(Rectanglef(0, 0, 300, 200), e) end, state, before},
        {"addItem", function() return named(CreateTreeViewItem("going"), "going") end,
         function(e) tree:getRootItem():addItem(e) end,
         function() return tostring(tree:getRootItem():getChildItemsCount()) end, "0"},
    }
end

function testGuiHoldersRefuseAnEntityOnItsWayToDestruction()
    local cases = guiCases()
    expectHandOversRefused(cases, function()
        frames(1)
        TestGui.key(QORK_TAB, 0)
        TestGui.wheel(1)
        frames(1)
    end)
end

-- A window may be given the focus of a control it does not hold; it forgets that control when
-- the control goes, and keys and wheel steps that follow reach nothing freed.
function testAWindowForgetsAFocusedControlItDoesNotHoldWhenItGoes()
    local layer = named(CreateWindowLayerEntity(), "layer")
    local window = named(layer:createWindow(), "window")
    local stray = named(CreateScrollBarEntity(50), "stray")
    window:switchControlFocus(stray)
    frames(1)
    assertContains(TestGui.focusOf(window), "focused stray")
    stray:destroy()
    frames(1)
    TestGui.key(QORK_TAB, 0)
    TestGui.wheel(1)
    frames(1)
    assertContains(TestGui.focusOf(window), "focused -")
end
