#pragma once
// The key-frame animation effector on a 3D entity: its channels write the entity's position,
// rotation (degrees, as keyed), scale and opacity instead of a 2D object's. Channels 1, 2, 8:
// position x, y, z; 3 and 12: rotation z; 10, 11: rotation x, y; 4: opacity; 5: uniform scale;
// 6, 7, 9: scale x, y, z. On an entity that is not 3D the channels do nothing (logged once).
#include "Core/Entity/Effectors/AnimationEffector.h"

namespace QOREngine {

class Entity3D;

class AnimationEffector3D : public AnimationEffector {
public:
    // Re-attaching reports "m_target == NULL" (and "m_renderedObject3D == NULL" when the old
    // target is 3D), then moves the effector as the base class does.
    void attachTo(Entity* entity) override;
    void applyX(float value) override;
    void applyY(float value) override;
    void applyRotation(float degrees) override;
    void applyOpacity(float value) override;
    void applyScale(float value) override;
    void applyScaleX(float value) override;
    void applyScaleY(float value) override;
    void applyChannel8(float value) override;
    void applyChannel9(float value) override;
    void applyChannel10(float value) override;
    void applyChannel11(float value) override;
    void applyChannel12(float value) override { applyRotation(value); }
    // The lifetime window shows and hides the 3D entity.
    void updateLifeTime(bool fromReset) override;

    // The animated entity as a 3D entity, or null.
    Entity3D* getEntity3D() const;

private:
    // The 3D target, or null after logging (once) that the target is not 3D.
    Entity3D* target3D();

    bool m_reportedNot3D = false;
};

AnimationEffector3D* CreateAnimationEffector3D();

}  // namespace QOREngine
