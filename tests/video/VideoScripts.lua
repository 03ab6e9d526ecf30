-- Scripts play videos on sprites: the script class "VideoEntity" and CreateVideoEntity.

function tearDown()
    TestVideo.finish()
end

function testAScriptPlaysAVideoAndHearsItsFramesAndItsEnd()
    TestVideo.copyClip("vp8.webm")
    local video = CreateVideoEntity("Videos/vp8.webm", false)
    assertTrue(video:isOfKind(7))
    assertTrue(video:isOfKind(2))
    assertEqual("Videos/vp8.webm", video:getPath())
    assertEqual("", video:getSoundPath())
    assertFalse(video:isAlphaChannel())
    assertTrue(video:isPlaying())
    assertNear(24, video:getFPS(), 1e-3)
    assertNear(32 / 24, video:getDuration(), 0.05)
    assertEqual(64, video:getWidth())
    assertEqual(48, video:getHeight())
    -- The software path has no plane textures.
    assertNil(video:getYTexture())
    assertNil(video:getUTexture())
    assertNil(video:getVTexture())
    local frames, finished = 0, 0
    video.onFrameChange:add(function(v)
        assertEqual("Videos/vp8.webm", v:getPath())
        frames = frames + 1
    end)
    video.onFinish:add(function() finished = finished + 1 end)
    TestVideo.frame(0)
    for i = 1, 10 do TestVideo.frame(1 / 24 + 0.001) end
    assertEqual(10, frames)
    assertNear(10 / 24, video:getTimePosition(), 0.01)
    video:pause()
    assertFalse(video:isPlaying())
    TestVideo.frame(1)
    assertEqual(10, frames)
    video:play()
    for i = 1, 40 do TestVideo.frame(1 / 24 + 0.001) end
    assertEqual(31, frames)
    assertEqual(1, finished)
    assertFalse(video:isPlaying())
end

function testTheMembersSetWhatTheyName()
    TestVideo.copyClip("vp8.webm")
    local video = CreateVideoEntity("Videos/vp8.webm", false)
    video:setFPS(12)
    assertNear(12, video:getFPS(), 1e-4)
    video:setFPS(0)
    assertNear(1, video:getFPS(), 1e-6)
    -- An infinite rate counts as no rate, as 0, negative ones and NaN do: one frame a second.
    for _, fps in ipairs({math.huge, -math.huge, -5, 0 / 0}) do
        video:setFPS(12)
        video:setFPS(fps)
        assertNear(1, video:getFPS(), 1e-6, tostring(fps))
    end
    video:setLooped(true)
    assertTrue(video:isLooped())
    video:setHideOnStop(true)
    video:setWaitSoundFinish(true)
    assertTrue(video:getWaitSoundFinish())
    video:setSoftEdgesSize(Vector2f(4, 4))
    video:setSoundTrack("Sounds/hum.ogg")
    assertEqual("Sounds/hum.ogg", video:getSoundPath())
    assertNotNil(video:getAudioTrack())
    video:setVoiceTrack("Sounds/voice.ogg")
    assertEqual("Sounds/voice.ogg", video:getSoundPath())
    local track = CreateSoundTrack("Sounds/other.ogg")
    video:setAudioTrack(track)
    assertEqual(track:getName(), video:getAudioTrack():getName())
    video:setAlpha(true)
    assertTrue(video:isAlphaChannel())
    assertEqual(32, video:getWidth())
    video:setAlpha(false)
    assertEqual(64, video:getWidth())
    video:setTime(0.5)
    video:decodeLastFrame()
    video:dropFrame()
    video:stop()
    assertFalse(video:isPlaying())
end

function testBadPathsAndDestroyedVideosAreRefused()
    -- An empty path: the assertion is logged and the entity is made, inert as for an unknown
    -- format (no picture, no frames, no error).
    local empty, frames = nil, 0
    local emptyLog, ok, err = TestHost.captureLog(function()
        empty = CreateVideoEntity("", false)
        empty.onFrameChange:add(function() frames = frames + 1 end)
        assertTrue(empty:isOfKind(7))
        assertEqual("", empty:getPath())
        assertEqual(-1, empty:getDuration())
        assertEqual(0, empty:getTimePosition())
        assertFalse(empty:isLooped())
        empty:play()
        TestVideo.frame(0.1)
        empty:setTime(0.5)
        empty:stop()
    end)
    assertTrue(ok, err)
    assertContains(emptyLog, "ASSERTION FAILED - (! m_path.empty())")
    assertEqual(0, frames)
    assertEqual("game", empty:getParent():getName())
    empty:destroy()
    local log = TestHost.captureLog(function()
        local video = CreateVideoEntity("Videos/movie.avi", false)
        assertEqual(-1, video:getDuration())
        assertEqual(0, video:getTimePosition())
        video:play()
        TestVideo.frame(0.1)
    end)
    assertContains(log, "Not suported video format for video Videos/movie.avi")
    local missing = TestHost.captureLog(function() CreateVideoEntity("Videos/missing.webm", false) end)
    assertContains(missing, "createSoftwareVideo. video doesn't load: Videos/missing.webm")

    TestVideo.copyClip("vp8.webm")
    local video = CreateVideoEntity("Videos/vp8.webm", false)
    video:destroy()
    TestVideo.frame(0)
    expectError("Accessing deleted object", function() video:play() end)
    expectError("Accessing deleted object", function() video:getDuration() end)
end

-- A looped video starts its soundtrack again at each loop and never finishes: whenever the first
-- frame comes again, the track is playing from its start. The demo's window and its hum last
-- the same 2 s, so a track left alone would have ended by then.
function testALoopedVideoStartsItsSoundtrackAgainAtEachLoop()
    assertTrue(TestVideo.startAudio())
    TestVideo.copyDemoVideo("Window.webm")
    TestVideo.copyDemoVideo("WindowHum.ogg")
    local video = CreateVideoEntity("Videos/Window.webm", false)
    video:setLooped(true)
    video:setSoundTrack("Videos/WindowHum.ogg")
    video:play()
    local track = video:getAudioTrack()
    assertNear(2, track:getDuration(), 0.01)
    assertNear(2, video:getDuration(), 0.05)
    local loops, finished, furthest = {}, 0, 0
    video.onFrameChange:add(function(v)
        if v:getTimePosition() == 0 then
            loops[#loops + 1] = {playing = track:isPlaying(), position = track:getTimePosition(), before = furthest}
            furthest = 0
        else
            furthest = math.max(furthest, track:getTimePosition())
        end
    end)
    video.onFinish:add(function() finished = finished + 1 end)
    TestVideo.frame(0)
    -- Frame after frame until the picture has started over twice (a pass is 48 frames).
    local updates = 0
    while #loops < 2 and updates < 300 do
        TestVideo.frame(1 / 24)
        updates = updates + 1
    end
    assertEqual(2, #loops)
    for i, loop in ipairs(loops) do
        assertTrue(loop.before > 1.5, "loop " .. i .. ": the hum had played " .. loop.before .. " s")
        assertTrue(loop.playing, "loop " .. i .. ": the hum is playing")
        assertEqual(0, loop.position, "loop " .. i .. ": the hum starts again")
    end
    assertEqual(0, finished)
    assertTrue(video:isPlaying())
end

-- A soundtrack whose file cannot be loaded (missing here; cut short or changed while it opens in
-- the world) never plays: the picture keeps its own time instead of waiting for it, in silence.
function testAVideoWhoseSoundtrackCannotBeLoadedPlaysOnInSilence()
    assertTrue(TestVideo.startAudio())
    TestVideo.copyDemoVideo("Window.webm")
    local video = CreateVideoEntity("Videos/Window.webm", false)
    video:setSoundTrack("Videos/NoSuchHum.ogg")
    video:play()
    local shown = 0
    video.onFrameChange:add(function() shown = shown + 1 end)
    TestVideo.frame(0)
    for _ = 1, 24 do TestVideo.frame(1 / 24) end
    assertTrue(shown >= 20, "frames shown in a second: " .. shown)
    assertTrue(video:isPlaying())
    assertFalse(video:getAudioTrack():isPlaying())
end
