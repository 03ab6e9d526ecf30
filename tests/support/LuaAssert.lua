-- The assertion library of the Lua tests. Every check raises an error at the caller's line
-- when it fails, which fails the running test with the message.

local function describe(value)
    if type(value) == "string" then return string.format("%q", value) end
    return tostring(value)
end

local function failAt(message, userMessage)
    if userMessage then message = userMessage .. ": " .. message end
    error(message, 3)
end

function fail(message)
    error(message or "failed", 2)
end

function assertTrue(value, message)
    if not value then failAt("expected a true value, got " .. describe(value), message) end
end

function assertFalse(value, message)
    if value then failAt("expected a false value, got " .. describe(value), message) end
end

function assertNil(value, message)
    if value ~= nil then failAt("expected nil, got " .. describe(value), message) end
end

function assertNotNil(value, message)
    if value == nil then failAt("expected a value, got nil", message) end
end

function assertEqual(expected, actual, message)
    if expected ~= actual then
        failAt("expected " .. describe(expected) .. ", got " .. describe(actual), message)
    end
end

function assertNotEqual(unexpected, actual, message)
    if unexpected == actual then failAt("did not expect " .. describe(actual), message) end
end

function assertNear(expected, actual, tolerance, message)
    tolerance = tolerance or 1e-5
    if type(actual) ~= "number" or math.abs(expected - actual) > tolerance then
        failAt("expected " .. describe(expected) .. " (+-" .. tolerance .. "), got " .. describe(actual), message)
    end
end

function assertType(typeName, value, message)
    if type(value) ~= typeName then
        failAt("expected a " .. typeName .. ", got " .. type(value) .. " " .. describe(value), message)
    end
end

-- Plain (not pattern) search.
function assertContains(haystack, needle, message)
    if type(haystack) ~= "string" or not string.find(haystack, needle, 1, true) then
        failAt("expected " .. describe(needle) .. " in " .. describe(haystack), message)
    end
end

function assertNotContains(haystack, needle, message)
    if type(haystack) == "string" and string.find(haystack, needle, 1, true) then
        failAt("did not expect " .. describe(needle) .. " in " .. describe(haystack), message)
    end
end

-- Calls fn(...) and expects it to raise an error; returns the error message. With a text,
-- the message must contain it (plain search).
function expectError(text, fn, ...)
    if type(text) == "function" then
        return expectError(nil, text, fn, ...)
    end
    local ok, err = pcall(fn, ...)
    if ok then failAt("expected an error" .. (text and (" containing " .. describe(text)) or ""), nil) end
    err = tostring(err)
    if text and not string.find(err, text, 1, true) then
        failAt("expected an error containing " .. describe(text) .. ", got " .. describe(err), nil)
    end
    return err
end

-- Counts the occurrences of a plain text.
function countOf(haystack, needle)
    local count, position = 0, 1
    while true do
        local first, last = string.find(haystack, needle, position, true)
        if not first then return count end
        count = count + 1
        position = last + 1
    end
end

-- Writes a text file, creating its folders (for scripts that tests run through the host).
function writeTextFile(path, text)
    TestHost.writeFile(path, text)
end

-- Hands each case's entity over while it is on its way to destruction, in the three ways a
-- script can: from inside its own onDestroy, from inside its onDestroy while a destroyed holder
-- takes it along, and after its destroy was requested. A case is {call, make, handOver, read,
-- expected}: make() gives the entity (named "going"), handOver(entity) makes the call, and
-- read() must still give expected afterwards (a case without read shows only its refusal:
-- what the call would have made goes with the entity). after() runs once each way's cases are done
-- (frames, input). Every handover must be refused with a Lua error naming the call and the
-- entity.
function expectHandOversRefused(cases, after)
    assertTrue(#cases > 0, "no cases")
    local ways = {
        function(case, results)
            local going = case[2]()
            after()
            going.onDestroy:add(function(e) results[#results + 1] = {pcall(case[3], e)} end)
            going:destroy()
        end,
        function(case, results)
            local holder = CreateEntity()
            holder:setName("holder")
            local going = case[2]()
            going:attachTo(holder)
            after()
            going.onDestroy:add(function(e) results[#results + 1] = {pcall(case[3], e)} end)
            holder:destroy()
        end,
        function(case, results)
            local going = case[2]()
            after()
            going:destroy()
            results[#results + 1] = {pcall(case[3], going)}
        end,
    }
    for w, way in ipairs(ways) do
        local results = {}
        for _, case in ipairs(cases) do way(case, results) end
        after()
        assertEqual(#cases, #results, "way " .. w)
        for i, result in ipairs(results) do
            local call = cases[i][1]
            assertFalse(result[1], "way " .. w .. ": " .. call .. " was taken")
            assertContains(tostring(result[2]), call .. ": ", "way " .. w)
            assertContains(tostring(result[2]), "going", "way " .. w .. ": " .. call)
            if cases[i][4] then assertEqual(cases[i][5], cases[i][4](), "way " .. w .. ": " .. call) end
        end
    end
end
