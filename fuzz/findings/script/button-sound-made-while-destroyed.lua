-- A button given its focus sound by path from its own onDestroy: the SFX track that the button
-- makes from the path is never freed (LeakSanitizer: CreateSFXTrack from
-- ButtonEntity::setSFXTrackOnFocusIn; setSFXTrackOnPress leaks the same way).
local button = CreateButtonEntity("Data/Textures/Demo/button.png")
button:attachTo(getGameRoot())
button.onDestroy:add(function(dying) dying:setSFXTrackOnFocusIn("Data/Sounds/Demo/click.wav") end)
button:destroy()
function reproFrame(frame)
    return frame >= 3
end
