-- The options window's lists: the credits' names in a scroll view (drag the names, they coast
-- and stop at the ends) with a scroll bar beside it, and a tree of the demo's scenes and their
-- pieces (click to select, double-click or the triangle to expand, arrows and Delete when the
-- tree has the focus, drag a row onto another to move it).

local ROW = 24

-- The names of Data/Text/Credits.txt, in file order; a short list when it cannot be read.
local function creditNames()
    local names = {}
    local file = io.open("Data/Text/Credits.txt", "r")
    if file then
        for line in file:lines() do
            local name = line:match('^%s*[%w_]+%s*=%s*"(.*)"%s*$')
            if name then names[#names + 1] = name end
        end
        file:close()
    end
    if #names == 0 then names = {"Credits.txt was not found"} end
    return names
end

local function buildNameList(window, x, y)
    local names = creditNames()
    local w, h = 160, 200
    local view = CreateScrollViewEntity()
    view:setName("creditsList")
    view:attachTo(window)
    view:setXY(x, y)
    view:setSize(Vector2f(w, h))
    view:setContentSize(Vector2f(w, #names * ROW))
    window:registerControl(view)
    local frame = CreateSpriteEntity("")
    frame:setSize(w + 4, h + 4)
    frame:setColor(0.2, 0.2, 0.25, 1)
    frame:setRespondable(false)
    frame:setOrder(-1)
    frame:attachTo(window)
    frame:setXY(x, y)
    -- The frame lights up while the pointer is over the list.
    view.onFocusIn:add(function() frame:setColor(0.95, 0.6, 0.1, 1) end)
    view.onFocusOut:add(function() frame:setColor(0.2, 0.2, 0.25, 1) end)
    local content = view:getContent()
    local top = -#names * ROW / 2
    for i, name in ipairs(names) do
        -- Each row has its own shade, so a moved list shows on screen.
        local t = (i - 1) / math.max(1, #names - 1)
        local back = CreateSpriteEntity("")
        back:setSize(w, ROW)
        back:setColor(0.95 - 0.8 * t, 0.8, 0.2 + 0.75 * t, 1)
        back:setRespondable(false)
        back:attachTo(content)
        back:setXY(0, top + (i - 0.5) * ROW)
        local text = CreateTextEntity()
        text:setText(name)
        text:setFontSize(16)
        text:setHotSpotType(TextEntity.ETextHotSpotTypeLeft)
        text:setColor(0.1, 0.1, 0.2, 1)
        text:setRespondable(false)
        text:setOrder(1)
        text:attachTo(content)
        text:setXY(-w / 2 + 6, top + (i - 0.5) * ROW)
    end
    local bar = CreateScrollBarEntity(h)
    bar:setName("creditsBar")
    bar:attachTo(window)
    bar:setXY(x + w / 2 + 9, y)
    bar:setContentSize(#names * ROW, h)
    window:registerControl(bar)
    -- The bar follows the list, and the list the bar.
    local following = false
    bar.onScrollPositionChange:add(function(b, ratio)
        if following then return end
        view:setContentPosRatio(Vector2f(0, ratio))
    end)
    view.onUpdate:add(function()
        following = true
        bar:setScrollPosition(view:getContentPosRatio().y)
        following = false
    end)
    view.onScrollingFinish:add(function()
        WriteInfo(string.format("Lists demo: list rests at %.2f", view:getContentPosRatio().y))
    end)
    return view, bar
end

local function buildSceneTree(window, x, y)
    local w, h = 240, 200
    local tree = createTreeView(Rectanglef(x - w / 2, y - h / 2, w, h), window)
    tree:setName("scenesTree")
    window:registerControl(tree)
    local scenes = {
        {"Sky scene", {"Background", "Framed picture", "Sun", "Clouds"}},
        {"Sprite swarm", {"Stars", "Particles"}},
        {"3D corner", {"Rotating model", "Camera", "Lights"}},
        {"Text", {"Title", "Strings"}},
        {"Menus", {"Main menu", "Options", "Quit box"}},
        {"Players", {"Profiles", "Game states"}},
    }
    local root = tree:getRootItem()
    for _, scene in ipairs(scenes) do
        local item = CreateTreeViewItem(scene[1])
        root:addItem(item)
        for _, piece in ipairs(scene[2]) do item:addItem(CreateTreeViewItem(piece)) end
    end
    root:getChildItem(0):setExpanded(true)
    return tree
end

function buildListsDemo(window)
    buildNameList(window, 300, -10)
    buildSceneTree(window, -320, -10)
end
