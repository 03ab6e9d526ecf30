#pragma once
// The single-line text input: an editable text clipped to the field rectangle, a blinking caret,
// pointer and keyboard selection, an optional masked (password) display, clipboard copy and
// paste, and a committed value reported when editing finishes (Enter or focus loss).
//
// Text is edited in characters (code points), never bytes: the caret, the selection anchor,
// Backspace, Delete and the maximum length all count characters, and the text handed out is
// always valid UTF-8. A masked field never puts its plain text on the clipboard and the value
// is never logged.
//
// Coordinates: the field rectangle spans x 0 .. fieldWidth and y -fieldHeight .. 0; the text's
// left-bottom corner sits at the editing view's origin, the caret's bottom centre at
// (caret x, 0).
#include <string>
#include <vector>

#include "Core/Math/Colorf.h"
#include "GUI/ControlEntity.h"

namespace QOREngine {

class TextEntity;
class SpriteEntity;

// A rendered object whose bounding box and scissor box are always set together: it and
// everything below it are clipped to that rectangle and can be hit there.
class ScissorEntity : public RenderedObject {
public:
    ScissorEntity() { setName("ScissorEntity"); }
    void setScissorRect(const Vector2<float>& a, const Vector2<float>& b);
};

class TextFieldEntity : public ControlEntity {
public:
    static constexpr int kDefaultMaxLength = 32;
    static constexpr int kLongestMaxLength = 255;

    TextFieldEntity();
    ~TextFieldEntity() override;

    void setText(const std::string& text);
    // The text being edited (not necessarily committed); the plain text view holds it only
    // while the field is not masked.
    const std::string& getText() const;
    const std::string& getValue() const { return m_value; }
    void setMaxLength(int length);
    int getMaxLength() const { return m_maxLength; }
    TextEntity* getTextView() const { return m_textView; }
    TextEntity* getCursor() const { return m_cursor; }
    void setFontColor(const Colorf& color);
    void setFieldWidth(float width);
    void setFieldHeight(float height);
    float getFieldWidth() const { return m_fieldWidth; }
    float getFieldHeight() const { return m_fieldHeight; }
    void setScrollRatio(float ratio) { m_scrollRatio = ratio; }
    void setCtrlScrollRatio(float ratio) { m_ctrlScrollRatio = ratio; }
    void setIsSecret(bool secret);
    bool isSecret() const { return m_secretView != nullptr; }
    void moveCursorLeft(bool select);
    void moveCursorRight(bool select);
    void setCursorOnStart();
    void setCursorOnEnd();
    void stopSelection();

    int getCursorPos() const { return m_curPos; }
    int getSelectionStart() const { return m_selectionStart; }
    int getLength() const { return static_cast<int>(m_chars.size()); }
    float getTextViewShiftPos() const { return m_textViewShiftPos; }
    // Width of the first count characters as the field measures them (masked when secret).
    float widthOf(int count);

    // Whether a typed character is taken (the clipboard's text is filtered separately).
    static bool isAcceptedCharacter(uint32_t character);
    // The clipboard text as a paste inserts it: decoded, without control characters and line
    // breaks.
    static std::u32string cleanPastedText(const std::string& text);

    void onControlFocusGain(ScreenFocusInfo* focus) override;
    void onControlFocusLost() override;
    void onKeysReturned() override { requestVirtualKeyboard(); }
    void onKeysGone() override;
    void onKeyEvent(QORKey key, int count, int character) override;
    void onScroll(float delta) override;

    Notification<void(const std::string&)> onValueChange;
    Notification<void(bool, const std::string&)> onEditingFinished;

private:
    void setScissorRect();
    void updateTextViewShiftPos();
    void addChar(uint32_t character);
    int charIndexAt(ScreenFocusInfo* focus);
    void startSelection(ScreenFocusInfo* focus);
    void dragSelection(ScreenFocusInfo* focus);
    void deleteBackward();
    void deleteForward();
    void deleteSelection();
    void copySelection();
    void pasteClipboard();
    void updateSelectionBar();
    void showText(const std::u32string& text);
    bool commitValue();
    void finishEditing();
    void requestVirtualKeyboard();
    // The desktop's text input turned on by this field, turned off (by any field), and turned off
    // by a field that goes or loses the keys quietly, unless another field took it meanwhile.
    void showTextInput();
    void hideTextInput();
    void releaseTextInput();
    // Whether key events reach this field: it ends the window manager's keyboard-focus chain.
    bool reachedByKeys() const;
    // After every change of m_chars: the views show the text and the widths are measured again.
    void textChanged();
    void measure();
    void placeView();
    bool hasSelection() const { return m_curPos != m_selectionStart; }

    ScissorEntity* m_scissor = nullptr;
    RenderedObject* m_textEditingView = nullptr;
    TextEntity* m_cursor = nullptr;
    TextEntity* m_textView = nullptr;
    TextEntity* m_secretView = nullptr;
    SpriteEntity* m_selectionBar = nullptr;

    bool m_isSelecting = false;
    bool m_isMouseSelecting = false;
    int m_selectionStart = 0;
    int m_curPos = 0;
    int m_maxLength = kDefaultMaxLength;
    float m_fieldWidth = 300.0f;
    float m_fieldHeight = 0.0f;
    float m_textViewShiftPos = 0.0f;
    float m_scrollRatio = 1.0f;
    float m_ctrlScrollRatio = 1.0f;
    std::string m_value;
    std::string m_valueOnFocus;
    bool m_finishing = false;  // finishEditing is reporting the end of an edit

    std::u32string m_chars;           // the edited text
    std::string m_shownText;          // m_chars as UTF-8
    std::vector<float> m_prefixWidth; // m_prefixWidth[i]: width of the first i characters
    bool m_widthsDirty = true;
};

TextFieldEntity* CreateTextFieldEntity();

// UTF-8 of code points (invalid ones, surrogates included, become U+FFFD).
std::string EncodeUTF8(const std::u32string& text);

}  // namespace QOREngine
