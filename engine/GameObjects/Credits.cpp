/*
 * Stacks text and object rows below one another under a single content object and scrolls that
 * content through a clipped area. Adding a row only marks the layout dirty; the next update lays
 * the rows out before it moves the content, so many rows added between two updates cost one
 * layout. Fonts, text heights, indents and colours are read during the layout, so values set after
 * the rows were added still apply if they arrive before that update. The scroll offset falls from
 * half the area height until the list has passed, then starts again and notifies the listeners.
 */
#include "GameObjects/Credits.h"

#include <algorithm>

#include "Core/Log/Log.h"
#include "GameObjects/TextEntity.h"

namespace QOREngine {

Credits::Credits() {
    m_content = new RenderedObject();
    m_content->setName("CreditsContent");
    m_content->attachAsPart(this);
    m_name = "CreditsEntity";
    setAreaSize(100, 100);
}

Credits::~Credits() {
    onSlideEnd.removeAll();
}

// Only stores the row: unlike addText and addEntity it does not attach the object to the content,
// so that stays with the caller.
bool Credits::addField(const CreditsField& row) {
    RenderedObject* object = row.object.get();
    if (!object) {
        QOR_LOG_ERROR("Credits::addField: the row has no object.");
        return false;
    }
    // layout() casts the objects of these two kinds to TextEntity without a check, so this test is
    // what makes the cast valid.
    if ((row.kind == CreditsField::Person || row.kind == CreditsField::Section) && !object->isOfKind(QORKindText)) {
        QOR_LOG_ERROR("Credits::addField: a person or section row needs a text entity, not '%s'.", object->getName().c_str());
        return false;
    }
    m_rows.push_back(row);
    m_layoutDirty = true;
    return true;
}

TextEntity* Credits::addText(const std::string& text, const char* name, float height, int kind) {
    TextEntity* entity = new TextEntity();
    entity->setName(name);
    entity->setHotSpotType(EHotSpotTypeCenter);  // rows line up on the credits' centre
    entity->setText(text);
    entity->setFontSize(height);
    entity->attachTo(m_content);
    entity->recalculateMesh();
    CreditsField row;
    row.object = LuaCheckedPtr<RenderedObject>(entity);
    row.kind = kind;
    m_rows.push_back(row);
    m_layoutDirty = true;
    return entity;
}

TextEntity* Credits::addPerson(const std::string& text) {
    return addText(text, "personText", m_personTextHeight, CreditsField::Person);
}

TextEntity* Credits::addSection(const std::string& text) {
    return addText(text, "sectionText", m_sectionTextHeight, CreditsField::Section);
}

// A non-empty style wins over the font. The size is set again on each layout, which replaces the
// height that addText gave the row when it was made.
void Credits::applyTextLook(TextEntity* text, const std::string& style, Font* font, float height) {
    if (!style.empty()) text->setFontStyle(style);
    else text->setFont(font);
    text->setFontSize(height);
    text->recalculateMesh();
}

void Credits::addEntity(RenderedObject* object) {
    if (!object) return;
    object->attachTo(m_content);
    CreditsField row;
    row.object = LuaCheckedPtr<RenderedObject>(object);
    row.kind = CreditsField::Entity;
    m_rows.push_back(row);
    m_layoutDirty = true;
}

void Credits::layout() {
    // Rows whose object was destroyed (by a script, say) leave the list.
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [](const CreditsField& row) { return !row.object.isAlive(); }),
                 m_rows.end());
    float height = 0.f;
    for (const CreditsField& row : m_rows) {
        // The raw pointer may be used here because the rows with dead objects have just been
        // erased.
        RenderedObject* object = row.object.rawPointer();
        float gap = 0.f;
        Colorf color(1.f, 1.f, 1.f, 1.f);
        switch (row.kind) {
        case CreditsField::Person:
            applyTextLook(static_cast<TextEntity*>(object), m_personFontStyle, m_personFont.get(), m_personTextHeight);
            gap = m_personIndent;
            color = m_personColor;
            break;
        case CreditsField::Section:
            applyTextLook(static_cast<TextEntity*>(object), m_sectionFontStyle, m_sectionFont.get(), m_sectionTextHeight);
            gap = m_sectionIndent;
            color = m_sectionColor;
            break;
        case CreditsField::Entity: gap = m_entityIndent; break;
        default: break;
        }
        height += gap;
        // Rows are placed by their centre, so half the scaled height goes above y and half below.
        // With a gap of 35 after a list 100 high, a row 40 high gets y = 100 + 35 + 20 = 155 and
        // the list grows to 175.
        const float half = object->getBoundingBox().getHeight() * object->getScale().y * 0.5f;
        const float y = height + half;
        object->setY(y);
        height = y + half;
        // Entity rows get the white default, which replaces a colour set on the object before.
        object->setColor(color);
        object->setTransformChanged(true);
        object->setChanged(true);
    }
    m_creditsHeight = height;
    m_layoutDirty = false;
}

// The halves are integer divisions: a width of 101 gives a box from -50 to 50, while the stored
// area size keeps 101. Setting the size also restarts the scroll.
void Credits::setAreaSize(int width, int height) {
    m_areaSize = Vector2<float>(static_cast<float>(width), static_cast<float>(height));
    setScissorBox(Vector2<float>(static_cast<float>(width / -2), static_cast<float>(height / -2)),
                  Vector2<float>(static_cast<float>(width / 2), static_cast<float>(height / 2)));
    m_scrollOffset = m_areaSize.y * 0.5f;
}

void Credits::updateSelf(float dt) {
    if (m_layoutDirty) layout();
    m_scrollOffset -= m_speed * dt * 10.f;
    // The pass ends once the bottom of the list has left the top of the area. With a list 300 high
    // and an area 100 high the offset runs from 50 to -350; at speed 2 that is 400 units at 20 a
    // second, or 20 seconds.
    if (m_scrollOffset < -m_creditsHeight - m_areaSize.y * 0.5f) {
        m_scrollOffset = m_areaSize.y * 0.5f;
        onSlideEnd.notify();
    }
    m_content->setY(m_scrollOffset);
    m_content->setTransformChanged(true);
    m_content->setChanged(true);
}

}  // namespace QOREngine
