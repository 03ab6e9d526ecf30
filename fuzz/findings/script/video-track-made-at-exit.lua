-- A live video given a voice track by path from another entity's onDestroy while the entity tree is
-- destroyed at exit: the track that the video makes from the path is never freed (LeakSanitizer:
-- CreateVoiceTrack from VideoEntity::setVoiceTrack). From appWillClose the same call is sound.
local other = CreateEntity()
other:attachTo(getGameRoot())
local video = CreateVideoEntity("Data/Videos/Glow.webm", false)
video:attachTo(getGameRoot())
other.onDestroy:add(function() video:setVoiceTrack("Data/Sounds/Demo/voice.wav") end)
