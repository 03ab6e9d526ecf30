-- One effector added to two entities: the first one's destruction deletes it, the second
-- updates it.
local effector = CreateAnimationEffector()
local a, b = CreateEntity(), CreateEntity()
a:addEffector(effector)
b:addEffector(effector)
effector:play()
function reproFrame(frame)
    if frame == 3 then a:destroy() end
    return frame >= 6
end
