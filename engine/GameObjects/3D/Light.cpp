/*
 * Offers a light to the render system on construction, withdraws it on destruction, and in between
 * keeps its world matrix up to date in the pre-render pass, without the light's own scale.
 */
#include "GameObjects/3D/Light.h"

#include "GameObjects/3D/Camera.h"
#include "Render/RenderSystem.h"

namespace QOREngine {

Light::Light() {
    setName("Light");
    if (RenderSystem* renderSystem = GetRenderSystem()) renderSystem->addLight(this);
}

Light::~Light() {
    // A refused light passes here too, although the render system did not keep it.
    if (RenderSystem* renderSystem = RenderSystem::getInstance()) renderSystem->removeLight(this);
}

void Light::updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) {
    updateRigidState(parentWorld, parentOpacity, parentChanged);
}

void Light::updateTransform(const Matrix44* parentWorld) {
    if (!m_transformDirty) return;
    m_worldMatrix = rigidTransform(parentWorld);
    m_transformDirty = false;
}

// A light refused by addLight goes the way of Entity::destroy, once.
void RenderSystem::destroyRefusedLight(Light* light) {
    if (!light || light->willBeDestroyed()) return;
    light->destroy();
}

}  // namespace QOREngine
