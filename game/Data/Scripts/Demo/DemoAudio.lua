-- The demo's sound: a music loop that fades in, a sound button that clicks and fades the music
-- out or back in, and a voice line whose end the script hears (the sun answers it).

local S = "Data/Sounds/Demo/"

function buildDemoAudio(origin, w, h)
    -- Music loops and fades in over its 2 seconds.
    demoMusic = CreateMusicTrack(S .. "music.wav")
    demoMusic:setName("demoMusic")
    demoMusic:setRepeated(true)
    demoMusic:setVolume(0.8)
    demoMusic:play()

    -- The sound button: a smaller, tinted copy of the play button at the bottom left.
    demoClick = CreateSFXTrack(S .. "click.wav")
    local soundButton = CreateSpriteEntityInstant("Data/Textures/Demo/button.png")
    soundButton:setName("soundButton")
    -- Above the dialogue's lines, not behind them.
    soundButton:setXY(origin.x + w * 0.12, origin.y + h * 0.76)
    soundButton:setScale(0.6)
    soundButton:setColor(0.7, 0.9, 1, 1)
    demoSoundClicks = 0
    soundButton.onClickEnd:add(function(sprite)
        demoSoundClicks = demoSoundClicks + 1
        demoClick:play()
        -- stop fades the music out over 2 seconds; play fades it in again.
        if demoMusic:isPlaying() then demoMusic:stop() else demoMusic:play() end
        sprite:setColor(0.7 + 0.3 * (demoSoundClicks % 2), 0.9, 1, 1)
        WriteInfo("Demo sound button clicked " .. demoSoundClicks .. " times")
    end)

    -- A voice line; when it ends, the sun turns and the script says so.
    demoVoiceEnded = 0
    demoVoice = CreateVoiceTrack(S .. "voice.wav")
    demoVoice:setName("demoVoice")
    demoVoice.onEndTrack:add(function()
        demoVoiceEnded = demoVoiceEnded + 1
        if demoSun then demoSun:setRotationDeg(demoSun:getRotationDeg() + 45) end
        WriteInfo("Demo voice line finished")
    end)
    demoVoice:play()
end
