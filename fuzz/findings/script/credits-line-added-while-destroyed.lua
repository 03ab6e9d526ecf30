-- Credits given a line from their own onDestroy: the text entity that the credits make for it is
-- never freed, nor the system font it holds (LeakSanitizer: indirect leaks from Credits::addText
-- and the system font).
local credits = CreateCredits()
credits:attachTo(getGameRoot())
credits.onDestroy:add(function(dying) dying:addPerson("name") end)
credits:destroy()
function reproFrame(frame)
    return frame >= 3
end
