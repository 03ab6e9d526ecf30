/*
 * Sends the keyed values to a 3D entity. Timing, key stepping and end handling stay in the base
 * class, whose applyChannel reaches these overrides through virtual calls; each override asks
 * target3D for the entity and does nothing on null. The lifetime window has its own version here
 * because the base one shows and hides a RenderedObject.
 */
#include "Core/Entity/Effectors/AnimationEffector3D.h"

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "GameObjects/3D/Entity3D.h"

namespace QOREngine {

// Looked up on every call, so a pending move takes effect at once; the kind check is what makes
// the static_cast valid.
Entity3D* AnimationEffector3D::getEntity3D() const {
    Entity* entity = getAnimatedEntity();
    return entity && entity->isOfKind(QORKindEntity3D) ? static_cast<Entity3D*>(entity) : nullptr;
}

void AnimationEffector3D::attachTo(Entity* entity) {
    assertValidity();
    if (!QOR_CHECK(entity != NULL)) return;
    // The grave, where a new effector waits, does not count as a target.
    if (getAnimatedEntity()) reportAssertion("m_target == NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    if (getEntity3D()) reportAssertion("m_renderedObject3D == NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    // Lets the next entity be reported again if it is not 3D either.
    m_reportedNot3D = false;
    reattachTo(entity);
}

Entity3D* AnimationEffector3D::target3D() {
    Entity3D* entity = getEntity3D();
    // With no entity at all nothing is logged and the flag stays unset, so the report is kept for
    // a real mismatch.
    if (!entity && !m_reportedNot3D && getAnimatedEntity()) {
        m_reportedNot3D = true;
        QOR_LOG_ERROR("AnimationEffector3D [%d]: '%s' is not a 3D entity; its channels do nothing.",
                      static_cast<int>(getObjectId()), getAnimatedEntity()->getName().c_str());
    }
    return entity;
}

void AnimationEffector3D::applyX(float value) {
    if (Entity3D* e = target3D()) e->setX(value);
}

void AnimationEffector3D::applyY(float value) {
    if (Entity3D* e = target3D()) e->setY(value);
}

void AnimationEffector3D::applyChannel8(float value) {
    if (Entity3D* e = target3D()) e->setZ(value);
}

// The key value passes through unconverted: a key of 90 means 90 degrees here, while the base
// class would treat it as radians.
void AnimationEffector3D::applyRotation(float degrees) {
    if (Entity3D* e = target3D()) e->setRotationZ(degrees);
}

void AnimationEffector3D::applyChannel10(float value) {
    if (Entity3D* e = target3D()) e->setRotationX(value);
}

void AnimationEffector3D::applyChannel11(float value) {
    if (Entity3D* e = target3D()) e->setRotationY(value);
}

void AnimationEffector3D::applyOpacity(float value) {
    if (Entity3D* e = target3D()) e->setOpacity(value);
}

// Sets all three axes, and later channels can then replace single ones: channel 5 at 2 with
// channel 9 at 3 gives (2, 2, 3).
void AnimationEffector3D::applyScale(float value) {
    if (Entity3D* e = target3D()) e->setScale(Vector3(value, value, value));
}

void AnimationEffector3D::applyScaleX(float value) {
    if (Entity3D* e = target3D()) e->setScaleX(value);
}

void AnimationEffector3D::applyScaleY(float value) {
    if (Entity3D* e = target3D()) e->setScaleY(value);
}

void AnimationEffector3D::applyChannel9(float value) {
    if (Entity3D* e = target3D()) e->setScaleZ(value);
}

void AnimationEffector3D::updateLifeTime(bool fromReset) {
    Entity3D* entity = getEntity3D();
    // Without a 3D entity the base version handles a 2D target, and without a window it returns at
    // once.
    if (!entity || !hasLifeTime()) {
        AnimationEffector::updateLifeTime(fromReset);
        return;
    }
    const float t = getCurTime();
    if (getLifeTimeStart() <= t && t <= getLifeTimeEnd()) {
        if (!entity->isVisible()) {
            entity->setVisible(true);
            onLifeTimeStart.notify(this);
        }
    } else if (entity->isVisible()) {
        entity->setVisible(false);
    }
    // Also true when a long frame jumps over the whole window, so the end is notified even if the
    // entity was never shown.
    if (t >= getLifeTimeEnd()) {
        onLifeTimeEnd.notify(this);
        onLifeTimeEnd.removeAll();
    }
}

AnimationEffector3D* CreateAnimationEffector3D() { return new AnimationEffector3D(); }

}  // namespace QOREngine
