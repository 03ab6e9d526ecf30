-- The demo scene: a background, trees, a sun, an animated coin frame sheet and a button whose
-- click (a Lua handler) starts and stops the coin and sends the sun turning. Its sound is
-- built in DemoAudio.lua (loaded by Init.lua).

local T = "Data/Textures/Demo/"

-- The world rectangle in the tree's coordinates (also used by the other demo corners).
function demoWorldRect()
    -- Platform is the running platform (outside the game it may be missing). Entities are
    -- placed in the tree's coordinates, whose origin is the base world's corner.
    local ok, window = pcall(function() return Platform:getWindow() end)
    if ok and window then
        local world, base = window:getWorldRect(), window:getBaseWorldRect()
        local origin = world:getLeftTop() - base:getLeftTop()
        return Rectanglef(origin.x, origin.y, world:getWidth(), world:getHeight())
    end
    return Rectanglef(0, 0, SCR_W or 1366, SCR_H or 768)
end

function buildDemoScene()
    local world = demoWorldRect()
    local origin = world:getLeftTop()
    local w, h = world:getWidth(), world:getHeight()

    -- The background image is small; it is drawn four times larger and stretched to the world.
    local background = CreateSpriteEntityInstant(T .. "background.png")
    background:setHotSpot(0, 0)
    background:setXY(origin.x, origin.y)
    background:setScale(w / background:getWidth(), h / background:getHeight())
    background:setHitIsAlphaTested(false)
    background:setOrder(-10)

    demoSun = CreateSpriteEntityInstant(T .. "sun.png")
    demoSun:setXY(origin.x + w * 0.8, origin.y + h * 0.18)
    demoSun:setScale(2)

    for i, x in ipairs({0.12, 0.22, 0.62}) do
        local tree = CreateSpriteEntity(T .. "tree.png")
        tree:setXY(origin.x + w * x, origin.y + h * 0.62)
        tree:setScale(1.5 + 0.3 * i)
    end

    -- 8 cells of 32 x 32, played in a loop at 12 frames a second.
    demoCoin = CreateSpriteEntityInstant(T .. "coin_sheet.png")
    demoCoin:setAnimationSize(32, 32)
    demoCoin:setScale(3)
    demoCoin:setXY(origin.x + w * 0.5, origin.y + h * 0.45)
    demoCoin:setMode(4)
    demoCoin:setFPS(12)
    demoCoin:play()

    demoClicks = 0
    local button = CreateSpriteEntityInstant(T .. "button.png")
    button:setName("playButton")
    button:setXY(origin.x + w * 0.5, origin.y + h * 0.85)
    button.onClickEnd:add(function(sprite)
        demoClicks = demoClicks + 1
        if demoCoin:isPlaying() then demoCoin:stop() else demoCoin:resume() end
        demoSun:setRotationDeg(demoSun:getRotationDeg() + 30)
        sprite:setColor(0.6 + 0.4 * (demoClicks % 2), 1, 1, 1)
        WriteInfo("Demo button clicked " .. demoClicks .. " times")
    end)

    -- The sun drifts and the coin bobs, driven from Lua every frame.
    local time = 0
    demoCoin.onUpdate:add(function(coin, dt)
        time = time + dt
        coin:setY(origin.y + h * 0.45 + math.sin(time * 2) * 12)
    end)

    -- Key-framed intro, a composition and a particle fire (AnimationDemo.lua, when loaded).
    if buildAnimationDemo then buildAnimationDemo(origin, w, h) end

    -- Music, a sound button and a voice line (DemoAudio.lua, when loaded).
    if buildDemoAudio then buildDemoAudio(origin, w, h) end
end
