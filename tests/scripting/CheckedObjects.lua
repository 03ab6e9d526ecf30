-- Engine objects reach scripts as checked pointers.

function testLiveObjectWorks()
    local object = CreateTestObject(7)
    assertEqual(7, object:getValue())
    object:setValue(8)
    assertEqual(8, sameTestObject(object):getValue())
    destroyTestObject(object, "done")
end

function testCallOnDestroyedObjectIsRefusedWithItsDeletionCause()
    local object = CreateTestObject(7)
    destroyTestObject(object, "destroyed by the level script")
    local log, ok, err = TestHost.captureLog(function() return object:getValue() end)
    assertFalse(ok)
    assertContains(err, "Accessing deleted object with ID")
    assertContains(log, "Accessing deleted object with ID")
    assertContains(log, "Deletion cause: destroyed by the level script")
    assertContains(log, "ASSERTION FAILED - (m_pointer != NULL)")
end

function testDestroyedObjectAsArgumentIsRefused()
    local object = CreateTestObject(3)
    destroyTestObject(object, "gone")
    local err = expectError("Accessing deleted object", function() sameTestObject(object) end)
    expectError("Accessing deleted object", function() destroyTestObject(object, "twice") end)
end

function testSeveralScriptValuesShareOneObject()
    local object = CreateTestObject(1)
    local again = sameTestObject(object)
    again:setValue(5)
    assertEqual(5, object:getValue())
    destroyTestObject(object, "shared")
    expectError("Accessing deleted object", function() again:getValue() end)
end
