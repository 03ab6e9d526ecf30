-- == with a destroyed entity, inside pcall: the process aborts.
local a, b = CreateEntity(), CreateEntity()
a:destroy()
function reproFrame(frame)
    if frame == 3 then pcall(function() return a == b end) end
    return frame >= 4
end
