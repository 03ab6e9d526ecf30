-- The list classes: zero-based, with index checks.

function testValueListsPushGetEraseClear()
    local cases = {
        {vector_float, {1.5, 2.5, 3.5}},
        {vector_string, {"a", "b", "c"}},
        {vector_unsigned_short, {1, 65535, 7}},
    }
    for _, case in ipairs(cases) do
        local list = case[1]()
        assertEqual(0, list:size())
        for _, value in ipairs(case[2]) do list:push_back(value) end
        assertEqual(3, list:size())
        assertEqual(case[2][1], list:get(0))
        assertEqual(case[2][3], list:get(2))
        list:erase(1)
        assertEqual(2, list:size())
        assertEqual(case[2][3], list:get(1), "erase closes the gap")
        list:clear()
        assertEqual(0, list:size())
    end
end

function testVector2fList()
    local list = vector_Vector2f()
    list:push_back(Vector2f(1, 2))
    list:push_back(Vector2f(3, 4))
    assertEqual(3, list:get(1).x)
    local copy = list:get(0)
    copy.x = 50
    assertEqual(1, list:get(0).x, "get returns a copy")
    list:erase(0)
    assertEqual(4, list:get(0).y)
end

function testOutOfRangeIndexRaisesAnError()
    local cases = {vector_float(), vector_string(), vector_Vector2f(), vector_unsigned_short(), vector_entity()}
    for _, list in ipairs(cases) do
        expectError("index out of range", function() list:get(0) end)
        expectError("index out of range", function() list:get(-1) end)
    end
    local list = vector_string()
    list:push_back("only")
    expectError("index out of range", function() list:get(1) end)
    expectError("index out of range", function() list:erase(1) end)
    expectError("index out of range", function() list:erase(-1) end)
    assertEqual("only", list:get(0))
end

-- Elements are stored and returned whole: bytes after a zero byte, and a value taken before the
-- list changed, stay as they were.
function testStringListElementsKeepEveryByte()
    local list = vector_string()
    list:push_back("a\0b\255")
    local value = list:get(0)
    assertEqual(4, #value)
    assertEqual("a\0b\255", value)
    list:erase(0)
    list:push_back("other")
    list:clear()
    assertEqual("a\0b\255", value)
end
