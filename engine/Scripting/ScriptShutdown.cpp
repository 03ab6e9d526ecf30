#include "Scripting/ScriptShutdown.h"

#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "Scripting/ScriptManager.h"

namespace QOREngine {

namespace {

bool g_applicationShuttingDown = false;

// Whether engine objects made for scripts now would never be freed: the application shuts down,
// an entity tree is being destroyed, or the script host is closing.
bool isShuttingDownForScripts() {
    const bool hostClosing = Singleton<ScriptManager>::exists() && !ScriptManager::existing();
    return g_applicationShuttingDown || EntityManager::isDestroyingTree() || hostClosing;
}

}  // namespace

void setApplicationShuttingDown(bool shuttingDown) { g_applicationShuttingDown = shuttingDown; }

bool refusesNewObjects(const char* request) {
    if (!isShuttingDownForScripts()) return false;
    QOR_LOG_WARNING("%s: the application is shutting down; nothing is made now", request);
    return true;
}

bool refusesTreeReads(const char* request) {
    if (!EntityManager::isDestroyingTree()) return false;
    QOR_LOG_WARNING("%s: the entity tree is being destroyed; nothing is read from it now", request);
    return true;
}

}  // namespace QOREngine
