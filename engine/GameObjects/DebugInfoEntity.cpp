#include "GameObjects/DebugInfoEntity.h"

#include <boost/format.hpp>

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

bool DebugInfoEntity::exists() { return g_overlay != nullptr; }

std::string DebugInfoEntity::formatText(float fps) { return (boost::format("FPS: %1%") % int(fps + 0.5f)).str(); }

}  // namespace QOREngine
