#pragma once
// The 3D entity the render system looks through: a perspective (horizontal field of view) or
// orthographic projection and a view matrix, the inverse of its own transform. A new camera
// becomes the render system's current camera.
#include "GameObjects/3D/Entity3D.h"

namespace QOREngine {

class Camera : public Entity3D {
public:
    Camera();
    ~Camera() override;

    bool isOfKind(int kind) const override { return Entity3D::isOfKind(kind) || kind == QORKindCamera; }
    void updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) override;
    void updateTransform(const Matrix44* parentWorld) override;
    void updateSelf(float dt) override {}

    void setPerspectiveProjection(float fov, float zNear, float zFar);
    void setPerspectiveProjection(float fov, float aspect, float zNear, float zFar);
    // Keeps zNear and zFar; the projection covers the window's world rectangle (y downwards).
    void setOrthoProjection(float left, float right, float bottom, float top, float zNear, float zFar);
    void updatePerspectiveProjection();
    void setFOV(float fov);
    void setZNear(float zNear);
    void setZFar(float zFar);
    void setAspectRatio(float aspect);
    float getFOV() const { return m_fov; }
    float getZNear() const { return m_zNear; }
    float getZFar() const { return m_zFar; }
    float getAspectRatio() const { return m_aspectRatio; }
    bool isOrtho() const { return m_isOrtho; }
    const Matrix44& getProjMatrix() const { return m_projectionMatrix; }
    const Matrix44& getViewMatrix() const { return m_viewMatrix; }
    // Accepted without effect.
    void setXShift(float, float) {}
    void recalculateShift(const Vector2<float>&) {}

    static Matrix44 orthoMatrix(float left, float right, float bottom, float top, float zNear, float zFar);

    Matrix44 m_projectionMatrix;
    Matrix44 m_viewMatrix;
    float m_fov = 90.f;
    float m_zNear = 0.1f;
    float m_zFar = 10000.f;
    float m_aspectRatio = 1366.f / 768.f;
    float m_xShift = 0.f;
    float m_worldScaleX = 1.f;
    float m_worldScaleY = 1.f;
    bool m_isOrtho = false;

private:
    void buildPerspective();
};

}  // namespace QOREngine
