/*
 * Shows one of three sprites for the pointer's state and turns a completed click into a
 * notification. The constructors fill the sprite slots, connect handlers to the focus and click
 * signals, add an overlay text and measure the result. Each handler first asks respondsNow(), then
 * changes the look through showLook(), which is the one place that hides and shows the state
 * sprites. Slots may be empty or share a sprite, so code that walks them tests for null and for
 * repeats. An active rectangle, once set, replaces the sprites for hit testing and for the
 * bounding box.
 */
#include "GUI/ButtonEntity.h"

#include <cmath>

#include "AudioManager/SFXTrack.h"
#include "Core/Assert.h"
#include "Core/Input/ScreenFocus.h"
#include "GameObjects/Rect3dEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "ResourceManager/Texture.h"

namespace QOREngine {

// The three sprites exist before the texture is asked for, because the readiness callback sizes
// them. An empty path or a texture that cannot be had leaves a working button whose sprites have
// no texture. A count of 1 is accepted too: splitTexture() then leaves the rectangles alone and
// each state shows the whole texture.
ButtonEntity::ButtonEntity(const std::string& texturePath, int statesCount) {
    if (statesCount < 1 || statesCount > 3)
        reportAssertion("statesCount >= 1 && statesCount <= 3", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    setName("ButtonEntity");
    setSpriteOnStateUp(new SpriteEntity());
    setSpriteOnStateOver(new SpriteEntity());
    setSpriteOnStateDown(new SpriteEntity());
    if (!texturePath.empty()) {
        Ptr<Texture> texture = GetTexture(texturePath, false);
        if (texture) {
            for (SpriteEntity* sprite : {m_stateUpSprite, m_stateOverSprite, m_stateDownSprite})
                sprite->setTexture(texture.get());
            // The split needs the original width and height, so it waits until the texture reports
            // itself ready; until then the sprites have a texture but no state rectangles.
            m_textureReady = texture->setReadinessCallback([this, statesCount](Resource* resource) {
                Texture* ready = static_cast<Texture*>(resource);
                splitTexture(ready->getOriginalWidth(), ready->getOriginalHeight(), statesCount);
            });
        }
    }
    connectStateHandlers();
    makeOverlayText();
    calculateBoundingBoxFromChildren();
    setPolygonHitTest(true);
}

ButtonEntity::ButtonEntity(SpriteEntity* up, SpriteEntity* over, SpriteEntity* down, TextEntity* text) {
    setName("ButtonEntity");
    setSpriteOnStateUp(up);
    setSpriteOnStateOver(over);
    setSpriteOnStateDown(down);
    connectStateHandlers();
    if (text) {
        m_overlayText = text;
        adoptChild(text);
    } else {
        makeOverlayText();
    }
    calculateBoundingBoxFromChildren();
}

// The unnamed bool is not read. It only tells this overload apart from the one that takes a
// TextEntity, which also converts to RenderedObject.
ButtonEntity::ButtonEntity(SpriteEntity* up, SpriteEntity* over, SpriteEntity* down, RenderedObject* label, bool) {
    setName("ButtonEntity");
    setSpriteOnStateUp(up);
    setSpriteOnStateOver(over);
    setSpriteOnStateDown(down);
    connectStateHandlers();
    makeOverlayText();
    if (label) {
        m_labelEntity = label;
        adoptChild(label);
    }
    calculateBoundingBoxFromChildren();
}

ButtonEntity::~ButtonEntity() { m_textureReady.remove(); }

// Children placed over the states must not respond themselves, or they would take the pointer from
// the sprites under them.
void ButtonEntity::adoptChild(RenderedObject* child) {
    child->attachAsPart(this);
    child->setRespondable(false);
    child->setOrder(1.0f);
}

void ButtonEntity::makeOverlayText() {
    m_overlayText = new TextEntity();
    m_overlayText->setName("m_overlayText");
    m_overlayText->attachAsPart(this);
    m_overlayText->setRespondable(false);
    m_overlayText->setOrder(1.0f);
}

void ButtonEntity::splitTexture(int width, int height, int statesCount) {
    if (statesCount == 2 || statesCount == 3) {
        // The texture is statesCount rows; with two, up and over share the top row.
        const float w = static_cast<float>(width);
        // Height is divided as a float and truncated late. A 100 high texture with three states
        // gives h = 33.33 and th = 33, with rows starting at 0, 33 and 66, so rounding does not
        // push the last row past the edge. The sprites get the size 33.33, not 33.
        const float h = static_cast<float>(height) / static_cast<float>(statesCount);
        const int th = static_cast<int>(std::trunc(h));
        SpriteEntity* const sprites[3] = {m_stateUpSprite, m_stateOverSprite, m_stateDownSprite};
        // Three states give rows 0, 1, 2 and two states give 0, 0, 1.
        const int rows[3] = {0, statesCount - 2, statesCount - 1};
        for (int i = 0; i < 3; ++i)
            if (sprites[i]) sprites[i]->setTextureRect(0, static_cast<int>(std::trunc(rows[i] * h)), width, th);
        for (SpriteEntity* s : sprites)
            if (s) s->setSize(Vector2<float>(w, h));
    }
    // This also runs when nothing was split, because the texture's arrival may have changed the
    // sprites the box is measured from.
    calculateBoundingBoxFromChildren();
}

void ButtonEntity::setStateSprite(SpriteEntity*& slot, SpriteEntity* sprite) {
    SpriteEntity* old = slot;
    // The slot is overwritten before the comparisons below. Done after them, the old sprite would
    // be found in its own slot and would not be destroyed.
    slot = sprite;
    // The old sprite dies only when no other state still shows it.
    if (old && old != sprite && old != m_stateUpSprite && old != m_stateOverSprite && old != m_stateDownSprite) {
        old->releasePart();
        old->destroy();
    }
    // Null is a valid value: it empties the state, and showing that state then shows no sprite.
    if (!sprite) return;
    sprite->attachAsPart(this);
    sprite->setHitIsAlphaTested(true);
}

void ButtonEntity::connectStateHandlers() {
    showLook(ELookUp);
    // Coming back with a press that began here restores the down look, so dragging off and on
    // again before the release behaves like one click. Otherwise the over look appears, unless
    // setPressed() holds the button down.
    connectOwnSlot(onFocusIn, [this](Entity*, ScreenFocusInfo* focus) {
        if (!respondsNow()) return;
        if (m_sfxOnFocusIn) m_sfxOnFocusIn->play();
        if (pressBeganHere(focus))
            showLook(ELookDown);
        else if (!m_isPressed)
            showLook(ELookOver);
    });
    connectOwnSlot(onFocusOut, [this](Entity*, ScreenFocusInfo*) {
        if (!respondsNow() || m_isPressed) return;
        showLook(ELookUp);
        if (m_sfxOnFocusOut) m_sfxOnFocusOut->play();
    });
    connectOwnSlot(onClickBegin, [this](Entity*, ScreenFocusInfo*) {
        if (respondsNow()) showLook(ELookDown);
    });
    // A release counts only if the press began on this button. A press dragged in from elsewhere
    // gets neither sound nor onPress.
    connectOwnSlot(onClickEnd, [this](Entity*, ScreenFocusInfo* focus) {
        if (!respondsNow() || !pressBeganHere(focus)) return;
        showLook(ELookOver);
        if (m_sfxOnPress) m_sfxOnPress->play();
        // The notification comes last, so the handler touches no member after the listeners have
        // run.
        if (!isLeaving()) onPress.notify(this, focus);
    });
}

// The focus count must be exactly one. With two pointers on the button the handlers return early
// and the look stays as it is.
bool ButtonEntity::respondsNow() const { return isActive() && getFocusCount() == 1; }

// The pressed responder is judged by its ancestry, because a hit may land on a state sprite inside
// the button. No focus, or no pressed responder, counts as no.
bool ButtonEntity::pressBeganHere(ScreenFocusInfo* focus) const {
    InputResponder* pressed = focus ? focus->getPressedResponder() : nullptr;
    return pressed && pressed->hasAscendant(this);
}

// The look is used as an index into the array, so the order of ELook and of the sprites here must
// match. The look is recorded even when its slot is empty.
void ButtonEntity::showLook(ELook look) {
    m_shownLook = look;
    SpriteEntity* sprites[3] = {m_stateUpSprite, m_stateOverSprite, m_stateDownSprite};
    SpriteEntity* shown = sprites[look];
    // Hide first, then show: one sprite may stand in two states.
    for (SpriteEntity* s : sprites) {
        if (!s || s == shown) continue;
        s->hide();
        s->stop();
    }
    if (shown) {
        shown->show();
        shown->play();
    }
}

void ButtonEntity::setText(const std::string& text) { m_overlayText->setText(text); }

std::string ButtonEntity::getText() const { return m_overlayText->getText(); }

// The overlay text takes this size as its bounds only while it has none, so bounds set by the
// caller survive. setActiveRect() leaves the text alone.
void ButtonEntity::setActiveRectSize(const Vector2<float>& size) {
    m_activeRect = Rectangle<float>(size.x, size.y);
    m_hasActiveRect = true;
    const Vector2<float> bounds = m_overlayText->getBounds();
    if (bounds.x == 0.0f && bounds.y == 0.0f) m_overlayText->setBounds(size);
}

void ButtonEntity::setActiveRect(const Vector2<float>& corner, const Vector2<float>& size) {
    m_activeRect = Rectangle<float>(corner, size);
    m_hasActiveRect = true;
}

void ButtonEntity::removeActiveRect() {
    m_hasActiveRect = false;
    m_activeRect = Rectangle<float>();
}

// While the flag is set, focus moving in or out does not change the look. Clearing it shows the up
// look even with the pointer over the button, until the next event.
void ButtonEntity::setPressed(bool pressed) {
    m_isPressed = pressed;
    showLook(pressed ? ELookDown : ELookUp);
}

// This covers only the sprites held now. setStateSprite() turns alpha testing on for each sprite
// it takes, so call this again after replacing one.
void ButtonEntity::setHitIsAlphaTested(bool tested) {
    for (SpriteEntity* s : {m_stateUpSprite, m_stateOverSprite, m_stateDownSprite})
        if (s) s->setHitIsAlphaTested(tested);
}

void ButtonEntity::setSFXTrackOnEvent(SFXTrack*& slot, SFXTrack* track, const char* suffix) {
    // One track may sound for several events: the old one stays while another event still has it.
    const int holders = (m_sfxOnPress == slot) + (m_sfxOnFocusIn == slot) + (m_sfxOnFocusOut == slot);
    replaceSoundTrack(slot, track, getName() + suffix, "track != NULL", holders > 1);
}

void ButtonEntity::setSFXTrackOnPress(const std::string& path) { setSFXTrackOnPress(CreateSFXTrack(path)); }
void ButtonEntity::setSFXTrackOnFocusIn(const std::string& path) { setSFXTrackOnFocusIn(CreateSFXTrack(path)); }
void ButtonEntity::setSFXTrackOnFocusOut(const std::string& path) { setSFXTrackOnFocusOut(CreateSFXTrack(path)); }

InputResponder* ButtonEntity::findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) {
    if (!m_hasActiveRect) return ControlEntity::findResponderAt(localPoint, query);
    // With an active rectangle the children are not asked at all, and the hit position is stored
    // only for a point inside.
    if (!insideRect(m_activeRect, localPoint)) return nullptr;
    m_lastHitPosition = localPoint;
    return this;
}

// The result is a reference to a member: either the active rectangle or m_box, which the next call
// rewrites. Copy it if it must last. Without an up sprite a 0.5 by 0.5 box stands in.
const Rectangle<float>& ButtonEntity::getBoundingBox() {
    if (m_hasActiveRect) return m_activeRect;
    if (m_stateUpSprite) {
        const Rectangle<float>& box = m_stateUpSprite->getBoundingBox();
        const Vector2<float> at = m_stateUpSprite->getPosition();
        m_box = Rectangle<float>(box.getLeftTop() + at, box.getSize());
    } else {
        m_box = Rectangle<float>(0.5f, 0.5f);
    }
    return m_box;
}

void ButtonEntity::drawDebugBorder() {
    if (m_hasActiveRect) drawActiveRectOutline(m_activeRect);
    ControlEntity::drawDebugBorder();
}

ButtonEntity* createDefaultButton(const Vector2<float>& size, RenderedObject* label) {
    struct Look {
        const char* name;
        float grey;
        bool raised;
    };
    const Look looks[3] = {{"spriteOnStateUp", 0.7f, true}, {"spriteOnStateOver", 0.85f, true}, {"spriteOnStateDown", 0.7f, false}};
    Rect3dEntity* rects[3];
    for (int i = 0; i < 3; ++i) {
        rects[i] = new Rect3dEntity();
        rects[i]->setName(looks[i].name);
        rects[i]->setSize(size);
        rects[i]->getBackground()->setColor(Colorf(looks[i].grey, looks[i].grey, looks[i].grey, 1.0f));
        rects[i]->getBorder()->setRaised(looks[i].raised);
        rects[i]->getBorder()->setDoubleLine(looks[i].raised);
    }
    // The rectangles go in as up, over and down, the order of the table above, and the button
    // takes them as its parts.
    ButtonEntity* button = new ButtonEntity(rects[0], rects[1], rects[2], label, true);
    button->setName("DefaultButtonEntity");
    return button;
}

ButtonEntity* createDefaultButtonAt(const Rectangle<float>& rect) {
    ButtonEntity* button = createDefaultButton(rect.getSize(), nullptr);
    button->setPosition(rect.getCenter());
    return button;
}

}  // namespace QOREngine
