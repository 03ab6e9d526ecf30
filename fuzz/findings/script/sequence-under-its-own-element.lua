-- A sequence attached under one of its own elements: updating the element reaches the sequence,
-- which updates its elements again, without end (a stack overflow).
local sequence = CreateCompositionSequence()
local element = CreateCompositionElement("")
sequence:addElement(element)
sequence:setDuration(1)
element:attachTo(getGameRoot())
sequence:attachTo(element)
function reproFrame(frame)
    return frame >= 3
end
