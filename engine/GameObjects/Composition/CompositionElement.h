#pragma once
// One layer of a composition: a sprite that owns a key-frame effector (which moves, fades and
// scales it and shows it only inside its lifetime window), may follow another element as its
// parent element, may show a looping video instead of a texture, and can take its sprite frame
// from the effector's time. Elements are parked under the entity manager's grave and driven by
// the sequence that holds them, not by the tree.
//
// The elements an element refers to (its parent element, its effector, its video) are watched
// through their onDestroy notifications, so no reference outlives its object, and a parent
// chain can never close a loop. The element deletes its effector only while it still holds it.
#include <string>

#include "Core/Entity/Effectors/AnimationEffector.h"
#include "Core/Notification/Notification.h"
#include "GameObjects/SpriteEntity.h"

namespace QOREngine {

class CompositionElement;

// What the video subsystem provides to composition elements whose path ends in "webm". Until a
// provider is installed, such elements log that video is not available and show nothing.
class CompositionVideoProvider {
public:
    virtual ~CompositionVideoProvider() = default;
    // A new video entity for the path, without alpha, looping and playing; the element attaches
    // it to itself. Null when the video cannot be made.
    virtual RenderedObject* createVideo(const std::string& path) = 0;
    virtual bool isPlaying(RenderedObject* video) = 0;
    virtual void play(RenderedObject* video) = 0;
    virtual void stop(RenderedObject* video) = 0;
};

class CompositionElement : public SpriteEntity, public LifeTimeMedia {
public:
    CompositionElement();
    ~CompositionElement() override;

    void updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) override;
    bool isOfKind(int kind) const override { return SpriteEntity::isOfKind(kind) || kind == QORKindCompositionElement; }
    void drawSelf() override;
    void play() override;
    void rewind(bool toEnd) override;
    virtual void rewind(float time);
    virtual void restart();
    // The effector's lifetime window opened: the sprite animation and the video start.
    void startLifeTimeMedia() override;

    // Null is stored after the assertion "parent != NULL"; a parent that would close a loop
    // (itself, or an element that follows this one) is refused with an error row.
    bool setParentElement(CompositionElement* parent);
    CompositionElement* getParentElement() const { return m_parentElement; }
    // Steps along the parent elements until one has none (bounded even for a broken chain).
    int parentDepth() const;

    void setVisibleElement(bool visible) { m_visibleElement = visible; }
    bool isVisibleElement() const { return m_visibleElement; }
    // The element's own effector while it belongs to the element (attached, or on its way to it);
    // null once a script moved it to another entity (it animates that one from then on) or it
    // was destroyed.
    AnimationEffector* getEffector() const;
    RenderedObject* getVideo() const { return m_video; }
    void setVideo(const std::string& path);
    void setFrameSynchronizationActive(bool active) { m_frameSynchronization = active; }
    bool isFrameSynchronizationActive() const { return m_frameSynchronization; }
    bool hasRestartConnection() const { return m_restartConnection.connected(); }
    // The frame the effector's time shows with frame synchronisation (-1: not synchronised).
    int synchronizedFrame() const;

    static void setVideoProvider(CompositionVideoProvider* provider) { s_videoProvider = provider; }
    static CompositionVideoProvider* getVideoProvider() { return s_videoProvider; }

private:
    CompositionElement* m_parentElement = nullptr;
    Connection m_parentWatch;
    AnimationEffector* m_effector = nullptr;
    Connection m_effectorWatch;
    RenderedObject* m_video = nullptr;
    Connection m_videoWatch;
    bool m_frameSynchronization = false;
    bool m_visibleElement = true;
    Connection m_restartConnection;

    static CompositionVideoProvider* s_videoProvider;
};

// Empty path: no texture. A path whose extension is exactly "webm": a video element. Otherwise
// the texture is requested with deferred loading.
CompositionElement* CreateCompositionElement(const std::string& path);

}  // namespace QOREngine
