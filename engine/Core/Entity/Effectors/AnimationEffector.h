#pragma once
// Key-frame animation of a rendered object. Each of twelve channels holds (time, value) keys,
// stepped or linearly interpolated; channels 1 to 7 move x, y, rotation (radians), opacity,
// uniform scale and per-axis scale, 8 to 12 are left to subclasses (the 3D variant). A run plays
// forwards or backwards, once, looping or ping-ponging, and an optional lifetime window shows the
// target only between two times.
//
// The animated object is always derived from the entity the effector really belongs to (its
// target, or the entity of its pending attachment), never kept from an attachTo call that the
// entity manager may refuse: an effector animates exactly the entity that updates it.
#include <vector>

#include "Core/Entity/Effectors/Effector.h"

namespace QOREngine {

class RenderedObject;

struct AnimationKey {
    float time;
    float value;
};

struct AnimationChannel {
    std::vector<AnimationKey> keys;
    // The key the time last reached (-1: none yet).
    int keyIndex = -1;
    // Interpolate linearly between keys; false holds each key's value until the next one.
    bool smooth = true;
};

// What a target with media of its own (a composition element's sprite frames and video) does
// when the time enters the lifetime window outside a reset.
class LifeTimeMedia {
public:
    virtual void startLifeTimeMedia() = 0;

protected:
    ~LifeTimeMedia() = default;
};

class AnimationEffector : public Effector {
public:
    static constexpr int kChannelsCount = 12;
    enum EMode { EModeBackwards = 1, EModePingPong = 2, EModeLoop = 4 };
    enum EKeysMode { EKeysModeScreen = 1 };

    AnimationEffector();
    ~AnimationEffector() override;

    // Re-attaching an effector that already animates an entity reports it ("m_renderedObject ==
    // NULL" for a rendered object, "m_compositionElement == NULL" for a composition element) and
    // moves it at the next deferred point; from this call on it animates the new entity only.
    void attachTo(Entity* entity) override;
    void update(float dt) override;

    // Channel operations, one per channel (1-based); the 3D variant fills 8 to 12.
    virtual void applyChannel(int channel, float value);
    virtual void applyX(float value);
    virtual void applyY(float value);
    virtual void applyRotation(float radians);
    virtual void applyOpacity(float value);
    virtual void applyScale(float value);
    virtual void applyScaleX(float value);
    virtual void applyScaleY(float value);
    virtual void applyChannel8(float) {}
    virtual void applyChannel9(float) {}
    virtual void applyChannel10(float) {}
    virtual void applyChannel11(float) {}
    virtual void applyChannel12(float) {}

    // Keys; channels are 1-based. A channel outside 1..12 or a time that is not a finite number
    // is refused with an error row (false).
    bool setKey(int channel, float time, float value);
    bool removeKeyAt(int channel, float time);
    bool setSmoothMode(int channel, bool smooth);
    const AnimationChannel* getChannel(int channel) const;
    void normalizeKeys();

    void setMode(int mode) { m_mode = mode; }
    int getMode() const { return m_mode; }
    void setKeysMode(int mode) { m_keysMode = mode; }
    int getKeysMode() const { return m_keysMode; }
    // Moves the time only: nothing is applied and the key indices stay.
    void setCurTime(float time);
    float getCurTime() const { return m_curTime; }
    float getDuration() const { return m_duration; }
    // Raises the duration to at least this (it never shrinks).
    void extendDuration(float duration) {
        if (duration > m_duration) m_duration = duration;
    }
    void setDestroysOnEnd(bool destroys) { m_destroysOnEnd = destroys; }
    bool getDestroysOnEnd() const { return m_destroysOnEnd; }
    void setLifeTime(float start, float end);
    bool hasLifeTime() const { return m_hasLifeTime; }
    float getLifeTimeStart() const { return m_lifeTimeStart; }
    float getLifeTimeEnd() const { return m_lifeTimeEnd; }

    // Starts from the start (from the finish when playing backwards) and fires onStart.
    void play();
    void setToStart();
    void setToFinish();
    // Sets the playing flag and sorts the keys without moving the time or notifying.
    void continuePlaying();
    virtual void updateLifeTime(bool fromReset);

    // The entity animated: the pending attachment's entity or the target, never the grave.
    Entity* getAnimatedEntity() const;
    // That entity as a rendered object (null when it is none: the channels then do nothing).
    RenderedObject* getRenderedObject() const;

    Notification<void(Effector*)> onLifeTimeStart;
    Notification<void(Effector*)> onLifeTimeEnd;

protected:
    // Asks the manager to move the effector to this entity at the next deferred point.
    void reattachTo(Entity* entity);
    // One axis (0 x, 1 y) of the position or of the scale, in local or screen terms.
    void applyPositionAxis(int axis, float value);
    void applyScaleAxis(int axis, float value);
    // The run reached its end (forwards past the duration, backwards below 0).
    void reachEnd(bool forwards);

    AnimationChannel m_channels[kChannelsCount];
    float m_duration = 0.0f;
    float m_curTime = 0.0f;
    bool m_hasLifeTime = false;
    float m_lifeTimeStart = 0.0f;
    float m_lifeTimeEnd = 0.0f;
    int m_mode = 0;
    int m_keysMode = 0;
    bool m_destroysOnEnd = false;

private:
    struct Resolved {
        Entity* entity = nullptr;
        uint64_t entityId = 0;
        RenderedObject* renderedObject = nullptr;
        LifeTimeMedia* media = nullptr;
    };
    const Resolved& resolve() const;
    mutable Resolved m_resolved;
};

AnimationEffector* CreateAnimationEffector();

}  // namespace QOREngine
