/*
 * Answers publisher-service requests with a log row and, where a result is due, false or null, and
 * keeps count of the messages made for scripts. createForScript puts a message in a shared set,
 * its destructor takes it out, and freeScriptMessages deletes what is left. The set has no lock,
 * so all of this belongs on one thread.
 */
#include "Main/ServiceHelpers.h"

#include "Core/Log/Log.h"

#include <unordered_set>

namespace QOREngine {

namespace {
const char* const kNotImplemented = "'%s' is not implemented";
}  // namespace

HCRHelpers::~HCRHelpers() = default;

namespace {
// Messages made for scripts and not yet destroyed (all on the main thread).
std::unordered_set<FaceBookMessage*>& scriptMessages() {
    static auto* messages = new std::unordered_set<FaceBookMessage*>();  // never destroyed: see Singleton.h
    return *messages;
}
}  // namespace

// Runs for every message, also one not made by createForScript; erasing a pointer that is not in
// the set does nothing.
FaceBookMessage::~FaceBookMessage() { scriptMessages().erase(this); }

FaceBookMessage* FaceBookMessage::createForScript() {
    FaceBookMessage* message = new FaceBookMessage();
    scriptMessages().insert(message);
    return message;
}

size_t FaceBookMessage::freeScriptMessages() {
    std::unordered_set<FaceBookMessage*> left;
    // The set is emptied before the deletes because each destructor erases from it; looping over
    // the shared set itself would invalidate the iterator in use.
    left.swap(scriptMessages());
    for (FaceBookMessage* message : left) delete message;
    // The pointers in left are dangling by now; only their number is used.
    if (!left.empty())
        QOR_LOG_WARNING("%zu Facebook message(s) made by scripts were never destroyed; freed at shutdown",
                        left.size());
    return left.size();
}

void HCRHelpers::logStrategyGuideRequested() { QOR_LOG_INFO(kNotImplemented, "HCRHelpers::logStrategyGuideRequested()"); }
void HCRHelpers::logHalcyraGamesAppOverlayShown() {
    QOR_LOG_INFO(kNotImplemented, "HCRHelpers::logHalcyraGamesAppOverlayShown()");
}
void HCRHelpers::logHalcyraGamesAppOverlayCancelled() {
    QOR_LOG_INFO(kNotImplemented, "HCRHelpers::logHalcyraGamesAppOverlayCancelled()");
}
bool HCRHelpers::alreadyRatedOrDeclined() {
    QOR_LOG_ERROR(kNotImplemented, "alreadyRatedOrDeclined");
    return false;
}
bool HCRHelpers::canShowTellAFriendButton() {
    QOR_LOG_ERROR(kNotImplemented, "canShowTellAFriendButton");
    return false;
}
bool HCRHelpers::isHalcyraGamesAppInstalled() {
    QOR_LOG_INFO(kNotImplemented, "HCRHelpers::isHalcyraGamesAppInstalled()");
    return false;
}
void HCRHelpers::installHalcyraGamesApp() { QOR_LOG_INFO(kNotImplemented, "HCRHelpers::installHalcyraGamesApp()"); }
void HCRHelpers::showSrategyGuide(int, int) { QOR_LOG_INFO(kNotImplemented, "HCRHelpers::showSrategyGuide()"); }
bool HCRHelpers::isInternetAvailable() {
    QOR_LOG_ERROR(kNotImplemented, "isInternetAvailable");
    return false;
}
RenderedObject* HCRHelpers::getHcrSplashButton() {
    QOR_LOG_INFO(kNotImplemented, "HCRHelpers::getHcrSplashButton()");
    return nullptr;
}
bool HCRHelpers::onOpenURL(const std::string&, const std::string&) {
    QOR_LOG_INFO(kNotImplemented, "HCRHelpers::onOpenURL()");
    return false;
}

FaceBookHelpers::~FaceBookHelpers() = default;

// Callers must test for null before using either service.
FaceBookHelpers* GetFaceBookHelpers() { return nullptr; }
MessengerHelpers* GetMessengerHelpers() { return nullptr; }

}  // namespace QOREngine
