#pragma once
// The publisher's services (advertising, analytics, ratings, leaderboards, newsletter) and the
// social and messenger services as scripts see them. On this platform none of them reaches a
// service: the publisher helper answers with fixed values (a few operations log that they are
// not implemented) and there are no social or messenger implementations (their getters answer
// null). FaceBookMessage and FBPerson, the data the social interface passes, are real.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"
#include "Core/Singleton.h"

namespace QOREngine {

class RenderedObject;

class HCRHelpers : public Validated, public Singleton<HCRHelpers> {
public:
    enum DeviceType { DEVICE_UNKNOWN = 0, DEVICE_UNKOWN = 0, DEVICE_IPAD = 1, DEVICE_IPHONE = 2, DEVICE_IPOD = 3 };
    enum adsOrigin { HCRADS_ORIGIN_DEFAULT = 0, HCRADS_ORIGIN_TOP = 1, HCRADS_ORIGIN_BOTTOM = 2 };

    ~HCRHelpers() override;

    virtual void reserved(int) {}
    virtual void showMoreGames() {}
    virtual void hideMoreGames() {}
    virtual void showSupport() {}
    virtual void showPrivacy() {}
    virtual void showTerms() {}
    virtual void startAds(adsOrigin) {}
    virtual void stopAds() {}
    virtual void skipAds() {}
    virtual void showAds() {}
    virtual void hideAds() {}
    virtual void beginLogSession() {}
    virtual void endLogSession() {}
    virtual void logEvent(const std::string&) {}
    virtual void showTellAFriend() {}
    virtual void showNewsLetter() {}
    virtual bool getNewsLetterSent() { return false; }
    virtual void logMainMenuShown() {}
    virtual void logRateMainMenuCanceled() {}
    virtual void logOptionsShown() {}
    virtual void logLevelStart(const std::string&) {}
    virtual void logLevelFinished(const std::string&) {}
    virtual void logMiniGameStart(const std::string&) {}
    virtual void logMiniGameSkipped(const std::string&) {}
    virtual void logMiniGameFinished(const std::string&) {}
    virtual void logAchievementEarned(const std::string&) {}
    virtual void logTellAFriendTapped() {}
    virtual void logGameCompleted() {}
    virtual void logGameHintRequested() {}
    virtual void logStrategyGuideRequested();
    virtual void logHalcyraGamesAppOverlayShown();
    virtual void logHalcyraGamesAppOverlayCancelled();
    virtual void authenticateLocalUser(const std::string&) {}
    virtual void showLeaderboard(const std::string&) {}
    virtual void submitScore(int) {}
    virtual void submitAchievement(const std::string&, float) {}
    virtual void mainMenuRate() {}
    virtual void showRating() {}
    virtual void userDidSignificantEvent() {}
    virtual void canShowRating(bool) {}
    virtual bool alreadyRatedOrDeclined();
    virtual bool canShowTellAFriendButton();
    virtual bool isHalcyraGamesAppInstalled();
    virtual void installHalcyraGamesApp();
    virtual void showSrategyGuide(int, int);
    virtual bool isInternetAvailable();
    virtual bool reservedQuery() { return false; }
    virtual RenderedObject* getHcrSplashButton();
    virtual bool onOpenURL(const std::string& url, const std::string& source);

    void setIpadBuild(bool ipadBuild) { m_ipadBuild = ipadBuild; }
    bool isIpadBuild() const { return m_ipadBuild; }
    void setDeviceType(DeviceType type) { m_deviceType = type; }
    DeviceType getDeviceType() const { return m_deviceType; }

    Notification<void(bool)> onNewsLetterSentComplete;
    Notification<void(const std::string&)> onUserNameChanged;
    Notification<void(int)> onReloadScore;
    Notification<void(bool)> onScoreSent;
    Notification<void()> onMainMenuButtonClick;
    Notification<void()> onMoreGamesClosed;
    Notification<void()> onInGameRatingAlertOpened;
    Notification<void()> onInGameRatingAlertClosed;

protected:
    HCRHelpers() = default;

private:
    DeviceType m_deviceType = DEVICE_UNKNOWN;
    bool m_ipadBuild = true;
};

// A message built part by part for posting; kinds 0 text, 1 URL, 2 image name.
class FaceBookMessage : public Validated {
public:
    enum Kind { Text = 0, URL = 1, Image = 2 };
    using Part = std::pair<std::string, int>;

    FaceBookMessage() = default;
    virtual ~FaceBookMessage();
    // A message made for a script: the script destroys it once posted, and what scripts leave
    // undestroyed is freed by freeScriptMessages() when the application closes.
    static FaceBookMessage* createForScript();
    // Frees every message made for scripts and not destroyed; returns how many there were.
    static size_t freeScriptMessages();
    virtual void addText(const std::string& text) { m_parts.emplace_back(text, Text); }
    virtual void addURL(const std::string& url) { m_parts.emplace_back(url, URL); }
    virtual void addImage(const std::string& image) { m_parts.emplace_back(image, Image); }
    virtual const std::vector<Part>& getParts() const { return m_parts; }
    virtual void destroy() { delete this; }

private:
    std::vector<Part> m_parts;
};

struct FBPerson {
    std::string name;
    int64_t facebookId = 0;
    std::string inviteId;
    std::string level;
    int32_t score = 0;
    std::string pictureName;
    std::string userData;

    const std::string& getName() const { return name; }
    const std::string& getLevel() const { return level; }
    // All 64 bits, in decimal.
    std::string getFacebookID() const { return std::to_string(facebookId); }
    const std::string& getInviteID() const { return inviteId; }
    const std::string& getPictureName() const { return pictureName; }
    int getScore() const { return score; }
    const std::string& getUserData() const { return userData; }
    void print() const {}
};

// The social service interface: implemented by platforms that offer one (none here).
class FaceBookHelpers : public Validated {
public:
    virtual ~FaceBookHelpers();
    virtual void reserved() {}
    virtual void login() = 0;
    virtual void logout() = 0;
    virtual void requestMyInfo() = 0;
    virtual void requestFriendsInfo() = 0;
    virtual void requestInvitableFriendsInfo() = 0;
    virtual void sendScore(int score) = 0;
    virtual void sendLevel(const std::string& level) = 0;
    virtual void sendUserData(const std::string& data) = 0;
    virtual void inviteFriends(const std::vector<std::string>& ids, const std::string& title, const std::string& message) = 0;
    virtual std::string getUserData() = 0;
    virtual void postMessage(FaceBookMessage* message) = 0;
    int getFriendsCount() const { return m_friendsCount; }

    Notification<void(bool)> onLogin;
    Notification<void(FBPerson)> onMyInfoResolved;
    Notification<void(FBPerson)> onFriendInfoResolved;
    Notification<void(FBPerson)> onInvitableFriendInfoResolved;
    Notification<void()> onFriendsInfoResolved;

protected:
    int32_t m_friendsCount = 0;
};

// Local reminder messages: implemented by platforms that offer them (none here).
class MessengerHelpers : public Validated {
public:
    virtual ~MessengerHelpers() = default;
    virtual void scheduleMessageWithDelay(unsigned delay, const std::string& text, const std::string& action) = 0;
    virtual void scheduleMessageWithDelay(unsigned delay, const std::string& text) = 0;
    virtual void cancelAllMessages() = 0;
};

// This platform's services: null for both.
FaceBookHelpers* GetFaceBookHelpers();
MessengerHelpers* GetMessengerHelpers();

}  // namespace QOREngine
