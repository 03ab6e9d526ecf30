-- Every script name the master registration declares, so that a name lost later fails here:
-- classes with their methods and properties (inherited ones included), free functions and
-- constants. A family that registers new names adds its rows. (The globals the application
-- publishes when it starts, such as Application, SCR_W and the game's own functions, are
-- checked by the application tests.)

local classes = {
    Colorf = {
        "a", "b", "g", "getA", "getB", "getG", "getR", "r",
    },
    Connection = {
        "remove",
    },
    Effector = {
        "attachTo", "destroy", "getTarget", "isPaused", "onDestroy", "onFinish", "onStart", "pause", "play",
        "resume",
    },
    Entity = {
        "addEffector", "attachTo", "destroy", "destroyChilds", "destroyEffectors", "discardEvent",
        "getChilds", "getCursorOverName", "getEntityNamed", "getFocusCount", "getName", "getNamesChain",
        "getOrder", "getOrderParent", "getParent", "hasEffectors", "hasParent", "hide", "isActive",
        "isGlobalActive", "isGlobalRespondable", "isGlobalVisible", "isMultiTouchable", "isOfKind",
        "isRespondable", "isVisible", "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd",
        "onDestroy", "onDragAbort", "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn",
        "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop",
        "onFocusIn", "onFocusKeep", "onFocusOut", "onPress", "onRename", "onRightClickBegin",
        "onRightClickEnd", "onSlide", "onUpdate", "properties", "setActive", "setCursorOverName",
        "setHandlingChildEvents", "setLocked", "setMaxOrder", "setMinOrder", "setMultiTouchable", "setName",
        "setOrder", "setOrderParent", "setRespondable", "setSendEventsToParent", "setShouldHoldFocus",
        "setVisible", "shouldHoldFocus", "show", "willBeDestroyed",
    },
    InputResponder = {
        "discardEvent", "getCursorOverName", "getFocusCount", "getNamesChain", "isGlobalRespondable",
        "isMultiTouchable", "isRespondable", "onClickBegin", "onClickEnd", "onDragAbort", "onDragClickBegin",
        "onDragClickEnd", "onDragFinish", "onDragFocusIn", "onDragFocusKeep", "onDragFocusOut",
        "onDragRightClickBegin", "onDragRightClickEnd", "onFocusIn", "onFocusKeep", "onFocusOut", "onPress",
        "onRename", "onRightClickBegin", "onRightClickEnd", "onSlide", "setCursorOverName",
        "setHandlingChildEvents", "setMultiTouchable", "setRespondable", "setSendEventsToParent",
        "setShouldHoldFocus", "shouldHoldFocus",
    },
    Notification_AnimationEffector = {
        "add", "notify", "removeAll",
    },
    Notification_Bool = {
        "add", "notify", "removeAll",
    },
    Notification_Bool_String = {
        "add", "notify", "removeAll",
    },
    Notification_CursorEntity = {
        "add", "notify", "removeAll",
    },
    Notification_Effector = {
        "add", "notify", "removeAll",
    },
    Notification_Entity = {
        "add", "notify", "removeAll",
    },
    Notification_Entity_Bool = {
        "add", "notify", "removeAll",
    },
    Notification_Entity_Float = {
        "add", "notify", "removeAll",
    },
    Notification_Entity_ScreenFocus = {
        "add", "notify", "removeAll",
    },
    Notification_Entity_String_String = {
        "add", "notify", "removeAll",
    },
    Notification_Float = {
        "add", "notify", "removeAll",
    },
    Notification_Int = {
        "add", "notify", "removeAll",
    },
    Notification_Int_Int = {
        "add", "notify", "removeAll",
    },
    Notification_Rendered_Rendered = {
        "add", "notify", "removeAll",
    },
    Notification_Resource = {
        "add", "notify", "removeAll",
    },
    Notification_String = {
        "add", "notify", "removeAll",
    },
    Notification_String_String = {
        "add", "notify", "removeAll",
    },
    Notification_Void = {
        "add", "removeAll",
    },
    PixelsBuffer = {
        "destroy", "getHeight", "getPixel", "getWidth", "setPixel",
    },
    Platform = {
        "callVirtualKeyboardWithFrame", "exit", "getAvailablePhysMemorySize", "getOpenFileName",
        "getRenderSystem", "getStoragePath", "getTotalPhysMemorySize", "getWindow",
        "isUsingBuiltInVirtualKeyboard", "setUseBuiltInVirtualKeyboard", "showMessageBox",
    },
    QORApplication = {
        "getApplicationDescriptor", "getPlatform", "hideDebugInfo", "onDidFinishLaunching",
        "onScreenModeChange", "onScreenOrientationChange", "onScreenRatioChange", "showDebugInfo",
    },
    QORApplicationDescriptor = {
        "allowScreenshots", "externalLinksEnabled", "extraContent", "forceCustomCursor",
        "optionsFullScreenEnabled", "optionsMenuButtonEnabled", "optionsMusicVolumeEnabled",
        "optionsSoundVolumeEnabled", "optionsUseCustomCursorEnabled", "optionsWideScreenEnabled",
    },
    Rectanglef = {
        "getCenter", "getHeight", "getLeftBottom", "getLeftTop", "getOrigin", "getRightBottom",
        "getRightTop", "getSize", "getWidth", "isInside", "setOrigin", "setSize",
    },
    RenderSystem = {
        "enableCullingBackFace", "getMaxTextureSize", "isTextureNonPowerOfTwoSupport",
        "setTextureNonPowerOfTwoSupport",
    },
    RenderedObject = {
        "addEffector", "attachTo", "calculateBoundingBoxFromChildren", "destroy", "destroyChilds",
        "destroyEffectors", "directUpdateWorldMatrix", "discardEvent", "getBlend", "getBoundingBox",
        "getChilds", "getColor", "getCursorOverName", "getEntityNamed", "getFocusCount", "getHotSpot",
        "getName", "getNamesChain", "getOpacity", "getOrder", "getOrderParent", "getParent", "getPosition",
        "getRotationDeg", "getRotationRad", "getScale", "getScrBoundingBox", "getScrOpacity",
        "getScrPosition", "getScrRotationDeg", "getScrRotationRad", "getScrScale", "getScrX", "getScrY",
        "getSurface", "getTexture", "getTextureMagFilteringMode", "getTextureMinFilteringMode", "getX",
        "getY", "hasEffectors", "hasParent", "hide", "isActive", "isGlobalActive", "isGlobalRespondable",
        "isGlobalVisible", "isHitAlphaTested", "isMultiTouchable", "isOfKind", "isRespondable", "isVisible",
        "localToScreen", "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy",
        "onDragAbort", "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn",
        "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop",
        "onFocusIn", "onFocusKeep", "onFocusOut", "onPress", "onRename", "onRightClickBegin",
        "onRightClickEnd", "onSlide", "onUpdate", "properties", "screenToLocal", "setActive", "setBlend",
        "setBoundingBox", "setColor", "setCursorOverName", "setHandlingChildEvents", "setHitIsAlphaTested",
        "setHotSpot", "setIsMask", "setLocked", "setMaskInside", "setMaskObject", "setMaxOrder",
        "setMinOrder", "setMultiTouchable", "setName", "setOpacity", "setOrder", "setOrderParent",
        "setPosition", "setRespondable", "setRotationDeg", "setRotationRad", "setScale", "setScaleX",
        "setScaleY", "setScissorBox", "setScrOpacity", "setScrPosition", "setScrRotationDeg",
        "setScrRotationRad", "setScrScale", "setScrX", "setScrXY", "setScrY", "setSendEventsToParent",
        "setShader", "setShouldHoldFocus", "setTextureMagFilteringMode", "setTextureMinFilteringMode",
        "setVisible", "setX", "setXY", "setY", "shouldHoldFocus", "show", "willBeDestroyed",
    },
    Resource = {
        "getRelativePath", "isReady",
    },
    ScreenFocus = {
        "dragClickingIsPassed", "dragFocusingIsPassed", "dragIsSticky", "finishDrag", "getClicksCount",
        "getCursor", "getDragResponder", "getHitPosition", "getHotSpot", "getHotSpotX", "getHotSpotY",
        "getLastMove", "getPointedResponder", "getScrPosition", "getScrX", "getScrY",
        "setDragClickingPassed", "setDragFocusingPassed", "setHotSpot", "setHotSpotXY", "startDrag",
        "startStickyDrag",
    },
    Shader = {
        "setFloat", "setFloatByRef", "setInt", "setIntByRef", "setMatrix", "setMatrixSemantic", "setTexture",
    },
    SpriteEntity = {
        "addEffector", "attachTo", "calculateBoundingBoxFromChildren", "changeTextureRect", "destroy",
        "destroyChilds", "destroyEffectors", "directUpdateWorldMatrix", "discardEvent",
        "getAnimationFrameSize", "getBlend", "getBoundingBox", "getChilds", "getColor", "getCursorOverName",
        "getEntityNamed", "getFPS", "getFocusCount", "getFrame", "getFramesCount", "getHeight", "getHotSpot",
        "getName", "getNamesChain", "getOpacity", "getOrder", "getOrderParent", "getParent", "getPosition",
        "getRotationDeg", "getRotationRad", "getScale", "getScrBoundingBox", "getScrOpacity",
        "getScrPosition", "getScrRotationDeg", "getScrRotationRad", "getScrScale", "getScrX", "getScrY",
        "getSize", "getSurface", "getTexture", "getTextureMagFilteringMode", "getTextureMinFilteringMode",
        "getTextureResourcePath", "getWidth", "getX", "getY", "hasEffectors", "hasParent", "hide",
        "isActive", "isGlobalActive", "isGlobalRespondable", "isGlobalVisible", "isHitAlphaTested",
        "isMultiTouchable", "isOfKind", "isPlaying", "isRespondable", "isSmoothed", "isVisible",
        "localToScreen", "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy",
        "onDragAbort", "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn",
        "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop",
        "onFinish", "onFocusIn", "onFocusKeep", "onFocusOut", "onPress", "onRename", "onRightClickBegin",
        "onRightClickEnd", "onSlide", "onStart", "onUpdate", "play", "properties", "resume", "rewind",
        "screenToLocal", "setActive", "setAnimationFrameSize", "setAnimationSize", "setBlend",
        "setBoundingBox", "setColor", "setCursorOverName", "setFPS", "setFrame", "setFramesCount",
        "setHandlingChildEvents", "setHitIsAlphaTested", "setHotSpot", "setIsMask", "setLocked",
        "setMaskInside", "setMaskObject", "setMaxOrder", "setMinOrder", "setMode", "setMultiTouchable",
        "setName", "setOpacity", "setOrder", "setOrderParent", "setPosition", "setRespondable",
        "setRotationDeg", "setRotationRad", "setScale", "setScaleX", "setScaleY", "setScissorBox",
        "setScrOpacity", "setScrPosition", "setScrRotationDeg", "setScrRotationRad", "setScrScale",
        "setScrX", "setScrXY", "setScrY", "setSendEventsToParent", "setShader", "setShouldHoldFocus",
        "setSize", "setSmoothed", "setTexture", "setTextureInstant", "setTextureMagFilteringMode",
        "setTextureMinFilteringMode", "setTextureRect", "setTextureWrapMode", "setVisible", "setX", "setXY",
        "setY", "shouldHoldFocus", "show", "stop", "willBeDestroyed",
    },
    Surface = {
        "setIndices", "setTexCoords", "setVertices",
    },
    Texture = {
        "extractContent", "getOriginalHeight", "getOriginalWidth", "getRelativePath", "isReady",
        "updateContent",
    },
    Vector2f = {
        "angleDegToAxisX", "angleRadToAxisX", "dot", "length", "lengthSq", "normalize", "normalized",
        "rotateDeg", "rotateRad", "rotatedDeg", "rotatedRad", "x", "y",
    },
    Vector3 = {
        "length", "lengthSq", "x", "y", "z",
    },
    Window = {
        "getBaseWorldRect", "getWorldCenter", "getWorldRect", "isFullscreen", "isWidescreen",
        "setFullscreen", "setWidescreen",
    },
    vector_Vector2f = {
        "clear", "erase", "get", "push_back", "size",
    },
    vector_composition_element = {
        "clear", "erase", "get", "push_back", "size",
    },
    vector_entity = {
        "get", "size",
    },
    vector_float = {
        "clear", "erase", "get", "push_back", "size",
    },
    vector_profiles = {
        "get", "size",
    },
    vector_string = {
        "clear", "erase", "get", "push_back", "size",
    },
    vector_unsigned_short = {
        "clear", "erase", "get", "push_back", "size",
    },
}

local functions = {
    "AllowDebug", "CreateEntity", "CreateRenderedObject", "CreateSavedSpriteEntity",
    "CreateSavedSpriteEntityInstant", "CreateShader", "CreateSpriteEntity", "CreateSpriteEntityInstant",
    "DestroyShader", "WriteDebug", "WriteError", "WriteInfo", "WriteWarning", "abortDrags", "bitwise_and",
    "bitwise_not", "bitwise_or", "bitwise_shift_left", "bitwise_shift_right", "bitwise_xor",
    "cancelScreenFocuses", "findResponderAtScrPos", "getEntityTexturesMemoryUsage",
    "getEntityTreeTexturesMemoryUsage", "getGameRoot", "getGrave", "getHandledScreenFocus",
    "getLastResourceLoadedNotification", "getLoadingQueueIsEmptyNotification", "getMinAlphaTestedValue",
    "getResourceFolderFiles", "getResourceFolderSubfolders", "getResourceLocalizationTag",
    "getRootDirectoryPath", "getScreenFocus", "getScreenFocusesCount", "getStoragePath",
    "getTextureMemoryUsage", "isDebugMode", "isMultiTouchEnabled", "logContent", "openURL", "printCallStack",
    "resourceExists", "savedFileExists", "setMinAlphaTestedValue", "setMultiTouchEnabled",
    "setResourceLocalizationTag",
}

local constants = {
    EBlendModeDisable = 0, EBlendModeDefault = 1, EBlendModeColorMul = 2, EBlendModeColorAdd = 3,
    EBlendModePremultipliedAlpha = 4, EBlendModeOverlay = 5,
    ETextureFilteringMinNearest = 0, ETextureFilteringMinLinear = 1,
    ETextureFilteringMagNearest = 0, ETextureFilteringMagLinear = 1,
}

local classConstants = {
    Shader = {
        EMatrixWorld = 0, EMatrixProj = 1, EMatrixView = 2, EMatrixWorldProj = 3, EMatrixWorldViewProj = 4,
        EMatrixViewProj = 5, EMatrixWorldInverseTransposed = 6,
    },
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

function testEveryConstantHasItsValue()
    for name, value in pairs(constants) do
        assertEqual(value, _G[name], name)
    end
    for className, values in pairs(classConstants) do
        for name, value in pairs(values) do
            assertEqual(value, _G[className][name], className .. "." .. name)
        end
    end
end

-- Names that are not part of the script interface.
function testRemovedNamesStayAway()
    assertNil(getRenderSystem, "getRenderSystem (scripts use Platform:getRenderSystem)")
    assertFalse(hasMember("Shader", "getRelativePath"), "Shader has no script base class")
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
