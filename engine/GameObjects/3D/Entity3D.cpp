#include "GameObjects/3D/Entity3D.h"

#include <cstring>

#include "Core/Entity/EntityManager.h"
#include "Render/RenderSystem.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

Entity3D::Entity3D() {
    m_name = "Entity3D";
    if (EntityManager::exists()) {
        if (Entity* gui = INSTANCE(EntityManager)->getGuiRoot()) attachTo(gui);
    }
}

void Surface3D::setVertex(uint32_t index, const Vector3& position, const Vector3& normal, float u, float v) {
    const size_t offset = static_cast<size_t>(index) * kVertexStride;
    if (vertices.size() < offset + kVertexStride) vertices.resize(offset + kVertexStride, 0);
    const float values[8] = {position.x, position.y, position.z, normal.x, normal.y, normal.z, u, v};
    memcpy(&vertices[offset], values, sizeof(values));
}

bool Surface3D::isDrawable() const {
    if (indices.empty() || indices.size() % 3 != 0) return false;
    const uint32_t count = getVerticesCount();
    for (uint16_t index : indices)
        if (index >= count) return false;
    return true;
}

void RenderedObject3D::render() {
    if (!isVisible()) return;
    if (RenderSystem* renderSystem = RenderSystem::getInstance()) renderSystem->render3D(this);
    Entity::renderChildren();
}

Light::Light() {
    m_name = "Light";
    if (RenderSystem* renderSystem = GetRenderSystem()) renderSystem->addLight(this);
}

Light::~Light() {
    if (RenderSystem* renderSystem = RenderSystem::getInstance()) renderSystem->removeLight(this);
}

Camera::Camera() {
    m_name = "Camera";
    if (RenderSystem* renderSystem = GetRenderSystem()) renderSystem->setCurrentCamera(this);
}

Camera::~Camera() {
    RenderSystem* renderSystem = RenderSystem::getInstance();
    if (renderSystem && renderSystem->getCurrentCamera() == this) renderSystem->setCurrentCamera(nullptr);
}

// A light refused by addLight goes the way of Entity::destroy, once.
void RenderSystem::destroyRefusedLight(Light* light) {
    if (!light || light->willBeDestroyed()) return;
    light->destroy();
}

}  // namespace QOREngine
