-- A window's focus given to a control it never registered; the control is destroyed; a modal
-- window's end gives the focus back to the window.
local layer = CreateWindowLayerEntity()
local window = layer:createWindow()
local field = createTextFieldEntity()
window:switchControlFocus(field)
field:destroy()
function reproFrame(frame)
    if frame == 3 then CreateModalWindow():destroy() end
    return frame >= 6
end
