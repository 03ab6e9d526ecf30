#pragma once
// The push button: up, over and down state sprites following the pointer, an overlay text,
// optional sounds, and onPress when a left click that began on it ends on it. Scripts make it
// with CreateButtonEntity; the engine's panels use the grey default buttons.
#include <string>

#include "Core/Notification/Notification.h"
#include "GUI/ControlEntity.h"

namespace QOREngine {

class SFXTrack;
class SpriteEntity;
class TextEntity;

class ButtonEntity : public ControlEntity {
public:
    enum ELook { ELookUp = 0, ELookOver, ELookDown };

    // Texture form: the texture split into statesCount (2 or 3) stacked state rectangles.
    ButtonEntity(const std::string& texturePath, int statesCount);
    // Sprite form (text: the overlay text, or null for a new one).
    ButtonEntity(SpriteEntity* up, SpriteEntity* over, SpriteEntity* down, TextEntity* text = nullptr);
    // Default-button form: a new overlay text and a label shown over the states.
    ButtonEntity(SpriteEntity* up, SpriteEntity* over, SpriteEntity* down, RenderedObject* label, bool);
    // Cancels the texture-readiness callback: a button may die before its texture is loaded.
    ~ButtonEntity() override;

    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override;
    const Rectangle<float>& getBoundingBox() override;
    void drawDebugBorder() override;

    void setSpriteOnStateUp(SpriteEntity* sprite) { setStateSprite(m_stateUpSprite, sprite); }
    void setSpriteOnStateOver(SpriteEntity* sprite) { setStateSprite(m_stateOverSprite, sprite); }
    void setSpriteOnStateDown(SpriteEntity* sprite) { setStateSprite(m_stateDownSprite, sprite); }
    SpriteEntity* getStateUpSprite() const { return m_stateUpSprite; }
    SpriteEntity* getStateOverSprite() const { return m_stateOverSprite; }
    SpriteEntity* getStateDownSprite() const { return m_stateDownSprite; }
    TextEntity* getOverlayTextEntity() const { return m_overlayText; }
    RenderedObject* getLabelEntity() const { return m_labelEntity; }
    void setText(const std::string& text);
    std::string getText() const;

    void setActiveRectSize(const Vector2<float>& size);
    void setActiveRect(const Vector2<float>& corner, const Vector2<float>& size);
    void removeActiveRect();
    bool hasActiveRect() const { return m_hasActiveRect; }
    const Rectangle<float>& getActiveRect() const { return m_activeRect; }

    void setPressed(bool pressed);
    bool isPressed() const { return m_isPressed; }
    void setHitIsAlphaTested(bool tested);

    void setSFXTrackOnPress(SFXTrack* track) { setSFXTrackOnEvent(m_sfxOnPress, track, " SFXTrackOnPress"); }
    void setSFXTrackOnFocusIn(SFXTrack* track) { setSFXTrackOnEvent(m_sfxOnFocusIn, track, " SFXTrackOnFocusIn"); }
    void setSFXTrackOnFocusOut(SFXTrack* track) { setSFXTrackOnEvent(m_sfxOnFocusOut, track, " SFXTrackOnFocusOut"); }
    void setSFXTrackOnPress(const std::string& path);
    void setSFXTrackOnFocusIn(const std::string& path);
    void setSFXTrackOnFocusOut(const std::string& path);
    SFXTrack* getSFXTrackOnPress() const { return m_sfxOnPress; }
    SFXTrack* getSFXTrackOnFocusIn() const { return m_sfxOnFocusIn; }
    SFXTrack* getSFXTrackOnFocusOut() const { return m_sfxOnFocusOut; }

    // The texture form's split of a width x height texture into stacked state rectangles
    // (run by the readiness callback).
    void splitTexture(int width, int height, int statesCount);

    // The look shown now (the first visible state sprite), for tests and tools.
    ELook getShownLook() const { return m_shownLook; }

    Notification<void(Entity*, ScreenFocusInfo*)> onPress;

    SpriteEntity* m_stateUpSprite = nullptr;
    SpriteEntity* m_stateOverSprite = nullptr;
    SpriteEntity* m_stateDownSprite = nullptr;
    TextEntity* m_overlayText = nullptr;
    RenderedObject* m_labelEntity = nullptr;
    bool m_isPressed = false;
    bool m_hasActiveRect = false;
    Rectangle<float> m_activeRect;
    SFXTrack* m_sfxOnPress = nullptr;
    SFXTrack* m_sfxOnFocusIn = nullptr;
    SFXTrack* m_sfxOnFocusOut = nullptr;

private:
    void setStateSprite(SpriteEntity*& slot, SpriteEntity* sprite);
    void setSFXTrackOnEvent(SFXTrack*& slot, SFXTrack* track, const char* suffix);
    void connectStateHandlers();
    void makeOverlayText();
    void adoptChild(RenderedObject* child);
    void showLook(ELook look);
    bool respondsNow() const;
    bool pressBeganHere(ScreenFocusInfo* focus) const;

    ELook m_shownLook = ELookUp;
    Rectangle<float> m_box;
    Connection m_textureReady;
};

// The grey default buttons of the engine's panels (up 0.7 raised and doubled, over 0.85 raised
// and doubled, down 0.7 sunken and single).
ButtonEntity* createDefaultButton(const Vector2<float>& size, RenderedObject* label);
ButtonEntity* createDefaultButtonAt(const Rectangle<float>& rect);

}  // namespace QOREngine
