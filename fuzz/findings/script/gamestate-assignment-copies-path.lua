-- Another player is handed the sentinel's game state (its file's path comes with it), changes it
-- and the players are saved; the process ends before the save at exit.
local keeper = ProfilesManager:addProfile("Keeper")
keeper.gameState = ProfilesManager:getProfile("Sentinel"):getGameState()
keeper:getGameState():setState("chapter", "1", "sentinel")
ProfilesManager:save()
FuzzHost.kill()
