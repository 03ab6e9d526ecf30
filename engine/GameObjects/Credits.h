#pragma once
// A vertical list of rows (person names, section titles, any drawn object such as a logo) that
// scrolls upwards through a clipped area centred on the object and reports each full pass.
#include <string>
#include <vector>

#include "Core/Math/Colorf.h"
#include "Core/Notification/Notification.h"
#include "Core/Pointers/LuaCheckedPtr.h"
#include "GameObjects/RenderedObject.h"
#include "ResourceManager/Font.h"

namespace QOREngine {

class TextEntity;

// One row: its object (checked, so a row whose object was destroyed is dropped instead of read)
// and its kind.
struct CreditsField {
    enum Kind { Person = 0, Section = 1, Entity = 2 };
    LuaCheckedPtr<RenderedObject> object;
    int kind = Entity;
};

class Credits : public RenderedObject {
public:
    Credits();
    ~Credits() override;

    void updateSelf(float dt) override;

    // Person and section rows must hold a text entity; other objects are refused with a log row.
    virtual bool addField(const CreditsField& row);
    // A text row named "personText" / "sectionText" with the person / section text height.
    virtual TextEntity* addPerson(const std::string& text);
    virtual TextEntity* addSection(const std::string& text);
    virtual void addEntity(RenderedObject* object);
    virtual void layout();

    // The visible area, centred on the object (a scissor box); the list starts at its bottom.
    void setAreaSize(int width, int height);
    const Vector2<float>& getAreaSize() const { return m_areaSize; }
    void setPersonIndent(float gap) { m_personIndent = gap; }
    void setSectionIndent(float gap) { m_sectionIndent = gap; }
    void setEntityIndent(float gap) { m_entityIndent = gap; }
    void setPersonTextHeight(float height) { m_personTextHeight = height; }
    void setSectionTextHeight(float height) { m_sectionTextHeight = height; }
    float getPersonTextHeight() const { return m_personTextHeight; }
    float getSectionTextHeight() const { return m_sectionTextHeight; }
    void setPersonColor(const Colorf& color) { m_personColor = color; }
    void setSectionColor(const Colorf& color) { m_sectionColor = color; }
    void setSectionFontStyle(const std::string& style) { m_sectionFontStyle = style; }
    // Fonts of the text rows (null: the default font); a font style, when set, wins.
    void setPersonFont(Font* font) { m_personFont = Ptr<Font>(font); }
    void setSectionFont(Font* font) { m_sectionFont = Ptr<Font>(font); }
    // Units a second, over ten: the content moves speed x 10 units per second.
    void setSpeed(float speed) { m_speed = speed; }
    float getSpeed() const { return m_speed; }
    float getCreditsHeight() const { return m_creditsHeight; }
    float getScrollOffset() const { return m_scrollOffset; }
    RenderedObject* getContent() const { return m_content; }
    const std::vector<CreditsField>& getRows() const { return m_rows; }
    bool isLayoutDirty() const { return m_layoutDirty; }

    // Fired each time the whole list has scrolled out at the top (it then starts again).
    Notification<void()> onSlideEnd;

protected:
    void markLayoutDirty() { m_layoutDirty = true; }
    TextEntity* addText(const std::string& text, const char* name, float height, int kind);
    // The row's font (style or font) and size, laid out again.
    void applyTextLook(TextEntity* text, const std::string& style, Font* font, float height);

private:
    std::vector<CreditsField> m_rows;
    RenderedObject* m_content = nullptr;  // part, owned by the tree
    float m_scrollOffset = 0.f;
    float m_speed = 2.f;
    float m_creditsHeight = 0.f;
    Vector2<float> m_areaSize;
    bool m_layoutDirty = false;
    float m_personIndent = 0.f;
    float m_sectionIndent = 0.f;
    float m_entityIndent = 0.f;
    float m_personTextHeight = 14.f;
    float m_sectionTextHeight = 14.f;
    Colorf m_personColor = Colorf(1.f, 1.f, 1.f, 1.f);
    Colorf m_sectionColor = Colorf(1.f, 1.f, 1.f, 1.f);
    Ptr<Font> m_personFont;
    Ptr<Font> m_sectionFont;
    std::string m_personFontStyle;
    std::string m_sectionFontStyle;
};

}  // namespace QOREngine
