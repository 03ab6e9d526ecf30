/*
 * Builds the projection and view matrices that picking and drawing look through. The setters
 * rebuild the projection at once from the lens fields and the render system's 3D world size, so a
 * change of that size needs a call to updatePerspectiveProjection. The view follows in the
 * pre-render pass, where a dirty transform is inverted. Construction makes the camera current and
 * destruction withdraws it.
 */
#include "GameObjects/3D/Camera.h"

#include <cmath>

#include "Main/QORApplication.h"
#include "Render/RenderSystem.h"

namespace QOREngine {

Camera::Camera() {
    setName("Camera");
    m_worldMatrix.setIdentity();
    if (QORApplication::m_instance) {
        const QORApplicationDescriptor& descriptor = QORApplication::m_instance->getApplicationDescriptor();
        if (descriptor.m_width > 0 && descriptor.m_height > 0)
            m_aspectRatio = static_cast<float>(descriptor.m_width) / static_cast<float>(descriptor.m_height);
    }
    buildPerspective();
    if (RenderSystem* renderSystem = GetRenderSystem()) renderSystem->setCurrentCamera(this);
}

Camera::~Camera() {
    RenderSystem* renderSystem = RenderSystem::getInstance();
    // Another camera may have become current since and must stay, so the pointer is cleared only
    // when it is this one.
    if (renderSystem && renderSystem->getCurrentCamera() == this) renderSystem->setCurrentCamera(nullptr);
}

void Camera::updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) {
    updateRigidState(parentWorld, parentOpacity, parentChanged);
}

void Camera::updateTransform(const Matrix44* parentWorld) {
    if (!m_transformDirty) return;
    m_worldMatrix = rigidTransform(parentWorld);
    const float determinant = m_worldMatrix.determinant();
    // A degenerate parent (scaled to nothing) leaves the last view rather than a non-finite one.
    if (determinant != 0.f && std::isfinite(determinant)) m_viewMatrix = m_worldMatrix.inversed();
    m_transformDirty = false;
}

void Camera::buildPerspective() {
    const double half = m_fov * 3.1415927 / 180.0 * 0.5;
    RenderSystem* renderSystem = RenderSystem::getInstance();
    const Vector2<float> world = renderSystem ? renderSystem->getExtendedWorldSize3D() : Vector2<float>(1366.f, 768.f);
    // A world wider than 1366 shows more of the scene instead of stretching it: at 2732 the x
    // scale is 0.5, so an object covers half its former share of the width.
    m_worldScaleX = world.x > 0.f ? 1366.f / world.x : 1.f;
    m_worldScaleY = world.y > 0.f ? 768.f / world.y : 1.f;
    const float t = static_cast<float>(std::tan(half));
    const float n = m_zNear, f = m_zFar;
    Matrix44 p;
    for (float& e : p.m) e = 0.f;
    // At 90 degrees and world scale 1, t is 1, so m[0] is 1 and m[5] is the aspect ratio, about
    // 1.78: the angle is horizontal. The -1 in m[11] makes w equal to -z, and m[10] and m[14] put
    // z = -n at depth -1 and z = -f at 1, so n and f must differ.
    p.m[0] = m_worldScaleX / t;
    p.m[5] = m_aspectRatio * m_worldScaleY / t;
    p.m[8] = m_xShift;
    p.m[9] = 0.f;
    p.m[10] = -(f + n) / (f - n);
    p.m[11] = -1.f;
    p.m[14] = -2.f * f * n / (f - n);
    m_projectionMatrix = p;
}

Matrix44 Camera::orthoMatrix(float l, float r, float b, float t, float n, float f) {
    Matrix44 o;
    for (float& e : o.m) e = 0.f;
    o.m[0] = 2.f / (r - l);
    o.m[5] = 2.f / (t - b);
    o.m[10] = -2.f / (f - n);
    o.m[12] = -(r + l) / (r - l);
    o.m[13] = -(t + b) / (t - b);
    o.m[14] = -(f + n) / (f - n);
    o.m[15] = 1.f;
    return o;
}

void Camera::updatePerspectiveProjection() {
    if (!m_isOrtho) {
        buildPerspective();
        return;
    }
    RenderSystem* renderSystem = RenderSystem::getInstance();
    const Vector2<float> size = renderSystem ? renderSystem->getExtendedWorldSize3D() : Vector2<float>(1366.f, 768.f);
    const Vector2<float> origin = renderSystem ? renderSystem->getWorldOrigin3D() : Vector2<float>(0.f, 0.f);
    // Bottom is the larger y, so m[5] turns negative: with origin 0 and height 768, y = 0 lands at
    // 1 and y = 768 at -1.
    m_projectionMatrix = orthoMatrix(origin.x, origin.x + size.x, origin.y + size.y, origin.y, m_zNear, m_zFar);
}

void Camera::setPerspectiveProjection(float fov, float zNear, float zFar) {
    m_fov = fov;
    m_zNear = zNear;
    m_zFar = zFar;
    m_isOrtho = false;
    buildPerspective();
}

void Camera::setPerspectiveProjection(float fov, float aspect, float zNear, float zFar) {
    // Stored first, because the shorter overload rebuilds the matrix from it.
    m_aspectRatio = aspect;
    setPerspectiveProjection(fov, zNear, zFar);
}

void Camera::setOrthoProjection(float, float, float, float, float zNear, float zFar) {
    m_zNear = zNear;
    m_zFar = zFar;
    m_isOrtho = true;
    updatePerspectiveProjection();
}

void Camera::setFOV(float fov) {
    m_fov = fov;
    buildPerspective();
}

void Camera::setZNear(float zNear) {
    m_zNear = zNear;
    buildPerspective();
}

void Camera::setZFar(float zFar) {
    m_zFar = zFar;
    buildPerspective();
}

void Camera::setAspectRatio(float aspect) {
    m_aspectRatio = aspect;
    buildPerspective();
}

}  // namespace QOREngine
