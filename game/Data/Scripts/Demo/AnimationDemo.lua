-- The demo's animations: a key-framed intro (a star flies in, turning, growing and fading in,
-- then takes a warm tint and keeps pulsing), a composition built by a composition container from
-- its script (Compositions/DemoComposition.lua), and a campfire of particles from the record
-- made by tools/generate-demo-effects.py.

local T = "Data/Textures/Demo/"

function buildAnimationDemo(origin, w, h)
    -- The intro: position, rotation (radians), uniform scale and opacity keys. The star comes to
    -- rest left of the title, where its pulse reaches neither the title nor the menu.
    demoIntroStar = CreateSpriteEntityInstant(T .. "star.png")
    demoIntroStar:setName("introStar")
    local intro = CreateAnimationEffector()
    intro:setKey(1, 0, origin.x - 80)
    intro:setKey(1, 2.5, origin.x + w * 0.5 - 190)
    intro:setKey(2, 0, origin.y + h * 0.55)
    intro:setKey(2, 1.2, origin.y + h * 0.03)
    intro:setKey(2, 2.5, origin.y + h * 0.08)
    intro:setKey(3, 0, 0)
    intro:setKey(3, 2.5, -2 * math.pi)
    intro:setKey(5, 0, 0.3)
    intro:setKey(5, 2.5, 1.6)
    intro:setKey(4, 0, 0)
    intro:setKey(4, 1, 1)
    intro:attachTo(demoIntroStar)
    intro.onFinish:add(function()
        demoIntroStar:setColor(1, 0.8, 0.55, 1)
        -- A second effector keeps it breathing: ping-pong in a loop.
        local pulse = CreateAnimationEffector()
        pulse:setKey(5, 0, 1.6)
        pulse:setKey(5, 0.8, 1.85)
        pulse:setMode(2 + 4)
        pulse:attachTo(demoIntroStar)
        pulse:play()
    end)
    intro:play()

    -- The composition: the container runs the script; the window loops by itself.
    demoCompositions = CreateCompositionContainer("Data/Scripts/Demo/Compositions/DemoComposition.lua")
    demoCompositions:setXY(origin.x + w * 0.8, origin.y + h * 0.5)
    demoWindow = demoCompositions:getComposition("demoWindow")
    if demoWindow then demoWindow:play() end

    -- The fire: sparks added onto the scene, above the dialogue at the bottom left.
    demoFire = CreateParticleEntity()
    demoFire:setName("fire")
    if demoFire:setParticle("Data/Particles/Fire.psi", T .. "spark.png") then
        demoFire:setXY(origin.x + w * 0.35, origin.y + h * 0.72)
        demoFire:setBlend(EBlendModeColorAdd)
        demoFire:setGenerateAreaSize(50, 8)
        demoFire:fire()
    end
end
