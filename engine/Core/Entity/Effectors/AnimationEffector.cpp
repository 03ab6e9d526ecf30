/*
 * Plays keyed values onto the animated object. Each update moves m_curTime by dt, steps every
 * channel that has keys by at most one key and sends values through applyChannel to the virtual
 * apply methods, which look the object up afresh through resolve(). When the time leaves the run
 * at either end, m_mode decides between reversing, restarting and reachEnd. Stepping needs sorted
 * keys: setKey only appends, and play or continuePlaying sorts through normalizeKeys, so keys
 * added during a run stay unsorted until one of these is called. The lifetime window is checked
 * after the channels have been applied.
 */
#include "Core/Entity/Effectors/AnimationEffector.h"

#include <algorithm>
#include <cmath>

#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GameObjects/RenderedObject.h"

namespace QOREngine {

namespace {

const double kPi = 3.141592653589793;

bool keyTimeLess(const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; }

// The value between key a and key b at time t. The fraction is kept within the two keys, so a
// channel that lags behind a long frame never overshoots its key values.
float interpolate(const AnimationKey& a, const AnimationKey& b, float t) {
    const float span = b.time - a.time;
    // Two keys at one time would divide by zero, so the later key's value is taken.
    if (span == 0.0f) return b.value;
    // For keys (1, 10) and (3, 20) at t = 1.5, f is 0.25 and the result 12.5; at t = 4, f is cut
    // to 1 and the result is 20.
    const float f = std::max(0.0f, std::min(1.0f, (t - a.time) / span));
    return a.value + f * (b.value - a.value);
}

// Callers index m_channels with channel - 1, so channel 0 or 13 would reach outside the array.
bool validChannel(int channel, const char* operation) {
    if (channel >= 1 && channel <= AnimationEffector::kChannelsCount) return true;
    QOR_LOG_ERROR("AnimationEffector::%s: channel %d is outside 1..%d; ignored.", operation, channel,
                  AnimationEffector::kChannelsCount);
    return false;
}

}  // namespace

AnimationEffector::AnimationEffector() = default;

AnimationEffector::~AnimationEffector() {
    onLifeTimeStart.removeAll();
    onLifeTimeEnd.removeAll();
}

// Caches the kind check and the dynamic_cast, which run again only when the entity or its id
// changes. The returned reference points at the cache itself, so a later resolve() can change what
// a caller is still holding.
const AnimationEffector::Resolved& AnimationEffector::resolve() const {
    Entity* entity = getTarget();
    // An effector waiting in the grave counts as having no entity, so its channels move nothing.
    if (entity && EntityManager::exists() && entity == INSTANCE(EntityManager)->getGrave()) entity = nullptr;
    // Keyed by the object id too: a new entity may take the address of a deleted one.
    const uint64_t id = entity ? entity->getValId() : 0;
    if (entity != m_resolved.entity || id != m_resolved.entityId) {
        m_resolved.entity = entity;
        m_resolved.entityId = id;
        m_resolved.renderedObject =
            entity && entity->isOfKind(QORKindRenderedObject) ? static_cast<RenderedObject*>(entity) : nullptr;
        m_resolved.media = dynamic_cast<LifeTimeMedia*>(entity);
    }
    return m_resolved;
}

Entity* AnimationEffector::getAnimatedEntity() const { return resolve().entity; }

RenderedObject* AnimationEffector::getRenderedObject() const { return resolve().renderedObject; }

void AnimationEffector::attachTo(Entity* entity) {
    assertValidity();
    if (!QOR_CHECK(entity != NULL)) return;
    // The old entity, if any, is never touched again: the animated entity is resolved from the
    // manager's pending request from here on, and the move itself happens at the deferred point.
    if (Entity* current = getAnimatedEntity()) {
        if (current->isOfKind(QORKindRenderedObject))
            reportAssertion("m_renderedObject == NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__);
        if (current->isOfKind(QORKindCompositionElement))
            reportAssertion("m_compositionElement == NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    }
    reattachTo(entity);
}

void AnimationEffector::reattachTo(Entity* entity) {
    assertValidity();
    INSTANCE(EntityManager)->attachEffectorTo(this, entity, true);
}

// ---- channel operations

void AnimationEffector::applyChannel(int channel, float value) {
    // Channel numbers start at 1 while m_channels starts at 0, which is why the loops pass i + 1.
    switch (channel) {
        case 1: applyX(value); break;
        case 2: applyY(value); break;
        case 3: applyRotation(value); break;
        case 4: applyOpacity(value); break;
        case 5: applyScale(value); break;
        case 6: applyScaleX(value); break;
        case 7: applyScaleY(value); break;
        case 8: applyChannel8(value); break;
        case 9: applyChannel9(value); break;
        case 10: applyChannel10(value); break;
        case 11: applyChannel11(value); break;
        case 12: applyChannel12(value); break;
        default: break;
    }
}

void AnimationEffector::applyPositionAxis(int axis, float value) {
    RenderedObject* object = getRenderedObject();
    if (!object) return;
    // The screen accessors take both axes at once, so the other axis is read first and written
    // back unchanged.
    if (m_keysMode & EKeysModeScreen) {
        Vector2<float> screen = object->getScrPosition();
        (axis == 0 ? screen.x : screen.y) = value;
        object->setScrPosition(screen);
        return;
    }
    if (axis == 0) object->setX(value);
    else object->setY(value);
}

void AnimationEffector::applyScaleAxis(int axis, float value) {
    RenderedObject* object = getRenderedObject();
    if (!object) return;
    if (m_keysMode & EKeysModeScreen) {
        Vector2<float> screen = object->getScrScale();
        (axis == 0 ? screen.x : screen.y) = value;
        object->setScrScale(screen);
        return;
    }
    Vector2<float> scale = object->getScale();
    (axis == 0 ? scale.x : scale.y) = value;
    object->setScale(scale);
}

void AnimationEffector::applyX(float value) { applyPositionAxis(0, value); }
void AnimationEffector::applyY(float value) { applyPositionAxis(1, value); }

void AnimationEffector::applyRotation(float radians) {
    RenderedObject* object = getRenderedObject();
    if (!object) return;
    // Keys hold radians and the object takes degrees: a key of 1.5708 becomes about 90.
    const float degrees = static_cast<float>(radians * 180.0 / kPi);
    if (m_keysMode & EKeysModeScreen) {
        object->setScrRotationDeg(degrees);
        return;
    }
    object->setRotationDeg(degrees);
}

void AnimationEffector::applyOpacity(float value) {
    RenderedObject* object = getRenderedObject();
    if (!object) return;
    if (m_keysMode & EKeysModeScreen) object->setScrOpacity(value);
    else object->setOpacity(value);
}

// Writes both axes. Channels are applied in ascending order, so channels 6 and 7 overwrite this
// value in the same pass when they have something to apply.
void AnimationEffector::applyScale(float value) {
    RenderedObject* object = getRenderedObject();
    if (!object) return;
    if (m_keysMode & EKeysModeScreen) {
        object->setScrScale(Vector2<float>(value, value));
        return;
    }
    object->setScale(Vector2<float>(value, value));
}

void AnimationEffector::applyScaleX(float value) { applyScaleAxis(0, value); }
void AnimationEffector::applyScaleY(float value) { applyScaleAxis(1, value); }

// ---- keys

bool AnimationEffector::setKey(int channel, float time, float value) {
    assertValidity();
    if (!validChannel(channel, "setKey")) return false;
    // A NaN time would break the ordering that the sort relies on, and removeKeyAt could never
    // match it.
    if (!std::isfinite(time)) {
        QOR_LOG_ERROR("AnimationEffector::setKey: the time of a key on channel %d is not a number; ignored.", channel);
        return false;
    }
    // Keeps one key per time in a channel: setting (2, 5) and then (2, 8) leaves only (2, 8).
    removeKeyAt(channel, time);
    m_channels[channel - 1].keys.push_back(AnimationKey{time, value});
    // The duration only grows here; removing the key later does not bring it back down.
    if (time > m_duration) m_duration = time;
    return true;
}

bool AnimationEffector::removeKeyAt(int channel, float time) {
    assertValidity();
    if (!validChannel(channel, "removeKeyAt")) return false;
    std::vector<AnimationKey>& keys = m_channels[channel - 1].keys;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        // The match is exact, so the time has to be the same float that was given to setKey.
        if (it->time == time) {
            keys.erase(it);
            return true;
        }
    }
    return false;
}

bool AnimationEffector::setSmoothMode(int channel, bool smooth) {
    assertValidity();
    if (!validChannel(channel, "setSmoothMode")) return false;
    m_channels[channel - 1].smooth = smooth;
    return true;
}

// Unlike the setters, this returns null for a bad channel without logging.
const AnimationChannel* AnimationEffector::getChannel(int channel) const {
    if (channel < 1 || channel > kChannelsCount) return nullptr;
    return &m_channels[channel - 1];
}

// Sorts the keys and makes a channel that begins before time 0 begin at 0, since a run starts
// there. Keys (-1, 0) and (3, 8) become (0, 2) and (3, 8): time 0 is a quarter of the way, and a
// quarter of 8 is 2.
void AnimationEffector::normalizeKeys() {
    assertValidity();
    for (AnimationChannel& channel : m_channels) {
        std::vector<AnimationKey>& keys = channel.keys;
        if (keys.empty()) continue;
        std::stable_sort(keys.begin(), keys.end(), keyTimeLess);
        if (keys.front().time >= 0.0f) continue;
        size_t found = 0;
        while (found < keys.size() && keys[found].time < 0.0f) ++found;
        // With every key before 0 there is nothing to interpolate towards, so the channel is only
        // sorted.
        if (found == keys.size()) continue;
        // A key exactly at 0 already serves as the start. Otherwise the last negative key is
        // replaced by one at 0, and found steps back so that the erase below spares it.
        if (keys[found].time > 0.0f) {
            keys[found - 1] = AnimationKey{0.0f, interpolate(keys[found - 1], keys[found], 0.0f)};
            --found;
        }
        keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(found));
    }
}

void AnimationEffector::setCurTime(float time) {
    assertValidity();
    // A NaN time would make both end tests in update false, and the run would never finish.
    if (!std::isfinite(time)) return;
    m_curTime = time;
}

void AnimationEffector::setLifeTime(float start, float end) {
    assertValidity();
    if (!std::isfinite(start) || !std::isfinite(end)) {
        QOR_LOG_ERROR("AnimationEffector::setLifeTime: the window is not a pair of numbers; ignored.");
        return;
    }
    m_hasLifeTime = true;
    m_lifeTimeStart = start;
    m_lifeTimeEnd = end;
    // A window that closes after the last key lengthens the run, so that the time can still reach
    // the window's end.
    if (end > m_duration) m_duration = end;
}

// ---- playing

void AnimationEffector::play() {
    assertValidity();
    m_isPlaying = true;
    // Must come before the reset, which takes front() and back() as the earliest and latest keys.
    normalizeKeys();
    if (m_mode & EModeBackwards) setToFinish();
    else setToStart();
    onStart.notify(this);
}

void AnimationEffector::continuePlaying() {
    assertValidity();
    m_isPlaying = true;
    normalizeKeys();
}

void AnimationEffector::setToStart() {
    assertValidity();
    for (int i = 0; i < kChannelsCount; ++i) {
        AnimationChannel& channel = m_channels[i];
        // The first value is applied at once, but the index stays at -1 until update sees the time
        // reach that key, which may lie later than 0.
        channel.keyIndex = -1;
        if (!channel.keys.empty()) applyChannel(i + 1, channel.keys.front().value);
    }
    m_curTime = 0.0f;
    updateLifeTime(true);
}

void AnimationEffector::setToFinish() {
    assertValidity();
    for (int i = 0; i < kChannelsCount; ++i) {
        AnimationChannel& channel = m_channels[i];
        // An empty channel gets -1 here.
        channel.keyIndex = static_cast<int>(channel.keys.size()) - 1;
        if (!channel.keys.empty()) applyChannel(i + 1, channel.keys.back().value);
    }
    // The duration can lie beyond a channel's last key; the clamp in interpolate then holds that
    // key's value until the time comes down to it.
    m_curTime = m_duration;
    updateLifeTime(true);
}

// Applies the end values directly, because a long last frame can pass keys that the one-key
// stepping has not reached. Pausing comes before onFinish, so a listener that calls play() is not
// paused again afterwards. destroy() comes last, and update returns right after this call.
void AnimationEffector::reachEnd(bool forwards) {
    for (int i = 0; i < kChannelsCount; ++i) {
        const AnimationChannel& channel = m_channels[i];
        if (!channel.keys.empty())
            applyChannel(i + 1, forwards ? channel.keys.back().value : channel.keys.front().value);
    }
    m_curTime = forwards ? m_duration : 0.0f;
    pause();
    updateLifeTime(false);
    onFinish.notify(this);
    if (m_destroysOnEnd) destroy();
}

void AnimationEffector::update(float dt) {
    assertValidity();
    if (!(m_mode & EModeBackwards)) {
        m_curTime += dt;
        if (m_curTime > m_duration) {
            // Ping-pong is tested before loop, so it wins when both are set, and the assignment
            // drops the loop bit. The turn at this end does not fire onStart; the turn at time 0
            // does.
            if (m_mode & EModePingPong) {
                m_mode = EModeBackwards | EModePingPong;
                setToFinish();
            } else if (m_mode & EModeLoop) {
                // Time beyond the end is dropped: with duration 2, a step from 1.9 to 2.2 restarts
                // at 0, not at 0.2.
                setToStart();
                onStart.notify(this);
            } else {
                reachEnd(true);
            }
            return;
        }
        for (int i = 0; i < kChannelsCount; ++i) {
            AnimationChannel& channel = m_channels[i];
            const int count = static_cast<int>(channel.keys.size());
            if (count == 0) continue;
            if (channel.keyIndex < 0 && channel.keys.front().time <= m_curTime) channel.keyIndex = 0;
            const int k = channel.keyIndex;
            // Before the first key or on the last one there is no pair of keys to move between.
            if (k < 0 || k >= count - 1) continue;
            const AnimationKey& key = channel.keys[k];
            const AnimationKey& next = channel.keys[k + 1];
            applyChannel(i + 1, channel.smooth ? interpolate(key, next, m_curTime) : key.value);
            // One key per update: with keys at 0, 1 and 2, a first frame that lands on 2.5 of a
            // longer run stops at key 1, and the next update goes on to key 2.
            if (next.time <= m_curTime) {
                channel.keyIndex = k + 1;
                applyChannel(i + 1, next.value);
            }
        }
    } else {
        m_curTime -= dt;
        if (m_curTime < 0.0f) {
            if (m_mode & EModePingPong) {
                m_mode = EModePingPong;
                setToStart();
                onStart.notify(this);
            } else if (m_mode & EModeLoop) {
                setToFinish();
                onStart.notify(this);
            } else {
                reachEnd(false);
            }
            return;
        }
        for (int i = 0; i < kChannelsCount; ++i) {
            AnimationChannel& channel = m_channels[i];
            const int count = static_cast<int>(channel.keys.size());
            if (count == 0) continue;
            // An index equal to the count, as when a key is removed after setToFinish, returns to
            // the last key once the time is at or below it.
            if (channel.keyIndex == count && channel.keys.back().time >= m_curTime) channel.keyIndex = count - 1;
            const int k = channel.keyIndex;
            if (k < 1 || k >= count) continue;
            const AnimationKey& key = channel.keys[k];
            const AnimationKey& previous = channel.keys[k - 1];
            // A stepped channel holds the key it came from, so direction matters: with (0, 1) and
            // (1, 5), time 0.5 gives 1 forwards and 5 backwards.
            applyChannel(i + 1, channel.smooth ? interpolate(previous, key, m_curTime) : key.value);
            if (previous.time >= m_curTime) {
                channel.keyIndex = k - 1;
                applyChannel(i + 1, previous.value);
            }
        }
    }
    updateLifeTime(false);
}

// Both ends of the window count as inside. onLifeTimeStart fires only when a hidden object becomes
// visible, so an object that is already showing enters the window without a notification.
void AnimationEffector::updateLifeTime(bool fromReset) {
    if (!m_hasLifeTime) return;
    const Resolved& target = resolve();
    const float t = m_curTime;
    if (m_lifeTimeStart <= t && t <= m_lifeTimeEnd) {
        // Called on each such update inside the window, not only on entry, so an implementation
        // has to accept repeated calls.
        if (!fromReset && t != m_lifeTimeEnd && target.media) target.media->startLifeTimeMedia();
        // The media hook may have changed what resolve() holds; the object itself stays.
        RenderedObject* object = getRenderedObject();
        if (object && !object->isVisible()) {
            object->setVisible(true);
            onLifeTimeStart.notify(this);
        }
    } else {
        RenderedObject* object = target.renderedObject;
        if (object && object->isVisible()) object->setVisible(false);
    }
    if (t >= m_lifeTimeEnd) {
        onLifeTimeEnd.notify(this);
        // Listeners hear the end once; in a looping run they must be added again to hear the next
        // one.
        onLifeTimeEnd.removeAll();
    }
}

AnimationEffector* CreateAnimationEffector() { return new AnimationEffector(); }

}  // namespace QOREngine
