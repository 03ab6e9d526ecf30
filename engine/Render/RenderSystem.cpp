/*
 * Holds the state shared by render system implementations: the single live instance, the context
 * generation, colours and the light list. The constructor publishes the instance and the
 * destructor withdraws it, so GetRenderSystem can answer null before and after.
 */
#include "Render/RenderSystem.h"

#include <algorithm>

#include "Core/Assert.h"
#include "Core/Log/Log.h"

namespace QOREngine {

std::atomic<RenderSystem*> RenderSystem::s_instance{nullptr};
std::atomic<uint32_t> RenderSystem::s_contextGeneration{1};

RenderSystem::RenderSystem() {
    QOR_ASSERT(s_instance.load() == nullptr);
    s_instance.store(this, std::memory_order_release);
}

// Scissor boxes are owned and deleted here; lights are only dropped from the list.
RenderSystem::~RenderSystem() {
    for (ScissorBox* box : m_scissorBoxes) delete box;
    m_scissorBoxes.clear();
    m_lights.clear();
    RenderSystem* self = this;
    // Clears the pointer only if it still names this object.
    s_instance.compare_exchange_strong(self, nullptr);
}

// The generation moves on first, so GPU names tagged with the old one no longer match.
void RenderSystem::onContextRecreated() {
    beginContextGeneration();
    m_frameBuffer = 0;  // died with the old context
    m_frameBegun = false;
    m_renderToTexture = false;
    m_lastColor = Colorf(-1.f, -1.f, -1.f, -1.f);
}

uint32_t RenderSystem::generateRenderBuffer() {
    QOR_LOG_INFO("Need implementations RenderSystem::generateRenderBuffer()");
    return 0;
}

void RenderSystem::deleteBuffers() {
    QOR_LOG_INFO("Need implementations RenderSystem::deleteBuffers()");
}

void RenderSystem::setColor(const Colorf& color) {
    m_color = color;
}

void RenderSystem::setClearColor(const Colorf& color) {
    m_clearColor = color;
}

// A null light is ignored. With the default limit of 8, the ninth light is logged and handed over
// for destruction, so the caller must not go on using it.
void RenderSystem::addLight(Light* light) {
    if (!light) return;
    if (m_lights.size() < m_maxLights) {
        m_lights.push_back(light);
        applyLights();
        return;
    }
    QOR_LOG_ERROR("Can't set Light - max count is %d.", static_cast<int>(m_maxLights));
    destroyRefusedLight(light);
}

void RenderSystem::removeLight(Light* light) {
    auto it = std::find(m_lights.begin(), m_lights.end(), light);
    if (it != m_lights.end()) m_lights.erase(it);
}

RenderSystem* GetRenderSystem() {
    RenderSystem* renderSystem = RenderSystem::getInstance();
    if (!renderSystem) QOR_LOG_INFO("IPlatform: getting m_renderSystem when it hasn't been created yet.");
    return renderSystem;
}

int UpperPOTValue(int size) {
    if (size <= 1) return 1;
    // The next power, 2^31, does not fit an int, so larger sizes get 2^30.
    if (size > (1 << 30)) return 1 << 30;
    // Subtracting one keeps exact powers unchanged. The shifts then fill every bit below the
    // highest: 100 becomes 99, then 127, and returns 128, while 64 returns 64.
    uint32_t value = static_cast<uint32_t>(size) - 1;
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return static_cast<int>(value + 1);
}

}  // namespace QOREngine
