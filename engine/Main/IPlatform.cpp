/*
 * Keeps the state shared by the whole process: the one registered platform, the window it deletes
 * at its end, the folder paths and the frame clock. A message box goes to the installed handler if
 * there is one, otherwise to the log when the environment asks for that, and otherwise to a box
 * shown by another process. A web address read from a data file waits in a member until
 * openDeferredUrl takes it, so reading and opening are separate steps.
 */
#include "Main/IPlatform.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Main/IWindow.h"
#include "Main/QORApplicationDescriptor.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptWatch.h"
#include "platforms/pc/Main/DisplayConnection.h"
#include "platforms/pc/Main/MessageBoxProcess.h"

namespace QOREngine {

IPlatform* IPlatform::m_instance = nullptr;

namespace {

// Guards g_messageBoxHandler, which is static and so may be set or used without a platform
// instance.
std::mutex g_messageBoxMutex;
IPlatform::MessageBoxHandler g_messageBoxHandler;

// Tests and headless runs (no display, or QOR_TEST_MODE / QOR_HEADLESS set) log message boxes.
bool messageBoxesAreLogged() {
    // An empty value or exactly "0" counts as not set; anything else, even "false", turns logging
    // on.
    for (const char* variable : {"QOR_TEST_MODE", "QOR_HEADLESS"}) {
        const char* value = std::getenv(variable);
        if (value && *value && std::strcmp(value, "0") != 0) return true;
    }
    return false;
}

}  // namespace

double FrameClock::now() {
    using namespace std::chrono;
    // The start point of steady_clock is arbitrary, so only differences between two readings mean
    // anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void FrameClock::sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

IPlatform::IPlatform() : m_clock(std::make_unique<FrameClock>()) {
    // One platform may exist at a time; the destructor frees the place for the next.
    QOR_ASSERT(m_instance == nullptr);
    m_instance = this;
}

IPlatform::~IPlatform() {
    // The window is deleted while m_instance still points here, so its destructor can still reach
    // the platform.
    delete m_window;
    m_window = nullptr;
    if (m_instance == this) {
        m_instance = nullptr;
        StorageFolder::set(FolderPlace());
    }
}

IWindow* IPlatform::getWindow() const {
    // Asking too early is only logged; the caller gets null and must check for it.
    if (!m_window) QOR_LOG_INFO("IPlatform: getting m_window when it hasn't been created yet.");
    return m_window;
}

RenderSystem* IPlatform::getRenderSystem() const {
    if (!m_renderSystem) QOR_LOG_INFO("IPlatform: getting m_renderSystem when it hasn't been created yet.");
    return m_renderSystem;
}

void IPlatform::setResourcesDirectoryPath(const std::string& path) {
    // The test for an empty path comes first because length() - 1 would wrap around on it.
    QOR_ASSERT(path.empty() || path[path.length() - 1] == '/');
    m_resourcesDirectoryPath = path;
}

void IPlatform::setStoragePath(const std::string& path) {
    setStoragePlace(FolderPlace::at(path), path);
}

void IPlatform::setStoragePlace(const FolderPlace& place, const std::string& shown) {
    // The shown text serves only the log line and the slash check; the folder used comes from the
    // place.
    QOR_LOG_INFO("setStoragePath('%s')", shown.c_str());
    QOR_ASSERT(shown.empty() || shown[shown.length() - 1] == '/');
    StorageFolder::set(place);
}

void IPlatform::setPatchDirectoryPath(const std::string& path) {
    QOR_LOG_INFO("setPatchDirectoryPath('%s')", path.c_str());
    QOR_ASSERT(path.empty() || path[path.length() - 1] == '/');
    m_patchDirectoryPath = path;
}

void IPlatform::setClock(std::unique_ptr<FrameClock> clock) {
    // Null brings back the default clock, so m_clock is never left empty.
    m_clock = clock ? std::move(clock) : std::make_unique<FrameClock>();
}

// A script's box is the game's own: its caption is the game's title.
void IPlatform::showMessageBox(const std::string& text) {
    const QORApplicationDescriptor* descriptor = QORApplicationDescriptor::active();
    showSystemMessageBox(descriptor ? descriptor->m_title : std::string(), text);
}

void IPlatform::setMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> lock(g_messageBoxMutex);
    g_messageBoxHandler = std::move(handler);
}

void IPlatform::showSystemMessageBox(const std::string& caption, const std::string& text, bool warning) {
    showSystemMessageBox(caption.c_str(), text.c_str(), warning);
}

void IPlatform::showSystemMessageBox(const char* caption, const char* text, bool warning) {
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_messageBoxMutex);
        // The handler is copied under the lock and called after it is released, so a handler may
        // show another box or replace itself without a deadlock.
        handler = g_messageBoxHandler;
    }
    if (handler) {
        handler(caption, text);
        return;
    }
    if (messageBoxesAreLogged()) {
        QOR_LOG_WARNING("Message box '%s': %s", caption, text);
        return;
    }
    Uint32 flags = warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    // The caption "Error", matched exactly, overrides the warning argument.
    if (std::strcmp(caption, "Error") == 0) flags = SDL_MESSAGEBOX_ERROR;
    // Every box has one button, OK: a quit request that closes it is taken as that answer.
    char why[256];
    // Lives until the function returns, so it spans the whole time the box is open.
    const ScriptWatch::PlayerWait waitingForThePlayer;
    switch (showMessageBoxInOwnProcess(flags, caption, text, gameWindowId(), why, sizeof(why))) {
        case MessageBoxEnd::Closed:
            break;
        case MessageBoxEnd::ClosedByQuitRequest:
            QOR_LOG_INFO("Message box '%s' closed by a quit request, as if answered with OK: %s", caption, text);
            break;
        case MessageBoxEnd::NotShown:
            QOR_LOG_WARNING("Message box '%s' could not be shown (%s): %s", caption, why, text);
            break;
    }
}

// Accepts http and https addresses in any letter case, after cutting blanks from both ends. The
// trimmed pointer may be null, and its string is written only on success.
bool isWebAddress(const std::string& text, std::string* trimmed) {
    const char* whitespace = " \t\r\n\f\v";
    size_t start = text.find_first_not_of(whitespace);
    if (start == std::string::npos) return false;
    size_t end = text.find_last_not_of(whitespace);
    std::string url = text.substr(start, end - start + 1);
    // Read as unsigned, bytes from 0x80 up pass; as signed chars they would be negative and fail
    // the test below.
    for (unsigned char c : url)
        if (c < 0x21 || c == 0x7F) return false;  // no blanks or control characters inside
    std::string lower;
    for (size_t i = 0; i < url.size() && i < 8; ++i) lower += char(std::tolower((unsigned char)url[i]));
    size_t schemeLength = 0;
    if (lower.rfind("https://", 0) == 0) schemeLength = 8;
    else if (lower.rfind("http://", 0) == 0) schemeLength = 7;
    else return false;
    if (url.size() <= schemeLength) return false;  // a host is required
    if (trimmed) *trimmed = url;
    return true;
}

void IPlatform::openUrlFromFile(const std::string& path) {
    // The address is the text of a data file shipped with the game (loose or in the package).
    Ptr<DataStream> stream = INSTANCE(ResourceManager)->openDataStream(path);
    if (!QOR_CHECK(stream != NULL)) return;
    std::string text = stream->readAsText();
    m_deferredUrlToOpen = std::string(text.c_str());  // up to the first zero character
    QOR_ASSERT(! m_deferredUrlToOpen.empty());
}

void IPlatform::openDeferredUrl() {
    if (m_deferredUrlToOpen.empty()) return;
    // Copied and cleared before the browser call, so each stored address is opened once and one
    // stored during the call is not wiped.
    std::string url = m_deferredUrlToOpen;
    m_deferredUrlToOpen.clear();
    openUrlInBrowser(url);
}

}  // namespace QOREngine
