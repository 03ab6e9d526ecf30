-- An entity made by a destruction handler while the application shuts down.
CreateEntity().onDestroy:add(function() CreateEntity() end)
