-- tostring of a destroyed entity, inside pcall: the process aborts.
local entity = CreateEntity()
entity:destroy()
function reproFrame(frame)
    if frame == 3 then pcall(tostring, entity) end
    return frame >= 4
end
