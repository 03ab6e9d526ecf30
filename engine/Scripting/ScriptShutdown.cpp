#include "Scripting/ScriptShutdown.h"

#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "Scripting/ScriptManager.h"

namespace QOREngine {

namespace {
bool g_applicationShuttingDown = false;
}  // namespace

void setApplicationShuttingDown(bool shuttingDown) { g_applicationShuttingDown = shuttingDown; }

bool isShuttingDownForScripts() {
    const bool hostClosing = Singleton<ScriptManager>::exists() && !ScriptManager::existing();
    return g_applicationShuttingDown || EntityManager::isDestroyingTree() || hostClosing;
}

bool refusesNewObjects(const char* request) {
    if (!isShuttingDownForScripts()) return false;
    QOR_LOG_WARNING("%s: the application is shutting down; nothing is made now", request);
    return true;
}

}  // namespace QOREngine
