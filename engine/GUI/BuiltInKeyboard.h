#pragma once
// The engine's own on-screen keyboard: a panel of digit, letter, Shift, Tab, Backspace, Enter
// and Space keys in the window manager's service window. It slides up over the bottom half of
// the screen (toggle) and turns each key press into a press and release of the input
// dispatcher, so the focused control (a text field) receives it like a typed key.
//
// Scripts hold it through a checked pointer (getBuiltInKeyboard): one kept past the keyboard's
// end raises a Lua error. At shutdown it goes after the entity tree, so the tree's onDestroy
// handlers still find it.
#include <map>
#include <string>
#include <vector>

#include "Core/Input/QORKey.h"
#include "Core/Math/Rectangle.h"
#include "Core/Math/Vector2.h"
#include "Core/Pointers/LuaCheckedPtr.h"
#include "Core/Singleton.h"

namespace QOREngine {

class ButtonEntity;
class SpriteEntity;

class BuiltInKeyboard : public Validated, public Singleton<BuiltInKeyboard> {
public:
    static constexpr float kSlideSeconds = 0.6f;

    // One key of the layout: its label (a digit, a lower-case letter or a key name), code,
    // character and rectangle in panel units (y downwards from the panel's top).
    struct KeyPlace {
        std::string label;
        QORKey code;
        int character;
        Rectangle<float> rect;
    };
    struct Layout {
        float gap = 0.0f, top = 0.0f, margin = 0.0f, keyWidth = 0.0f, keyHeight = 0.0f, pitch = 0.0f;
        std::vector<KeyPlace> keys;  // in creation order: the four rows, then the special keys
    };
    // The layout of a panel of width W and height H x 0.5, for the base world size (W, H).
    static Layout computeLayout(float W, float H);

    void initSingleton() override;
    void destroy() override;

    // Slides the keyboard in or out; nothing while a slide runs, without a panel, or while the
    // entity tree is being destroyed.
    void toggle();
    bool isActive() const;
    bool isSliding() const { return m_sliding; }
    // The handler of every key's press.
    void keyPressed(QORKey code, int character);
    void toggleCase();
    void changeRespondableState();
    void notifyScript(bool showing);

    // The panel, null once it is gone (its service window may be destroyed before the keyboard).
    SpriteEntity* getBackground() const { return m_background.isAlive() ? m_background.rawPointer() : nullptr; }
    ButtonEntity* getKey(const std::string& label) const;
    const Vector2<float>& getSize() const { return m_size; }
    const Layout& getLayout() const { return m_layout; }

    static const char* const kShift;
    static const char* const kTab;
    static const char* const kDelete;
    static const char* const kSpace;
    static const char* const kEnter;

protected:
    BuiltInKeyboard();
    ~BuiltInKeyboard() override;

private:
    void buildKey(const KeyPlace& place);

    LuaCheckedPtr<SpriteEntity> m_background;
    std::map<std::string, ButtonEntity*> m_keys;  // parts of the panel: they live while it does
    Vector2<float> m_size;
    bool m_sliding = false;
    Layout m_layout;
};

}  // namespace QOREngine
