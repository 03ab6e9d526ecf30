// RenderSystemOGL: drawing of rendered objects, sampler state, render targets, lights and text.
#include <GL/glew.h>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystemOGL.h"

namespace QOREngine {

void RenderSystemOGL::render(RenderedObject* object) {
    QOR_ASSERT(object != NULL);
}

void RenderSystemOGL::render3D(RenderedObject3D*) {}
void RenderSystemOGL::applySamplerState(RenderedObject*) {}
void RenderSystemOGL::setRenderTarget(RenderedObject*) {}
void RenderSystemOGL::applyLights() {}
void RenderSystemOGL::updateLightPositions() {}
void RenderSystemOGL::drawDebugText(const std::string&, const Vector2<float>&, float, Font*) {}
void RenderSystemOGL::setShaderConsts(Shader*, const Matrix44&, const Matrix44&) {}
void RenderSystem::destroyRefusedLight(Light*) {}

}  // namespace QOREngine
