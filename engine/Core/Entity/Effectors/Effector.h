#pragma once
// The base of the behaviours that animate an entity. An effector belongs to at most one target,
// which owns it and runs its update each frame while it plays; attachment and destruction are
// deferred requests carried out by the entity manager.
#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

class Entity;

class Effector : public Validated {
public:
    Effector();
    Effector(const Effector&) = delete;
    Effector& operator=(const Effector&) = delete;

    virtual void attachTo(Entity* entity);
    virtual ~Effector();
    // Deletes the effector, taken off its entity's list by the caller, after its last onDestroy:
    // delivered while it is still whole (its handlers may use all of it) and without a target.
    // An effector deleted otherwise announces it from its destructor.
    static void deleteAfterOnDestroy(Effector* effector);
    virtual void update(float dt) = 0;

    void play();
    void resume() { play(); }
    void pause();
    bool isPaused() const;
    // Requests the destruction once; later calls do nothing.
    void destroy();
    bool isDestroying() const { return m_isDestroying; }
    // Whether the effector is on its way to destruction: its destroy was requested, its deletion
    // has begun, or it belongs to an entity that goes now (Entity::isGoingNow) and so takes it
    // along. Nothing may be handed such an effector to keep.
    bool isGoing() const;
    // The entity of a pending attachment when there is one, else the current target.
    Entity* getTarget() const;

    Notification<void(Effector*)> onStart;
    Notification<void(Effector*)> onFinish;
    bool m_isPlaying = true;
    bool m_isDestroying = false;
    Entity* m_target = nullptr;
    // Closed once its deletion has begun (the destructor announces it for the last time).
    Notification<void(Effector*)> onDestroy;
};

}  // namespace QOREngine
