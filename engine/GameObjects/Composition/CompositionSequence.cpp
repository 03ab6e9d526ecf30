/*
 * Drives a list of elements along one clock in three separate walks: updateSelf advances the
 * elements and the time, updateGlobalState places those that have a parent element, and render
 * draws them. Parent links are registered by name and become pointers at the next play, resume or
 * placement, where an empty sorted list is also rebuilt. Each walk has its own flag, which stops
 * it when the sequence is reached again from inside. Handlers can change the element list during a
 * walk, so walks go by checked index or over a copy. Destroying the sequence also destroys the
 * elements it still holds.
 */
#include "GameObjects/Composition/CompositionSequence.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/FlagGuard.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystem.h"

namespace QOREngine {

CompositionSequence::CompositionSequence() {
    m_name = "CompositionSequence";
    setTransformChanged(true);
    setChanged(true);
    // Hidden and inactive until played, resumed or given a duration.
    m_isVisible = false;
    INSTANCE(EntityManager)->changeEntityActivity(this, false);
    onChangeActivity.notify(false);
    notifyActivityToDescendants(false);
}

CompositionSequence::~CompositionSequence() {
    // Cut first, or an element destroyed later would call removeElement on a sequence that is
    // gone.
    for (Connection& watch : m_elementWatches) watch.remove();
    m_elementWatches.clear();
    const std::vector<CompositionElement*> elements = m_elements;
    m_elements.clear();
    m_sortedElements.clear();
    // The elements go at the next deferred-operation point (not while the manager itself is
    // being taken down: the grave deletes them then).
    if (EntityManager::exists())
        for (CompositionElement* element : elements)
            if (!element->willBeDestroyed()) element->destroy();
}

// ---- elements

void CompositionSequence::addElement(CompositionElement* element) {
    assertValidity();
    if (!QOR_CHECK(element != NULL)) return;
    element->assertValidity();
    // Adding the sequence to itself or repeating an element is ignored without a log row; only the
    // nested loop below gives a warning.
    if (element == this || std::find(m_elements.begin(), m_elements.end(), element) != m_elements.end()) return;
    // If A holds B and B holds C, C.addElement(A) finds C inside A and stops here; otherwise
    // updating A would lead back to A.
    if (auto* sequence = dynamic_cast<CompositionSequence*>(element); sequence && sequence->holdsNested(this)) {
        QOR_LOG_WARNING("CompositionSequence::addElement - '%s' already holds '%s': not added.",
                        sequence->getName().c_str(), getName().c_str());
        return;
    }
    // Both lists grow together, and removeElement relies on index i meaning the same element in
    // each.
    m_elements.push_back(element);
    m_elementWatches.push_back(element->onDestroy.addWatch([this, element](Entity*) { removeElement(element); }));
    // Rebuilt at the next placement, so a late element is placed like the others.
    m_sortedElements.clear();
}

void CompositionSequence::removeElement(CompositionElement* element) {
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (m_elements[i] != element) continue;
        m_elementWatches[i].remove();
        m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(i));
        m_elementWatches.erase(m_elementWatches.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    // Erased in place, not cleared: the remaining elements keep a valid order, and a placement
    // walk in progress can go on with them.
    m_sortedElements.erase(std::remove(m_sortedElements.begin(), m_sortedElements.end(), element),
                           m_sortedElements.end());
}

// Whether `sequence` is among this one's elements or theirs, however deep (each sequence once).
bool CompositionSequence::holdsNested(const CompositionSequence* sequence) const {
    std::vector<const CompositionSequence*> pending{this};
    std::unordered_set<const CompositionSequence*> seen{this};
    while (!pending.empty()) {
        const CompositionSequence* current = pending.back();
        pending.pop_back();
        for (const CompositionElement* element : current->m_elements) {
            const auto* nested = dynamic_cast<const CompositionSequence*>(element);
            if (!nested) continue;
            if (nested == sequence) return true;
            if (seen.insert(nested).second) pending.push_back(nested);
        }
    }
    return false;
}

// Callers test their flag here before raising it and must leave on true. The report is shared by
// the three walks, so a loop met in all of them is still logged once.
bool CompositionSequence::reachedAgain(bool walking) {
    if (!walking) return false;
    if (!m_loopReported) {
        m_loopReported = true;
        QOR_LOG_WARNING("CompositionSequence %s is reached again through its own elements: it is walked once a pass.",
                        getNamesChain(false).c_str());
    }
    return true;
}

// Looks only at direct elements, not inside nested sequences; among equal names the one added
// first wins.
CompositionElement* CompositionSequence::findElementByName(const std::string& name) const {
    for (CompositionElement* element : m_elements)
        if (element->getName() == name) return element;
    return nullptr;
}

void CompositionSequence::registerParentInfo(const std::string& childName, const std::string& parentName) {
    assertValidity();
    if (childName.empty() || parentName.empty() || childName == parentName) return;
    // Neither name has to exist yet. A second registration for the same child replaces the first.
    m_parentInfo[childName] = parentName;
}

void CompositionSequence::resolveParentInformation() {
    if (!m_parentInfo.empty()) {
        for (const auto& link : m_parentInfo) {
            CompositionElement* child = findElementByName(link.first);
            CompositionElement* parent = findElementByName(link.second);
            if (child && parent) {
                child->setParentElement(parent);
                continue;
            }
            INSTANCE(Log)->error("Invalid parentInfo '%s' -> '%s' at %s", link.first.c_str(), link.second.c_str(),
                                 getNamesChain(false).c_str());
            reportAssertion("child != NULL && parent != NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__);
        }
        // Failed links are dropped too, so a missing name is reported once and not tried again;
        // both elements must be added before the links are resolved.
        m_parentInfo.clear();
        m_sortedElements.clear();  // the depths may have changed
    }
    // Only an empty list is rebuilt, so whatever alters the placement order has to clear it, as
    // addElement does.
    if (m_sortedElements.empty() && !m_elements.empty()) {
        // Reversed first because placement runs from the back: elements of equal depth are then
        // placed in the order they were added. With A, B following A, and C, the reversed list C,
        // B, A sorts to B, C, A and is placed as A, C, B.
        m_sortedElements.assign(m_elements.rbegin(), m_elements.rend());
        std::vector<std::pair<int, CompositionElement*>> byDepth;
        byDepth.reserve(m_sortedElements.size());
        for (CompositionElement* element : m_sortedElements) byDepth.emplace_back(element->parentDepth(), element);
        std::stable_sort(byDepth.begin(), byDepth.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < byDepth.size(); ++i) m_sortedElements[i] = byDepth[i].second;
    }
}

// Called at play and resume, so elements added after setDuration are covered as well.
void CompositionSequence::extendEffectorLifetimes() {
    for (CompositionElement* element : m_elements)
        if (AnimationEffector* effector = element->getEffector()) effector->extendDuration(m_duration);
    if (AnimationEffector* effector = getEffector()) effector->extendDuration(m_duration);
}

// ---- settings

void CompositionSequence::setDuration(float duration) {
    assertValidity();
    // NaN and infinity become 0, which hides the sequence; a negative duration is kept but hides
    // it too.
    m_duration = std::isfinite(duration) ? duration : 0.0f;
    setVisible(m_duration > 0.0f);
}

void CompositionSequence::setCyclic(bool cyclic) {
    assertValidity();
    m_cyclic = cyclic;
    setMode(EModeLoop);
}

// ---- frame

void CompositionSequence::updateSelf(float dt) {
    if (reachedAgain(m_updating)) return;
    const FlagGuard walking(m_updating);
    // The scaled step is handed to the elements, so nested speeds multiply: a step of 0.1 at speed
    // 2 reaches an inner sequence as 0.2, and its speed of 0.5 makes it 0.1 again.
    dt *= m_speed;
    SpriteEntity::updateSelf(dt);
    // Walked by index from the end: an element's handlers may add elements meanwhile.
    for (size_t i = m_elements.size(); i-- > 0;) {
        if (i >= m_elements.size()) continue;
        m_elements[i]->update(dt);
    }
    // A finished run leaves the time above the duration, so this test fails from then on and
    // onFinish is sent once. With duration 2, a step of 0.1 from 1.95 gives 2.05 and ends the run.
    if (isVisible() && m_currentTime <= m_duration) {
        m_currentTime += dt;
        if (m_currentTime > m_duration) {
            if (m_cyclic) {
                const std::vector<CompositionElement*> elements = m_elements;
                for (CompositionElement* element : elements) element->rewind(false);
                // The overshoot is dropped: a run that reached 2.05 of 2 starts again at 0, not at
                // 0.05.
                m_currentTime = 0.0f;
                play();
                setActive(true);
            } else {
                onFinish.notify(this);
            }
        }
    }
}

void CompositionSequence::updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) {
    if (!isVisible() || reachedAgain(m_placing)) return;
    const FlagGuard walking(m_placing);
    // Comes before the walk because elements that follow the sequence itself are placed with the
    // world matrix computed here.
    CompositionElement::updateGlobalState(parentWorld, parentOpacity, parentChanged);
    resolveParentInformation();
    // Given to elements whichever parent they follow, so a parent element's own opacity does not
    // fade its children: with the sequence at 0.5 and the parent element at 0.5, a child at 1 ends
    // at 0.5, not 0.25.
    const float opacity = m_opacity * parentOpacity;
    // Parents before their children: the list runs deepest first.
    for (size_t i = m_sortedElements.size(); i-- > 0;) {
        if (i >= m_sortedElements.size()) continue;
        CompositionElement* element = m_sortedElements[i];
        CompositionElement* parent = element->getParentElement();
        if (!parent) continue;
        if (parent == this) element->updateGlobalState(&m_worldMatrix, opacity, parentChanged);
        else element->updateGlobalState(&parent->getWorldMatrix(), opacity, true);
    }
}

void CompositionSequence::render() {
    if (!isVisible() || !isVisibleElement() || reachedAgain(m_drawing)) return;
    const FlagGuard walking(m_drawing);
    const Rectangle<float>& box = getBoundingBox();
    const float w = box.getWidth(), h = box.getHeight();
    RenderSystem* renderSystem = RenderSystem::getInstance();
    // A box without width or height means no clipping, not an empty picture.
    const bool scissor = renderSystem && w != 0.0f && h != 0.0f;
    Vector2<float> corner1, corner2;
    if (scissor) {
        const Vector2<float> t = m_worldMatrix.getTranslation2D();
        const Vector2<float> g = m_worldMatrix.getScale2D();
        // Uses only translation and scale, not rotation. At (100, 50) with scale 2, hot spot (10,
        // 0) and a 40 by 30 box, the corners are (80, 50) and (160, 110).
        corner1 = t + g * (Vector2<float>(0.0f, 0.0f) - m_hotSpot);
        corner2 = t + g * (Vector2<float>(w, h) - m_hotSpot);
        renderSystem->enableScissorBox(corner1, corner2);
    }
    // Runs from the last added to the first, so the element added first is drawn on top.
    for (size_t i = m_elements.size(); i-- > 0;) {
        if (i >= m_elements.size()) continue;
        m_elements[i]->render();
    }
    if (scissor) {
        // Switched off before the border and the base class drawing, so neither is clipped.
        renderSystem->disableScissorBox();
        if (isDebugBorderActive()) {
            renderSystem->setColor(Colorf(1.0f, 1.0f, 0.0f, 1.0f));
            renderSystem->drawRect(corner1, corner2);
        }
    }
    RenderedObject::render();
}

// ---- playing

void CompositionSequence::play() {
    assertValidity();
    resolveParentInformation();
    extendEffectorLifetimes();
    // Also arms the sequence's own restart: when its effector's window opens, the overridden
    // restart() runs and starts the elements again.
    CompositionElement::play();
    const std::vector<CompositionElement*> elements = m_elements;
    for (CompositionElement* element : elements) {
        // The sequence's mask replaces whatever mask an element had; without one, the elements
        // keep their own.
        if (RenderedObject* mask = getMaskObject()) {
            element->setMaskObject(mask);
            element->setMaskInside(m_maskInside);
        }
        element->play();
    }
    // Follows the play calls so that elements, effectors and clock all begin the run from the
    // start.
    rewind(false);
    if (AnimationEffector* effector = getEffector()) effector->play();
    setVisible(true);
    setActive(true);
}

void CompositionSequence::restart() {
    assertValidity();
    CompositionElement::restart();
    CompositionVideoProvider* videos = getVideoProvider();
    const std::vector<CompositionElement*> elements = m_elements;
    for (CompositionElement* element : elements) {
        if (AnimationEffector* effector = element->getEffector()) effector->play();
        if (RenderedObject* video = element->getVideo()) {
            if (videos) {
                videos->stop(video);
                videos->play(video);
            }
        }
        // Rewound before playing, and play() arms the element's one-shot restart again. The
        // sequence's clock is not reset here, unlike in play().
        element->rewind(false);
        element->play();
    }
}

void CompositionSequence::stop() {
    assertValidity();
    SpriteEntity::stop();
    // Visibility and the clock stay as they are, so the picture remains and resume() goes on from
    // the same time.
    setActive(false);
}

void CompositionSequence::resume() {
    assertValidity();
    SpriteEntity::resume();
    // Links and lifetimes are brought up to date for elements added while stopped; unlike play(),
    // nothing is rewound.
    resolveParentInformation();
    extendEffectorLifetimes();
    setVisible(true);
    setActive(true);
}

void CompositionSequence::rewind(bool toEnd) {
    assertValidity();
    CompositionElement::rewind(toEnd);
    const std::vector<CompositionElement*> elements = m_elements;
    for (CompositionElement* element : elements) element->rewind(toEnd);
    // At the end the time equals the duration, not more, so the next positive step of a visible
    // sequence still finishes the run or starts the next cycle.
    m_currentTime = toEnd ? m_duration : 0.0f;
}

void CompositionSequence::rewind(float time) {
    assertValidity();
    if (AnimationEffector* effector = getEffector()) {
        effector->setCurTime(time);
        effector->update(0.0f);
    }
    updateSelf(0.0f);
    const std::vector<CompositionElement*> elements = m_elements;
    // Each element gets the same time, not scaled by m_speed.
    for (CompositionElement* element : elements) element->rewind(time);
    // Capped so that the run can still end: time 9 in a run of 5 is stored as 5, and the next step
    // passes the end.
    m_currentTime = std::min(time, m_duration);
}

CompositionSequence* CreateCompositionSequence() { return new CompositionSequence(); }

}  // namespace QOREngine
