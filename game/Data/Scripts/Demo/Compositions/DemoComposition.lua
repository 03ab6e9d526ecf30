-- The demo's composition script, run by a composition container. Every global defined as
-- "name = function" followed by empty parentheses is a composition (comments must not hold that
-- text: the container scans every line); the ones no other composition calls are built by the
-- container and kept by name. demoWindow calls demoTwinkles, so the container builds demoWindow
-- only: a framed window in which a coin rolls across (its frame following its animation time), a
-- star follows the coin for the middle of the run, and three small stars twinkle in turn.

local T = "Data/Textures/Demo/"

demoTwinkles = function()
    local seq = CreateCompositionSequence()
    seq:setName("demoTwinkles")
    seq:setDuration(4)
    for i = 1, 3 do
        local twinkle = CreateCompositionElement(T .. "star.png")
        twinkle:setName("twinkle" .. i)
        twinkle:setParentElement(seq)
        twinkle:setXY(70 + 90 * (i - 1), 32)
        local fx = twinkle:getEffector()
        local t0 = (i - 1) * 1.0
        fx:setLifeTime(t0, t0 + 2)
        fx:setKey(4, t0, 0)
        fx:setKey(4, t0 + 1, 1)
        fx:setKey(4, t0 + 2, 0)
        fx:setKey(5, t0, 0.15)
        fx:setKey(5, t0 + 1, 0.5)
        fx:setKey(5, t0 + 2, 0.15)
        fx:setKey(3, 0, 0)
        fx:setKey(3, 4, math.pi)
        seq:addElement(twinkle)
    end
    return seq
end

demoWindow = function()
    local seq = CreateCompositionSequence()
    seq:setName("demoWindow")
    seq:setDuration(4)
    seq:setCyclic(true)
    -- Drawing is clipped to the panel: 320 x 160 around the sequence's position.
    seq:setBoundingBox(Rectanglef(0, 0, 320, 160))
    seq:setHotSpot(160, 80)

    local panel = CreateCompositionElement(T .. "panel.png")
    panel:setName("panel")
    panel:setParentElement(seq)
    panel:setXY(160, 80)

    -- Positions of the coin are measured from the panel's left-top corner.
    local coin = CreateCompositionElement(T .. "coin_sheet.png")
    coin:setName("coin")
    coin:setAnimationSize(32, 32)
    coin:setFramesCount(8)
    coin:setFrameSynchronizationActive(true)
    local fx = coin:getEffector()
    fx:setLifeTime(0, 4)
    fx:setKey(1, 0, -30)
    fx:setKey(1, 4, 350)
    for i = 0, 4 do fx:setKey(2, i, i % 2 == 0 and 125 or 70) end
    fx:setKey(3, 0, 0)
    fx:setKey(3, 4, 4 * math.pi)
    fx:setKey(5, 0, 1.5)

    -- The star rides above the coin (from the coin's left-top corner) from 1 s to 3 s.
    local star = CreateCompositionElement(T .. "star.png")
    star:setName("star")
    star:setXY(16, -30)
    local starFx = star:getEffector()
    starFx:setLifeTime(1, 3)
    starFx:setKey(5, 1, 0.2)
    starFx:setKey(5, 2, 0.7)
    starFx:setKey(5, 3, 0.2)
    starFx:setKey(3, 1, 0)
    starFx:setKey(3, 3, 2 * math.pi)

    local twinkles = demoTwinkles()
    twinkles:setParentElement(panel)

    -- The first element added is drawn last, on top.
    seq:addElement(coin)
    seq:addElement(star)
    seq:addElement(twinkles)
    seq:addElement(panel)
    seq:registerParentInfo("coin", "panel")
    seq:registerParentInfo("star", "coin")
    return seq
end
