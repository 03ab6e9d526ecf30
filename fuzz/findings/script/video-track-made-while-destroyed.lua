-- A video given a voice track by path from its own onDestroy: the track that the video makes from
-- the path is never freed (LeakSanitizer: CreateVoiceTrack from VideoEntity::setVoiceTrack). The
-- same call on a live video from another entity's onDestroy while the tree is destroyed at exit
-- leaks the same way.
local video = CreateVideoEntity("Data/Videos/Glow.webm", false)
video:attachTo(getGameRoot())
video.onDestroy:add(function(dying) dying:setVoiceTrack("Data/Sounds/Demo/voice.wav") end)
video:destroy()
function reproFrame(frame)
    return frame >= 3
end
