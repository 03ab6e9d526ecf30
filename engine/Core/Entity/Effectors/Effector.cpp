#include "Core/Entity/Effectors/Effector.h"

#include "Core/Entity/Entity.h"
#include "Core/Entity/EntityManager.h"

namespace QOREngine {

Effector::Effector() {
    EntityManager* manager = INSTANCE(EntityManager);
    manager->attachEffectorTo(this, manager->getGrave());
}

Effector::~Effector() {
    assertValidity();
    if (!onDestroy.isClosed()) onDestroy.notifyLast(this);
    if (EntityManager::exists()) INSTANCE(EntityManager)->cancelAllRequestsForEffector(this);
}

void Effector::deleteAfterOnDestroy(Effector* effector) {
    // It has left its entity (the caller took it off the list) and goes nowhere: in its onDestroy
    // it has no target, so nothing it is asked to do (play, rewind) reaches an entity that may be
    // half destroyed itself.
    effector->m_target = nullptr;
    if (EntityManager::exists()) INSTANCE(EntityManager)->cancelEffectorAttachment(effector);
    effector->onDestroy.notifyLast(effector);
    delete effector;
}

void Effector::attachTo(Entity* entity) {
    assertValidity();
    INSTANCE(EntityManager)->attachEffectorTo(this, entity);
}

void Effector::play() {
    assertValidity();
    m_isPlaying = true;
}

void Effector::pause() {
    assertValidity();
    m_isPlaying = false;
}

bool Effector::isPaused() const {
    assertValidity();
    return !m_isPlaying;
}

void Effector::destroy() {
    assertValidity();
    if (m_isDestroying) return;
    m_isDestroying = true;
    INSTANCE(EntityManager)->destroyEffector(this);
}

bool Effector::isGoing() const {
    return m_isDestroying || onDestroy.isClosed() || (m_target && m_target->isGoingNow());
}

Entity* Effector::getTarget() const {
    assertValidity();
    if (EntityManager::exists()) {
        Entity* pending = INSTANCE(EntityManager)->getNewParent(const_cast<Effector*>(this));
        if (pending) return pending;
    }
    return m_target;
}

}  // namespace QOREngine
