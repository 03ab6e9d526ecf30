#include "GameObjects/DebugInfoEntity.h"

namespace QOREngine {

namespace {
DebugInfoEntity* g_overlay = nullptr;
}

DebugInfoEntity* DebugInfoEntity::instance() {
    if (!g_overlay) g_overlay = new DebugInfoEntity();
    return g_overlay;
}

void DebugInfoEntity::destroyInstance() {
    delete g_overlay;
    g_overlay = nullptr;
}

}  // namespace QOREngine
