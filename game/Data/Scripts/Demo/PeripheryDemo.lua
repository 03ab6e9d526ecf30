-- The demo's periphery corner: a nine-patch panel that keeps breathing in size with a zoomable
-- picture in it (each click zooms in about the clicked point, the third click zooms back out),
-- a camera button that renders the whole scene into a PNG in the player's folder, and a star
-- button that opens the credits screen (a click anywhere on it returns).

local T = "Data/Textures/Demo/"

demoPicturesSaved = 0

-- Renders the scene (the game root and everything under it) at the world's size into
-- "pictures/demo-<n>.png" under the storage folder; returns the relative name or nil.
function saveDemoPicture(width, height)
    demoPicturesSaved = demoPicturesSaved + 1
    local name = "pictures/demo-" .. demoPicturesSaved .. ".png"
    if renderToFile(getGameRoot(), name, Vector2f(width, height)) then
        WriteInfo("Demo picture saved to '" .. getStoragePath() .. name .. "'")
        return name
    end
    WriteError("Demo picture could not be saved")
    return nil
end

-- The credits over a dark backdrop that covers the window; a click on the backdrop closes them.
function openDemoCredits()
    if demoCreditsScreen then return end
    local world = demoWorldRect()
    local origin, w, h = world:getLeftTop(), world:getWidth(), world:getHeight()
    local backdrop = CreateSpriteEntity("")
    backdrop:setName("creditsBackdrop")
    backdrop:setSize(Vector2f(w, h))
    backdrop:setXY(origin.x + w / 2, origin.y + h / 2)
    backdrop:setColor(0.02, 0.03, 0.08, 0.94)
    backdrop:setOrder(100)
    local credits = CreateCredits()
    credits:attachTo(backdrop)
    credits:setAreaSize(720, math.floor(h * 0.85))
    credits:setSpeed(6)
    credits.onSlideEnd:add(function() WriteInfo("Credits: the list went by once") end)
    backdrop.onClickEnd:add(function() closeDemoCredits() end)
    demoCreditsScreen = backdrop
    WriteInfo("Credits opened")
end

function closeDemoCredits()
    if not demoCreditsScreen then return end
    demoCreditsScreen:destroy()
    demoCreditsScreen = nil
    WriteInfo("Credits closed")
end

function buildPeripheryDemo()
    local world = demoWorldRect()
    local origin, w, h = world:getLeftTop(), world:getWidth(), world:getHeight()
    -- The panel's mesh starts at its position (its top-left corner); the cuts keep the 12-pixel
    -- bronze frame whatever its size.
    local panel = CreateNinePatchSpriteEntity(T .. "panel9.png")
    panel:setName("demoPanel")
    panel:setInsets(12, 12, 36, 36)
    panel:setXY(origin.x + 24, origin.y + 24)
    panel:setSize(Vector2f(300, 236))
    local time = 0
    panel.onUpdate:add(function(p, dt)
        time = time + dt
        p:setSize(Vector2f(300 + 40 * math.sin(time * 0.8), 236 + 24 * math.sin(time * 1.1)))
    end)

    -- The picture sits in a clipped frame inside the panel; the zoom keeps the frame covered.
    local frame = CreateSpriteEntity("")
    frame:setName("demoZoomFrame")
    frame:setXY(origin.x + 24 + 150, origin.y + 24 + 118)
    frame:setScissorBox(Vector2f(-128, -96), Vector2f(128, 96))
    demoZoom = CreateZoomEntity(T .. "landscape.png")
    demoZoom:setName("demoZoom")
    demoZoom:attachTo(frame)
    demoZoom:setBoundRect(Rectanglef(-128, -96, 256, 192))
    demoZoom:setZoomLimits(1, 3)
    demoZoom.onClickEnd:add(function(zoom, focus)
        local point = frame:screenToLocal(focus:getScrPosition())
        local scale = zoom:getScale().x
        zoom:performZoomToPoint(point, scale < 2.5 and math.floor(scale + 1.5) or 1)
    end)

    local camera = CreateSpriteEntityInstant(T .. "camera_button.png")
    camera:setName("savePictureButton")
    camera:setXY(origin.x + 24 + 150, origin.y + 24 + 236 + 40)
    camera.onClickEnd:add(function()
        saveDemoPicture(w, h)
    end)

    local creditsButton = CreateSpriteEntityInstant(T .. "credits_button.png")
    creditsButton:setName("creditsButton")
    creditsButton:setXY(origin.x + 24 + 150 + 100, origin.y + 24 + 236 + 40)
    creditsButton.onClickEnd:add(function()
        openDemoCredits()
    end)
end

-- For automated runs: QOR_DEMO_SAVE_PICTURE=1 saves one picture of the scene after a few frames,
-- as a click on the camera button would.
if os.getenv("QOR_DEMO_SAVE_PICTURE") == "1" then
    local framesLeft = 10
    getGameRoot().onUpdate:add(function(root)
        framesLeft = framesLeft - 1
        if framesLeft == 0 then
            local world = demoWorldRect()
            saveDemoPicture(world:getWidth(), world:getHeight())
        end
    end)
end
