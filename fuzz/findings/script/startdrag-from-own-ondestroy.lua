-- An entity handed to a drag from its own destruction handler.
local sprite = CreateSpriteEntity("Data/Textures/Demo/star.png")
sprite.onDestroy:add(function(entity) getScreenFocus(0):startDrag(entity) end)
function reproFrame(frame)
    if frame == 3 then sprite:destroy() end
    return frame >= 6
end
