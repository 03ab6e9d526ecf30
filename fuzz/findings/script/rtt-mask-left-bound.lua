-- A render-to-texture object used as another object's mask: drawing the mask starts a capture
-- that nothing ends, so the render system's list of targets keeps it after it is destroyed, and
-- the next capture that ends binds it again.
local mask = CreateRTTEntity(64, 64)
CreateSpriteEntity("Data/Textures/Demo/star.png"):setMaskObject(mask)
function reproFrame(frame)
    if frame == 3 then mask:destroy() end
    if frame == 5 then CreateRTTEntity(32, 32) end
    return frame >= 8
end
