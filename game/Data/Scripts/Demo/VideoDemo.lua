-- The demo's videos: a lit window whose light flickers (a looping WebM on a sprite, with a hum as
-- its soundtrack, restarted at every loop) and a pulsing glow over the campfire (an alpha video:
-- colour on the left half of each frame, opacity on the right half).

local V = "Data/Videos/"

function buildVideoDemo()
    local world = demoWorldRect()
    local origin = world:getLeftTop()
    local w, h = world:getWidth(), world:getHeight()

    demoWindowVideo = CreateVideoEntity(V .. "Window.webm", false)
    demoWindowVideo:setName("demoWindowVideo")
    demoWindowVideo:setXY(origin.x + w * 0.66, origin.y + h * 0.4)
    demoWindowVideo:setScale(1.25)
    demoWindowVideo:setLooped(true)
    demoWindowVideo:setSoundTrack(V .. "WindowHum.ogg")
    demoWindowVideo:play()
    demoWindowLoops = 0
    demoWindowVideo.onFrameChange:add(function(video)
        if video:getTimePosition() == 0 then demoWindowLoops = demoWindowLoops + 1 end
    end)

    demoGlowVideo = CreateVideoEntity(V .. "Glow.webm", true)
    demoGlowVideo:setName("demoGlowVideo")
    demoGlowVideo:setXY(origin.x + w * 0.35, origin.y + h * 0.68)
    demoGlowVideo:setScale(1.6)
    demoGlowVideo:setLooped(true)
    demoGlowVideo:setOrder(5)
    WriteInfo("Video demo: window " .. demoWindowVideo:getWidth() .. "x" .. demoWindowVideo:getHeight() ..
        ", glow " .. demoGlowVideo:getWidth() .. "x" .. demoGlowVideo:getHeight())
end
