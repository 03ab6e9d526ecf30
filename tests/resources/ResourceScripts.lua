-- The resource manager's script functions and the Resource class, as the game's scripts use them.

local root

function setUp()
    root = TEMP_DIR .. "data/"
    TestResources.writeFile(root .. "Data/Sounds/a.ogg", "a")
    TestResources.writeFile(root .. "Data/Sounds/b.ogg", "b")
    TestResources.writeFile(root .. "Data/Sounds/Voices/v.ogg", "v")
    TestResources.writeFile(root .. "Data/Text/t.txt", "text")
    TestResources.setRoot(root)
end

function tearDown()
    TestResources.finish()
end

local function sortedList(list)
    local items = {}
    for i = 0, list:size() - 1 do items[#items + 1] = list:get(i) end
    table.sort(items)
    return table.concat(items, ",")
end

function testFolderListingsAndExistence()
    assertEqual(root, getRootDirectoryPath())
    assertEqual("Data/Sounds/a.ogg,Data/Sounds/b.ogg", sortedList(getResourceFolderFiles("Data/Sounds")))
    assertEqual("Data/Sounds/a.ogg,Data/Sounds/b.ogg", sortedList(getResourceFolderFiles("Data/Sounds/")))
    assertEqual("Data/Sounds/Voices/", sortedList(getResourceFolderSubfolders("Data/Sounds")))
    assertTrue(resourceExists("Data/Text/t.txt"))
    assertTrue(resourceExists("Data/Text/"))
    assertFalse(resourceExists("Data/Text/none.txt"))
    assertFalse(resourceExists("Data/../outside.txt"))
end

function testLocalizationTagAndStorage()
    assertEqual("", getResourceLocalizationTag())
    setResourceLocalizationTag("fr")
    assertEqual("fr", getResourceLocalizationTag())
    TestResources.setStorage(TEMP_DIR)
    assertEqual(TEMP_DIR, getStoragePath())
    TestResources.writeFile(TEMP_DIR .. "data/users.", "x")
    assertTrue(savedFileExists("data/users."))
    assertFalse(savedFileExists("../data/users."))
    assertEqual(0, getTextureMemoryUsage())
end

-- A game that switches language while running, as the README's author's guide writes it: the new
-- tag reads the localised string table and pictures that are read from then on; a picture already
-- loaded keeps its content until nothing holds it, so the room is built anew from the next frame
-- on, and a sprite that stays lets go of its picture and takes it again. (No render system here:
-- a picture's size tells which file was read, 4 bytes a pixel.)
function testALanguageSwitchedWhileRunningAsTheGuideSays()
    assertTrue(TestResources.writePng(root .. "Data/Textures/Sign.png", 4, 2))
    assertTrue(TestResources.writePng(root .. "Data/Textures/Sign_de.png", 8, 8))
    TestResources.writeFile(root .. "Data/Text/Strings.txt", 'DOOR = "Door"\nEXIT = "Exit"')
    TestResources.writeFile(root .. "Data/Text/Strings_de.txt", 'DOOR = "T\195\188r"')
    StringManager:loadStrings("Data/Text/Strings.txt", false)
    local room = CreateEntity()
    local function buildRoom()
        local sign = CreateSpriteEntityInstant("Data/Textures/Sign.png")
        sign:attachTo(room)
        return sign
    end
    local sign = buildRoom()
    local badge = CreateSpriteEntityInstant("Data/Textures/Sign.png")  -- outside the room, stays
    assertEqual(32, getEntityTexturesMemoryUsage(sign))

    setResourceLocalizationTag("de")
    StringManager:loadStrings("Data/Text/Strings.txt", false)
    assertEqual("T\195\188r", StringManager:getString("DOOR"))
    assertFalse(StringManager:hasString("EXIT"))  -- the table was emptied first
    -- the loaded picture keeps its content while anything holds it
    assertEqual(32, getEntityTexturesMemoryUsage(buildRoom()))

    -- the guide: destroy the room, build it again from the next frame on; a sprite that stays lets
    -- go of its picture, then takes it again
    room:destroyChilds()
    badge:setTexture("")
    TestResources.frame()
    sign = buildRoom()
    assertEqual(256, getEntityTexturesMemoryUsage(sign))
    badge:setTexture("Data/Textures/Sign.png")
    for i = 1, 200 do
        if getEntityTexturesMemoryUsage(badge) > 0 then break end
        TestResources.frame()
    end
    assertEqual(256, getEntityTexturesMemoryUsage(badge))

    -- a table laid over another with append: its keys win, the others stay
    setResourceLocalizationTag("")
    StringManager:loadStrings("Data/Text/Strings.txt", false)
    setResourceLocalizationTag("de")
    StringManager:loadStrings("Data/Text/Strings.txt", true)
    assertEqual("T\195\188r", StringManager:getString("DOOR"))
    assertEqual("Exit", StringManager:getString("EXIT"))
end

function testResourceClassAndBarrier()
    assertNil(getLastResourceLoadedNotification())
    local resource = TestResources.request("Data/Text/t.txt", false)
    assertEqual("Data/Text/t.txt", resource:getRelativePath())
    assertFalse(resource:isReady())
    local barrier = getLastResourceLoadedNotification()
    assertNotNil(barrier)
    local fired = 0
    local argument = "unset"
    barrier:add(function(r) fired = fired + 1; argument = r end)
    local idle = 0
    getLoadingQueueIsEmptyNotification():add(function() idle = idle + 1 end)
    for i = 1, 200 do
        if fired > 0 and idle > 0 then break end
        TestResources.pump()
    end
    assertEqual(1, fired)
    assertNil(argument)
    assertEqual(1, idle)
    assertTrue(resource:isReady())
    for i = 1, 3 do TestResources.pump() end
    assertEqual(1, fired)
    assertEqual(1, idle)
    -- The barrier's notification went with its task: a kept handle is refused, not used.
    expectError("Accessing deleted object", function() barrier:add(function() end) end)
end

function testEntityTexturesMemoryUsage()
    -- Decoded without a render system the images keep their own size: 4 bytes a pixel.
    assertTrue(TestResources.writePng(root .. "Data/Textures/a.png", 4, 2))
    assertTrue(TestResources.writePng(root .. "Data/Textures/b.png", 8, 8))
    assertTrue(TestResources.writePng(root .. "Data/Textures/late.png", 2, 2))
    local a = CreateSpriteEntityInstant("Data/Textures/a.png")
    local b = CreateSpriteEntityInstant("Data/Textures/b.png")
    local group = CreateEntity()
    assertEqual(32, getEntityTexturesMemoryUsage(a))
    assertEqual(256, getEntityTexturesMemoryUsage(b))

    -- A tree: a sprite holding a plain entity that holds another sprite and one still loading.
    local late = CreateSpriteEntity("Data/Textures/late.png")
    group:attachTo(a)
    b:attachTo(group)
    late:attachTo(group)
    assertEqual(0, getEntityTexturesMemoryUsage(late))
    assertEqual(32 + 256, getEntityTreeTexturesMemoryUsage(a))
    assertEqual(256, getEntityTreeTexturesMemoryUsage(group))
    for i = 1, 200 do
        TestResources.frame()
        if getEntityTexturesMemoryUsage(late) > 0 then break end
    end
    assertEqual(16, getEntityTexturesMemoryUsage(late))
    assertEqual(32 + 256 + 16, getEntityTreeTexturesMemoryUsage(a))
    assertEqual(0, getEntityTreeTexturesMemoryUsage(CreateEntity()))
    -- Two sprites of one texture count it twice: the sums are per surface.
    local again = CreateSpriteEntityInstant("Data/Textures/b.png")
    again:attachTo(group)
    TestResources.frame()
    assertEqual(32 + 256 * 2 + 16, getEntityTreeTexturesMemoryUsage(a))
end

function testEntityTexturesMemoryUsageOfNothing()
    local first, second
    local log, ok = TestHost.captureLog(function()
        first = getEntityTexturesMemoryUsage(nil)
        second = getEntityTreeTexturesMemoryUsage(nil)
    end)
    assertTrue(ok)
    assertEqual(0, first)
    assertEqual(0, second)
    assertTrue(log:find("ASSERTION FAILED - (ro != NULL)", 1, true) ~= nil, log)
    assertTrue(log:find("ASSERTION FAILED - (root != NULL)", 1, true) ~= nil, log)
end
