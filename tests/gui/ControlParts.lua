-- The engine objects built from entities (controls, windows, the message box, credits,
-- compositions, the on-screen keyboard, the console, cursors) keep pointers to those entities.
-- A script reaches them through getters and the children lists: their parts refuse to be
-- destroyed, unlocked or moved and stay through destroyChilds, and the entries that scripts
-- manage (tree rows, a window's controls, a layer's windows, credits rows, compositions and
-- their elements) may go, their holder forgetting them. Whatever a script did, the frames go on
-- and every script method of the class either answers or raises a Lua error.

function tearDown()
    TestGui.finish()
end

local frames = TestGui.frame  -- frames(n) runs n frames

-- The names a script class adds to its script base (all of them for a class without one).
local function ownNames(className, baseName)
    local names = {}
    local inherited = baseName and TestHost.classMembers(_G[baseName]) or {}
    for name in pairs(TestHost.classMembers(_G[className])) do
        if not inherited[name] then names[#names + 1] = name end
    end
    table.sort(names)
    return names
end

-- A call of the method the row is filed under: with these arguments, with a new value made for
-- each call, or the property read.
local function with(...)
    local args, count = {...}, select("#", ...)
    return function(object, name) return object[name](object, unpack(args, 1, count)) end
end
local function fresh(make)
    return function(object, name) return object[name](object, make()) end
end
local READ = function(object, name) return object[name] end
local function sprite() return CreateSpriteEntity("") end
local function sound() return CreateSFXTrack("Sound/none.ogg") end

local CONTROL_CALLS = {
    getHotkeySignal = with(Hotkey_Ctrl(QORK_A)),
    onScrolling = READ,
}

local WINDOW_CALLS = {
    onModalFocusGain = READ,
    registerControl = function(window) window:registerControl(CreateScrollBarEntity(50)) end,
    switchControlFocus = function(window, name, t)
        window:switchControlFocus(t.control)
        TestGui.key(QORK_TAB, 0)
        window:switchControlFocus(nil)
    end,
    unregisterControl = function(window, name, t) window:unregisterControl(t.control) end,
}

local COMPOSITION = [[
partsComposition = function()
    local sequence = CreateCompositionSequence()
    sequence:setName("parts")
    sequence:setDuration(2)
    sequence:setCyclic(true)
    for _, name in ipairs({"a", "b"}) do
        local element = CreateCompositionElement("")
        element:setName(name)
        element:getEffector():setKey(1, 0, 5)
        sequence:addElement(element)
    end
    sequence:registerParentInfo("b", "a")
    sequence:play()
    return sequence
end
]]

local function writeComposition() TestHost.writeFile(TEMP_DIR .. "Compositions/Parts.lua", COMPOSITION) end

-- Each class: how a script gets one (with what it holds), the getters that hand out its parts
-- (which must survive everything), further starting points for the walk over what a script
-- reaches, whether its children are all parts (so none may go), and a call of every method the
-- class adds to its script base. Methods that end the object run last.
local CLASSES = {
    {
        class = "TextFieldEntity", base = "ControlEntity", partsOnly = true,
        make = function(t)
            t.window = CreateWindowLayerEntity():createWindow()
            local field = createTextFieldEntity()
            field:attachTo(t.window)
            t.window:registerControl(field)
            field:setText("hello world")
            field:setIsSecret(true)
            t.window:switchControlFocus(field)
            return field
        end,
        parts = {"getCursor", "getTextView"},
        calls = {
            getCursor = with(), getText = with(), getTextView = with(), onEditingFinished = READ,
            onValueChange = READ, setCtrlScrollRatio = with(2), setCursorOnEnd = with(),
            setFieldHeight = with(20), setFieldWidth = with(40), setFontColor = with(Colorf(1, 0, 0, 1)),
            setMaxLength = with(8), setScrollRatio = with(2), setText = with("a longer text than the field"),
            stopSelection = with(), moveCursorLeft = with(true), moveCursorRight = with(false),
            setIsSecret = function(field, name, t)
                field:setIsSecret(false)
                field:setIsSecret(true)
                -- keys reach the focused field through its window
                t.window:switchControlFocus(field)
                local keys = {{QORK_A, 97}, {QORK_LEFT, 0}, {QORK_BACKSPACE, 0}, {QORK_DELETE, 0}, {QORK_END, 0}}
                for _, k in ipairs(keys) do TestGui.key(k[1], k[2]) end
                t.window:switchControlFocus(nil)
            end,
        },
    },
    {
        class = "ScrollViewEntity", base = "ControlEntity", partsOnly = true,
        make = function()
            local view = CreateScrollViewEntity()
            view:setSize(Vector2f(100, 100))
            view:setContentSize(Vector2f(100, 300))
            for i = 1, 3 do
                local row = sprite()
                row:setSize(100, 20)
                row:attachTo(view:getContent())
            end
            return view
        end,
        parts = {"getContent"},
        calls = {
            getAttenuaition = with(), getContent = with(), getContentPosRatio = with(), onScrollingFinish = READ,
            setAttenuation = with(3), setContentPosRatio = with(Vector2f(0, 0.5)),
            setContentSize = with(Vector2f(100, 400)), setSize = with(Vector2f(80, 80)),
        },
    },
    {
        class = "ScrollBarEntity", base = "ControlEntity", partsOnly = true,
        make = function()
            local bar = CreateScrollBarEntity(200)
            bar:setContentSize(400, 100)
            return bar
        end,
        calls = {
            getScrollPosition = with(), isBarActive = with(), onScrollPositionChange = READ,
            setContentSize = with(500, 100), setHorizontal = with(), setScrollPosition = with(0.5),
        },
    },
    {
        class = "TreeViewEntity", base = "ControlEntity", partsOnly = true,
        make = function()
            local tree = createTreeView(Rectanglef(0, 0, 300, 200), nil)
            local root = tree:getRootItem()
            for i = 1, 3 do
                local item = CreateTreeViewItem("row " .. i)
                root:addItem(item)
                item:addItem(CreateTreeViewItem("child " .. i))
                item:setExpanded(true)
            end
            root:getChildItem(1):select()
            return tree
        end,
        parts = {"getRootItem"},
        more = {"getSelectedItem"},
        calls = {
            getRootItem = with(), getSelectedItem = with(), onTreeChanged = READ, scrollToSelectedItem = with(),
        },
    },
    {
        class = "TreeViewItem", base = "RenderedObject", partsOnly = true,
        make = function()
            local item = CreateTreeViewItem("item")
            for i = 1, 2 do
                local child = CreateTreeViewItem("child " .. i)
                item:addItem(child)
                child:addItem(CreateTreeViewItem("grandchild " .. i))
            end
            item:setExpanded(true)
            item:getChildItem(0):select()
            return item
        end,
        more = {"getParentItem", {"getChildItem", 0}, {"getChildItem", 1}},
        calls = {
            addItem = fresh(function() return CreateTreeViewItem("added") end),
            insertItem = function(item) item:insertItem(CreateTreeViewItem("inserted"), 0) end,
            getChildItem = with(0), getChildItemsCount = with(), getParentItem = with(), isExpanded = with(),
            removeItem = function(item)
                local child = item:getChildItem(0)
                if child then item:removeItem(child) end
            end,
            select = with(), setExpanded = with(false),
            destroyItem = with(),
        },
        last = {"destroyItem"},
    },
    {
        class = "Credits", base = "RenderedObject", partsOnly = true,
        make = function()
            local credits = TestGui.credits()
            credits:setAreaSize(300, 200)
            credits:setSpeed(100)
            return credits
        end,
        calls = {
            addEntity = fresh(sprite),
            addField = function(credits) return credits:addField({object = CreateTextEntity(), kind = 0}) end,
            addPerson = with("a person"), addSection = with("a section"), getCreditsHeight = with(),
            onSlideEnd = READ, setAreaSize = with(200, 100), setEntityIndent = with(3),
            setPersonColor = with(Colorf(1, 1, 0, 1)), setPersonFont = with(nil), setPersonIndent = with(2),
            setPersonTextHeight = with(20), setSectionColor = with(Colorf(0, 1, 1, 1)), setSectionFont = with(nil),
            setSectionFontStyle = with("none"), setSectionIndent = with(4), setSectionTextHeight = with(24),
            setSpeed = with(500),
        },
    },
    {
        class = "ButtonEntity", base = "ControlEntity", partsOnly = true,
        make = function()
            local button = CreateButtonEntity(sprite(), sprite(), sprite(), CreateTextEntity())
            button:setSFXTrackOnPress("Sound/none.ogg")
            button:setSFXTrackOnFocusIn(sound())
            return button
        end,
        parts = {"getStateUpSprite", "getStateOverSprite", "getStateDownSprite", "getOverlayTextEntity"},
        calls = {
            getOverlayTextEntity = with(), getStateDownSprite = with(), getStateOverSprite = with(),
            getStateUpSprite = with(), getText = with(), removeActiveRect = with(),
            setActiveRect = with(Vector2f(-5, -5), Vector2f(10, 10)), setActiveRectSize = with(20, 10),
            setPressed = with(true), setText = with("press"), setHitIsAlphaTested = with(false),
            setSFXTrackOnFocusIn = with("Sound/none.ogg"),
            setSFXTrackOnFocusOut = fresh(sound), setSFXTrackOnPress = fresh(sound),
            setSpriteOnStateDown = fresh(sprite), setSpriteOnStateUp = fresh(sprite),
            -- one sprite may show two states
            setSpriteOnStateOver = function(button) button:setSpriteOnStateOver(button:getStateUpSprite()) end,
        },
    },
    {
        class = "CheckBoxEntity", base = "ControlEntity", partsOnly = true,
        make = function()
            local box = createCheckBoxEntity(sprite(), sprite())
            box:setSFXTrack(sound())
            return box
        end,
        parts = {"getStateUpSprite", "getStateDownSprite"},
        calls = {
            getStateDownSprite = with(), getStateUpSprite = with(), isChecked = with(), onCheck = READ,
            setActiveRectSize = with(20, 10), setChecked = with(true),
            setSFXTrack = fresh(sound),
        },
    },
    {
        class = "SliderEntity", base = "ControlEntity", partsOnly = true,
        make = function()
            local slider = createSliderEntity(sprite(), sprite())
            slider:setActiveRectSize(200, 10)
            slider:setValue(0.5)
            return slider
        end,
        parts = {"getBarSprite", "getCursorSprite"},
        calls = {
            getBarSprite = with(), getCursorSprite = with(), getValue = with(), onValueChange = READ,
            setActiveRectSize = with(100, 10), setDigitalRange = with(0, 10), setRange = with(0, 2),
            setValue = with(0.75), setVisualRectSize = with(120, 20),
        },
    },
    {
        class = "WindowEntity", base = "ControlEntity", label = "a layer's window",
        make = function(t)
            local window = CreateWindowLayerEntity():createWindow()
            t.control = CreateButtonEntity(sprite(), sprite(), sprite())
            t.control:attachTo(window)
            window:registerControl(t.control)
            local field = createTextFieldEntity()
            field:attachTo(window)
            window:registerControl(field)
            window:switchControlFocus(field)
            return window
        end,
        calls = WINDOW_CALLS,
    },
    {
        class = "WindowEntity", base = "ControlEntity", label = "the message box", partsOnly = true,
        make = function(t)
            local box = TestGui.messageBox()
            t.control = createTextFieldEntity()
            return box
        end,
        calls = WINDOW_CALLS,
    },
    {
        class = "WindowLayerEntity", base = "ControlEntity",
        make = function(t)
            local layer = CreateWindowLayerEntity()
            t.first = layer:createWindow()
            layer:createWindow()
            return layer
        end,
        calls = {
            createWindow = with(),
            setWindowToTop = function(layer, name, t) layer:setWindowToTop(t.first) end,
        },
    },
    {
        class = "Console", base = "ControlEntity", partsOnly = true,
        make = function() return TestGui.console() end,
        calls = {
            getCommand = with("none"), pushText = with("a line"), registerCommand = with("parts"),
            runCommand = with("parts"),
            setKeyboardFocusFallback = function(console) console:setKeyboardFocusFallback(nil) end,
        },
    },
    {
        class = "CompositionContainer", base = "RenderedObject",
        prepare = writeComposition,
        make = function() return CreateCompositionContainer("Compositions/Parts.lua") end,
        more = {{"getComposition", "partsComposition"}},
        calls = {getComposition = with("partsComposition")},
    },
    {
        class = "CompositionSequence", base = "CompositionElement",
        prepare = writeComposition,
        make = function()
            TestHost.doFile("Compositions/Parts.lua")
            return partsComposition()
        end,
        more = {{"getElementByName", "a"}, {"getElementByName", "b"}},
        calls = {
            addElement = fresh(function() return CreateCompositionElement("") end),
            getCurrentTime = with(), getDuration = with(), getElementByName = with("a"),
            getElementsForRender = function(sequence) return sequence:getElementsForRender():size() end,
            getSpeed = with(), isCyclic = with(), registerParentInfo = with("a", "b"),
            setCyclic = with(false), setDuration = with(3), setSpeed = with(2),
        },
    },
    {
        class = "CompositionElement", base = "SpriteEntity",
        make = function()
            local element = CreateCompositionElement("")
            element:setParentElement(CreateCompositionElement(""))
            element:getEffector():setKey(1, 0, 5)
            element:play()
            return element
        end,
        more = {"getParentElement"},
        calls = {
            getEffector = with(), getParentElement = with(), getVideo = with(), isVisibleElement = with(),
            setFrameSynchronizationActive = with(true),
            setParentElement = fresh(function() return CreateCompositionElement("") end),
            setVisibleElement = with(true),
        },
    },
    {
        class = "BuiltInKeyboard",
        make = function() return getBuiltInKeyboard() end,
        -- its panel stands in the window manager's service window
        entities = function(keyboard, t)
            if not t.panel then
                t.panel = getGameRoot():getParent():getEntityNamed("keyboard_background")
                assertNotNil(t.panel, "the keyboard's panel")
                t.serviceWindow = t.panel:getParent()
            end
            return {t.panel, t.serviceWindow}
        end,
        destroy = function(keyboard, t) pcall(function() t.serviceWindow:destroy() end) end,
        calls = {isActive = with(), toggle = with()},
    },
    {
        class = "CursorEntity", base = "RenderedObject", partsOnly = true,
        make = function()
            local cursor = TestGui.mouseCursor()
            cursor:setSpriteCursor("CursorActive", sprite())
            cursor:setSpriteCursor("CursorDefault", sprite())
            cursor:setState("CursorActive")
            return cursor
        end,
        calls = {
            getActiveNameCursor = with(), getCurrentStateName = with(), isHold = with(),
            isVisibleSystemCursor = with(), lock = with(), lockState = with(), unlock = with(), unlockState = with(),
            stateIsLocked = with(), removeCursor = with("CursorDefault"), set = with("CursorActive"),
            setState = with("CursorDefault"), setVisibleSystemCursor = with(false),
            setSpriteCursor = function(cursor) cursor:setSpriteCursor("CursorActive", sprite()) end,
        },
    },
}

-- Every entity a script reaches from the object: its own children lists all the way down and
-- what the getters hand out, with their children.
local function reachable(object, row, t)
    local found, seen = {}, {}
    local function visit(entity)
        if not entity then return end
        local ok, key = pcall(function() return entity:getNamesChain(false) end)
        if not ok or seen[key] then return end
        seen[key] = true
        found[#found + 1] = entity
        local listed, children = pcall(function() return entity:getChilds() end)
        if not listed then return end
        for i = 0, children:size() - 1 do visit(children:get(i)) end
    end
    if row.entities then
        for _, entity in ipairs(row.entities(object, t)) do visit(entity) end
    else
        local listed, own = pcall(function() return object:getChilds() end)
        if listed then
            for i = 0, own:size() - 1 do visit(own:get(i)) end
        end
    end
    for _, list in ipairs({row.parts or {}, row.more or {}}) do
        for _, getter in ipairs(list) do
            local ok, entity
            if type(getter) == "table" then
                ok, entity = pcall(object[getter[1]], object, getter[2])
            else
                ok, entity = pcall(object[getter], object)
            end
            if ok and type(entity) == "userdata" then visit(entity) end
        end
    end
    return found
end

local function calls(row)
    local all = {}
    for name, call in pairs(row.calls) do all[name] = call end
    if row.base == "ControlEntity" then
        for name, call in pairs(CONTROL_CALLS) do all[name] = call end
    end
    return all
end

-- Every call of the class (with the ending ones last, when asked); each answers or raises a Lua
-- error.
local function callEverything(object, row, t, withEnding)
    local all, names, ending = calls(row), {}, {}
    for _, name in ipairs(row.last or {}) do ending[name] = true end
    for name in pairs(all) do
        if not ending[name] then names[#names + 1] = name end
    end
    table.sort(names)
    if withEnding then
        for _, name in ipairs(row.last or {}) do names[#names + 1] = name end
    end
    for _, name in ipairs(names) do
        pcall(all[name], object, name, t)
    end
    -- what the engine classes of the parts do themselves
    for _, entity in ipairs(reachable(object, row, t)) do
        pcall(function() entity:getBoundingBox() end)
        pcall(function() entity:setSize(Vector2f(12, 12)) end)
        pcall(function() entity:hide(); entity:show() end)
    end
end

local function destroyObject(object, row, t)
    if row.destroy then
        row.destroy(object, t)
    else
        pcall(function() object:destroy() end)
    end
end

local SCENARIOS = {
    {"each entity a script reaches destroyed, unlocked, moved", function(object, row, t)
        local elsewhere = CreateEntity()
        for _, entity in ipairs(reachable(object, row, t)) do
            pcall(function() entity:destroy() end)
            pcall(function() entity:setLocked(false) end)
            pcall(function() entity:attachTo(elsewhere) end)
            -- what the engine watches goes too, its watch cleared first
            pcall(function() entity.onDestroy:removeAll() end)
            pcall(function() entity:destroy() end)
            pcall(function() entity:destroyEffectors() end)
        end
        for _, holder in ipairs({object, unpack(reachable(object, row, t))}) do
            pcall(function()
                local effector = holder:getEffector()
                effector.onDestroy:removeAll()
                effector:destroy()
            end)
        end
        pcall(function() object:destroyEffectors() end)
    end},
    {"destroyChilds everywhere", function(object, row, t)
        pcall(function() object:destroyChilds() end)
        for _, entity in ipairs(reachable(object, row, t)) do
            pcall(function() entity:destroyChilds() end)
        end
    end},
    {"destroyed while what a script reaches calls it as it goes", function(object, row, t)
        t.handlers = {}
        for _, entity in ipairs(reachable(object, row, t)) do
            pcall(function()
                local handler = entity.onDestroy:add(function() callEverything(object, row, t, true) end)
                t.handlers[#t.handlers + 1] = handler
            end)
        end
        destroyObject(object, row, t)
    end},
}

local function childrenCount(object)
    local ok, count = pcall(function() return object:getChilds():size() end)
    return ok and count or nil
end

function testEveryMethodIsCoveredByTheTable()
    for _, row in ipairs(CLASSES) do
        local all = calls(row)
        for _, name in ipairs(ownNames(row.class, row.base)) do
            assertNotNil(all[name], row.class .. ":" .. name .. " has no call in the table")
        end
    end
    for _, name in ipairs(ownNames("ControlEntity", "RenderedObject")) do
        assertNotNil(CONTROL_CALLS[name], "ControlEntity:" .. name .. " has no call in the table")
    end
end

function testPartsOutliveWhatScriptsDoAndEveryMethodStaysSafe()
    for _, scenario in ipairs(SCENARIOS) do
        local name, run = scenario[1], scenario[2]
        local ending = scenario == SCENARIOS[#SCENARIOS]
        for _, row in ipairs(CLASSES) do
            local what = (row.label or row.class) .. ", " .. name
            if row.prepare then row.prepare() end
            local t = {}
            local object = row.make(t)
            assertNotNil(object, what)
            frames(2)
            callEverything(object, row, t)
            frames(2)
            local children = childrenCount(object)
            run(object, row, t)
            frames(3)
            if not ending then
                -- the parts are still there
                for _, getter in ipairs(row.parts or {}) do
                    local part = object[getter](object)
                    assertNotNil(part, what .. ": " .. getter)
                    assertEqual("boolean", type(part:isVisible()), what .. ": " .. getter)
                end
                if row.partsOnly then assertEqual(children, childrenCount(object), what .. ": its children") end
            end
            callEverything(object, row, t)
            frames(3)
            callEverything(object, row, t, true)
            frames(3)
            callEverything(object, row, t, true)
            destroyObject(object, row, t)
            frames(2)
            -- what survives the object calls nothing more (the scene goes at the end)
            for _, handler in ipairs(t.handlers or {}) do handler:remove() end
        end
        TestGui.finish()  -- each scenario starts with a new scene
    end
end

-- What a control is given to keep must be free to become its part: another object's part, an
-- entity on its way to destruction, the control itself or what holds it is refused with a Lua
-- error, and the object it belongs to keeps it. A part stays locked whatever a script asks.
function testAControlRefusesWhatCannotBecomeItsPart()
    local slider = createSliderEntity(sprite(), sprite())
    local taken = slider:getCursorSprite()
    local doomed = sprite()
    doomed:destroy()
    local doomedSound = sound()
    doomedSound:destroy()
    local holder = sprite()
    local button = CreateButtonEntity(sprite(), sprite(), sprite())
    button:attachTo(holder)
    local box = createCheckBoxEntity(sprite(), sprite())
    local cursor = TestGui.mouseCursor()
    local tree = createTreeView(Rectanglef(0, 0, 300, 200), nil)
    local otherTree = createTreeView(Rectanglef(0, 0, 300, 200), nil)
    local item = CreateTreeViewItem("item")
    tree:getRootItem():addItem(item)
    local cases = {
        {"CreateButtonEntity", function() CreateButtonEntity(taken, sprite(), sprite()) end},
        {"CreateButtonEntity", function()
            CreateButtonEntity(sprite(), sprite(), sprite(), button:getOverlayTextEntity())
        end},
        {"setSpriteOnStateUp", function() button:setSpriteOnStateUp(taken) end},
        {"setSpriteOnStateDown", function() button:setSpriteOnStateDown(doomed) end},
        {"setSpriteOnStateOver", function() button:setSpriteOnStateOver(holder) end},
        {"setSFXTrackOnPress", function() button:setSFXTrackOnPress(doomedSound) end},
        {"createCheckBoxEntity", function() createCheckBoxEntity(doomed, sprite()) end},
        {"setSFXTrack", function() box:setSFXTrack(doomedSound) end},
        {"createSliderEntity", function() createSliderEntity(nil, box:getStateUpSprite()) end},
        {"setSpriteCursor", function() cursor:setSpriteCursor("CursorActive", taken) end},
        {"addItem", function() item:addItem(otherTree:getRootItem()) end},
        {"insertItem", function() item:insertItem(item, 0) end},
    }
    for _, case in ipairs(cases) do
        assertContains(expectError(case[1] .. ": ", case[2]), "cannot be taken")
    end
    local log = TestHost.captureLog(function()
        taken:setLocked(false)
        taken:destroy()
    end)
    assertContains(log, "Trying to unlock entity")
    assertContains(log, "Trying to destroy locked entity")
    frames(2)
    assertEqual("SliderEntity", taken:getParent():getName())
    assertEqual(taken:getName(), slider:getCursorSprite():getName())
    assertEqual(box:getName(), box:getStateUpSprite():getParent():getName())
    assertEqual(0, item:getChildItemsCount())
    assertNil(otherTree:getRootItem():getParentItem())
end

-- One sound may play for several of a button's events: given another sound for one event, it
-- stays for the others, and it goes when the last event that had it gets another.
function testASoundSharedByEventsStaysWhileAnEventHasIt()
    local button = CreateButtonEntity(sprite(), sprite(), sprite())
    local track = sound()
    button:setSFXTrackOnPress(track)
    button:setSFXTrackOnFocusIn(track)
    button:setSFXTrackOnFocusOut(track)
    button:setSFXTrackOnPress(sound())
    frames(2)
    button:setSFXTrackOnFocusIn(sound())
    frames(2)
    assertEqual(button:getName(), track:getParent():getName())
    button:setSFXTrackOnFocusOut(sound())
    frames(2)
    expectError("Accessing deleted object", function() track:getParent() end)
    button:destroy()
    frames(2)
end

-- A handler of an entity's destruction may offer a control what lies inside that entity: it goes
-- with the entity before a move could take it out, so the control refuses it with a Lua error
-- and keeps what it had. Outside the destruction the same entity is taken.
function testAControlRefusesWhatGoesWithAnEntityBeingDestroyed()
    local button = CreateButtonEntity(sprite(), sprite(), sprite())
    button:getStateUpSprite():setName("up")
    local holder = CreateEntity()
    local inside = sprite()
    inside:attachTo(holder)
    local kept = sprite()
    kept:attachTo(holder)
    frames(1)
    local results = {}
    holder.onDestroy:add(function()
        results[#results + 1] = {pcall(function() button:setSpriteOnStateUp(inside) end)}
        results[#results + 1] = {pcall(function() createCheckBoxEntity(inside, sprite()) end)}
    end)
    kept:attachTo(CreateEntity())
    holder:destroy()
    -- not yet in the destruction: the move out of the holder comes first
    button:setSpriteOnStateDown(kept)
    frames(3)
    assertEqual(2, #results)
    for _, result in ipairs(results) do
        assertFalse(result[1])
        assertContains(tostring(result[2]), "cannot be taken")
    end
    assertEqual("up", button:getStateUpSprite():getName())
    assertEqual(kept:getName(), button:getStateDownSprite():getName())
    button:setPressed(true)
    button:setPressed(false)
    frames(2)
    button:destroy()
    frames(2)
end
