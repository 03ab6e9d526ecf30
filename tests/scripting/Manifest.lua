-- Every script name the master registration declares, so that a name lost later fails here:
-- classes with their methods and properties (inherited ones included), free functions and
-- constants. A family that registers new names adds its rows. (The globals the application
-- publishes when it starts, such as Application, SCR_W and the game's own functions, are
-- checked by the application tests.)

local classes = {
    AmbientTrack = {
        "addEffector", "attachTo", "destroy", "destroyChilds", "destroyEffectors", "discardEvent",
        "getChilds", "getCursorOverName", "getDuration", "getEntityNamed", "getFocusCount", "getName",
        "getNamesChain", "getOrder", "getOrderParent", "getParent", "getTimePosition", "getVolume",
        "hasEffectors", "hasParent", "hide", "isActive", "isGlobalActive", "isGlobalRespondable",
        "isGlobalVisible", "isMultiTouchable", "isOfKind", "isPlaying", "isRepeated", "isRespondable",
        "isVisible", "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy",
        "onDragAbort", "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn",
        "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop",
        "onEndTrack", "onFinish", "onFocusIn", "onFocusKeep", "onFocusOut", "onPress", "onRename",
        "onRightClickBegin", "onRightClickEnd", "onSlide", "onUpdate", "pause", "play", "properties",
        "restart", "setActive", "setCursorOverName", "setFadeDuration", "setFading", "setFadingOnEnd",
        "setHandlingChildEvents", "setLocked", "setMaxOrder", "setMinOrder", "setMultiTouchable", "setName",
        "setOrder", "setOrderParent", "setRepeated", "setRespondable", "setSendEventsToParent",
        "setShouldHoldFocus", "setTimePosition", "setVisible", "setVolume", "shouldHoldFocus", "show",
        "stop", "willBeDestroyed",
    },
    Animation = {
        "addTrack", "getTrack", "getTrackCount",
    },
    AnimationEffector = {
        "attachTo", "destroy", "getCurTime", "getLifeTimeEnd", "getLifeTimeStart", "getTarget", "isPaused",
        "onDestroy", "onFinish", "onLifeTimeEnd", "onLifeTimeStart", "onStart", "pause", "play", "resume",
        "setCurTime", "setDestroysOnEnd", "setKey", "setKeysMode", "setLifeTime", "setMode", "setSmoothMode",
        "setToFinish", "setToStart",
    },
    AnimationEffector3D = {
        "attachTo", "destroy", "getCurTime", "getLifeTimeEnd", "getLifeTimeStart", "getTarget", "isPaused",
        "onDestroy", "onFinish", "onLifeTimeEnd", "onLifeTimeStart", "onStart", "pause", "play", "resume",
        "setCurTime", "setDestroysOnEnd", "setKey", "setKeysMode", "setLifeTime", "setMode", "setSmoothMode",
        "setToFinish", "setToStart",
    },
    AnimationTrack = {
        "getFramesCount", "getName",
    },
    AudioManager = {
        "inGamePause", "inGameResume", "pause", "setAmbientVolume", "setMusicVolume", "setSoundVolume",
        "setVoiceVolume", "start",
    },
    AudioTrack = {
        "addEffector", "attachTo", "destroy", "destroyChilds", "destroyEffectors", "discardEvent",
        "getChilds", "getCursorOverName", "getDuration", "getEntityNamed", "getFocusCount", "getName",
        "getNamesChain", "getOrder", "getOrderParent", "getParent", "getTimePosition", "getVolume",
        "hasEffectors", "hasParent", "hide", "isActive", "isGlobalActive", "isGlobalRespondable",
        "isGlobalVisible", "isMultiTouchable", "isOfKind", "isPlaying", "isRepeated", "isRespondable",
        "isVisible", "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy",
        "onDragAbort", "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn",
        "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop",
        "onEndTrack", "onFinish", "onFocusIn", "onFocusKeep", "onFocusOut", "onPress", "onRename",
        "onRightClickBegin", "onRightClickEnd", "onSlide", "onUpdate", "pause", "play", "properties",
        "restart", "setActive", "setCursorOverName", "setFadeDuration", "setFading", "setFadingOnEnd",
        "setHandlingChildEvents", "setLocked", "setMaxOrder", "setMinOrder", "setMultiTouchable", "setName",
        "setOrder", "setOrderParent", "setRepeated", "setRespondable", "setSendEventsToParent",
        "setShouldHoldFocus", "setTimePosition", "setVisible", "setVolume", "shouldHoldFocus", "show",
        "stop", "willBeDestroyed",
    },
    Bone = {
        "getFramesCount", "getID", "getName",
    },
    Camera = {
        "addEffector", "attachTo", "destroy", "destroyChilds", "destroyEffectors", "discardEvent",
        "getAspectRatio", "getChilds", "getCursorOverName", "getEntityNamed", "getFOV", "getFocusCount",
        "getName", "getNamesChain", "getOpacity", "getOrder", "getOrderParent", "getParent", "getPosition",
        "getProjMatrix", "getRotation", "getScale", "getViewMatrix", "getZFar", "getZNear", "hasEffectors",
        "hasParent", "hide", "isActive", "isGlobalActive", "isGlobalRespondable", "isGlobalVisible",
        "isMultiTouchable", "isOfKind", "isRespondable", "isVisible", "onChangeActivity",
        "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy", "onDragAbort", "onDragClickBegin",
        "onDragClickEnd", "onDragFinish", "onDragFocusIn", "onDragFocusKeep", "onDragFocusOut",
        "onDragRightClickBegin", "onDragRightClickEnd", "onDrop", "onFocusIn", "onFocusKeep", "onFocusOut",
        "onPress", "onRename", "onRightClickBegin", "onRightClickEnd", "onSlide", "onUpdate", "properties",
        "recalculateShift", "setActive", "setAnimationTrack", "setAspectRatio", "setCursorOverName",
        "setFOV", "setHandlingChildEvents", "setLocked", "setMaxOrder", "setMinOrder", "setMultiTouchable",
        "setName", "setOpacity", "setOrder", "setOrderParent", "setOrthoProjection",
        "setPerspectiveProjection", "setPosition", "setRespondable", "setRotation", "setRotationX",
        "setScale", "setScaleX", "setScaleY", "setScaleZ", "setSendEventsToParent", "setShouldHoldFocus",
        "setVisible", "setX", "setXShift", "setY", "setZ", "setZFar", "setZNear", "shouldHoldFocus", "show",
        "updatePerspectiveProjection", "willBeDestroyed",
    },
    Colorf = {
        "a", "b", "g", "getA", "getB", "getG", "getR", "r",
    },
    CompositionContainer = {
        "addEffector", "attachTo", "calculateBoundingBoxFromChildren", "destroy", "destroyChilds",
        "destroyEffectors", "directUpdateWorldMatrix", "discardEvent", "getBlend", "getBoundingBox",
        "getChilds", "getColor", "getComposition", "getCursorOverName", "getEntityNamed", "getFocusCount",
        "getHotSpot", "getName", "getNamesChain", "getOpacity", "getOrder", "getOrderParent", "getParent",
        "getPosition", "getRotationDeg", "getRotationRad", "getScale", "getScrBoundingBox", "getScrOpacity",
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
    CompositionElement = {
        "addEffector", "attachTo", "calculateBoundingBoxFromChildren", "changeTextureRect", "destroy",
        "destroyChilds", "destroyEffectors", "directUpdateWorldMatrix", "discardEvent",
        "getAnimationFrameSize", "getBlend", "getBoundingBox", "getChilds", "getColor", "getCursorOverName",
        "getEffector", "getEntityNamed", "getFPS", "getFocusCount", "getFrame", "getFramesCount",
        "getHeight", "getHotSpot", "getName", "getNamesChain", "getOpacity", "getOrder", "getOrderParent",
        "getParent", "getParentElement", "getPosition", "getRotationDeg", "getRotationRad", "getScale",
        "getScrBoundingBox", "getScrOpacity", "getScrPosition", "getScrRotationDeg", "getScrRotationRad",
        "getScrScale", "getScrX", "getScrY", "getSize", "getSurface", "getTexture",
        "getTextureMagFilteringMode", "getTextureMinFilteringMode", "getTextureResourcePath", "getVideo",
        "getWidth", "getX", "getY", "hasEffectors", "hasParent", "hide", "isActive", "isGlobalActive",
        "isGlobalRespondable", "isGlobalVisible", "isHitAlphaTested", "isMultiTouchable", "isOfKind",
        "isPlaying", "isRespondable", "isSmoothed", "isVisible", "isVisibleElement", "localToScreen",
        "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy", "onDragAbort",
        "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn", "onDragFocusKeep",
        "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop", "onFinish", "onFocusIn",
        "onFocusKeep", "onFocusOut", "onPress", "onRename", "onRightClickBegin", "onRightClickEnd",
        "onSlide", "onStart", "onUpdate", "play", "properties", "resume", "rewind", "screenToLocal",
        "setActive", "setAnimationFrameSize", "setAnimationSize", "setBlend", "setBoundingBox", "setColor",
        "setCursorOverName", "setFPS", "setFrame", "setFrameSynchronizationActive", "setFramesCount",
        "setHandlingChildEvents", "setHitIsAlphaTested", "setHotSpot", "setIsMask", "setLocked",
        "setMaskInside", "setMaskObject", "setMaxOrder", "setMinOrder", "setMode", "setMultiTouchable",
        "setName", "setOpacity", "setOrder", "setOrderParent", "setParentElement", "setPosition",
        "setRespondable", "setRotationDeg", "setRotationRad", "setScale", "setScaleX", "setScaleY",
        "setScissorBox", "setScrOpacity", "setScrPosition", "setScrRotationDeg", "setScrRotationRad",
        "setScrScale", "setScrX", "setScrXY", "setScrY", "setSendEventsToParent", "setShader",
        "setShouldHoldFocus", "setSize", "setSmoothed", "setTexture", "setTextureInstant",
        "setTextureMagFilteringMode", "setTextureMinFilteringMode", "setTextureRect", "setTextureWrapMode",
        "setVisible", "setVisibleElement", "setX", "setXY", "setY", "shouldHoldFocus", "show", "stop",
        "willBeDestroyed",
    },
    CompositionSequence = {
        "addEffector", "addElement", "attachTo", "calculateBoundingBoxFromChildren", "changeTextureRect",
        "destroy", "destroyChilds", "destroyEffectors", "directUpdateWorldMatrix", "discardEvent",
        "getAnimationFrameSize", "getBlend", "getBoundingBox", "getChilds", "getColor", "getCurrentTime",
        "getCursorOverName", "getDuration", "getEffector", "getElementByName", "getElementsForRender",
        "getEntityNamed", "getFPS", "getFocusCount", "getFrame", "getFramesCount", "getHeight", "getHotSpot",
        "getName", "getNamesChain", "getOpacity", "getOrder", "getOrderParent", "getParent",
        "getParentElement", "getPosition", "getRotationDeg", "getRotationRad", "getScale",
        "getScrBoundingBox", "getScrOpacity", "getScrPosition", "getScrRotationDeg", "getScrRotationRad",
        "getScrScale", "getScrX", "getScrY", "getSize", "getSpeed", "getSurface", "getTexture",
        "getTextureMagFilteringMode", "getTextureMinFilteringMode", "getTextureResourcePath", "getVideo",
        "getWidth", "getX", "getY", "hasEffectors", "hasParent", "hide", "isActive", "isCyclic",
        "isGlobalActive", "isGlobalRespondable", "isGlobalVisible", "isHitAlphaTested", "isMultiTouchable",
        "isOfKind", "isPlaying", "isRespondable", "isSmoothed", "isVisible", "isVisibleElement",
        "localToScreen", "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy",
        "onDragAbort", "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn",
        "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop",
        "onFinish", "onFocusIn", "onFocusKeep", "onFocusOut", "onPress", "onRename", "onRightClickBegin",
        "onRightClickEnd", "onSlide", "onStart", "onUpdate", "play", "properties", "registerParentInfo",
        "resume", "rewind", "screenToLocal", "setActive", "setAnimationFrameSize", "setAnimationSize",
        "setBlend", "setBoundingBox", "setColor", "setCursorOverName", "setCyclic", "setDuration", "setFPS",
        "setFrame", "setFrameSynchronizationActive", "setFramesCount", "setHandlingChildEvents",
        "setHitIsAlphaTested", "setHotSpot", "setIsMask", "setLocked", "setMaskInside", "setMaskObject",
        "setMaxOrder", "setMinOrder", "setMode", "setMultiTouchable", "setName", "setOpacity", "setOrder",
        "setOrderParent", "setParentElement", "setPosition", "setRespondable", "setRotationDeg",
        "setRotationRad", "setScale", "setScaleX", "setScaleY", "setScissorBox", "setScrOpacity",
        "setScrPosition", "setScrRotationDeg", "setScrRotationRad", "setScrScale", "setScrX", "setScrXY",
        "setScrY", "setSendEventsToParent", "setShader", "setShouldHoldFocus", "setSize", "setSmoothed",
        "setSpeed", "setTexture", "setTextureInstant", "setTextureMagFilteringMode",
        "setTextureMinFilteringMode", "setTextureRect", "setTextureWrapMode", "setVisible",
        "setVisibleElement", "setX", "setXY", "setY", "shouldHoldFocus", "show", "stop", "willBeDestroyed",
    },
    Connection = {
        "remove",
    },
    CursorEntity = {
        "addEffector", "attachTo", "calculateBoundingBoxFromChildren", "destroy", "destroyChilds",
        "destroyEffectors", "directUpdateWorldMatrix", "discardEvent", "getActiveNameCursor", "getBlend",
        "getBoundingBox", "getChilds", "getColor", "getCurrentStateName", "getCursorOverName",
        "getEntityNamed", "getFocusCount", "getHotSpot", "getName", "getNamesChain", "getOpacity",
        "getOrder", "getOrderParent", "getParent", "getPosition", "getRotationDeg", "getRotationRad",
        "getScale", "getScrBoundingBox", "getScrOpacity", "getScrPosition", "getScrRotationDeg",
        "getScrRotationRad", "getScrScale", "getScrX", "getScrY", "getSurface", "getTexture",
        "getTextureMagFilteringMode", "getTextureMinFilteringMode", "getX", "getY", "hasEffectors",
        "hasParent", "hide", "isActive", "isGlobalActive", "isGlobalRespondable", "isGlobalVisible",
        "isHitAlphaTested", "isHold", "isMultiTouchable", "isOfKind", "isRespondable", "isVisible",
        "isVisibleSystemCursor", "localToScreen", "lock", "lockState", "onChangeActivity",
        "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy", "onDragAbort", "onDragClickBegin",
        "onDragClickEnd", "onDragFinish", "onDragFocusIn", "onDragFocusKeep", "onDragFocusOut",
        "onDragRightClickBegin", "onDragRightClickEnd", "onDrop", "onFocusIn", "onFocusKeep", "onFocusOut",
        "onPress", "onRename", "onRightClickBegin", "onRightClickEnd", "onSlide", "onUpdate", "properties",
        "removeCursor", "screenToLocal", "set", "setActive", "setBlend", "setBoundingBox", "setColor",
        "setCursorOverName", "setHandlingChildEvents", "setHitIsAlphaTested", "setHotSpot", "setIsMask",
        "setLocked", "setMaskInside", "setMaskObject", "setMaxOrder", "setMinOrder", "setMultiTouchable",
        "setName", "setOpacity", "setOrder", "setOrderParent", "setPosition", "setRespondable",
        "setRotationDeg", "setRotationRad", "setScale", "setScaleX", "setScaleY", "setScissorBox",
        "setScrOpacity", "setScrPosition", "setScrRotationDeg", "setScrRotationRad", "setScrScale",
        "setScrX", "setScrXY", "setScrY", "setSendEventsToParent", "setShader", "setShouldHoldFocus",
        "setSpriteCursor", "setState", "setTextureMagFilteringMode", "setTextureMinFilteringMode",
        "setVisible", "setVisibleSystemCursor", "setX", "setXY", "setY", "shouldHoldFocus", "show",
        "stateIsLocked", "unlock", "unlockState", "willBeDestroyed",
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
    Entity3D = {
        "addEffector", "attachTo", "destroy", "destroyChilds", "destroyEffectors", "discardEvent",
        "getChilds", "getCursorOverName", "getEntityNamed", "getFocusCount", "getName", "getNamesChain",
        "getOpacity", "getOrder", "getOrderParent", "getParent", "getPosition", "getRotation", "getScale",
        "hasEffectors", "hasParent", "hide", "isActive", "isGlobalActive", "isGlobalRespondable",
        "isGlobalVisible", "isMultiTouchable", "isOfKind", "isRespondable", "isVisible", "onChangeActivity",
        "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy", "onDragAbort", "onDragClickBegin",
        "onDragClickEnd", "onDragFinish", "onDragFocusIn", "onDragFocusKeep", "onDragFocusOut",
        "onDragRightClickBegin", "onDragRightClickEnd", "onDrop", "onFocusIn", "onFocusKeep", "onFocusOut",
        "onPress", "onRename", "onRightClickBegin", "onRightClickEnd", "onSlide", "onUpdate", "properties",
        "setActive", "setAnimationTrack", "setCursorOverName", "setHandlingChildEvents", "setLocked",
        "setMaxOrder", "setMinOrder", "setMultiTouchable", "setName", "setOpacity", "setOrder",
        "setOrderParent", "setPosition", "setRespondable", "setRotation", "setRotationX", "setScale",
        "setScaleX", "setScaleY", "setScaleZ", "setSendEventsToParent", "setShouldHoldFocus", "setVisible",
        "setX", "setY", "setZ", "shouldHoldFocus", "show", "willBeDestroyed",
    },
    FBPerson = {
        "getFacebookID", "getInviteID", "getLevel", "getName", "getPictureName", "getScore", "getUserData",
        "print",
    },
    FaceBookHelpers = {
        "getFriendsCount", "getUserData", "inviteFriends", "login", "logout", "onFriendInfoResolved",
        "onFriendsInfoResolved", "onInvitableFriendInfoResolved", "onLogin", "onMyInfoResolved",
        "postMessage", "requestFriendsInfo", "requestInvitableFriendsInfo", "requestMyInfo", "sendLevel",
        "sendScore", "sendUserData",
    },
    FaceBookMessage = {
        "addImage", "addText", "addURL", "destroy",
    },
    Font = {
        "getRelativePath", "isReady",
    },
    GameState = {
        "addState", "clear", "getPath", "getState", "hasState", "load", "removeState", "removeStateValue",
        "save", "setState",
    },
    GameStateRecord = {
        "addValue", "get", "getSize", "hasValue",
    },
    HCRHelpers = {
        "alreadyRatedOrDeclined", "authenticateLocalUser", "beginLogSession", "canShowRating",
        "canShowTellAFriendButton", "endLogSession", "getDeviceType", "getHcrSplashButton",
        "getNewsLetterSent", "hideAds", "hideMoreGames", "installHalcyraGamesApp",
        "isHalcyraGamesAppInstalled", "isInternetAvailable", "logAchievementEarned", "logEvent",
        "logGameCompleted", "logGameHintRequested", "logHalcyraGamesAppOverlayCancelled",
        "logHalcyraGamesAppOverlayShown", "logLevelFinished", "logLevelStart", "logMainMenuShown",
        "logMiniGameFinished", "logMiniGameSkipped", "logMiniGameStart", "logOptionsShown",
        "logRateMainMenuCanceled", "logStrategyGuideRequested", "logTellAFriendTapped", "mainMenuRate",
        "onInGameRatingAlertClosed", "onInGameRatingAlertOpened", "onMainMenuButtonClick",
        "onMoreGamesClosed", "onNewsLetterSentComplete", "onReloadScore", "onScoreSent", "onUserNameChanged",
        "setDeviceType", "setIpadBuild", "showAds", "showLeaderboard", "showMoreGames", "showNewsLetter",
        "showPrivacy", "showRating", "showSrategyGuide", "showSupport", "showTellAFriend", "showTerms",
        "skipAds", "startAds", "stopAds", "submitAchievement", "submitScore", "userDidSignificantEvent",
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
    Light = {
        "addEffector", "attachTo", "destroy", "destroyChilds", "destroyEffectors", "discardEvent",
        "getAmbientColor", "getChilds", "getCursorOverName", "getDiffuseColor", "getEntityNamed",
        "getFocusCount", "getLightType", "getName", "getNamesChain", "getOpacity", "getOrder",
        "getOrderParent", "getParent", "getPosition", "getRotation", "getScale", "getSpecularColor",
        "hasEffectors", "hasParent", "hide", "isActive", "isGlobalActive", "isGlobalRespondable",
        "isGlobalVisible", "isMultiTouchable", "isOfKind", "isRespondable", "isVisible", "onChangeActivity",
        "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy", "onDragAbort", "onDragClickBegin",
        "onDragClickEnd", "onDragFinish", "onDragFocusIn", "onDragFocusKeep", "onDragFocusOut",
        "onDragRightClickBegin", "onDragRightClickEnd", "onDrop", "onFocusIn", "onFocusKeep", "onFocusOut",
        "onPress", "onRename", "onRightClickBegin", "onRightClickEnd", "onSlide", "onUpdate", "properties",
        "setActive", "setAmbientColor", "setAnimationTrack", "setCursorOverName", "setDiffuseColor",
        "setHandlingChildEvents", "setLightType", "setLocked", "setMaxOrder", "setMinOrder",
        "setMultiTouchable", "setName", "setOpacity", "setOrder", "setOrderParent", "setPosition",
        "setRespondable", "setRotation", "setRotationX", "setScale", "setScaleX", "setScaleY", "setScaleZ",
        "setSendEventsToParent", "setShouldHoldFocus", "setSpecularColor", "setVisible", "setX", "setY",
        "setZ", "shouldHoldFocus", "show", "willBeDestroyed",
    },
    Loader3D = {
        "load", "loadAnimation", "loadObject",
    },
    MessengerHelpers = {
        "cancelAllMessages", "scheduleMessageWithDelay",
    },
    MusicTrack = {
        "addEffector", "attachTo", "destroy", "destroyChilds", "destroyEffectors", "discardEvent",
        "getChilds", "getCursorOverName", "getDuration", "getEntityNamed", "getFocusCount", "getName",
        "getNamesChain", "getOrder", "getOrderParent", "getParent", "getTimePosition", "getVolume",
        "hasEffectors", "hasParent", "hide", "isActive", "isGlobalActive", "isGlobalRespondable",
        "isGlobalVisible", "isMultiTouchable", "isOfKind", "isPlaying", "isRepeated", "isRespondable",
        "isVisible", "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy",
        "onDragAbort", "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn",
        "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop",
        "onEndTrack", "onFinish", "onFocusIn", "onFocusKeep", "onFocusOut", "onPress", "onRename",
        "onRightClickBegin", "onRightClickEnd", "onSlide", "onUpdate", "pause", "play", "properties",
        "restart", "setActive", "setCursorOverName", "setFadeDuration", "setFading", "setFadingOnEnd",
        "setHandlingChildEvents", "setLocked", "setMaxOrder", "setMinOrder", "setMultiTouchable", "setName",
        "setOrder", "setOrderParent", "setRepeated", "setRespondable", "setSendEventsToParent",
        "setShouldHoldFocus", "setTimePosition", "setVisible", "setVolume", "shouldHoldFocus", "show",
        "stop", "willBeDestroyed",
    },
    NinePatchSpriteEntity = {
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
        "setHandlingChildEvents", "setHitIsAlphaTested", "setHotSpot", "setInsets", "setIsMask", "setLocked",
        "setMaskInside", "setMaskObject", "setMaxOrder", "setMinOrder", "setMode", "setMultiTouchable",
        "setName", "setOpacity", "setOrder", "setOrderParent", "setPosition", "setRespondable",
        "setRotationDeg", "setRotationRad", "setScale", "setScaleX", "setScaleY", "setScissorBox",
        "setScrOpacity", "setScrPosition", "setScrRotationDeg", "setScrRotationRad", "setScrScale",
        "setScrX", "setScrXY", "setScrY", "setSendEventsToParent", "setShader", "setShouldHoldFocus",
        "setSize", "setSmoothed", "setTexture", "setTextureInstant", "setTextureMagFilteringMode",
        "setTextureMinFilteringMode", "setTextureRect", "setTextureWrapMode", "setVisible", "setX", "setXY",
        "setY", "shouldHoldFocus", "show", "stop", "willBeDestroyed",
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
    Notification_FBPerson = {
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
    ParticleEntity = {
        "addEffector", "attachTo", "calculateBoundingBoxFromChildren", "changeTextureRect", "destroy",
        "destroyChilds", "destroyEffectors", "directUpdateWorldMatrix", "discardEvent", "fire",
        "getAnimationFrameSize", "getBlend", "getBoundingBox", "getChilds", "getColor", "getCursorOverName",
        "getEntityNamed", "getFPS", "getFocusCount", "getFrame", "getFramesCount", "getHeight", "getHotSpot",
        "getLifetime", "getName", "getNamesChain", "getNumberOfEmissions", "getOpacity", "getOrder",
        "getOrderParent", "getParent", "getParticleAlive", "getParticleLifeMax", "getParticleLifeMin",
        "getPosition", "getRotationDeg", "getRotationRad", "getScale", "getScrBoundingBox", "getScrOpacity",
        "getScrPosition", "getScrRotationDeg", "getScrRotationRad", "getScrScale", "getScrX", "getScrY",
        "getSize", "getSpeedMax", "getSpeedMin", "getSpread", "getSurface", "getTexture",
        "getTextureMagFilteringMode", "getTextureMinFilteringMode", "getTextureResourcePath", "getWidth",
        "getX", "getY", "hasEffectors", "hasParent", "hide", "isActive", "isGlobalActive",
        "isGlobalRespondable", "isGlobalVisible", "isHitAlphaTested", "isMultiTouchable", "isOfKind",
        "isPlaying", "isRespondable", "isSmoothed", "isVisible", "localToScreen", "onChangeActivity",
        "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy", "onDragAbort", "onDragClickBegin",
        "onDragClickEnd", "onDragFinish", "onDragFocusIn", "onDragFocusKeep", "onDragFocusOut",
        "onDragRightClickBegin", "onDragRightClickEnd", "onDrop", "onFinish", "onFocusIn", "onFocusKeep",
        "onFocusOut", "onPress", "onRename", "onRightClickBegin", "onRightClickEnd", "onSlide", "onStart",
        "onUpdate", "play", "properties", "resume", "rewind", "screenToLocal", "setActive",
        "setAnimationFrameSize", "setAnimationSize", "setBlend", "setBoundingBox", "setColor",
        "setCursorOverName", "setFPS", "setFrame", "setFramesCount", "setGenerateAreaSize",
        "setHandlingChildEvents", "setHitIsAlphaTested", "setHotSpot", "setIsMask", "setLifetime",
        "setLocked", "setMaskInside", "setMaskObject", "setMaxOrder", "setMinOrder", "setMode",
        "setMultiTouchable", "setName", "setNumberOfEmissions", "setOpacity", "setOrder", "setOrderParent",
        "setParticle", "setParticleLifeMax", "setParticleLifeMin", "setParticlesScale", "setPosition",
        "setRespondable", "setRotationDeg", "setRotationRad", "setScale", "setScaleX", "setScaleY",
        "setScissorBox", "setScrOpacity", "setScrPosition", "setScrRotationDeg", "setScrRotationRad",
        "setScrScale", "setScrX", "setScrXY", "setScrY", "setSendEventsToParent", "setShader",
        "setShouldHoldFocus", "setSize", "setSmoothed", "setSpeedMax", "setSpeedMin", "setSpread",
        "setTexture", "setTextureInstant", "setTextureMagFilteringMode", "setTextureMinFilteringMode",
        "setTextureRect", "setTextureWrapMode", "setVisible", "setX", "setXY", "setY", "shouldHoldFocus",
        "show", "stop", "stopParticle", "willBeDestroyed",
    },
    PixelsBuffer = {
        "destroy", "getHeight", "getPixel", "getWidth", "setPixel",
    },
    Platform = {
        "callVirtualKeyboardWithFrame", "exit", "getAvailablePhysMemorySize", "getOpenFileName",
        "getRenderSystem", "getStoragePath", "getTotalPhysMemorySize", "getWindow",
        "isUsingBuiltInVirtualKeyboard", "setUseBuiltInVirtualKeyboard", "showMessageBox",
    },
    Preferences = {
        "getMusicVolume", "getSoundVolume", "getVoiceVolume", "isFullScreen", "isShowCustomCursor",
        "isWidescreen", "setFullScreen", "setMusicVolume", "setShowCustomCursor", "setSoundVolume",
        "setVoiceVolume", "setWidescreen",
    },
    Profile = {
        "gameState", "getGameState", "getPreferences", "name",
    },
    ProfilesManager = {
        "addProfile", "deleteProfile", "getCurrentProfile", "getLastProfilesLoadResult", "getProfile",
        "getProfiles", "resetLastProfilesLoadResult", "save", "setCurrentProfile",
    },
    QORApplication = {
        "getApplicationDescriptor", "getAudioManager", "getPlatform", "hideDebugInfo",
        "onDidFinishLaunching", "onScreenModeChange", "onScreenOrientationChange", "onScreenRatioChange",
        "showDebugInfo",
    },
    QORApplicationDescriptor = {
        "allowScreenshots", "externalLinksEnabled", "extraContent", "forceCustomCursor",
        "optionsFullScreenEnabled", "optionsMenuButtonEnabled", "optionsMusicVolumeEnabled",
        "optionsSoundVolumeEnabled", "optionsUseCustomCursorEnabled", "optionsWideScreenEnabled",
    },
    RTTObject = {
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
        "isManuallyUpdated", "isMultiTouchable", "isOfKind", "isPlaying", "isRespondable", "isSmoothed",
        "isVisible", "localToScreen", "manuallyUpdate", "onChangeActivity", "onChangeVisibility",
        "onClickBegin", "onClickEnd", "onDestroy", "onDragAbort", "onDragClickBegin", "onDragClickEnd",
        "onDragFinish", "onDragFocusIn", "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin",
        "onDragRightClickEnd", "onDrop", "onFinish", "onFocusIn", "onFocusKeep", "onFocusOut", "onPress",
        "onRename", "onRightClickBegin", "onRightClickEnd", "onSlide", "onStart", "onUpdate", "play",
        "properties", "resume", "rewind", "screenToLocal", "setActive", "setAnimationFrameSize",
        "setAnimationSize", "setBlend", "setBoundingBox", "setColor", "setCursorOverName", "setFPS",
        "setFrame", "setFramesCount", "setHandlingChildEvents", "setHitIsAlphaTested", "setHotSpot",
        "setIsMask", "setLocked", "setManuallyUpdated", "setMaskInside", "setMaskObject", "setMaxOrder",
        "setMinOrder", "setMode", "setMultiTouchable", "setName", "setOpacity", "setOrder", "setOrderParent",
        "setPosition", "setRespondable", "setRotationDeg", "setRotationRad", "setScale", "setScaleX",
        "setScaleY", "setScissorBox", "setScrOpacity", "setScrPosition", "setScrRotationDeg",
        "setScrRotationRad", "setScrScale", "setScrX", "setScrXY", "setScrY", "setSendEventsToParent",
        "setShader", "setShouldHoldFocus", "setSize", "setSmoothed", "setTexture", "setTextureInstant",
        "setTextureMagFilteringMode", "setTextureMinFilteringMode", "setTextureRect", "setTextureWrapMode",
        "setVisible", "setX", "setXY", "setY", "shouldHoldFocus", "show", "stop", "willBeDestroyed",
    },
    Rectanglef = {
        "getCenter", "getHeight", "getLeftBottom", "getLeftTop", "getOrigin", "getRightBottom",
        "getRightTop", "getSize", "getWidth", "isInside", "setOrigin", "setSize",
    },
    RenderSystem = {
        "enableCullingBackFace", "getCurrentCamera", "getMaxTextureSize", "isTextureNonPowerOfTwoSupport",
        "setCurrentCamera", "setTextureNonPowerOfTwoSupport",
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
    RenderedObject3D = {
        "addEffector", "addSurface", "attachTo", "createCube", "createSphere", "destroy", "destroyChilds",
        "destroyEffectors", "discardEvent", "getChilds", "getColor", "getCursorOverName", "getEntityNamed",
        "getFPS", "getFocusCount", "getName", "getNamesChain", "getOpacity", "getOrder", "getOrderParent",
        "getParent", "getPickPosition", "getPosition", "getRotation", "getScale", "getSkeleton",
        "getSurface", "getSurfaceCount", "hasEffectors", "hasParent", "hide", "isActive", "isGlobalActive",
        "isGlobalRespondable", "isGlobalVisible", "isMultiTouchable", "isOfKind", "isRespondable",
        "isVisible", "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy",
        "onDragAbort", "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn",
        "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop",
        "onFocusIn", "onFocusKeep", "onFocusOut", "onPress", "onRename", "onRightClickBegin",
        "onRightClickEnd", "onSlide", "onUpdate", "play", "properties", "setActive", "setAnimationTrack",
        "setColor", "setCursorOverName", "setFPS", "setFrame", "setHandlingChildEvents", "setLocked",
        "setMaxOrder", "setMinOrder", "setMode", "setMultiTouchable", "setName", "setOpacity", "setOrder",
        "setOrderParent", "setPosition", "setRespondable", "setRotation", "setRotationX", "setScale",
        "setScaleX", "setScaleY", "setScaleZ", "setSendEventsToParent", "setShouldHoldFocus", "setSkeleton",
        "setTexture", "setVisible", "setX", "setY", "setZ", "shouldHoldFocus", "show", "stop",
        "willBeDestroyed",
    },
    Resource = {
        "getRelativePath", "isReady",
    },
    SFXTrack = {
        "addEffector", "attachTo", "destroy", "destroyChilds", "destroyEffectors", "discardEvent",
        "getChilds", "getCursorOverName", "getEntityNamed", "getFocusCount", "getName", "getNamesChain",
        "getOrder", "getOrderParent", "getParent", "hasEffectors", "hasParent", "hide", "isActive",
        "isGlobalActive", "isGlobalRespondable", "isGlobalVisible", "isMultiTouchable", "isOfKind",
        "isPlaying", "isRespondable", "isVisible", "onChangeActivity", "onChangeVisibility", "onClickBegin",
        "onClickEnd", "onDestroy", "onDragAbort", "onDragClickBegin", "onDragClickEnd", "onDragFinish",
        "onDragFocusIn", "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd",
        "onDrop", "onFocusIn", "onFocusKeep", "onFocusOut", "onPress", "onRename", "onRightClickBegin",
        "onRightClickEnd", "onSlide", "onUpdate", "play", "properties", "setActive", "setCursorOverName",
        "setHandlingChildEvents", "setLocked", "setMaxOrder", "setMinOrder", "setMultiTouchable", "setName",
        "setOrder", "setOrderParent", "setRespondable", "setSendEventsToParent", "setShouldHoldFocus",
        "setVisible", "shouldHoldFocus", "show", "stop", "willBeDestroyed",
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
    Skeleton = {
        "getBonesCount", "getFPS", "getFrameNotification", "getRootBone", "play", "setAnimation", "setFPS",
        "setFrame", "setMode", "stop",
    },
    SoundTrack = {
        "addEffector", "attachTo", "destroy", "destroyChilds", "destroyEffectors", "discardEvent",
        "getChilds", "getCursorOverName", "getDuration", "getEntityNamed", "getFocusCount", "getName",
        "getNamesChain", "getOrder", "getOrderParent", "getParent", "getTimePosition", "getVolume",
        "hasEffectors", "hasParent", "hide", "isActive", "isGlobalActive", "isGlobalRespondable",
        "isGlobalVisible", "isMultiTouchable", "isOfKind", "isPlaying", "isRepeated", "isRespondable",
        "isVisible", "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy",
        "onDragAbort", "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn",
        "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop",
        "onEndTrack", "onFinish", "onFocusIn", "onFocusKeep", "onFocusOut", "onPress", "onRename",
        "onRightClickBegin", "onRightClickEnd", "onSlide", "onUpdate", "pause", "play", "properties",
        "restart", "setActive", "setCursorOverName", "setFadeDuration", "setFading", "setFadingOnEnd",
        "setHandlingChildEvents", "setLocked", "setMaxOrder", "setMinOrder", "setMultiTouchable", "setName",
        "setOrder", "setOrderParent", "setRepeated", "setRespondable", "setSendEventsToParent",
        "setShouldHoldFocus", "setTimePosition", "setVisible", "setVolume", "shouldHoldFocus", "show",
        "stop", "willBeDestroyed",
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
    Surface3D = {},
    TextEntity = {
        "addEffector", "attachTo", "calculateBoundingBoxFromChildren", "destroy", "destroyChilds",
        "destroyEffectors", "directUpdateWorldMatrix", "discardEvent", "getBlend", "getBoundingBox",
        "getBounds", "getChilds", "getColor", "getCursorOverName", "getEntityNamed", "getFocusCount",
        "getFont", "getFontSize", "getHeight", "getHotSpot", "getHotSpotType", "getLettersIndent",
        "getLinesIndent", "getName", "getNamesChain", "getOpacity", "getOrder", "getOrderParent",
        "getParent", "getPosition", "getRotationDeg", "getRotationRad", "getScale", "getScrBoundingBox",
        "getScrOpacity", "getScrPosition", "getScrRotationDeg", "getScrRotationRad", "getScrScale",
        "getScrX", "getScrY", "getSize", "getSurface", "getText", "getTextAlignment", "getTexture",
        "getTextureMagFilteringMode", "getTextureMinFilteringMode", "getX", "getY", "hasEffectors",
        "hasParent", "hide", "isActive", "isGlobalActive", "isGlobalRespondable", "isGlobalVisible",
        "isHitAlphaTested", "isMultiTouchable", "isOfKind", "isRespondable", "isVisible", "localToScreen",
        "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy", "onDragAbort",
        "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn", "onDragFocusKeep",
        "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop", "onFocusIn",
        "onFocusKeep", "onFocusOut", "onPress", "onRename", "onRightClickBegin", "onRightClickEnd",
        "onSlide", "onUpdate", "properties", "refreshProperties", "screenToLocal", "setActive", "setBlend",
        "setBoundingBox", "setBounds", "setColor", "setCursorOverName", "setFont", "setFontSize",
        "setFontStyle", "setHandlingChildEvents", "setHeight", "setHitIsAlphaTested", "setHotSpot",
        "setHotSpotType", "setIsMask", "setLettersIndent", "setLinesIndent", "setLocked", "setMaskInside",
        "setMaskObject", "setMaxOrder", "setMinOrder", "setMultiTouchable", "setName", "setOpacity",
        "setOrder", "setOrderParent", "setPosition", "setRespondable", "setRotationDeg", "setRotationRad",
        "setScale", "setScaleX", "setScaleY", "setScissorBox", "setScrOpacity", "setScrPosition",
        "setScrRotationDeg", "setScrRotationRad", "setScrScale", "setScrX", "setScrXY", "setScrY",
        "setSendEventsToParent", "setShader", "setShouldHoldFocus", "setText", "setTextAlignment",
        "setTextureMagFilteringMode", "setTextureMinFilteringMode", "setVisible", "setX", "setXY", "setY",
        "shouldHoldFocus", "show", "willBeDestroyed",
    },
    Texture = {
        "extractContent", "getOriginalHeight", "getOriginalWidth", "getRelativePath", "isReady",
        "updateContent",
    },
    TouchCursorEntity = {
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
        "onRightClickEnd", "onSlide", "onStateChange", "onUpdate", "properties", "screenToLocal",
        "setActive", "setBlend", "setBoundingBox", "setColor", "setCursorOverName", "setHandlingChildEvents",
        "setHitIsAlphaTested", "setHotSpot", "setIsMask", "setLocked", "setMaskInside", "setMaskObject",
        "setMaxOrder", "setMinOrder", "setMultiTouchable", "setName", "setOpacity", "setOrder",
        "setOrderParent", "setPosition", "setRespondable", "setRotationDeg", "setRotationRad", "setScale",
        "setScaleX", "setScaleY", "setScissorBox", "setScrOpacity", "setScrPosition", "setScrRotationDeg",
        "setScrRotationRad", "setScrScale", "setScrX", "setScrXY", "setScrY", "setSendEventsToParent",
        "setShader", "setShouldHoldFocus", "setTextureMagFilteringMode", "setTextureMinFilteringMode",
        "setVisible", "setX", "setXY", "setY", "shouldHoldFocus", "show", "willBeDestroyed",
    },
    Vector2f = {
        "angleDegToAxisX", "angleRadToAxisX", "dot", "length", "lengthSq", "normalize", "normalized",
        "rotateDeg", "rotateRad", "rotatedDeg", "rotatedRad", "x", "y",
    },
    Vector3 = {
        "length", "lengthSq", "x", "y", "z",
    },
    VoiceTrack = {
        "addEffector", "attachTo", "destroy", "destroyChilds", "destroyEffectors", "discardEvent",
        "getChilds", "getCursorOverName", "getDuration", "getEntityNamed", "getFocusCount", "getName",
        "getNamesChain", "getOrder", "getOrderParent", "getParent", "getTimePosition", "getVolume",
        "hasEffectors", "hasParent", "hide", "isActive", "isGlobalActive", "isGlobalRespondable",
        "isGlobalVisible", "isMultiTouchable", "isOfKind", "isPlaying", "isRepeated", "isRespondable",
        "isVisible", "onChangeActivity", "onChangeVisibility", "onClickBegin", "onClickEnd", "onDestroy",
        "onDragAbort", "onDragClickBegin", "onDragClickEnd", "onDragFinish", "onDragFocusIn",
        "onDragFocusKeep", "onDragFocusOut", "onDragRightClickBegin", "onDragRightClickEnd", "onDrop",
        "onEndTrack", "onFinish", "onFocusIn", "onFocusKeep", "onFocusOut", "onPress", "onRename",
        "onRightClickBegin", "onRightClickEnd", "onSlide", "onUpdate", "pause", "play", "properties",
        "restart", "setActive", "setCursorOverName", "setFadeDuration", "setFading", "setFadingOnEnd",
        "setHandlingChildEvents", "setLocked", "setMaxOrder", "setMinOrder", "setMultiTouchable", "setName",
        "setOrder", "setOrderParent", "setRepeated", "setRespondable", "setSendEventsToParent",
        "setShouldHoldFocus", "setTimePosition", "setVisible", "setVolume", "shouldHoldFocus", "show",
        "stop", "willBeDestroyed",
    },
    Window = {
        "getBaseWorldRect", "getWorldCenter", "getWorldRect", "isFullscreen", "isWidescreen",
        "setFullscreen", "setWidescreen",
    },
    XMLAttribute = {
        "GetString", "name", "value",
    },
    XMLDocument = {
        "GetErrorId", "GetRootElement", "Load", "LoadFromResource", "Save",
    },
    XMLElement = {
        "AddAttribute", "AddElement", "GetAttribute", "GetAttributes", "GetElements", "GetName", "GetString",
        "GetValue", "HasAttribute", "SetName", "SetValue",
    },
    ZoomEntity = {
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
        "onRightClickEnd", "onSlide", "onStart", "onUpdate", "performZoomToPoint", "play", "properties",
        "resetZoom", "resume", "rewind", "screenToLocal", "setActive", "setAnimationFrameSize",
        "setAnimationSize", "setBlend", "setBoundRect", "setBoundingBox", "setColor", "setCursorOverName",
        "setFPS", "setFrame", "setFramesCount", "setHandlingChildEvents", "setHitIsAlphaTested",
        "setHotSpot", "setIsMask", "setLocked", "setMaskInside", "setMaskObject", "setMaxOrder",
        "setMaxZoom", "setMinOrder", "setMinZoom", "setMode", "setMultiTouchable", "setName", "setOpacity",
        "setOrder", "setOrderParent", "setPosition", "setRespondable", "setRotationDeg", "setRotationRad",
        "setScale", "setScaleX", "setScaleY", "setScissorBox", "setScrOpacity", "setScrPosition",
        "setScrRotationDeg", "setScrRotationRad", "setScrScale", "setScrX", "setScrXY", "setScrY",
        "setSendEventsToParent", "setShader", "setShouldHoldFocus", "setSize", "setSmoothed", "setTexture",
        "setTextureInstant", "setTextureMagFilteringMode", "setTextureMinFilteringMode", "setTextureRect",
        "setTextureWrapMode", "setVisible", "setX", "setXY", "setY", "setZoomAnimationProperties",
        "setZoomEnabled", "setZoomLimits", "shouldHoldFocus", "show", "stop", "willBeDestroyed",
    },
    vector_Vector2f = {
        "clear", "erase", "get", "push_back", "size",
    },
    vector_XMLAttribute = {
        "get", "size",
    },
    vector_XMLElement = {
        "empty", "erase", "get", "push_back", "size",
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
    "AllowDebug", "CreateAmbientTrack", "CreateAnimationEffector", "CreateAnimationEffector3D",
    "CreateCamera", "CreateCompositionContainer", "CreateCompositionElement", "CreateCompositionSequence",
    "CreateEntity", "CreateEntity3D", "CreateFaceBookMessage", "CreateLight", "CreateLoader3D",
    "CreateMusicTrack", "CreateNinePatchSpriteEntity", "CreateParticleEntity", "CreateRTTEntity",
    "CreateRenderedObject", "CreateRenderedObject3D", "CreateSFXTrack", "CreateSavedSpriteEntity",
    "CreateSavedSpriteEntityInstant", "CreateShader", "CreateSoundTrack", "CreateSpriteEntity",
    "CreateSpriteEntityInstant", "CreateTextEntity", "CreateVoiceTrack", "CreateZoomEntity", "DestroyShader",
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
