-- Scripts create tracks and sound effects, drive them through the script classes and hear
-- their ends, as the game's scripts do.

function setUp()
    AudioTestHost.start()
end

function tearDown()
    AudioTestHost.finish()
end

function testFactoriesMakeTracksOfEachKind()
    AudioTestHost.writeTone(TEMP_DIR .. "tone.ogg", 1.5, true)
    local made = {
        CreateMusicTrack("tone.ogg"), CreateAmbientTrack("tone.ogg"),
        CreateVoiceTrack("tone.ogg"), CreateSoundTrack("tone.ogg"),
    }
    for _, track in ipairs(made) do
        assertNear(1.5, track:getDuration(), 1e-6)
        assertEqual(0, track:getTimePosition())
        assertFalse(track:isPlaying())
        assertEqual("game", track:getParent():getName())
        track:setVolume(0.5)
        assertNear(0.5, track:getVolume(), 1e-6)
    end
    assertEqual(0, AudioTrack.EAudioFadingNone)
    assertEqual(1, AudioTrack.EAudioFadingUp)
    assertEqual(2, AudioTrack.EAudioFadingDown)
    local voice = made[3]
    voice:play()
    AudioTestHost.advance(0.1, 5)
    assertTrue(voice:isPlaying())
    assertNear(0.5, voice:getTimePosition(), 1e-3)
    voice:pause()
    assertTrue(voice:isPlaying())
    voice:setTimePosition(1.0)
    assertNear(1.0, voice:getTimePosition(), 1e-3)
    voice:setRepeated(true)
    assertTrue(voice:isRepeated())
    voice:setFadingOnEnd(true)
    voice:setFadeDuration(0.01)
    voice:setFading(AudioTrack.EAudioFadingDown)
    voice:restart()
    voice:stop()
end

function testTheEndIsHeardOnceUnderBothNames()
    AudioTestHost.writeTone(TEMP_DIR .. "line.wav", 0.4, false)
    local voice = CreateVoiceTrack("line.wav")
    local heard = {}
    voice.onEndTrack:add(function() heard[#heard + 1] = "onEndTrack" end)
    voice.onFinish:add(function() heard[#heard + 1] = "onFinish" end)
    voice:play()
    AudioTestHost.advance(0.1, 10)
    assertEqual("onEndTrack onFinish", table.concat(heard, " "))
    assertFalse(voice:isPlaying())
end

function testAudioManagerMethodsReachTheManager()
    AudioTestHost.writeTone(TEMP_DIR .. "fx.wav", 0.5, false)
    AudioManager:setSoundVolume(0.25)
    AudioManager:setMusicVolume(-1)
    AudioManager:setAmbientVolume(0.5)
    AudioManager:setVoiceVolume(0.75)
    assertNear(0.25, AudioTestHost.soundVolume(), 1e-6)
    assertNear(1.0, AudioTestHost.musicVolume(), 1e-6)
    local sound = CreateSoundTrack("fx.wav")
    sound:play()
    AudioManager:inGamePause()
    AudioTestHost.advance(0.1, 2)
    assertNear(0.0, sound:getTimePosition(), 1e-3)
    AudioManager:inGameResume()
    AudioTestHost.advance(0.1, 2)
    assertNear(0.2, sound:getTimePosition(), 1e-3)
    AudioManager:pause()
    AudioManager:start()
end

function testSoundEffectsPlayAndStop()
    AudioTestHost.writeTone(TEMP_DIR .. "click.wav", 0.5, false)
    local click = CreateSFXTrack("click.wav")
    assertFalse(click:isPlaying())
    click:play()
    assertTrue(click:isPlaying())
    click:stop()
    assertFalse(click:isPlaying())
    click:destroy()
    AudioTestHost.advance(0.0, 1)
    expectError("Accessing deleted object", function() click:play() end)
end

-- Times no track can go to leave it where it is: infinite and not-a-number times are refused
-- with one warning row each, times past the end (up to ones no byte count can hold) change
-- nothing; a negative time goes to the start.
function testTimePositionsOutOfReachLeaveTheTrackWhereItIs()
    AudioTestHost.writeTone(TEMP_DIR .. "tone.ogg", 1.5, true)
    local tracks = {
        CreateMusicTrack("tone.ogg"), CreateAmbientTrack("tone.ogg"),
        CreateVoiceTrack("tone.ogg"), CreateSoundTrack("tone.ogg"),
    }
    local cases = {
        {math.huge, 1}, {-math.huge, 1}, {0 / 0, 1},
        {1e300, 0}, {2 ^ 62, 0}, {1e15, 0}, {1.6, 0},
    }
    for _, track in ipairs(tracks) do
        for _, case in ipairs(cases) do
            local time, warnings = case[1], case[2]
            track:setTimePosition(0.5)
            local log = TestHost.captureLog(function() track:setTimePosition(time) end)
            assertNear(0.5, track:getTimePosition(), 1e-3, tostring(time))
            assertEqual(warnings, countOf(log, "AudioTrack::setTimePosition"), tostring(time) .. ": " .. log)
        end
        track:setTimePosition(-2)
        assertNear(0, track:getTimePosition(), 1e-3)
    end
end
