-- The 3D corner of the demo (bottom right): a lit, textured cube that turns, a sphere, and a skinned arm of our
-- own (written by tools/make-demo-model.py) whose bones play an animation. A click on the arm
-- reaches a Lua handler with the picked point.

local M = "Data/Models/Demo/"

-- A texture for scripts: the one a sprite loads, the sprite itself dropped again.
local function loadTexture(path)
    local sprite = CreateSpriteEntityInstant(path)
    local texture = sprite:getTexture()
    sprite:destroy()
    return texture
end

function buildThreeDDemo()
    -- Looks down -z from the origin with a 90-degree horizontal field of view.
    demoCamera = CreateCamera()
    demoCamera:setName("demoCamera")

    local light = CreateLight()
    light:setLightType(Light.ELightTypeDirectional)
    light:setPosition(Vector3(-0.4, 0.6, 1))
    light:setAmbientColor(Colorf(0.35, 0.35, 0.35, 1))

    demoCube = CreateRenderedObject3D()
    demoCube:setName("demoCube")
    demoCube:createCube()
    demoCube:setTexture(loadTexture(M .. "crate.png"))
    -- The three stand in a row 12 units away, between the composition panel and the Chinese
    -- line of the text demo below them (the arm's swing and the cube's turn keep clear of it).
    demoCube:setPosition(Vector3(5.5, -3, -12))
    demoCube:setScale(Vector3(0.8, 0.8, 0.8))

    -- The cube turns through an effector; the sphere stands still.
    local turn = CreateAnimationEffector3D()
    turn:attachTo(demoCube)
    turn:setKey(11, 0, 0)
    turn:setKey(11, 4, 360)
    turn:setKey(10, 0, 20)
    turn:setKey(10, 2, 40)
    turn:setKey(10, 4, 20)
    turn:setMode(4)
    turn:play()

    demoSphere = CreateRenderedObject3D()
    demoSphere:setName("demoSphere")
    demoSphere:createSphere(16)
    demoSphere:setColor(0.35, 0.6, 1, 1)
    demoSphere:setPosition(Vector3(7.85, -3.1, -12))
    demoSphere:setScale(Vector3(0.7, 0.7, 0.7))

    demoArm = LoadSingle3DObject(M .. "arm.qor", "arm")
    if not demoArm then
        WriteError("Demo: the arm model could not be loaded")
        return
    end
    demoArm:setPosition(Vector3(10.65, -4.3, -12))
    local animation = Load3DAnimation(M .. "arm.anim")
    if animation then
        demoArm:getSkeleton():setAnimation(animation)
        demoArm:setMode(4)
        demoArm:setFPS(24)
        demoArm:play()
    end
    demoArmClicks = 0
    demoArm.onClickBegin:add(function(arm)
        local p = arm:getPickPosition()
        demoArmClicks = demoArmClicks + 1
        arm:setColor(0.6 + 0.4 * (demoArmClicks % 2), 1, 0.6 + 0.4 * (demoArmClicks % 2), 1)
        WriteInfo(string.format("Demo arm picked at (%.2f, %.2f, %.2f)", p.x, p.y, p.z))
    end)
end
