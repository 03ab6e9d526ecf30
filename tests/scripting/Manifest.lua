-- Everything the master registration has declared so far, by name. A family that registers
-- new classes or functions adds its rows here.

local classes = {
    Connection = {"remove"},
    Notification_Void = {"add", "removeAll"},
    Notification_Float = {"add", "removeAll", "notify"},
    Notification_Bool = {"add", "removeAll", "notify"},
    Notification_String = {"add", "removeAll", "notify"},
    Notification_Int = {"add", "removeAll", "notify"},
    Notification_Int_Int = {"add", "removeAll", "notify"},
    Notification_Bool_String = {"add", "removeAll", "notify"},
    Notification_String_String = {"add", "removeAll", "notify"},
    Notification_Entity = {"add", "removeAll", "notify"},
    Notification_Entity_String_String = {"add", "removeAll", "notify"},
    Notification_Effector = {"add", "removeAll", "notify"},
    Notification_CursorEntity = {"add", "removeAll", "notify"},
    Notification_Rendered_Rendered = {"add", "removeAll", "notify"},
    Notification_Entity_ScreenFocus = {"add", "removeAll", "notify"},
    Notification_Entity_Float = {"add", "removeAll", "notify"},
    Notification_Entity_Bool = {"add", "removeAll", "notify"},
    Notification_Resource = {"add", "removeAll", "notify"},
    Notification_AnimationEffector = {"add", "removeAll", "notify"},
    QORApplicationDescriptor = {},
    CursorEntity = {"setSpriteCursor", "removeCursor", "setState", "set", "lockState", "lock", "unlockState", "unlock",
                    "stateIsLocked", "isHold", "setVisibleSystemCursor", "isVisibleSystemCursor",
                    "getCurrentStateName", "getActiveNameCursor"},
    Preferences = {"getMusicVolume", "setMusicVolume", "getSoundVolume", "setSoundVolume", "getVoiceVolume",
                   "setVoiceVolume", "isFullScreen", "setFullScreen", "isWidescreen", "setWidescreen",
                   "isShowCustomCursor", "setShowCustomCursor"},
    GameStateRecord = {"addValue", "hasValue", "getSize", "get"},
    GameState = {"addState", "setState", "hasState", "getState", "removeState", "removeStateValue", "clear", "getPath",
                 "save", "load"},
    Profile = {"getGameState", "getPreferences"},
    ProfilesManager = {"getProfiles", "getLastProfilesLoadResult", "resetLastProfilesLoadResult", "getCurrentProfile",
                       "setCurrentProfile", "getProfile", "addProfile", "deleteProfile", "save"},
    Resource = {"getRelativePath", "isReady"},
    vector_composition_element = {"get", "size", "push_back", "erase", "clear"},
    vector_entity = {"get", "size"},
    vector_profiles = {"get", "size"},
    vector_unsigned_short = {"push_back", "get", "size", "erase", "clear"},
    vector_Vector2f = {"push_back", "get", "size", "erase", "clear"},
    vector_float = {"push_back", "get", "size", "erase", "clear"},
    vector_string = {"push_back", "get", "size", "erase", "clear"},
    Colorf = {"getR", "getG", "getB", "getA"},
    Rectanglef = {"getLeftTop", "getOrigin", "getLeftBottom", "getRightBottom", "getRightTop", "getWidth",
                  "getHeight", "getSize", "getCenter", "isInside", "setOrigin", "setSize"},
    Vector3 = {"lengthSq", "length"},
    Vector2f = {"lengthSq", "length", "angleRadToAxisX", "angleDegToAxisX", "dot", "normalize", "normalized",
                "rotateRad", "rotatedRad", "rotateDeg", "rotatedDeg"},
}

local functions = {
    "AllowDebug", "WriteDebug", "WriteInfo", "WriteWarning", "WriteError",
    "bitwise_and", "bitwise_or", "bitwise_xor", "bitwise_not", "bitwise_shift_left", "bitwise_shift_right",
    "printCallStack", "isDebugMode",
    "getStoragePath", "getRootDirectoryPath", "savedFileExists", "resourceExists", "getResourceFolderSubfolders",
    "getResourceFolderFiles", "getResourceLocalizationTag", "setResourceLocalizationTag", "getTextureMemoryUsage",
    "getLastResourceLoadedNotification", "getLoadingQueueIsEmptyNotification",
    "getEntityTexturesMemoryUsage", "getEntityTreeTexturesMemoryUsage",
    "getHandledCursor", "GetCursorEntity", "getOnCursorInit",
}

local function keyCodes()
    local keys = {
        QORK_ESCAPE = 27, QORK_BACKSPACE = 8, QORK_TAB = 9, QORK_ENTER = 13, QORK_SPACE = 32, QORK_PGUP = 33,
        QORK_PGDN = 34, QORK_HOME = 36, QORK_END = 35, QORK_INSERT = 45, QORK_DELETE = 46, QORK_LEFT = 37,
        QORK_UP = 38, QORK_RIGHT = 39, QORK_DOWN = 40, QORK_MULTIPLY = 106, QORK_DIVIDE = 111, QORK_ADD = 107,
        QORK_SUBTRACT = 109, QORK_DECIMAL = 110,
    }
    for digit = 0, 9 do keys["QORK_" .. digit] = 48 + digit end
    for code = 65, 90 do keys["QORK_" .. string.char(code)] = code end
    for f = 1, 12 do keys["QORK_F" .. f] = 111 + f end
    return keys
end

local function hasMember(className, member)
    return TestHost.classMembers(_G[className])[member] == true
end

function testEveryClassExistsWithItsMethods()
    for className, methods in pairs(classes) do
        assertEqual("userdata", type(_G[className]), className)
        for _, method in ipairs(methods) do
            assertTrue(hasMember(className, method), className .. ":" .. method)
        end
    end
end

function testVoidNotificationHasNoNotify()
    assertTrue(hasMember("Notification_Void", "add"))
    assertFalse(hasMember("Notification_Void", "notify"))
end

function testEveryFunctionExists()
    for _, name in ipairs(functions) do
        assertType("function", _G[name], name)
    end
end

function testKeyCodes()
    local keys = keyCodes()
    local count = 0
    for name, value in pairs(keys) do
        assertEqual(value, _G[name], name)
        count = count + 1
    end
    assertEqual(68, count)
    local registered = 0
    for name in pairs(_G) do
        if type(name) == "string" and name:sub(1, 5) == "QORK_" then registered = registered + 1 end
    end
    assertEqual(68, registered, "no key constant beyond the list")
end

function testPlatformFlags()
    assertEqual(true, OS_WIN32)
    assertEqual(true, OS_DESKTOP)
    assertEqual(true, OS_LINUX)
end

function testStandardLibraries()
    for _, name in ipairs({"package", "table", "io", "os", "string", "math", "debug", "coroutine"}) do
        assertType("table", _G[name], name)
    end
    assertType("function", debug.traceback)
    assertType("function", debug.getlocal)
end
