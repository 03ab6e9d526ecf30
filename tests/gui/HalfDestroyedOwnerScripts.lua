-- A control that is destroyed loses its own class first; then its parts, and the children a
-- script gave it, go, each after its onDestroy handlers. What those handlers ask of a part that
-- would call back into the control (a tree view's root item selected, a row added or destroyed,
-- a scroll bar moved, a row's triangle or a message box's title bar pressed), or fire on a
-- notification of the control that the script kept, reaches nothing of the control any more:
-- the part does its own share, the script's own handlers run, the control's handlers do not,
-- and the control goes down whole.

setUp, tearDown = TestGui.windowOpened, TestGui.finish

local function sprite() return CreateSpriteEntity("") end

-- The notifications of an entity that the GUI's classes connect their own handlers to.
local OWN_NOTIFICATIONS = {"onFocusIn", "onFocusOut", "onFocusKeep", "onClickBegin", "onClickEnd", "onSlide",
                           "onDragFocusKeep", "onUpdate"}

-- A case whose control the script keeps notifications of: a child the script gave the control
-- fires each of them from its onDestroy, and each reaches the script's own handler connected to
-- it before.
local function keptNotifications(make)
    return function()
        local owner = make()
        local kept = {}
        for _, name in ipairs(OWN_NOTIFICATIONS) do
            local row = {name = name, notification = owner[name], calls = 0}
            row.notification:add(function() row.calls = row.calls + 1 end)
            kept[#kept + 1] = row
        end
        local child = CreateRenderedObject()
        child:attachTo(owner)
        TestGui.frame()
        -- Each notification fired once: how many calls its script handler had from it.
        local function fire()
            local list = {}
            for _, row in ipairs(kept) do
                local before = row.calls
                if row.name == "onUpdate" then row.notification:notify(nil, 0.1) else row.notification:notify(nil, nil) end
                list[#list + 1] = row.name .. " " .. (row.calls - before)
            end
            return table.concat(list, ", ")
        end
        local once = {}
        for _, name in ipairs(OWN_NOTIFICATIONS) do once[#once + 1] = name .. " 1" end
        return owner, child, fire, table.concat(once, ", ")
    end
end

-- A tree view with two rows; its part named partName asks (of its root item, its first row or
-- its vertical scroll bar).
local function treeView(partName, ask, expected)
    return function()
        local tree = createTreeView(Rectanglef(0, 0, 300, 200), nil)
        local root = tree:getRootItem()
        local row = CreateTreeViewItem("row")
        root:addItem(row)
        root:addItem(CreateTreeViewItem("other"))
        TestGui.frame()
        local bar = tree:getEntityNamed("m_scrollBar")
        return tree, tree:getEntityNamed(partName), function() return ask(root, row, bar) end, expected
    end
end

local function scrollBarMoved(partName)
    return treeView(partName, function(_, _, bar)
        bar:setContentSize(1000, 10)
        bar:setScrollPosition(0.5)
        return bar:getScrollPosition()
    end, 0.5)
end

-- Each case: its name and a builder answering the control, the entity whose onDestroy asks, the
-- question (its answer is recorded), the answer expected and, when the control does not go by
-- its destroy, how it goes.
local CASES = {
    {"tree view: its root item selected", treeView("scissorsSprite", function(root)
        root:select()
        return root:getChildItemsCount()
    end, 2)},
    {"tree view: a row added to its root", treeView("scissorsSprite", function(root)
        root:addItem(CreateTreeViewItem("late"))
        return root:getChildItemsCount()
    end, 3)},
    {"tree view: a row inserted in its root", treeView("scissorsSprite", function(root)
        root:insertItem(CreateTreeViewItem("late"), 0)
        return root:getChildItemsCount()
    end, 3)},
    {"tree view: a row destroyed", treeView("scissorsSprite", function(root, row)
        row:destroyItem()
        return root:getChildItemsCount()
    end, 1)},
    {"tree view: its scroll bar moved, from its clipping part", scrollBarMoved("scissorsSprite")},
    {"tree view: its scroll bar moved, from the bar's own onDestroy", scrollBarMoved("m_scrollBar")},
    {"tree row: its triangle pressed", function()
        local tree = createTreeView(Rectanglef(0, 0, 300, 200), nil)
        local row = CreateTreeViewItem("row")
        tree:getRootItem():addItem(row)
        TestGui.frame()
        local triangle = row:getEntityNamed("m_triangleCursor")
        local pressed = 0
        triangle.onClickEnd:add(function() pressed = pressed + 1 end)
        return row, row:getEntityNamed("m_content row"), function()
            triangle.onClickEnd:notify(triangle, nil)
            return pressed
        end, 1, function() row:destroyItem() end
    end},
    {"message box: its title bar pressed", function()
        local box = TestGui.messageBox()
        TestGui.frame()
        local bar = box:getEntityNamed("title_bar")
        local focus = getScreenFocus(0)
        assertNotNil(focus, "the mouse's focus")
        local pressed = 0
        bar.onClickBegin:add(function() pressed = pressed + 1 end)
        return box, box:getEntityNamed("backgroundRect"), function()
            bar.onClickBegin:notify(bar, focus)
            return pressed
        end, 1
    end},
    {"button", keptNotifications(function() return CreateButtonEntity(sprite(), sprite(), sprite()) end)},
    {"check box", keptNotifications(function() return createCheckBoxEntity(sprite(), sprite()) end)},
    {"slider", keptNotifications(function() return createSliderEntity(sprite(), sprite()) end)},
    {"scroll bar", keptNotifications(function() return CreateScrollBarEntity(50) end)},
    {"scroll view", keptNotifications(CreateScrollViewEntity)},
    {"text field", keptNotifications(createTextFieldEntity)},
    {"window", keptNotifications(function() return CreateWindowLayerEntity():createWindow() end)},
    {"window layer", keptNotifications(CreateWindowLayerEntity)},
    {"tree view", keptNotifications(function() return createTreeView(Rectanglef(0, 0, 300, 200), nil) end)},
    {"tree row", keptNotifications(function() return CreateTreeViewItem("row") end)},
}

function testWhatAPartOrAKeptNotificationIsAskedWhileItsControlGoesReachesNothingOfIt()
    for _, case in ipairs(CASES) do
        local name = case[1]
        local owner, asking, ask, expected, destroy = case[2]()
        assertNotNil(asking, name .. ": the asking entity")
        local answer
        asking.onDestroy:add(function()
            local ok, value = pcall(ask)
            answer = ok and value or "error: " .. tostring(value)
        end)
        local log = TestHost.captureLog(function()
            if destroy then destroy() else owner:destroy() end
            TestGui.frame()
            TestGui.frame()
        end)
        assertEqual(expected, answer, name)
        assertNotContains(log, "ASSERTION FAILED", name)
        assertNotContains(log, "Accessing deleted object", name)
        -- The frames go on.
        TestGui.frame()
    end
end
