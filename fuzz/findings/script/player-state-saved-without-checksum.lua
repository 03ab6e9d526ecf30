-- Another player is current; the sentinel's own game state is saved through the script method
-- (a state file without its checksum); the save at exit leaves the unchanged sentinel's file.
ProfilesManager:setCurrentProfile(ProfilesManager:addProfile("Other"))
ProfilesManager:getProfile("Sentinel"):getGameState():save()
