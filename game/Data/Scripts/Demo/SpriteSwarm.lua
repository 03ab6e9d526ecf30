-- Sparks circling the sun: 240 small copies of the sun's image, all moved and turned from one
-- Lua handler every frame. They share one texture, blend mode and colour, so the renderer
-- draws the whole swarm with a single call.

function buildSpriteSwarm()
    if not demoSun then return end
    local centreX, centreY = demoSun:getX(), demoSun:getY()
    local sparks = {}
    for i = 1, 240 do
        local spark = CreateSpriteEntityInstant("Data/Textures/Demo/sun.png")
        spark:setScale(0.15)
        spark:setRespondable(false)
        sparks[i] = { sprite = spark, radius = 80 + (i % 5) * 12, angle = i * 2.399, speed = 0.4 + (i % 7) * 0.1 }
    end
    demoSun.onUpdate:add(function(sun, dt)
        for _, s in ipairs(sparks) do
            s.angle = s.angle + s.speed * dt
            s.sprite:setXY(centreX + math.cos(s.angle) * s.radius, centreY + math.sin(s.angle) * s.radius * 0.6)
            s.sprite:setRotationDeg(s.angle * 90)
        end
    end)
end
