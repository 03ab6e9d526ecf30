#include "GameObjects/RTTObject.h"

#include <algorithm>

#include "Render/RenderSystem.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

RTTObject::RTTObject(int width, int height) {
    m_name = "RTTObject";
    width = std::max(1, width);
    height = std::max(1, height);
    SpriteEntity::setSize(Vector2<float>(static_cast<float>(width), static_cast<float>(height)));
    Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(width, height), PixelFormatRGBA8888, " for RTT");
    setTexture(texture.get());
}

// The render system forgets this object as a target when it goes (RenderedObject's destructor).
RTTObject::~RTTObject() = default;

void RTTObject::renderChildren() {
    if (isCapturing()) Entity::renderChildren();
}

void RTTObject::updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) {
    m_screenOpacity = m_opacity * parentOpacity;
    if (!isVisible()) return;
    m_transformChanged = m_transformChanged || parentChanged;
    const bool changed = m_transformChanged;
    updateWorldMatrix(parentWorld);
    Entity::updateGlobalState(&m_worldMatrix, 1.f, changed);
}

void RTTObject::drawSelf() {
    RenderSystem* renderSystem = GetRenderSystem();
    if (!renderSystem) return;
    if (!isCapturing()) {
        renderSystem->render(this);
        return;
    }
    renderSystem->setRenderTarget(this);
    if (renderSystem->getRenderTarget() == this) ++m_openCaptures;
}

void RTTObject::drawAfterChildren() {
    if (!isCapturing()) return;
    RenderSystem* renderSystem = GetRenderSystem();
    if (!renderSystem) return;
    // Only a capture this object started is ended here (a refused target left the outer one).
    if (m_openCaptures > 0) {
        --m_openCaptures;
        renderSystem->setRenderTarget(nullptr);
    }
    renderSystem->render(this);
    m_updateRequested = false;
}

void RTTObject::renderNow() {
    m_updateRequested = true;
    drawSelf();
    renderChildren();
    drawAfterChildren();
}

void RTTObject::renderEntity(Entity* entity) {
    m_updateRequested = true;
    // Placed under its render parent (the scene root for render-to-file), like the entities
    // it captures.
    RenderedObject* parent = getRenderParent();
    if (parent) parent->directUpdateWorldMatrix();
    updateGlobalState(parent ? &parent->getWorldMatrix() : nullptr, 1.f, true);
    RenderSystem* renderSystem = GetRenderSystem();
    // Outside a frame (a script's update) the client arrays a frame sets up are switched on here.
    const bool ownFrame = renderSystem && !renderSystem->isFrameBegun();
    if (ownFrame) renderSystem->beginFrame();
    drawSelf();
    renderEntityContent(entity);
    drawAfterChildren();
    if (ownFrame) renderSystem->endFrame();
}

void RTTObject::renderEntityContent(Entity* entity) {
    if (!entity) return;
    // The entity's own render draws its whole subtree once; its children are not drawn again.
    Entity* parent = entity->getParent();
    if (entity->isVisible() && (!parent || parent->isGlobalVisible())) entity->render();
}

RTTObject* CreateRTTEntity(int width, int height) {
    return new RTTObject(width, height);
}

}  // namespace QOREngine
