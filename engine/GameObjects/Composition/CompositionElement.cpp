/*
 * Times, places and draws a sprite layer from an effector that the constructor creates. Later
 * calls reach it through getEffector(), which answers null while the effector targets another
 * entity, so an element does not follow a time that no longer drives it. play() arms a one-shot
 * connection to the start of the effector's lifetime window; restart() resets the frame and drops
 * it. Watches on the parent element, effector and video clear the matching pointer when the object
 * goes, and a replaced link loses its old watch first.
 */
#include "GameObjects/Composition/CompositionElement.h"

#include <algorithm>

#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "Core/Pointers/LuaCheckedPtr.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Utilities/FileUtilities.h"

namespace QOREngine {

CompositionVideoProvider* CompositionElement::s_videoProvider = nullptr;

namespace {
// No sane composition nests deeper; a longer walk means a broken chain.
const int kMaxParentDepth = 10000;
}  // namespace

CompositionElement::CompositionElement() {
    m_name = "CompositionElement";
    m_effector = CreateAnimationEffector();
    m_effector->attachTo(this);
    // The restart connection hangs on this effector's onLifeTimeStart, so it goes together with
    // the pointer.
    m_effectorWatch = m_effector->onDestroy.addWatch([this](Effector*) {
        m_effector = nullptr;
        m_restartConnection.remove();
    });
    // Replaces the pending attachment to "game": elements are driven by their sequence.
    attachTo(INSTANCE(EntityManager)->getGrave());
    // One frame from the start, so that count - 1 is a valid frame index before any texture is
    // set.
    setFramesCount(1);
}

CompositionElement::~CompositionElement() {
    // The lambdas behind these connections capture this, so they are cut before the effector is
    // deleted below and its onDestroy runs.
    m_restartConnection.remove();
    m_parentWatch.remove();
    m_videoWatch.remove();
    m_effectorWatch.remove();
    // An effector whose attachment to this element was still pending, from nowhere or from the
    // grave, is not among the effectors the entity deletes: it goes here. One on another entity
    // (moved there, even if on its way back) is that entity's, and the entity part deletes the
    // one still on this element.
    Entity* grave = INSTANCE(EntityManager)->getGrave();
    if (AnimationEffector* own = getEffector(); own && (!own->m_target || own->m_target == grave)) {
        if (own->m_target) own->m_target->removeEffector(own);
        // A script that kept this element finds it deleted while the effector's onDestroy runs.
        const DeadForScripts deadForScripts(this);
        Effector::deleteAfterOnDestroy(own);
    }
    m_effector = nullptr;
}

// m_effector is kept while the effector is elsewhere, so the answer can turn null and back again;
// ask anew before each use.
AnimationEffector* CompositionElement::getEffector() const {
    if (!m_effector || m_effector->getTarget() != this) return nullptr;
    return m_effector;
}

// ---- parent element

bool CompositionElement::setParentElement(CompositionElement* parent) {
    assertValidity();
    if (!parent) reportAssertion("parent != NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    int steps = 0;
    // Walks up from the new parent looking for this element. If A already follows B,
    // B.setParentElement(A) visits A, then B, and is refused; the link held before stays.
    for (const CompositionElement* e = parent; e && steps <= kMaxParentDepth; e = e->m_parentElement, ++steps) {
        if (e == this) {
            INSTANCE(Log)->error("CompositionElement %s: parent element %s would close a loop; refused.",
                                 getNamesChain(false).c_str(), parent->getNamesChain(false).c_str());
            return false;
        }
    }
    // Without this, the destruction of the former parent would clear the link to the new one.
    m_parentWatch.remove();
    m_parentElement = parent;
    if (parent) m_parentWatch = parent->onDestroy.addWatch([this](Entity*) { m_parentElement = nullptr; });
    return true;
}

int CompositionElement::parentDepth() const {
    int depth = 0;
    // An element without a parent has depth 0; if C follows B and B follows A, C has depth 2.
    for (const CompositionElement* e = this; e->m_parentElement && e->m_parentElement != e; e = e->m_parentElement) {
        if (++depth > kMaxParentDepth) {
            INSTANCE(Log)->error("CompositionElement %s: the parent chain does not end.", getNamesChain(false).c_str());
            break;
        }
    }
    return depth;
}

// ---- placement and drawing

void CompositionElement::updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) {
    // A hidden element still gets its world matrix and screen opacity.
    const bool visible = m_isVisible;
    // Raised only for the base class calls below and put back on the last line; an early return in
    // between would leave a hidden element visible.
    m_isVisible = true;
    if (parentWorld) {
        Matrix44 base;
        // Child positions count from the parent's corner, not its hot spot: with a parent hot spot
        // of (50, 20), a child at (50, 20) lands exactly on that hot spot.
        if (m_parentElement) base.translate(-m_parentElement->getHotSpot().x, -m_parentElement->getHotSpot().y);
        base = base * *parentWorld;
        m_screenOpacity = m_opacity * parentOpacity;
        // Set on each placement, because the parent may have moved while this element's own
        // position stayed the same.
        m_transformChanged = true;
        updateWorldMatrix(&base);
        Entity::updateGlobalState(&m_worldMatrix, m_screenOpacity, true);
    } else {
        RenderedObject::updateGlobalState(parentWorld, parentOpacity, parentChanged);
    }
    m_isVisible = visible;
}

int CompositionElement::synchronizedFrame() const {
    if (!m_frameSynchronization || (getMode() & EModeLoop)) return -1;
    const AnimationEffector* effector = getEffector();
    if (!effector) return -1;
    const bool reverse = (getMode() & EModeReverse) != 0;
    const int n = getFramesCount();
    const float t = effector->getCurTime();
    const float s = effector->getLifeTimeStart();
    const float e = effector->getLifeTimeEnd();
    // These two exits also cover an empty window, so the division below never has a zero divisor.
    if (t <= s) return reverse ? n - 1 : 0;
    if (t >= e) return reverse ? 0 : n - 1;
    // With 8 frames and a window from 1 to 3, time 1.5 gives 0.25 and frame 2, or 0.75 and frame 6
    // in reverse.
    float f = (t - s) / (e - s);
    if (reverse) f = 1.0f - f;
    // In reverse, a tiny fraction can round to 1 after the subtraction, which would give frame n;
    // the clamp keeps it at n - 1.
    return std::max(0, std::min(n - 1, static_cast<int>(static_cast<float>(n) * f)));
}

void CompositionElement::drawSelf() {
    if (!getTexture()) return;
    if (isVisible()) {
        const int frame = synchronizedFrame();
        if (frame >= 0) setFrame(frame);
    }
    // The flag holds back only the drawing: the frame above has already followed the effector's
    // time.
    if (m_visibleElement) SpriteEntity::drawSelf();
}

// ---- playing

void CompositionElement::play() {
    assertValidity();
    SpriteEntity::play();
    // Playing twice must leave a single pending restart.
    m_restartConnection.remove();
    if (AnimationEffector* effector = getEffector())
        m_restartConnection = effector->onLifeTimeStart.add([this](Effector*) { restart(); });
}

void CompositionElement::restart() {
    assertValidity();
    setFrame((getMode() & EModeReverse) ? getPlayLength() - 1 : 0);
    // Later openings of the window do not reset the frame until play() arms the connection again.
    m_restartConnection.remove();
}

void CompositionElement::rewind(bool toEnd) {
    assertValidity();
    AnimationEffector* effector = getEffector();
    if (effector) {
        if (toEnd) effector->setToFinish();
        else effector->setToStart();
    }
    // The last frame is the end of a forward run and the start of a reversed one. With 8 frames,
    // rewinding to the end gives 7 forward and 0 in reverse.
    if (getTexture()) setFrame(toEnd != ((getMode() & EModeReverse) != 0) ? getFramesCount() - 1 : 0);
    if (effector) effector->continuePlaying();
}

void CompositionElement::rewind(float time) {
    assertValidity();
    if (AnimationEffector* effector = getEffector()) {
        effector->setCurTime(time);
        effector->update(0.0f);
    }
    updateSelf(0.0f);
}

void CompositionElement::startLifeTimeMedia() {
    if (!isPlaying()) play();
    if (m_video && s_videoProvider && !s_videoProvider->isPlaying(m_video)) s_videoProvider->play(m_video);
}

// ---- video

void CompositionElement::setVideo(const std::string& path) {
    assertValidity();
    if (m_video) {
        // The old video's onDestroy may come after m_video already points to the new one, and the
        // watch would then clear the wrong pointer.
        m_videoWatch.remove();
        if (!m_video->willBeDestroyed()) m_video->destroy();
        m_video = nullptr;
    }
    RenderedObject* video = s_videoProvider ? s_videoProvider->createVideo(path) : nullptr;
    if (!video) {
        INSTANCE(Log)->error("CompositionElement: video is not available; '%s' shows nothing.", path.c_str());
        return;
    }
    m_video = video;
    m_videoWatch = video->onDestroy.addWatch([this](Entity*) { m_video = nullptr; });
    video->attachTo(this);
}

CompositionElement* CreateCompositionElement(const std::string& path) {
    CompositionElement* element = new CompositionElement();
    if (path.empty()) {
        element->setTexture(static_cast<Texture*>(nullptr));
    } else if (ExtractFileExtention(path) == "webm") {
        element->setVideo(path);
    } else {
        Ptr<Texture> texture = GetTexture(path, false);
        element->setTexture(texture.get());
    }
    return element;
}

}  // namespace QOREngine
