#pragma once
// The scene-graph node of the 3D layer: position, scale and rotation (degrees), an opacity and a
// visibility of its own, and a world matrix rebuilt in the pre-render pass when something
// changed. New 3D entities hang under "gui". An entity may also replay an animation track
// directly on its world matrix, one key frame every 1/30 s.
#include <memory>

#include "Core/Entity/Entity.h"
#include "Core/Math/Matrix44.h"
#include "Core/Math/Vector3.h"

namespace QOREngine {

class AnimationTrack;

class Entity3D : public Entity {
public:
    Entity3D();
    ~Entity3D() override;

    void onParentChanged() override { m_transformDirty = true; }
    bool isOfKind(int kind) const override { return kind == QORKindEntity || kind == QORKindEntity3D; }
    void setVisible(bool visible) override;
    bool isVisible() const override { return m_visible3D; }
    void updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) override;
    void updateSelf(float dt) override;
    void setChanged(bool changed) override { m_changed = changed; }
    bool isChanged() const override { return m_transformDirty; }

    // Rebuilds the world matrix when dirty: scale, rotation about x, y, z, translation, parent.
    virtual void updateTransform(const Matrix44* parentWorld);
    // The track replayed on the world matrix (null stops the replay); the entity shares it.
    virtual void setAnimationTrack(std::shared_ptr<AnimationTrack> track);
    virtual void setTransformDirty(bool dirty) { m_transformDirty = dirty; }

    void setPosition(const Vector3& position);
    void setX(float x);
    void setY(float y);
    void setZ(float z);
    Vector3 getPosition() const { return m_position; }
    void setScale(const Vector3& scale);
    void setScaleX(float x);
    void setScaleY(float y);
    void setScaleZ(float z);
    Vector3 getScale() const { return m_scale; }
    void setRotation(const Vector3& degrees);
    void setRotationX(float degrees);
    void setRotationY(float degrees);
    void setRotationZ(float degrees);
    Vector3 getRotation() const { return m_rotation; }
    // Kept within 0..1; always marks the transform dirty.
    void setOpacity(float opacity);
    float getOpacity() const { return m_opacity; }
    float getWorldOpacity() const { return m_worldOpacity; }
    const std::shared_ptr<AnimationTrack>& getAnimationTrack() const { return m_animationTrack; }

    const Matrix44& getWorldMatrix() const { return m_worldMatrix; }
    void setWorldMatrix(const Matrix44& matrix) {
        m_worldMatrix = matrix;
        m_transformDirty = false;
    }
    bool isWorldMatrixDirty() const { return m_transformDirty; }
    bool getChangedFlag() const { return m_changed; }

protected:
    // The pre-render pass after the parent matrix is chosen: world opacity, the visibility and
    // opacity cut, the rebuild and the pass to the children.
    void updateVisibleState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged);
    // The pre-render pass of cameras and lights: no visibility or opacity cut, the parent's
    // opacity passed on.
    void updateRigidState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged);
    // The parent's matrix, or null under a 2D drawn object (which starts a new 3D hierarchy).
    const Matrix44* parentMatrixFor3D(const Matrix44* parentWorld) const;
    // Rotation and translation of the transform (no scale), then the parent: cameras and lights.
    Matrix44 rigidTransform(const Matrix44* parentWorld) const;
    void markChanged() {
        setTransformDirty(true);
        setChanged(true);
    }

public:
    Vector3 m_position;
    Vector3 m_scale = Vector3(1.f, 1.f, 1.f);
    Vector3 m_rotation;
    float m_opacity = 1.f;
    float m_worldOpacity = 1.f;
    bool m_visible3D = true;
    Matrix44 m_worldMatrix;
    bool m_changed = false;
    bool m_transformDirty = true;
    std::shared_ptr<AnimationTrack> m_animationTrack;
    float m_animationTime = 0.f;
    float m_frameDuration = 0.033333335f;
};

}  // namespace QOREngine
