-- The demo's periphery corner: a nine-patch panel that keeps breathing in size with a zoomable
-- picture in it (each click zooms in about the clicked point, the third click zooms back out)
-- and a camera button that renders the whole scene into a PNG in the player's folder.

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
