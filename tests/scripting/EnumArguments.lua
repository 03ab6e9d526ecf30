-- Enumeration values scripts pass as numbers: a number outside the enumeration is refused with a
-- warning row naming the call and the value, and what the object had stays.

function tearDown()
    TestFrames.finish()
end

local outOfRange = {8, -1, 2 ^ 31 - 1}

-- Each setter: its name, a function making the object (nil when this host cannot make one), the
-- setter, the getter (nil when the script has none) and a value inside the enumeration that
-- differs from the object's first one.
local function setters()
    TestHost.writeFile(TEMP_DIR .. "fx.shader", ";vs void main() { gl_Position = ftransform(); }\n" ..
                       ";ps void main() { gl_FragColor = vec4(1.0); }\n")
    return {
        {"HCRHelpers:setDeviceType", getHCRHelpers, "setDeviceType", "getDeviceType", HCRHelpers.DEVICE_IPOD},
        {"HCRHelpers:startAds", getHCRHelpers, "startAds", nil, HCRHelpers.HCRADS_ORIGIN_TOP},
        {"RenderedObject:setBlend", CreateRenderedObject, "setBlend", "getBlend", EBlendModeOverlay},
        {"RenderedObject:setTextureMinFilteringMode", CreateRenderedObject, "setTextureMinFilteringMode",
         "getTextureMinFilteringMode", ETextureFilteringMinNearest},
        {"RenderedObject:setTextureMagFilteringMode", CreateRenderedObject, "setTextureMagFilteringMode",
         "getTextureMagFilteringMode", ETextureFilteringMagNearest},
        {"SpriteEntity:setTextureWrapMode", function() return CreateSpriteEntity("") end,
         "setTextureWrapMode", nil, 1},
        {"Light:setLightType", CreateLight, "setLightType", "getLightType", Light.ELightTypeSpot},
        {"AudioTrack:setFading", function() return CreateVoiceTrack("none.ogg") end, "setFading", nil,
         AudioTrack.EAudioFadingUp},
        {"Shader:setMatrixSemantic", function() return CreateShader("fx.shader") end, "setMatrixSemantic", nil,
         Shader.EMatrixProj},
    }
end

function testOutOfRangeEnumerationValuesAreRefusedAndChangeNothing()
    for _, case in ipairs(setters()) do
        local call, make, setter, getter, inside = case[1], case[2], case[3], case[4], case[5]
        local object = make()
        assertNotNil(object, call .. ": no object")
        local function set(value)
            if setter == "setMatrixSemantic" then return object[setter](object, "u_proj", value) end
            return object[setter](object, value)
        end
        -- The value inside is taken (so that "what the object had stays" below means something).
        if getter then assertNotEqual(inside, object[getter](object), call .. ": the first value") end
        set(inside)
        if getter then assertEqual(inside, object[getter](object), call .. ": the value inside") end
        for _, value in ipairs(outOfRange) do
            local log, ok, err = TestHost.captureLog(set, value)
            assertTrue(ok, call .. "(" .. value .. "): " .. tostring(err))
            if getter then assertEqual(inside, object[getter](object), call .. "(" .. value .. ")") end
            assertContains(log, string.format("%s: %d is out of range", call, value))
        end
        -- A value inside is taken without a row.
        local log = TestHost.captureLog(set, inside)
        assertEqual(nil, string.find(log, "out of range", 1, true), call .. ": " .. log)
    end
    getHCRHelpers():setDeviceType(HCRHelpers.DEVICE_UNKNOWN)
end
