-- An entity drawn through another (its order parent) instead of its own parent: whichever of the
-- two goes first, whatever moves in between (at once or at the next frame), and when the tree is
-- taken down with them still in place, each entity is hit where its order parent, or else its
-- own parent, draws it, nothing is left drawn through a deleted entity, and the engine reports
-- no broken bookkeeping.

function tearDown()
    TestScene.finish()
end

local frames = TestScene.frame  -- frames(n) runs n frames

local function newBox(name, x, y, w, h, parent)
    local box = CreateRenderedObject()
    box:setName(name)
    box:setXY(x, y)
    box:setBoundingBox(Rectanglef(0, 0, w, h))
    if parent then box:attachTo(parent) end
    return box
end

local function hitAt(x, y)
    return findResponderAtScrPos(Vector2f(x, y)):getName()
end

local function nameOf(entity)
    return entity and entity:getName() or "-"
end

-- The scene every case starts from. "mid" (under "holder") is drawn through "panel", which does
-- not answer the hit test itself; "ext" is drawn through "leaf", mid's child, so it is drawn
-- through an entity that is itself drawn elsewhere.
local function buildScene()
    local s = {}
    s.panel = newBox("panel", 0, 0, 100, 100)
    s.panel:setOrder(1)
    s.panel:setRespondable(false)
    s.holder = newBox("holder", 200, 0, 100, 100)
    s.ext = newBox("ext", 400, 0, 30, 30)
    s.other = newBox("other", 600, 0, 100, 100)
    s.mid = newBox("mid", 0, 0, 50, 50, s.holder)
    s.leaf = newBox("leaf", 10, 10, 20, 20, s.mid)
    frames()
    s.mid:setOrderParent(s.panel)
    s.ext:setOrderParent(s.leaf)
    frames()
    return s
end

-- Three siblings under "group": "first", "through" and "drawn".
local function addGroup(s)
    s.group = newBox("group", 800, 0, 100, 100)
    s.first = newBox("first", 0, 0, 10, 10, s.group)
    s.through = newBox("through", 20, 0, 10, 10, s.group)
    s.drawn = newBox("drawn", 40, 0, 10, 10, s.group)
end

-- Each case: its steps (a frame follows each), then the hits and order parents expected at the
-- end (nil: not checked), and the assertion expected in the log, if any.
local cases = {
    {"the order parent destroyed first, then its external child",
     {function(s) s.panel:destroy() end,
      function(s)
          assertEqual("leaf", hitAt(215, 15))  -- back with its own parent
          assertEqual("-", nameOf(s.mid:getOrderParent()))
          s.mid:destroy()
      end},
     {{405, 5, "ext"}, {215, 15, "holder"}}, {ext = "-"}},
    {"the external child destroyed first, then its order parent",
     {function(s) s.mid:destroy() end, function(s) s.panel:destroy() end},
     {{405, 5, "ext"}, {215, 15, "holder"}}, {ext = "-"}},
    {"both destroyed in one frame, the order parent first",
     {function(s)
          s.panel:destroy()
          s.mid:destroy()
      end},
     {{405, 5, "ext"}, {215, 15, "holder"}}, {ext = "-"}},
    {"both destroyed in one frame, the external child first",
     {function(s)
          s.mid:destroy()
          s.panel:destroy()
      end},
     {{405, 5, "ext"}, {215, 15, "holder"}}, {ext = "-"}},
    {"the external child's parent destroyed",
     {function(s) s.holder:destroy() end},
     {{405, 5, "ext"}, {215, 15, "root"}}, {ext = "-"}},
    {"the external child re-attached by a deferred attachment, then its order parent destroyed",
     {function(s)
          s.mid:attachTo(s.other)
          assertEqual("other", nameOf(s.mid:getParent()))  -- at the next frame
      end,
      function(s)
          assertEqual("leaf", hitAt(615, 15))
          assertEqual("panel", nameOf(s.mid:getOrderParent()))
          s.panel:destroy()
      end},
     {{615, 15, "leaf"}, {640, 40, "mid"}, {405, 5, "ext"}, {215, 15, "holder"}}, {mid = "-", ext = "leaf"}},
    {"the external child re-attached to its order parent, which is then destroyed",
     {function(s) s.mid:attachTo(s.panel) end, function(s) s.panel:destroy() end},
     {{405, 5, "ext"}, {215, 15, "holder"}}, {ext = "-"}},
    {"the order parent re-parented under the external child's parent, which is then destroyed",
     {function(s) s.panel:attachTo(s.holder) end,
      function(s)
          assertEqual("leaf", hitAt(215, 15))
          s.holder:destroy()
      end},
     {{405, 5, "ext"}, {215, 15, "root"}}, {ext = "-"}},
    {"the order parent moved under its external child (refused)",
     {function(s) s.panel:attachTo(s.leaf) end},
     {{405, 5, "ext"}, {215, 15, "leaf"}, {240, 40, "mid"}}, {mid = "panel", ext = "leaf"},
     "! entity->getOrderParent()->hasParent(child)"},
    {"the order parents given up and taken again, then the first order parent destroyed",
     {function(s)
          s.ext:setOrderParent(nil)
          s.mid:setOrderParent(nil)
          s.ext:setOrderParent(s.mid)
          s.mid:setOrderParent(s.panel)
      end,
      function(s) s.panel:destroy() end},
     {{405, 5, "ext"}, {215, 15, "leaf"}}, {mid = "-", ext = "mid"}},
    {"the order parent destroyed from the external child's onDestroy",
     {function(s)
          s.mid.onDestroy:add(function() s.panel:destroy() end)
          s.holder:destroy()
      end},
     {{405, 5, "ext"}, {50, 50, "root"}}, {ext = "-"}},
    {"a destroyed order parent's onDestroy gives its external child another order parent",
     {function(s)
          s.panel.onDestroy:add(function() s.mid:setOrderParent(s.other) end)
          s.panel:destroy()
      end},
     {{405, 5, "ext"}, {215, 15, "leaf"}}, {mid = "other", ext = "leaf"}},
    -- An entity made to be drawn through one that is drawn through it would never be drawn: the
    -- order parent or the move that closes such a loop is refused.
    {"an order parent drawn through an entity that is drawn through it (refused)",
     {function(s) s.panel:setOrderParent(s.ext) end, function(s) s.ext:setOrderParent(nil) end},
     {{405, 5, "ext"}, {215, 15, "leaf"}}, {mid = "panel", panel = "-", ext = "-"},
     "orderParent != this && ! orderParent->hasParent(this)"},
    {"two entities made each other's order parent (refused)",
     {function(s)
          s.holder:setOrderParent(s.other)
          s.other:setOrderParent(s.holder)
      end},
     {{280, 80, "holder"}, {650, 50, "other"}, {215, 15, "leaf"}}, {holder = "other", other = "-"},
     "orderParent != this && ! orderParent->hasParent(this)"},
    {"an order parent moved under an entity drawn through its external child (refused)",
     {function(s) s.other:setOrderParent(s.ext) end, function(s) s.panel:attachTo(s.other) end},
     {{405, 5, "ext"}, {215, 15, "leaf"}, {650, 50, "other"}}, {other = "ext", mid = "panel", ext = "leaf"},
     "! entity->getOrderParent()->hasParent(child)"},
    {"everything left in place for the tree's teardown", {}, {{405, 5, "ext"}, {215, 15, "leaf"}},
     {mid = "panel", ext = "leaf"}},
    -- An entity and its order parent are siblings; a sibling that was drawn last (it came back
    -- from an order parent) is deleted before them when their parent goes.
    {"the order parent and its external child deleted with their parent, a sibling drawn last first",
     {addGroup,
      function(s)
          s.drawn:setOrderParent(s.through)
          s.first:setOrderParent(s.through)
          s.first:setOrderParent(nil)
          assertEqual("drawn", hitAt(845, 5))
          s.group:destroy()
      end},
     {{845, 5, "root"}, {405, 5, "ext"}}, {ext = "leaf"}},
    -- While their parent deletes them, a sibling's onDestroy parks the external child in the grave
    -- (which is not in the tree, so the move is made at once): it still goes with its parent.
    {"the external child parked in the grave while its parent deletes it",
     {addGroup,
      function(s)
          s.drawn:setOrderParent(s.through)
          s.first.onDestroy:add(function() s.drawn:attachTo(getGrave()) end)
          s.group:destroy()
      end},
     {{845, 5, "root"}, {405, 5, "ext"}}, {ext = "leaf"}},
}

function testAnOrderParentAndItsExternalChildGoInAnyOrder()
    for _, case in ipairs(cases) do
        local name, steps, hits, orderParents, expected = case[1], case[2], case[3], case[4], case[5]
        local log, ok, err = TestHost.captureLog(function()
            local s = buildScene()
            assertEqual("ext", hitAt(405, 5), name)
            assertEqual("leaf", hitAt(215, 15), name)
            assertEqual("root", hitAt(50, 50), name)
            for _, step in ipairs(steps) do
                step(s)
                frames()
            end
            frames()
            for _, hit in ipairs(hits) do
                assertEqual(hit[3], hitAt(hit[1], hit[2]), name .. " at " .. hit[1] .. ", " .. hit[2])
            end
            for key, orderParent in pairs(orderParents) do
                assertEqual(orderParent, nameOf(s[key]:getOrderParent()), name .. ": " .. key)
            end
            TestScene.finish()
        end)
        assertTrue(ok, name .. ": " .. tostring(err))
        local rest = log
        if expected then
            assertContains(log, "ASSERTION FAILED - (" .. expected .. ")", name)
            rest = log:gsub("ASSERTION FAILED %- %(" .. expected:gsub("%p", "%%%0") .. "%)", "")
        end
        assertNotContains(rest, "ASSERTION FAILED", name .. "\n" .. log)
        assertNotContains(log, "being deleted", name)
    end
end
