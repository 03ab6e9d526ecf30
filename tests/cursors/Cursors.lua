-- The script class "CursorEntity" and the cursor functions, on the desktop's mouse cursor.

function tearDown()
    TestCursor.setTouchSimulation(false)
    TestCursor.reset()
end

function testHandledCursorIsTheMouseCursorWithItsMethodsAndAliases()
    local cursor = getHandledCursor()
    assertNotNil(cursor)
    assertEqual("CursorEntityPC", cursor:getName())
    assertEqual(cursor:getName(), GetCursorEntity():getName())
    assertEqual("", cursor:getCurrentStateName())
    local sprite = CreateSpriteEntity("Data/Missing/Pointer.png")
    cursor:setSpriteCursor("CursorActive", sprite)
    assertEqual("CursorActive", sprite:getName())
    assertTrue(cursor:setState("CursorActive"))
    assertEqual("CursorActive", cursor:getActiveNameCursor())
    assertFalse(cursor:set("NoSuchState"))
    cursor:lock()
    assertTrue(cursor:isHold())
    assertTrue(cursor:stateIsLocked())
    cursor:lockState()
    cursor:unlock()
    assertTrue(cursor:isHold())
    cursor:unlockState()
    assertFalse(cursor:stateIsLocked())
    assertTrue(cursor:removeCursor("CursorActive"))
    assertFalse(cursor:removeCursor("CursorActive"))
    assertEqual("", cursor:getCurrentStateName())
    cursor:setVisibleSystemCursor(false)
    assertFalse(cursor:isVisibleSystemCursor())
    cursor:setVisibleSystemCursor(true)
    assertTrue(cursor:isVisibleSystemCursor())
end

function testHandledCursorIsNilInTouchEmulationOutsideDispatching()
    TestCursor.setTouchSimulation(true)
    assertNil(getHandledCursor())
end

function testCursorInitHandlersReceiveTheNewCursor()
    local seen = nil
    getOnCursorInit():add(function(cursor) seen = cursor:getName() end)
    local cursor = getHandledCursor()
    assertEqual("CursorEntity", seen)  -- announced before it was named
    assertEqual("CursorEntityPC", cursor:getName())
end
