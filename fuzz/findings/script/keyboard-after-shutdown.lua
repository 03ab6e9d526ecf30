-- The on-screen keyboard used by a destruction handler while the application shuts down.
local keyboard = getBuiltInKeyboard()
CreateEntity().onDestroy:add(function() keyboard:isActive() end)
