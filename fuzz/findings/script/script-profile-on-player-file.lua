-- A script profile made on the sentinel's file, emptied, made current; the players are saved
-- (and saved again at exit): the sentinel's file holds the empty state.
local path = Platform:getStoragePath() .. "data/Sentinel_state.xml"
local other = Profile("Other", path)
other:getGameState():clear()
ProfilesManager:setCurrentProfile(other)
ProfilesManager:save()
