-- The game's start: the engine calls initGame once the window and the managers exist.

local framesSeen = 0

function initGame()
    StringManager:loadStrings(STRINGS_FILE_PATH, false)
    dofile("Data/Scripts/Demo/DemoScene.lua")
    dofile("Data/Scripts/Demo/AnimationDemo.lua")
    dofile("Data/Scripts/Demo/DemoAudio.lua")
    buildDemoScene()
    dofile("Data/Scripts/Demo/SpriteSwarm.lua")
    buildSpriteSwarm()
    dofile("Data/Scripts/Demo/ThreeD.lua")
    buildThreeDDemo()
    dofile("Data/Scripts/Demo/PeripheryDemo.lua")
    buildPeripheryDemo()
    dofile("Data/Scripts/Demo/Players.lua")
    buildPlayersDemo()
    dofile("Data/Scripts/Demo/TextDemo.lua")
    buildTextDemo()
    dofile("Data/Scripts/Demo/VideoDemo.lua")
    buildVideoDemo()
    dofile("Data/Scripts/Demo/MenuDemo.lua")
    buildMenuDemo()
    WriteInfo("initGame: " .. GAME_VERSION .. ", world " .. tostring(SCR_W) .. "x" .. tostring(SCR_H))
    WriteInfo("initGame: storage at '" .. Platform:getStoragePath() .. "'")
    local window = Platform:getWindow()
    if window then
        WriteInfo("initGame: fullscreen " .. tostring(window:isFullscreen()))
    end
    Application.onScreenModeChange:add(function(fullscreen)
        WriteInfo("Screen mode changed, fullscreen " .. tostring(fullscreen))
    end)
end

function appFocusLost()
    WriteInfo("Focus lost")
end

function appFocusGain()
    WriteInfo("Focus regained")
end

function appWillClose()
    WriteInfo("appWillClose")
end
