-- An engine object taken as a notification's handler (it has a __call in its metatable): when
-- the notification fires, the binding library's "no __call operator" error leaks the class name.
local notification = CreateEntity().onChangeVisibility
notification:add(CreateFullScreenResponder())
pcall(function() notification:notify(true) end)
