-- A composition element's effector attached to another entity (Effector:attachTo).
local element = CreateCompositionElement("")
local other = CreateEntity()
element:getEffector():attachTo(other)
function reproFrame(frame)
    if frame == 3 then element:destroy() end
    return frame >= 6
end
