#pragma once
// A timed animated scene made of composition elements: a duration, a current time, a speed and a
// cyclic flag. The sequence updates, places and draws its elements itself (they stay under the
// grave), links elements to their parent elements by name, clips its drawing to its bounding box,
// restarts itself when cyclic and announces the end of a run (the sprite's onFinish) otherwise.
// It is an element itself, so sequences nest.
//
// The sequence does not own its elements, but it never keeps one that is gone: an element leaves
// the lists when it is destroyed. A sequence that holds this one, directly or nested, is refused as
// an element; a sequence reached again through its own elements (attached under one of them, say)
// is walked once a pass, and the loop is reported once.
#include <string>
#include <unordered_map>
#include <vector>

#include "GameObjects/Composition/CompositionElement.h"

namespace QOREngine {

class CompositionSequence : public CompositionElement {
public:
    CompositionSequence();
    ~CompositionSequence() override;

    void render() override;
    void updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) override;
    void updateSelf(float dt) override;
    const Rectangle<float>& getBoundingBox() override { return m_boundingBox; }
    void play() override;
    void stop() override;
    void resume() override;
    void rewind(bool toEnd) override;
    void rewind(float time) override;
    void restart() override;

    // Appended (an element already held is not added twice); placed from the next placement on.
    void addElement(CompositionElement* element);
    void registerParentInfo(const std::string& childName, const std::string& parentName);
    void resolveParentInformation();
    void setDuration(float duration);
    float getDuration() const { return m_duration; }
    void setSpeed(float speed) { m_speed = speed; }
    float getSpeed() const { return m_speed; }
    void setCyclic(bool cyclic);
    bool isCyclic() const { return m_cyclic; }
    float getCurrentTime() const { return m_currentTime; }
    CompositionElement* findElementByName(const std::string& name) const;
    const std::vector<CompositionElement*>& getElements() const { return m_elements; }
    // The elements in placement order (deepest first; placed from the last to the first).
    const std::vector<CompositionElement*>& getSortedElements() const { return m_sortedElements; }

private:
    void removeElement(CompositionElement* element);
    void extendEffectorLifetimes();
    bool holdsNested(const CompositionSequence* sequence) const;
    bool reachedAgain(bool walking);

    std::vector<CompositionElement*> m_elements;
    std::vector<Connection> m_elementWatches;  // parallel to m_elements
    std::vector<CompositionElement*> m_sortedElements;
    std::unordered_map<std::string, std::string> m_parentInfo;
    float m_duration = 0.0f;
    float m_currentTime = 0.0f;
    float m_speed = 1.0f;
    bool m_cyclic = false;
    // Set while this sequence walks its elements in a pass.
    bool m_updating = false;
    bool m_placing = false;
    bool m_drawing = false;
    bool m_loopReported = false;
};

CompositionSequence* CreateCompositionSequence();

}  // namespace QOREngine
