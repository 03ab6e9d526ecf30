-- When the application closes, the entity manager takes the tree down: the entities whose
-- destruction was requested last go first, then the tree under the root, then what is parked in
-- the grave, each after its onDestroy handlers. Meanwhile the roots are half gone: what would read
-- the tree through the manager answers nil (or does nothing) with a warning row naming the call,
-- and the tree still goes down whole.

function tearDown()
    TestScene.finish()
end

-- The manager's script functions that read its tree.
local reads = {
    {"findResponderAtScrPos", function() return findResponderAtScrPos(Vector2f(10, 10)) end},
    {"getGameRoot", getGameRoot},
    {"getGrave", getGrave},
    {"logContent", logContent},
}

function testTheTreeIsNotReadWhileItGoes()
    TestScene.windowOpened()
    TestScene.moveMouse(10, 10)
    -- Where the handlers run: an entity whose destruction waits for the next deferred-operation
    -- point, one alive in the tree under the pointer, and one parked in the grave.
    local places = {{"requested"}, {"in the tree"}, {"in the grave"}}
    local answers = {}
    for _, place in ipairs(places) do
        place[2] = CreateRenderedObject()
        place[2]:setName(place[1])
        place[2]:setBoundingBox(Rectanglef(0, 0, 100, 100))
        place[2].onDestroy:add(function(entity)
            answers[place[1]] = {entity = entity:getName()}
            for _, read in ipairs(reads) do
                local ok, value = pcall(read[2])
                answers[place[1]][read[1]] = ok and tostring(value) or "error: " .. tostring(value)
            end
        end)
    end
    places[3][2]:attachTo(getGrave())
    TestScene.frame()
    -- Before the tree goes, the reads answer as always.
    assertEqual("in the tree", findResponderAtScrPos(Vector2f(10, 10)):getName())
    assertEqual("grave", getGrave():getName())
    places[1][2]:destroy()

    local log = TestHost.captureLog(TestScene.finish)
    for _, place in ipairs(places) do
        local answer = answers[place[1]]
        assertNotNil(answer, place[1] .. ": its onDestroy ran")
        assertEqual(place[1], answer.entity, place[1])
        for _, read in ipairs(reads) do
            assertEqual("nil", answer[read[1]], place[1] .. ": " .. read[1])
        end
    end
    for _, read in ipairs(reads) do
        local warning = read[1] .. ": the entity tree is being destroyed; nothing is read from it now"
        assertEqual(#places, countOf(log, warning), warning .. "\n" .. log)
    end
    assertNotContains(log, "ASSERTION FAILED")
    assertNotContains(log, "Accessing deleted object")
    assertNotContains(log, "'root' (", "the half-gone root is not dumped")
    assertContains(log, "EntityManager destroyed.")
end
