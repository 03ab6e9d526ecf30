-- Notification classes and connections, as scripts use them.

local object

function setUp()
    object = CreateTestObject(1)
end

function tearDown()
    destroyTestObject(object, "test finished")
end

function testHandlerReceivesArguments()
    local received
    object.onInt:add(function(value) received = value end)
    object.onInt:notify(17)
    assertEqual(17, received)
    local text
    object.onText:add(function(value) text = value end)
    object.onText:notify("hello")
    assertEqual("hello", text)
end

function testSameFunctionAddedTwiceIsCalledTwiceAndRemoveLeavesOne()
    local calls = 0
    local function count() calls = calls + 1 end
    local first = object.onInt:add(count)
    object.onInt:add(count)
    object.onInt:notify(1)
    assertEqual(2, calls)
    first:remove()
    object.onInt:notify(1)
    assertEqual(3, calls)
    first:remove() -- a second remove does nothing
    object.onInt:notify(1)
    assertEqual(4, calls)
end

function testDroppedConnectionKeepsTheHandler()
    local calls = 0
    do object.onInt:add(function() calls = calls + 1 end) end
    collectgarbage()
    object.onInt:notify(1)
    assertEqual(1, calls)
end

function testRemovedConnectionStopsDelivery()
    local calls = {}
    local a = object.onInt:add(function(v) calls[#calls + 1] = "a" .. v end)
    object.onInt:add(function(v) calls[#calls + 1] = "b" .. v end)
    object.onInt:notify(1)
    a:remove()
    object.onInt:notify(2)
    assertEqual("a1,b1,b2", table.concat(calls, ","))
end

function testRemoveAllStopsEveryHandler()
    local calls = 0
    object.onInt:add(function() calls = calls + 1 end)
    object.onInt:add(function() calls = calls + 1 end)
    object.onInt:removeAll()
    object.onInt:notify(1)
    assertEqual(0, calls)
    object.onInt:add(function() calls = calls + 10 end)
    object.onInt:notify(1)
    assertEqual(10, calls)
end

function testRemoveAllInsideAHandlerEndsTheDelivery()
    local calls = {}
    object.onInt:add(function() calls[#calls + 1] = "a"; object.onInt:removeAll() end)
    object.onInt:add(function() calls[#calls + 1] = "b" end)
    object.onInt:notify(1)
    object.onInt:notify(2)
    assertEqual("a", table.concat(calls, ","))
end

function testErroringHandlerDoesNotStopTheOthers()
    local calls = {}
    object.onInt:add(function(v) calls[#calls + 1] = "first" end)
    object.onInt:add(function(v) error("handler failed " .. v) end)
    object.onInt:add(function(v) calls[#calls + 1] = "third" end)
    local log, ok = TestHost.captureLog(function() fireIntFromEngine(object, 5) end)
    assertTrue(ok, "the firing code goes on")
    assertEqual("first,third", table.concat(calls, ","))
    assertContains(log, "handler failed 5")
    assertContains(log, "Notifications.lua:")
    assertEqual(1, countOf(log, "Lua error:"))
end

-- Fired by a script, a handler's error ends that firing and reaches the script: the handler's
-- row, then the script caller's.
function testErroringHandlerDuringScriptNotifyReachesTheScript()
    local calls = {}
    local after = false
    object.onInt:add(function(v) calls[#calls + 1] = "first" end)
    object.onInt:add(function() error("inside") end)
    object.onInt:add(function(v) calls[#calls + 1] = "third" end)
    local log, ok, message = TestHost.captureLog(function() object.onInt:notify(1); after = true end)
    assertFalse(ok)
    assertFalse(after)
    assertEqual("first", table.concat(calls, ","))
    assertEqual(2, countOf(log, "Lua error:"))
    assertContains(log, "inside")
    assertContains(tostring(message), "a handler of the notification raised an error")
    -- A pcall around notify sees the error; the engine firing afterwards still calls every
    -- handler but the failing one.
    calls = {}
    local caught = TestHost.captureLog(function()
        assertFalse(pcall(object.onInt.notify, object.onInt, 2))
    end)
    assertEqual("first", table.concat(calls, ","))
    calls = {}
    TestHost.captureLog(function() fireIntFromEngine(object, 3) end)
    assertEqual("first,third", table.concat(calls, ","))
end

function testObjectArgumentsArriveAsCheckedObjects()
    local seen, amount
    object.onObject:add(function(who, value) seen = who; amount = value end)
    fireObjectFromEngine(object, 2.5)
    assertEqual(object:getValue(), seen:getValue())
    assertEqual(2.5, amount)
    seen:setValue(9)
    assertEqual(9, object:getValue())
    -- a script can fire it too, with an object argument
    object.onObject:notify(object, 1.5)
    assertEqual(1.5, amount)
end

function testWrongArgumentTypesRaiseErrors()
    expectError(function() object.onInt:notify("not a number") end)
    expectError(function() object.onInt:add(nil) end)
    -- a value that cannot be called is refused when it is added, not at every firing
    for _, notCallable in ipairs({42, "handler", {}, true}) do
        expectError("add expects a function", function() object.onInt:add(notCallable) end)
    end
    local calls = 0
    object.onInt:add(setmetatable({}, {__call = function() calls = calls + 1 end}))
    object.onInt:notify(1)
    assertEqual(1, calls)
end

function testNotificationOfADestroyedOwnerIsRefused()
    local other = CreateTestObject(2)
    local notification = other.onInt
    destroyTestObject(other, "owner gone")
    local log, ok, err = TestHost.captureLog(function() notification:add(function() end) end)
    assertFalse(ok)
    assertContains(err, "Accessing deleted object")
    assertContains(log, "Accessing deleted object with ID")
end

function testHandlerAddedInsideACoroutineIsTheOneCalled()
    -- Game scripts connect handlers from coroutines (cut-scenes, waits): the handler kept must be
    -- the function given, whatever the main stack holds at the same depth.
    local received = {}
    local filler = "not a function"
    local co = coroutine.create(function(a, b, c)
        object.onInt:add(function(value) received[#received + 1] = value end)
        object.onText:add(function(text) received[#received + 1] = text end)
        coroutine.yield()
    end)
    assertTrue(coroutine.resume(co, filler, filler, filler))
    object.onInt:notify(5)
    object.onText:notify("five")
    assertEqual("5,five", table.concat(received, ","))
end
