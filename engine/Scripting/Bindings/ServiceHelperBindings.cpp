// The publisher ("HCRHelpers"), social ("FaceBookMessage", "FBPerson", "FaceBookHelpers") and
// messenger ("MessengerHelpers") script classes with their getters, and the desktop extras'
// free functions.
#include "Main/ServiceHelpers.h"
#include "GameObjects/RenderedObject.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/EnumArgument.h"
#include "Scripting/Bindings/NotificationBindings.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "Utilities/ExtraContent.h"

namespace QOREngine {

namespace {

// Gives Lua scripts access to the publisher, social and messenger services, and to functions that
// set system pictures or copy files into user folders. A script starts from a global getter or
// factory, receives a LuaCheckedPtr and calls methods on it. Many methods are bound straight to
// the C++ member; a small wrapper stands between where a raw pointer must become a checked one, an
// integer must become an enumerator, or one overload must be chosen. The services report back
// through notification properties. registerServiceHelperBindings ties these names to a Lua state
// and has to run before a script uses them.
LuaCheckedPtr<HCRHelpers> getHCRHelpers() { return LuaCheckedPtr<HCRHelpers>(INSTANCE(HCRHelpers)); }
// Comes from an accessor function, like the messenger object below, while HCRHelpers comes from
// INSTANCE. Each call wraps the accessor's current answer in a new checked pointer, so a script
// may ask again whenever it needs the object and does not have to keep the first result.
LuaCheckedPtr<FaceBookHelpers> getFaceBookHelpers() { return LuaCheckedPtr<FaceBookHelpers>(GetFaceBookHelpers()); }
LuaCheckedPtr<MessengerHelpers> getMessengerHelpers() { return LuaCheckedPtr<MessengerHelpers>(GetMessengerHelpers()); }
// FaceBookMessage is registered without a Lua constructor, so this is how a script obtains a new
// message. The script fills it through addText, addURL and addImage and ends it with destroy,
// which makes the message's lifetime the script's responsibility.
LuaCheckedPtr<FaceBookMessage> createFaceBookMessage() { return LuaCheckedPtr<FaceBookMessage>(FaceBookMessage::createForScript()); }
// Bound as the method destroy. It takes a reference, so the checked pointer has to lead to a live
// message when the call is made, and a script must not go on using its variable afterwards.
void destroyMessage(FaceBookMessage& message) { message.destroy(); }
// The member's result is wrapped so that the script holds a checked pointer instead of a raw one
// to an object it does not own. The static type is RenderedObject, so that class must be
// registered in the same Lua state before a script can use the result.
LuaCheckedPtr<RenderedObject> getHcrSplashButton(HCRHelpers& helpers) {
    return LuaCheckedPtr<RenderedObject>(helpers.getHcrSplashButton());
}
// Takes an int because Lua passes the DEVICE_ constants as plain numbers. The conversion to the
// enum happens here, once, so the engine setter receives a proper enumerator.
void setDeviceType(HCRHelpers& helpers, int type) {
    // The two enumerators are the lowest and highest accepted values, so they must stay the ends
    // of the enum: a device added after DEVICE_IPOD needs the upper bound moved. When enumArgument
    // yields no value, the setter is not called and the device type stays as it was. The string is
    // the name a script writer knows the call by.
    if (auto value = enumArgument("HCRHelpers:setDeviceType", type, HCRHelpers::DEVICE_UNKNOWN, HCRHelpers::DEVICE_IPOD))
        helpers.setDeviceType(*value);
}
// The result goes out as a plain int because the script constants are plain numbers too. A script
// can therefore compare it directly, for example with HCRHelpers.DEVICE_IPAD, which is registered
// as 1.
int getDeviceType(const HCRHelpers& helpers) { return helpers.getDeviceType(); }
void startAds(HCRHelpers& helpers, int origin) {
    // Same scheme as setDeviceType, with the range running from HCRADS_ORIGIN_DEFAULT to
    // HCRADS_ORIGIN_BOTTOM. A script passing HCRHelpers.HCRADS_ORIGIN_TOP hands over 1, which lies
    // between the ends 0 and 2. Without a value from enumArgument, startAds is not reached at all.
    if (auto value = enumArgument("HCRHelpers:startAds", origin, HCRHelpers::HCRADS_ORIGIN_DEFAULT,
                                  HCRHelpers::HCRADS_ORIGIN_BOTTOM))
        helpers.startAds(*value);
}
// The three-argument form of the script method scheduleMessageWithDelay. It shares that name with
// schedule below, and luabind picks between them by the arguments given: a delay and two strings
// lead here, a delay and one string lead there.
void scheduleWithAction(MessengerHelpers& m, unsigned delay, const std::string& text, const std::string& action) {
    m.scheduleMessageWithDelay(delay, text, action);
}
// A separate function is needed because luabind does not see C++ default arguments; a function
// bound with three parameters could not be called from Lua with two.
void schedule(MessengerHelpers& m, unsigned delay, const std::string& text) { m.scheduleMessageWithDelay(delay, text); }

using namespace ExtraContentHelpers;
// This and the next five functions fix the destination folder in C++, so scripts choose it by
// function name and need no folder constant. The bool from the helper is passed back unchanged,
// and it is the script's means of noticing a failed copy.
bool copyResourceIntoPictures(const std::string& r, const std::string& t) { return copyResourceInto(Pictures, r, t); }
bool copyResourceIntoMusic(const std::string& r, const std::string& t) { return copyResourceInto(Music, r, t); }
bool copyResourceIntoDocuments(const std::string& r, const std::string& t) { return copyResourceInto(Documents, r, t); }
// The saved-file variants differ from the resource ones in the helper they call, copySavedFileInto
// instead of copyResourceInto. A new folder therefore needs a wrapper in both groups and two def
// lines in the module.
bool copySavedIntoPictures(const std::string& s, const std::string& t) { return copySavedFileInto(Pictures, s, t); }
bool copySavedIntoMusic(const std::string& s, const std::string& t) { return copySavedFileInto(Music, s, t); }
bool copySavedIntoDocuments(const std::string& s, const std::string& t) { return copySavedFileInto(Documents, s, t); }

}  // namespace

void registerServiceHelperBindings(lua_State* L) {
    using namespace luabind;
    // Makes the notification whose handlers take an FBPerson usable from Lua. FBPerson itself
    // becomes a script class in the module below, and a handler needs both registrations before it
    // can read the person it is given.
    registerNotificationClass<void(FBPerson)>(L, "Notification_FBPerson");
    // The constants are written as numbers, so a change to the C++ enums must be repeated here or
    // the wrappers will read them differently. DEVICE_UNKNOWN and DEVICE_UNKOWN both stand for 0,
    // and scripts may use either. Properties have a getter only, so a script can use a
    // notification but not replace it. FBPerson is the exception among the classes: it has a Lua
    // constructor and no checked holder, so scripts handle it as an ordinary value.
    module(L)[
        class_<HCRHelpers, LuaCheckedPtr<HCRHelpers>>("HCRHelpers")
            .enum_("constants")[
                value("DEVICE_UNKNOWN", 0), value("DEVICE_UNKOWN", 0), value("DEVICE_IPAD", 1),
                value("DEVICE_IPHONE", 2), value("DEVICE_IPOD", 3), value("HCRADS_ORIGIN_DEFAULT", 0),
                value("HCRADS_ORIGIN_TOP", 1), value("HCRADS_ORIGIN_BOTTOM", 2)
            ]
            .property("onNewsLetterSentComplete", &checkedMember<&HCRHelpers::onNewsLetterSentComplete>)
            .property("onUserNameChanged", &checkedMember<&HCRHelpers::onUserNameChanged>)
            .property("onReloadScore", &checkedMember<&HCRHelpers::onReloadScore>)
            .property("onScoreSent", &checkedMember<&HCRHelpers::onScoreSent>)
            .property("onMainMenuButtonClick", &checkedMember<&HCRHelpers::onMainMenuButtonClick>)
            .property("onMoreGamesClosed", &checkedMember<&HCRHelpers::onMoreGamesClosed>)
            .property("onInGameRatingAlertOpened", &checkedMember<&HCRHelpers::onInGameRatingAlertOpened>)
            .property("onInGameRatingAlertClosed", &checkedMember<&HCRHelpers::onInGameRatingAlertClosed>)
            .def("showMoreGames", &HCRHelpers::showMoreGames)
            .def("hideMoreGames", &HCRHelpers::hideMoreGames)
            .def("showSupport", &HCRHelpers::showSupport)
            .def("showPrivacy", &HCRHelpers::showPrivacy)
            .def("showTerms", &HCRHelpers::showTerms)
            .def("startAds", &startAds)
            .def("stopAds", &HCRHelpers::stopAds)
            .def("skipAds", &HCRHelpers::skipAds)
            .def("showAds", &HCRHelpers::showAds)
            .def("hideAds", &HCRHelpers::hideAds)
            .def("beginLogSession", &HCRHelpers::beginLogSession)
            .def("endLogSession", &HCRHelpers::endLogSession)
            .def("logEvent", &HCRHelpers::logEvent)
            .def("showTellAFriend", &HCRHelpers::showTellAFriend)
            .def("showNewsLetter", &HCRHelpers::showNewsLetter)
            .def("getNewsLetterSent", &HCRHelpers::getNewsLetterSent)
            .def("logMainMenuShown", &HCRHelpers::logMainMenuShown)
            .def("logRateMainMenuCanceled", &HCRHelpers::logRateMainMenuCanceled)
            .def("logOptionsShown", &HCRHelpers::logOptionsShown)
            .def("logLevelStart", &HCRHelpers::logLevelStart)
            .def("logLevelFinished", &HCRHelpers::logLevelFinished)
            .def("logMiniGameStart", &HCRHelpers::logMiniGameStart)
            .def("logMiniGameSkipped", &HCRHelpers::logMiniGameSkipped)
            .def("logMiniGameFinished", &HCRHelpers::logMiniGameFinished)
            .def("logAchievementEarned", &HCRHelpers::logAchievementEarned)
            .def("logTellAFriendTapped", &HCRHelpers::logTellAFriendTapped)
            .def("logGameCompleted", &HCRHelpers::logGameCompleted)
            .def("logGameHintRequested", &HCRHelpers::logGameHintRequested)
            .def("logStrategyGuideRequested", &HCRHelpers::logStrategyGuideRequested)
            .def("logHalcyraGamesAppOverlayShown", &HCRHelpers::logHalcyraGamesAppOverlayShown)
            .def("logHalcyraGamesAppOverlayCancelled", &HCRHelpers::logHalcyraGamesAppOverlayCancelled)
            .def("authenticateLocalUser", &HCRHelpers::authenticateLocalUser)
            .def("showLeaderboard", &HCRHelpers::showLeaderboard)
            .def("submitScore", &HCRHelpers::submitScore)
            .def("submitAchievement", &HCRHelpers::submitAchievement)
            .def("mainMenuRate", &HCRHelpers::mainMenuRate)
            .def("showRating", &HCRHelpers::showRating)
            .def("userDidSignificantEvent", &HCRHelpers::userDidSignificantEvent)
            .def("canShowRating", &HCRHelpers::canShowRating)
            .def("alreadyRatedOrDeclined", &HCRHelpers::alreadyRatedOrDeclined)
            .def("canShowTellAFriendButton", &HCRHelpers::canShowTellAFriendButton)
            .def("isHalcyraGamesAppInstalled", &HCRHelpers::isHalcyraGamesAppInstalled)
            .def("installHalcyraGamesApp", &HCRHelpers::installHalcyraGamesApp)
            .def("showSrategyGuide", &HCRHelpers::showSrategyGuide)
            .def("isInternetAvailable", &HCRHelpers::isInternetAvailable)
            .def("getHcrSplashButton", &getHcrSplashButton)
            .def("setIpadBuild", &HCRHelpers::setIpadBuild)
            .def("setDeviceType", &setDeviceType)
            .def("getDeviceType", &getDeviceType),
        def("getHCRHelpers", &getHCRHelpers),

        class_<FaceBookMessage, LuaCheckedPtr<FaceBookMessage>>("FaceBookMessage")
            .def("addText", &FaceBookMessage::addText)
            .def("addURL", &FaceBookMessage::addURL)
            .def("addImage", &FaceBookMessage::addImage)
            .def("destroy", &destroyMessage),
        def("CreateFaceBookMessage", &createFaceBookMessage),
        class_<FBPerson>("FBPerson")
            .def(constructor<>())
            .def("getName", &FBPerson::getName)
            .def("getLevel", &FBPerson::getLevel)
            .def("getFacebookID", &FBPerson::getFacebookID)
            .def("getInviteID", &FBPerson::getInviteID)
            .def("getPictureName", &FBPerson::getPictureName)
            .def("getScore", &FBPerson::getScore)
            .def("getUserData", &FBPerson::getUserData)
            .def("print", &FBPerson::print),
        class_<FaceBookHelpers, LuaCheckedPtr<FaceBookHelpers>>("FaceBookHelpers")
            .property("onLogin", &checkedMember<&FaceBookHelpers::onLogin>)
            .property("onMyInfoResolved", &checkedMember<&FaceBookHelpers::onMyInfoResolved>)
            .property("onFriendInfoResolved", &checkedMember<&FaceBookHelpers::onFriendInfoResolved>)
            .property("onInvitableFriendInfoResolved", &checkedMember<&FaceBookHelpers::onInvitableFriendInfoResolved>)
            .property("onFriendsInfoResolved", &checkedMember<&FaceBookHelpers::onFriendsInfoResolved>)
            .def("postMessage", &FaceBookHelpers::postMessage)
            .def("login", &FaceBookHelpers::login)
            .def("logout", &FaceBookHelpers::logout)
            .def("sendScore", &FaceBookHelpers::sendScore)
            .def("sendUserData", &FaceBookHelpers::sendUserData)
            .def("getUserData", &FaceBookHelpers::getUserData)
            .def("sendLevel", &FaceBookHelpers::sendLevel)
            .def("requestMyInfo", &FaceBookHelpers::requestMyInfo)
            .def("requestFriendsInfo", &FaceBookHelpers::requestFriendsInfo)
            .def("requestInvitableFriendsInfo", &FaceBookHelpers::requestInvitableFriendsInfo)
            .def("getFriendsCount", &FaceBookHelpers::getFriendsCount)
            .def("inviteFriends", &FaceBookHelpers::inviteFriends),
        def("getFaceBookHelpers", &getFaceBookHelpers),
        class_<MessengerHelpers, LuaCheckedPtr<MessengerHelpers>>("MessengerHelpers")
            .def("scheduleMessageWithDelay", &scheduleWithAction)
            .def("scheduleMessageWithDelay", &schedule)
            .def("cancelAllMessages", &MessengerHelpers::cancelAllMessages),
        def("getMessengerHelpers", &getMessengerHelpers),

        def("setSystemWallpaper", &setSystemWallpaper),
        def("setSystemScreensaver", &setSystemScreensaver),
        def("copyResourceIntoMyPicturesFolder", &copyResourceIntoPictures),
        def("copyResourceIntoMyMusicFolder", &copyResourceIntoMusic),
        def("copyResourceIntoMyDocumentsFolder", &copyResourceIntoDocuments),
        def("copySavedFileIntoMyPicturesFolder", &copySavedIntoPictures),
        def("copySavedFileIntoMyMusicFolder", &copySavedIntoMusic),
        def("copySavedFileIntoMyDocumentsFolder", &copySavedIntoDocuments)
    ];
}

}  // namespace QOREngine
