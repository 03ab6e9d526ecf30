-- An engine object used where its class has no operator: as an operand of arithmetic, or as a
-- notification's handler (its metatable answers __call, its class does not). Each ends in the
-- binding library's Lua error naming the class, and nothing of the message is left behind (a
-- long class name used to leak, seen by LeakSanitizer when the program ends).

function tearDown()
    TestFrames.finish()
end

-- Each case: a name, the function a script runs, and the text the error (raised or logged) holds.
local cases = {
    {"arithmetic on a notification",
     function()
         local notification = CreateEntity().onDestroy
         return pcall(function() return notification + 1 end)
     end,
     "class Notification_Entity: no __add operator defined."},
    {"an engine object as a handler",
     function()
         local notification = CreateEntity().onChangeVisibility
         notification:add(CreateFullScreenResponder())
         return pcall(function() notification:notify(true) end)
     end,
     "class FullScreenResponder: no __call operator defined."},
}

function testOperatorsAnEngineObjectLacksRaiseLuaErrors()
    for _, case in ipairs(cases) do
        local name, run, expected = case[1], case[2], case[3]
        local ok, err
        local log, ran = TestHost.captureLog(function() ok, err = run() end)
        assertTrue(ran, name)
        assertFalse(ok, name .. ": no error")
        assertContains(tostring(err) .. "\n" .. log, expected)
        collectgarbage("collect")
    end
end
