-- The tree view, its rows and the scroll view under handlers that change the GUI from inside the
-- notifications scripts reach: a row's release (it selects the row) and second press (a double
-- click opens or closes it), a drop onto a row, the tree's wheel and its change after a re-layout,
-- a scroll view's wheel and the end of its coasting. Each row of the table is one notification with
-- one handler that destroys the control or its window, builds a window in the same layer (or
-- rebuilds its own), opens a modal window, moves the focus, or sets the control's state again.
-- The event is made once with the pointer, the wheel or a script call: the handler must run once,
-- a state it set is the one that stays, and nothing asserts or loops, not even frame after frame.

local gui = dofile(TEST_DIR .. "GuiTestSupport.lua")
local click, alive = gui.click, gui.alive

setUp, tearDown = TestGui.windowOpened, TestGui.finish

local SETTLE_FRAMES = 10

local function screenOf(entity, x, y)
    local p = entity:localToScreen(Vector2f(x or 40, y or 0))
    return p.x, p.y
end

-- A window of its own layer with a spare field and a tree: A (with A1), B, C.
local function treeScene(s)
    s.tree = createTreeView(Rectanglef(100, 100, 300, 200), s.window)
    s.tree:setName("tree")
    s.window:registerControl(s.tree)
    local root = s.tree:getRootItem()
    s.a, s.b, s.c = CreateTreeViewItem("A"), CreateTreeViewItem("B"), CreateTreeViewItem("C")
    root:addItem(s.a)
    root:addItem(s.b)
    root:addItem(s.c)
    s.a:addItem(CreateTreeViewItem("A1"))
    TestGui.frame(3)
end

local function viewScene(s)
    s.view = CreateScrollViewEntity()
    s.view:setName("view")
    s.view:attachTo(s.window)
    s.view:setXY(300, 300)
    s.view:setSize(Vector2f(100, 100))
    s.view:setContentSize(Vector2f(100, 600))
    s.window:registerControl(s.view)
    TestGui.frame(2)
end

local function nameOf(item)
    return item and item:getName() or "none"
end

-- Row A dragged with the pointer and dropped onto row C.
local function dragAOntoC(s)
    local x, y = screenOf(s.a)
    TestGui.mouseMove(x, y)
    TestGui.frame()
    TestGui.mouseButton(true, 1)
    TestGui.frame()
    TestGui.mouseMove(x, y + 3)
    TestGui.frame()
    TestGui.mouseMove(screenOf(s.c))
    TestGui.frame(2)
    TestGui.mouseButton(false, 1)
    TestGui.frame()
end

-- The notifications: the scene, the object that notifies and its notification, whether a call
-- counts (a double click's first press does not), the event, the control that "destroy the
-- control" destroys, and what "set it again" sets and reads back.
local kinds = {
    {name = "a row's release", make = treeScene,
     notifier = function(s) return s.a end, notification = "onClickEnd",
     trigger = function(s) click(screenOf(s.a)) end,
     destroy = function(s) s.a:destroyItem() end,
     setAgain = function(s) s.c:select() end, read = function(s) return nameOf(s.tree:getSelectedItem()) end, value = "C"},
    {name = "a row's double click", make = treeScene,
     notifier = function(s) return s.a end, notification = "onClickBegin",
     counts = function(entity, focus) return focus:getClicksCount() == 2 end,
     trigger = function(s)
         local x, y = screenOf(s.a)
         click(x, y, 1)
         click(x, y, 2)
     end,
     destroy = function(s) s.a:destroyItem() end,
     setAgain = function(s) s.a:setExpanded(false) end, read = function(s) return tostring(s.a:isExpanded()) end,
     value = "false"},
    {name = "a drop onto a row", make = treeScene,
     notifier = function(s) return s.c end, notification = "onDrop",
     trigger = dragAOntoC,
     destroy = function(s) s.c:destroyItem() end,
     -- The row the player dragged goes where the handler puts it.
     setAgain = function(s) s.b:addItem(s.a) end, read = function(s) return nameOf(s.a:getParentItem()) end,
     value = "B"},
    {name = "the dragged row's destruction from a drop", make = treeScene,
     notifier = function(s) return s.c end, notification = "onDrop",
     trigger = dragAOntoC,
     -- Here "destroy the control" is the dragged row, and "set it again" takes it out of the tree.
     destroy = function(s) s.a:destroyItem() end,
     setAgain = function(s) s.tree:getRootItem():removeItem(s.a) end,
     read = function(s) return nameOf(s.a:getParentItem()) end, value = "none"},
    {name = "the tree's wheel", make = treeScene,
     notifier = function(s) return s.tree end, notification = "onScrolling",
     trigger = function(s)
         s.window:switchControlFocus(s.tree)
         TestGui.wheel(1)
     end,
     destroy = function(s) s.tree:destroy() end},
    {name = "the tree's change", make = treeScene,
     notifier = function(s) return s.tree end, notification = "onTreeChanged",
     trigger = function(s)
         s.a:select()
         s.a:setExpanded(true)
         TestGui.frame(2)
     end,
     destroy = function(s) s.tree:destroy() end,
     -- Keeps the selection in view and the row open: nothing changes, nothing is told again.
     setAgain = function(s)
         s.tree:scrollToSelectedItem()
         s.a:setExpanded(true)
     end,
     read = function(s) return tostring(s.a:isExpanded()) end, value = "true"},
    {name = "a scroll view's wheel", make = viewScene,
     notifier = function(s) return s.view end, notification = "onScrolling",
     trigger = function(s)
         s.window:switchControlFocus(s.view)
         TestGui.wheel(1)
     end,
     destroy = function(s) s.view:destroy() end},
    {name = "a scroll view's end of coasting", make = viewScene,
     notifier = function(s) return s.view end, notification = "onScrollingFinish",
     trigger = function(s)
         TestGui.mouseMove(300, 300)
         TestGui.frame()
         TestGui.mouseButton(true, 1)
         TestGui.frame()
         TestGui.mouseMove(300, 280)
         TestGui.frame()
         TestGui.mouseButton(false, 1)
         TestGui.frame(60)
     end,
     destroy = function(s) s.view:destroy() end,
     setAgain = function(s) s.view:setContentPosRatio(Vector2f(0, 0.5)) end,
     read = function(s) return tostring(s.view:getContentPosRatio().y) end, value = "0.5"},
}

local actions = {
    {"destroys the control", function(s, kind) kind.destroy(s) end, gone = true},
    {"destroys its window", function(s) s.window:destroy() end, gone = true},
    {"builds a new window in the same layer", function(s) gui.buildWindow(s) end},
    {"rebuilds its window", function(s)
        s.window:destroy()
        gui.buildWindow(s)
    end, gone = true},
    {"opens a modal window", function(s) gui.openModal(s) end},
    {"moves the focus", function(s) s.window:switchControlFocus(s.other) end},
    {"sets it again", function(s, kind) kind.setAgain(s) end, setsAgain = true},
}

local function runRow(kind, action)
    local row = kind.name .. " whose handler " .. action[1]
    local s = gui.layerWithWindow(nil, "window")
    s.other = gui.field(s.window, "otherField")
    kind.make(s)
    local calls = 0
    kind.notifier(s)[kind.notification]:add(function(...)
        if kind.counts and not kind.counts(...) then return end
        calls = calls + 1
        if calls <= 10 then action[2](s, kind) end
    end)
    local log, ok = TestHost.captureLog(function()
        kind.trigger(s)
        TestGui.frame(SETTLE_FRAMES)
    end)
    gui.assertRanOnce(row, "event", calls, ok, log)
    if action.setsAgain then assertEqual(kind.value, kind.read(s), row .. ": what the handler set did not stay") end
    if alive(s.modal) then s.modal:destroy() end
    s.layer:destroy()
    TestGui.frame(2)
end

function testEveryListNotificationsHandlerRunsOnceWhateverItDoesToTheGui()
    for _, kind in ipairs(kinds) do
        for _, action in ipairs(actions) do
            if not action.setsAgain or kind.setAgain then runRow(kind, action) end
        end
    end
end

-- A row opened or closed again to the state it has is no change of the tree: a handler of the
-- tree's change that does so (or keeps the selection in view) is not told again, frame after frame.
function testARowSetToTheStateItHasChangesNothing()
    local s = {layer = CreateWindowLayerEntity()}
    s.window = s.layer:createWindow()
    treeScene(s)
    local changes = 0
    s.tree.onTreeChanged:add(function() changes = changes + 1 end)
    for _, expanded in ipairs({false, true, true, false, false}) do
        local before = changes
        local wasExpanded = s.a:isExpanded()
        s.a:setExpanded(expanded)
        TestGui.frame(3)
        assertEqual(expanded == wasExpanded and before or before + 1, changes,
                    "setExpanded(" .. tostring(expanded) .. ") on a row that was " .. (wasExpanded and "open" or "closed"))
    end
    s.layer:destroy()
    TestGui.frame(2)
end
