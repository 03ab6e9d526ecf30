-- The GUI's holders (a window's focus and controls, a layer's top window, the console's keyboard
-- fallback, credits rows, a tree view's parent, tree rows) refuse, with a Lua error naming the
-- call, an entity on its way to destruction: handed over from inside its own onDestroy, from
-- inside its onDestroy while a destroyed holder takes it along, or after its destroy was
-- requested. What they had stays, and the frames, keys and wheel steps that follow go on.

setUp, tearDown = TestGui.windowOpened, TestGui.finish

local frames = TestGui.frame  -- frames(n) runs n frames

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
    local keeper = named(CreateModalWindow(), "keeper")
    console:setKeyboardFocusFallback(keeper)
    local tree = createTreeView(Rectanglef(0, 0, 300, 200), nil)
    frames(1)
    -- (a window made for a case tops the layer until it goes: the window is put back on top)
    local function state()
        layer:setWindowToTop(window)
        return TestGui.focusOf(window)
    end
    local before = state()
    local function fallback() return TestGui.fallbackOf(console) end
    local function rows() return TestGui.creditsRows(credits) end
    return {
        {"switchControlFocus", control, function(e) window:switchControlFocus(e) end, state, before},
        {"registerControl", control, function(e) window:registerControl(e) end, state, before},
        -- (the window is put on top after the one handed over is made, and must stay there)
        {"setWindowToTop", function()
             local going = named(layer:createWindow(), "going")
             layer:setWindowToTop(window)
             return going
         end,
         function(e) layer:setWindowToTop(e) end, function() return TestGui.focusOf(window) end, before},
        {"setKeyboardFocusFallback", function() return named(CreateModalWindow(), "going") end,
         function(e) console:setKeyboardFocusFallback(e) end, fallback, fallback()},
        {"addEntity", function() return named(CreateSpriteEntity(""), "going") end,
         function(e) credits:addEntity(e) end, rows, rows()},
        {"addField", function() return named(CreateTextEntity(), "going") end,
         function(e) credits:addField({object = e, kind = 0}) end, rows, rows()},
        -- (what it would make goes with the entity: only the refusal is seen)
        {"createTreeView", function() return named(CreateEntity(), "going") end,
         function(e) createTreeView(Rectanglef(0, 0, 300, 200), e) end},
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
