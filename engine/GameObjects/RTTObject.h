#pragma once
// A sprite whose texture is drawn into: its children (or any given entity) are rendered into
// the object's own empty texture through the render system's render target, and the texture is
// then drawn like any sprite. Captures every frame, or only on request in manual mode.
#include "GameObjects/SpriteEntity.h"

namespace QOREngine {

class RTTObject : public SpriteEntity {
public:
    // The texture is an empty one of that size (sides below 1 become 1), ready at once.
    RTTObject(int width, int height);
    ~RTTObject() override;

    bool isOfKind(int kind) const override { return SpriteEntity::isOfKind(kind) || kind == QORKindRTTObject; }
    void renderChildren() override;
    // The children are captured at full opacity; the texture is faded once when drawn.
    void updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) override;
    void drawSelf() override;
    void drawAfterChildren() override;

    // Capture at the next drawing.
    virtual void manuallyUpdate() { m_updateRequested = true; }
    // Captures one entity (drawn once, with its subtree) now.
    virtual void renderEntity(Entity* entity);
    // Captures the children now.
    virtual void renderNow();
    virtual void setManuallyUpdated(bool manual) { m_manuallyUpdated = manual; }
    virtual bool isManuallyUpdated() const { return m_manuallyUpdated; }
    virtual void renderEntityContent(Entity* entity);

    bool isUpdateRequested() const { return m_updateRequested; }

private:
    bool isCapturing() const { return !m_manuallyUpdated || m_updateRequested; }

    bool m_manuallyUpdated = false;
    bool m_updateRequested = false;
    // Captures of this object that drawSelf started and drawAfterChildren has not ended yet
    // (more than one only when the object is drawn inside its own capture).
    int m_openCaptures = 0;
};

// The script factory's object (joins the "game" root at the next deferred point).
RTTObject* CreateRTTEntity(int width, int height);

}  // namespace QOREngine
