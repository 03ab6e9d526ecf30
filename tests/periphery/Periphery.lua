-- The periphery's script interface: triangulation filling the script's own lists, geometry and
-- file-name functions, nil objects and refused paths, the publisher and social helpers.

local function points(list)
    local v = vector_Vector2f()
    for _, p in ipairs(list) do v:push_back(Vector2f(p[1], p[2])) end
    return v
end

function testTriangulationFillsTheScriptsLists()
    local vertices, indices = vector_Vector2f(), vector_unsigned_short()
    assertTrue(triangulation(points({{0, 0}, {0, 1}, {1, 1}}), vertices, indices))
    assertEqual(3, vertices:size())
    assertEqual(3, indices:size())
    assertEqual(2, indices:get(2))
    assertTrue(triangulation2(points({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), vertices, indices))
    assertEqual(6, vertices:size())
    assertEqual(5, indices:get(5))
    assertFalse(triangulation(points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), vertices, indices))
    assertEqual(0, indices:size())
    assertEqual(0, vertices:size())
end

function testGeometryAndFileNameFunctions()
    assertTrue(isLinesCross(Vector2f(0, 0), Vector2f(2, 2), Vector2f(0, 2), Vector2f(2, 0)))
    assertFalse(isLinesCross(Vector2f(0, 0), Vector2f(2, 0), Vector2f(1, 0), Vector2f(3, 0)))
    local r = reflectPointAtLine(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1))
    assertNear(0, r.x, 1e-6)
    assertNear(-1, r.y, 1e-6)
    assertEqual("b", ExtractFileName("a/b.png"))
    assertEqual("png", ExtractFileExtention("a/b.png"))
    assertEqual("a/", GetParentFolderPath("a/b.png"))
    TestHost.writeFile(TEMP_DIR .. "list/one.png", "1")
    TestHost.writeFile(TEMP_DIR .. "list/two.txt", "2")
    local names = ParseDirectory(TEMP_DIR .. "list", "*.png")
    assertEqual(1, names:size())
    assertEqual("one.png", names:get(0))
    local log, ok = TestHost.captureLog(function()
        assertEqual(0, ParseDirectory(TEMP_DIR .. "none", "*"):size())
    end)
    assertTrue(ok)
    assertTrue(string.find(log, "Resource path '" .. TEMP_DIR .. "none' does not exist", 1, true) ~= nil, log)
end

function testNilObjectsRaiseScriptErrors()
    expectError("the object argument is nil", function() isPointInSprite(nil, Vector2f(0, 0)) end)
    expectError("the object argument is nil", function() renderToFile(nil, "x.png", Vector2f(1, 1)) end)
    expectError("the object argument is nil", function() saveTextureToFile(nil, "x.png") end)
end

function testPathsThatLeaveTheStorageFolderAreRefused()
    for _, path in ipairs({"../x.png", "/tmp/x", "a/../../b"}) do
        local log = TestHost.captureLog(function() assertFalse(deleteSavedFile(path)) end)
        assertContains(log, "leaves its folder")
        assertFalse(copySavedFileIntoMyPicturesFolder(path, "x.png"))
    end
    assertFalse(copyResourceIntoMyPicturesFolder("a.png", "../x"))
    assertFalse(setSystemWallpaper("a.jpg", "b.jpg"))
    assertFalse(setSystemScreensaver("saver.scr"))
end

function testPublisherHelpers()
    local helpers = getHCRHelpers()
    assertNotNil(helpers)
    local log = TestHost.captureLog(function() assertFalse(helpers:isInternetAvailable()) end)
    assertContains(log, "'isInternetAvailable' is not implemented")
    log = TestHost.captureLog(function() assertNil(helpers:getHcrSplashButton()) end)
    assertContains(log, "'HCRHelpers::getHcrSplashButton()' is not implemented")
    assertEqual(HCRHelpers.DEVICE_UNKNOWN, helpers:getDeviceType())
    assertEqual(HCRHelpers.DEVICE_UNKOWN, HCRHelpers.DEVICE_UNKNOWN)
    helpers:setDeviceType(HCRHelpers.DEVICE_IPAD)
    assertEqual(1, helpers:getDeviceType())
    helpers:setDeviceType(HCRHelpers.DEVICE_UNKNOWN)
    assertFalse(helpers:getNewsLetterSent())
    helpers:startAds(HCRHelpers.HCRADS_ORIGIN_TOP)
    helpers:logEvent("started")
    local sent
    helpers.onScoreSent:add(function(ok) sent = ok end)
    helpers.onScoreSent:notify(true)
    assertTrue(sent)
    helpers.onScoreSent:removeAll()
end

function testSocialHelpers()
    assertNil(getFaceBookHelpers())
    assertNil(getMessengerHelpers())
    local message = CreateFaceBookMessage()
    message:addText("hello")
    message:addURL("https://example.org")
    message:addImage("picture.png")
    message:destroy()
    expectError("Accessing deleted object", function() message:destroy() end)
    local person = FBPerson()
    assertEqual("0", person:getFacebookID())
    assertEqual(0, person:getScore())
    assertNotNil(Notification_FBPerson)
end

function testCreditsRowsAreAddedByScripts()
    local credits = TestPeriphery.newCredits()
    assertTrue(credits:addField({object = CreateRenderedObject(), kind = 2}))
    assertFalse(credits:addField({object = CreateRenderedObject(), kind = 0}))  -- a person row needs text
    expectError("row", function() credits:addField(5) end)
    expectError("drawn object", function() credits:addField({kind = 2}) end)
end
