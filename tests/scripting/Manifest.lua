-- Every script name the master registration declares, so that a name lost later fails here:
-- classes with their methods and properties (inherited ones included), free functions and
-- constants. A family that registers new names adds its rows. (The globals the application
-- publishes when it starts, such as Application, SCR_W and the game's own functions, are
-- checked by the application tests.)

-- A class's own names after those of the class whose names it all holds (its script base).
local function extending(base, own)
    local all = {}
    for _, name in ipairs(base) do all[#all + 1] = name end
    for _, name in ipairs(own) do all[#all + 1] = name end
    return all
end

local classes = {}
classes.InputResponder = {
    "discardEvent", "getCursorOverName", "getFocusCount", "getNamesChain", "isGlobalRespondable",
    "isMultiTouchable", "isRespondable", "onClickBegin", "onClickEnd", "onDragAbort", "onDragClickBegin",
    "onDragClickEnd", "onDragFinish", "onDragFocusIn", "onDragFocusKeep", "onDragFocusOut",
    "onDragRightClickBegin", "onDragRightClickEnd", "onFocusIn", "onFocusKeep", "onFocusOut", "onPress",
    "onRename", "onRightClickBegin", "onRightClickEnd", "onSlide", "setCursorOverName",
    "setHandlingChildEvents", "setMultiTouchable", "setRespondable", "setSendEventsToParent",
    "setShouldHoldFocus", "shouldHoldFocus",
}
classes.Entity = extending(classes.InputResponder, {
    "addEffector", "attachTo", "destroy", "destroyChilds", "destroyEffectors", "getChilds", "getEntityNamed",
    "getName", "getOrder", "getOrderParent", "getParent", "hasEffectors", "hasParent", "hide", "isActive",
    "isGlobalActive", "isGlobalVisible", "isOfKind", "isVisible", "onChangeActivity", "onChangeVisibility",
    "onDestroy", "onDrop", "onUpdate", "properties", "setActive", "setLocked", "setMaxOrder", "setMinOrder",
    "setName", "setOrder", "setOrderParent", "setVisible", "show", "willBeDestroyed",
})
classes.SFXTrack = extending(classes.Entity, {
    "isPlaying", "play", "stop",
})
classes.AmbientTrack = extending(classes.SFXTrack, {
    "getDuration", "getTimePosition", "getVolume", "isRepeated", "onEndTrack", "onFinish", "pause",
    "restart", "setFadeDuration", "setFading", "setFadingOnEnd", "setRepeated", "setTimePosition",
    "setVolume",
})
classes.Animation = {
    "addTrack", "getTrack", "getTrackCount",
}
classes.Effector = {
    "attachTo", "destroy", "getTarget", "isPaused", "onDestroy", "onFinish", "onStart", "pause", "play",
    "resume",
}
classes.AnimationEffector = extending(classes.Effector, {
    "getCurTime", "getLifeTimeEnd", "getLifeTimeStart", "onLifeTimeEnd", "onLifeTimeStart", "setCurTime",
    "setDestroysOnEnd", "setKey", "setKeysMode", "setLifeTime", "setMode", "setSmoothMode", "setToFinish",
    "setToStart",
})
classes.AnimationEffector3D = extending(classes.Effector, {
    "getCurTime", "getLifeTimeEnd", "getLifeTimeStart", "onLifeTimeEnd", "onLifeTimeStart", "setCurTime",
    "setDestroysOnEnd", "setKey", "setKeysMode", "setLifeTime", "setMode", "setSmoothMode", "setToFinish",
    "setToStart",
})
classes.AnimationTrack = {
    "getFramesCount", "getName",
}
classes.AudioManager = {
    "inGamePause", "inGameResume", "pause", "setAmbientVolume", "setMusicVolume", "setSoundVolume",
    "setVoiceVolume", "start",
}
classes.AudioTrack = extending(classes.SFXTrack, {
    "getDuration", "getTimePosition", "getVolume", "isRepeated", "onEndTrack", "onFinish", "pause",
    "restart", "setFadeDuration", "setFading", "setFadingOnEnd", "setRepeated", "setTimePosition",
    "setVolume",
})
classes.Bone = {
    "getFramesCount", "getID", "getName",
}
classes.Entity3D = extending(classes.Entity, {
    "getOpacity", "getPosition", "getRotation", "getScale", "setAnimationTrack", "setOpacity", "setPosition",
    "setRotation", "setRotationX", "setScale", "setScaleX", "setScaleY", "setScaleZ", "setX", "setY", "setZ",
})
classes.Camera = extending(classes.Entity3D, {
    "getAspectRatio", "getFOV", "getProjMatrix", "getViewMatrix", "getZFar", "getZNear", "recalculateShift",
    "setAspectRatio", "setFOV", "setOrthoProjection", "setPerspectiveProjection", "setXShift", "setZFar",
    "setZNear", "updatePerspectiveProjection",
})
classes.Colorf = {
    "a", "b", "g", "getA", "getB", "getG", "getR", "r",
}
classes.RenderedObject = extending(classes.Entity, {
    "calculateBoundingBoxFromChildren", "directUpdateWorldMatrix", "getBlend", "getBoundingBox", "getColor",
    "getHotSpot", "getOpacity", "getPosition", "getRotationDeg", "getRotationRad", "getScale",
    "getScrBoundingBox", "getScrOpacity", "getScrPosition", "getScrRotationDeg", "getScrRotationRad",
    "getScrScale", "getScrX", "getScrY", "getSurface", "getTexture", "getTextureMagFilteringMode",
    "getTextureMinFilteringMode", "getX", "getY", "isHitAlphaTested", "localToScreen", "screenToLocal",
    "setBlend", "setBoundingBox", "setColor", "setHitIsAlphaTested", "setHotSpot", "setIsMask",
    "setMaskInside", "setMaskObject", "setOpacity", "setPosition", "setRotationDeg", "setRotationRad",
    "setScale", "setScaleX", "setScaleY", "setScissorBox", "setScrOpacity", "setScrPosition",
    "setScrRotationDeg", "setScrRotationRad", "setScrScale", "setScrX", "setScrXY", "setScrY", "setShader",
    "setTextureMagFilteringMode", "setTextureMinFilteringMode", "setX", "setXY", "setY",
})
classes.CompositionContainer = extending(classes.RenderedObject, {
    "getComposition",
})
classes.SpriteEntity = extending(classes.RenderedObject, {
    "changeTextureRect", "getAnimationFrameSize", "getFPS", "getFrame", "getFramesCount", "getHeight",
    "getSize", "getTextureResourcePath", "getWidth", "isPlaying", "isSmoothed", "onFinish", "onStart",
    "play", "resume", "rewind", "setAnimationFrameSize", "setAnimationSize", "setFPS", "setFrame",
    "setFramesCount", "setMode", "setSize", "setSmoothed", "setTexture", "setTextureInstant",
    "setTextureRect", "setTextureWrapMode", "stop",
})
classes.CompositionElement = extending(classes.SpriteEntity, {
    "getEffector", "getParentElement", "getVideo", "isVisibleElement", "setFrameSynchronizationActive",
    "setParentElement", "setVisibleElement",
})
classes.CompositionSequence = extending(classes.CompositionElement, {
    "addElement", "getCurrentTime", "getDuration", "getElementByName", "getElementsForRender", "getSpeed",
    "isCyclic", "registerParentInfo", "setCyclic", "setDuration", "setSpeed",
})
classes.Connection = {
    "remove",
}
classes.CursorEntity = extending(classes.RenderedObject, {
    "getActiveNameCursor", "getCurrentStateName", "isHold", "isVisibleSystemCursor", "lock", "lockState",
    "removeCursor", "set", "setSpriteCursor", "setState", "setVisibleSystemCursor", "stateIsLocked",
    "unlock", "unlockState",
})
classes.FBPerson = {
    "getFacebookID", "getInviteID", "getLevel", "getName", "getPictureName", "getScore", "getUserData",
    "print",
}
classes.FaceBookHelpers = {
    "getFriendsCount", "getUserData", "inviteFriends", "login", "logout", "onFriendInfoResolved",
    "onFriendsInfoResolved", "onInvitableFriendInfoResolved", "onLogin", "onMyInfoResolved", "postMessage",
    "requestFriendsInfo", "requestInvitableFriendsInfo", "requestMyInfo", "sendLevel", "sendScore",
    "sendUserData",
}
classes.FaceBookMessage = {
    "addImage", "addText", "addURL", "destroy",
}
classes.Font = {
    "getRelativePath", "isReady",
}
classes.GameState = {
    "addState", "clear", "getPath", "getState", "hasState", "load", "removeState", "removeStateValue",
    "save", "setState",
}
classes.GameStateRecord = {
    "addValue", "get", "getSize", "hasValue",
}
classes.HCRHelpers = {
    "alreadyRatedOrDeclined", "authenticateLocalUser", "beginLogSession", "canShowRating",
    "canShowTellAFriendButton", "endLogSession", "getDeviceType", "getHcrSplashButton", "getNewsLetterSent",
    "hideAds", "hideMoreGames", "installHalcyraGamesApp", "isHalcyraGamesAppInstalled",
    "isInternetAvailable", "logAchievementEarned", "logEvent", "logGameCompleted", "logGameHintRequested",
    "logHalcyraGamesAppOverlayCancelled", "logHalcyraGamesAppOverlayShown", "logLevelFinished",
    "logLevelStart", "logMainMenuShown", "logMiniGameFinished", "logMiniGameSkipped", "logMiniGameStart",
    "logOptionsShown", "logRateMainMenuCanceled", "logStrategyGuideRequested", "logTellAFriendTapped",
    "mainMenuRate", "onInGameRatingAlertClosed", "onInGameRatingAlertOpened", "onMainMenuButtonClick",
    "onMoreGamesClosed", "onNewsLetterSentComplete", "onReloadScore", "onScoreSent", "onUserNameChanged",
    "setDeviceType", "setIpadBuild", "showAds", "showLeaderboard", "showMoreGames", "showNewsLetter",
    "showPrivacy", "showRating", "showSrategyGuide", "showSupport", "showTellAFriend", "showTerms",
    "skipAds", "startAds", "stopAds", "submitAchievement", "submitScore", "userDidSignificantEvent",
}
classes.Light = extending(classes.Entity3D, {
    "getAmbientColor", "getDiffuseColor", "getLightType", "getSpecularColor", "setAmbientColor",
    "setDiffuseColor", "setLightType", "setSpecularColor",
})
classes.Loader3D = {
    "load", "loadAnimation", "loadObject",
}
classes.MessengerHelpers = {
    "cancelAllMessages", "scheduleMessageWithDelay",
}
classes.MusicTrack = extending(classes.SFXTrack, {
    "getDuration", "getTimePosition", "getVolume", "isRepeated", "onEndTrack", "onFinish", "pause",
    "restart", "setFadeDuration", "setFading", "setFadingOnEnd", "setRepeated", "setTimePosition",
    "setVolume",
})
classes.NinePatchSpriteEntity = extending(classes.SpriteEntity, {
    "setInsets",
})
classes.Notification_AnimationEffector = {
    "add", "notify", "removeAll",
}
classes.Notification_Bool = {
    "add", "notify", "removeAll",
}
classes.Notification_Bool_String = {
    "add", "notify", "removeAll",
}
classes.Notification_CursorEntity = {
    "add", "notify", "removeAll",
}
classes.Notification_Effector = {
    "add", "notify", "removeAll",
}
classes.Notification_Entity = {
    "add", "notify", "removeAll",
}
classes.Notification_Entity_Bool = {
    "add", "notify", "removeAll",
}
classes.Notification_Entity_Float = {
    "add", "notify", "removeAll",
}
classes.Notification_Entity_ScreenFocus = {
    "add", "notify", "removeAll",
}
classes.Notification_Entity_String_String = {
    "add", "notify", "removeAll",
}
classes.Notification_FBPerson = {
    "add", "notify", "removeAll",
}
classes.Notification_Float = {
    "add", "notify", "removeAll",
}
classes.Notification_Int = {
    "add", "notify", "removeAll",
}
classes.Notification_Int_Int = {
    "add", "notify", "removeAll",
}
classes.Notification_Rendered_Rendered = {
    "add", "notify", "removeAll",
}
classes.Notification_Resource = {
    "add", "notify", "removeAll",
}
classes.Notification_String = {
    "add", "notify", "removeAll",
}
classes.Notification_String_String = {
    "add", "notify", "removeAll",
}
classes.Notification_Void = {
    "add", "removeAll",
}
classes.ParticleEntity = extending(classes.SpriteEntity, {
    "fire", "getLifetime", "getNumberOfEmissions", "getParticleAlive", "getParticleLifeMax",
    "getParticleLifeMin", "getSpeedMax", "getSpeedMin", "getSpread", "setGenerateAreaSize", "setLifetime",
    "setNumberOfEmissions", "setParticle", "setParticleLifeMax", "setParticleLifeMin", "setParticlesScale",
    "setSpeedMax", "setSpeedMin", "setSpread", "stopParticle",
})
classes.PixelsBuffer = {
    "destroy", "getHeight", "getPixel", "getWidth", "setPixel",
}
classes.Platform = {
    "callVirtualKeyboardWithFrame", "exit", "getAvailablePhysMemorySize", "getOpenFileName",
    "getRenderSystem", "getStoragePath", "getTotalPhysMemorySize", "getWindow",
    "isUsingBuiltInVirtualKeyboard", "setUseBuiltInVirtualKeyboard", "showMessageBox",
}
classes.Preferences = {
    "getMusicVolume", "getSoundVolume", "getVoiceVolume", "isFullScreen", "isShowCustomCursor",
    "isWidescreen", "setFullScreen", "setMusicVolume", "setShowCustomCursor", "setSoundVolume",
    "setVoiceVolume", "setWidescreen",
}
classes.Profile = {
    "gameState", "getGameState", "getPreferences", "name",
}
classes.ProfilesManager = {
    "addProfile", "deleteProfile", "getCurrentProfile", "getLastProfilesLoadResult", "getProfile",
    "getProfiles", "resetLastProfilesLoadResult", "save", "setCurrentProfile",
}
classes.QORApplication = {
    "getApplicationDescriptor", "getAudioManager", "getPlatform", "hideDebugInfo", "onDidFinishLaunching",
    "onScreenModeChange", "onScreenOrientationChange", "onScreenRatioChange", "showDebugInfo",
}
classes.QORApplicationDescriptor = {
    "allowScreenshots", "externalLinksEnabled", "extraContent", "forceCustomCursor",
    "optionsFullScreenEnabled", "optionsMenuButtonEnabled", "optionsMusicVolumeEnabled",
    "optionsSoundVolumeEnabled", "optionsUseCustomCursorEnabled", "optionsWideScreenEnabled",
}
classes.RTTObject = extending(classes.SpriteEntity, {
    "isManuallyUpdated", "manuallyUpdate", "setManuallyUpdated",
})
classes.Rectanglef = {
    "getCenter", "getHeight", "getLeftBottom", "getLeftTop", "getOrigin", "getRightBottom", "getRightTop",
    "getSize", "getWidth", "isInside", "setOrigin", "setSize",
}
classes.RenderSystem = {
    "enableCullingBackFace", "getCurrentCamera", "getMaxTextureSize", "isTextureNonPowerOfTwoSupport",
    "setCurrentCamera", "setTextureNonPowerOfTwoSupport",
}
classes.RenderedObject3D = extending(classes.Entity3D, {
    "addSurface", "createCube", "createSphere", "getColor", "getFPS", "getPickPosition", "getSkeleton",
    "getSurface", "getSurfaceCount", "play", "setColor", "setFPS", "setFrame", "setMode", "setSkeleton",
    "setTexture", "stop",
})
classes.Resource = {
    "getRelativePath", "isReady",
}
classes.ScreenFocus = {
    "dragClickingIsPassed", "dragFocusingIsPassed", "dragIsSticky", "finishDrag", "getClicksCount",
    "getCursor", "getDragResponder", "getHitPosition", "getHotSpot", "getHotSpotX", "getHotSpotY",
    "getLastMove", "getPointedResponder", "getScrPosition", "getScrX", "getScrY", "setDragClickingPassed",
    "setDragFocusingPassed", "setHotSpot", "setHotSpotXY", "startDrag", "startStickyDrag",
}
classes.Shader = {
    "setFloat", "setFloatByRef", "setInt", "setIntByRef", "setMatrix", "setMatrixSemantic", "setTexture",
}
classes.Skeleton = {
    "getBonesCount", "getFPS", "getFrameNotification", "getRootBone", "play", "setAnimation", "setFPS",
    "setFrame", "setMode", "stop",
}
classes.SoundTrack = extending(classes.SFXTrack, {
    "getDuration", "getTimePosition", "getVolume", "isRepeated", "onEndTrack", "onFinish", "pause",
    "restart", "setFadeDuration", "setFading", "setFadingOnEnd", "setRepeated", "setTimePosition",
    "setVolume",
})
classes.Surface = {
    "setIndices", "setTexCoords", "setVertices",
}
classes.Surface3D = {}
classes.TextEntity = extending(classes.RenderedObject, {
    "getBounds", "getFont", "getFontSize", "getHeight", "getHotSpotType", "getLettersIndent",
    "getLinesIndent", "getSize", "getText", "getTextAlignment", "refreshProperties", "setBounds", "setFont",
    "setFontSize", "setFontStyle", "setHeight", "setHotSpotType", "setLettersIndent", "setLinesIndent",
    "setText", "setTextAlignment",
})
classes.Texture = {
    "extractContent", "getOriginalHeight", "getOriginalWidth", "getRelativePath", "isReady", "updateContent",
}
classes.TouchCursorEntity = extending(classes.RenderedObject, {
    "onStateChange",
})
classes.Vector2f = {
    "angleDegToAxisX", "angleRadToAxisX", "dot", "length", "lengthSq", "normalize", "normalized",
    "rotateDeg", "rotateRad", "rotatedDeg", "rotatedRad", "x", "y",
}
classes.Vector3 = {
    "length", "lengthSq", "x", "y", "z",
}
classes.VoiceTrack = extending(classes.SFXTrack, {
    "getDuration", "getTimePosition", "getVolume", "isRepeated", "onEndTrack", "onFinish", "pause",
    "restart", "setFadeDuration", "setFading", "setFadingOnEnd", "setRepeated", "setTimePosition",
    "setVolume",
})
classes.Window = {
    "getBaseWorldRect", "getWorldCenter", "getWorldRect", "isFullscreen", "isWidescreen", "setFullscreen",
    "setWidescreen",
}
classes.XMLAttribute = {
    "GetString", "name", "value",
}
classes.XMLDocument = {
    "GetErrorId", "GetRootElement", "Load", "LoadFromResource", "Save",
}
classes.XMLElement = {
    "AddAttribute", "AddElement", "GetAttribute", "GetAttributes", "GetElements", "GetName", "GetString",
    "GetValue", "HasAttribute", "SetName", "SetValue",
}
classes.VideoEntity = extending(classes.SpriteEntity, {
    "decodeLastFrame", "dropFrame", "getAudioTrack", "getDuration", "getPath", "getSoundPath",
    "getTimePosition", "getUTexture", "getVTexture", "getWaitSoundFinish", "getYTexture", "isAlphaChannel",
    "isLooped", "onFrameChange", "pause", "setAlpha", "setAudioTrack", "setHideOnStop", "setLooped",
    "setSoftEdgesSize", "setSoundTrack", "setTime", "setVoiceTrack", "setWaitSoundFinish",
})
classes.ZoomEntity = extending(classes.SpriteEntity, {
    "performZoomToPoint", "resetZoom", "setBoundRect", "setMaxZoom", "setMinZoom",
    "setZoomAnimationProperties", "setZoomEnabled", "setZoomLimits",
})
classes.vector_Vector2f = {
    "clear", "erase", "get", "push_back", "size",
}
classes.vector_XMLAttribute = {
    "get", "size",
}
classes.vector_XMLElement = {
    "empty", "erase", "get", "push_back", "size",
}
classes.vector_composition_element = {
    "clear", "erase", "get", "push_back", "size",
}
classes.vector_entity = {
    "get", "size",
}
classes.vector_float = {
    "clear", "erase", "get", "push_back", "size",
}
classes.vector_profiles = {
    "get", "size",
}
classes.vector_string = {
    "clear", "erase", "get", "push_back", "size",
}
classes.vector_unsigned_short = {
    "clear", "erase", "get", "push_back", "size",
}

local functions = {
    "AllowDebug", "CreateAmbientTrack", "CreateAnimationEffector", "CreateAnimationEffector3D",
    "CreateCamera", "CreateCompositionContainer", "CreateCompositionElement", "CreateCompositionSequence",
    "CreateEntity", "CreateEntity3D", "CreateFaceBookMessage", "CreateLight", "CreateLoader3D",
    "CreateMusicTrack", "CreateNinePatchSpriteEntity", "CreateParticleEntity", "CreateRTTEntity",
    "CreateRenderedObject", "CreateRenderedObject3D", "CreateSFXTrack", "CreateSavedSpriteEntity",
    "CreateSavedSpriteEntityInstant", "CreateShader", "CreateSoundTrack", "CreateSpriteEntity",
    "CreateSpriteEntityInstant", "CreateTextEntity", "CreateVideoEntity", "CreateVoiceTrack", "CreateZoomEntity", "DestroyShader",
    "ExtractFileExtention", "ExtractFileName", "GetCursorEntity", "GetParentFolderPath", "Load3DAnimation",
    "Load3DObject", "LoadSingle3DObject", "LogTTFFontAvailableStyles", "ParseDirectory",
    "SetDefaultFontStyleSettings", "SetTTFFontStyleSettings", "WriteDebug", "WriteError", "WriteInfo",
    "WriteWarning", "abortDrags", "bitwise_and", "bitwise_not", "bitwise_or", "bitwise_shift_left",
    "bitwise_shift_right", "bitwise_xor", "cancelScreenFocuses", "copyResourceIntoMyDocumentsFolder",
    "copyResourceIntoMyMusicFolder", "copyResourceIntoMyPicturesFolder",
    "copySavedFileIntoMyDocumentsFolder", "copySavedFileIntoMyMusicFolder",
    "copySavedFileIntoMyPicturesFolder", "createEmptyTexture", "deleteSavedFile", "findResponderAtScrPos",
    "getEntityTexturesMemoryUsage", "getEntityTreeTexturesMemoryUsage", "getFaceBookHelpers", "getGameRoot",
    "getGrave", "getHCRHelpers", "getHandledCursor", "getHandledScreenFocus",
    "getLastResourceLoadedNotification", "getLoadingQueueIsEmptyNotification", "getMessengerHelpers",
    "getMinAlphaTestedValue", "getOnCursorInit", "getResourceFolderFiles", "getResourceFolderSubfolders",
    "getResourceLocalizationTag", "getRootDirectoryPath", "getScreenFocus", "getScreenFocusesCount",
    "getStoragePath", "getTextureMemoryUsage", "isDebugMode", "isLinesCross", "isMultiTouchEnabled",
    "isPointInSprite", "isSpriteIntersection", "isSpriteRectIntersection", "logContent", "openURL",
    "printCallStack", "reflectMeshAtLine", "reflectPointAtLine", "reflectSpriteAtLine", "renderToFile",
    "resourceExists", "saveFramebufferToFile", "saveTextureToFile", "savedFileExists",
    "setMinAlphaTestedValue", "setMultiTouchEnabled", "setResourceLocalizationTag", "setSystemScreensaver",
    "setSystemWallpaper", "triangulation", "triangulation2",
}

local constants = {
    EBlendModeDisable = 0, EBlendModeDefault = 1, EBlendModeColorMul = 2, EBlendModeColorAdd = 3,
    EBlendModePremultipliedAlpha = 4, EBlendModeOverlay = 5,
    ETextureFilteringMinNearest = 0, ETextureFilteringMinLinear = 1,
    ETextureFilteringMagNearest = 0, ETextureFilteringMagLinear = 1,
    DEFAULT_TAG_NAME = "Default",
}

-- Engine objects published as globals.
local globalObjects = {"StringManager"}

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

function testEveryGlobalObjectExists()
    for _, name in ipairs(globalObjects) do
        assertType("userdata", _G[name], name)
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
