#include "GUI/TextFieldEntity.h"

#include <algorithm>
#include <cmath>

#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Entity/Effectors/AnimationEffector.h"
#include "Core/Input/ScreenFocus.h"
#include "Core/Log/Log.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowManager.h"
#include "Main/IPlatform.h"
#include "ResourceManager/Font.h"
#include "Utilities/TextEncoding.h"

namespace QOREngine {

namespace {

bool isControlOrBreak(uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

std::u32string decode(const std::string& text) {
    const std::vector<uint32_t> points = DecodeUTF8CodePoints(text);
    return std::u32string(points.begin(), points.end());
}

void appendUTF16(uint32_t c, std::u16string& out) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(char16_t(c));
    }
}

// The field that last asked for the desktop's text input and has not put it away since (null
// while it is off, or while something else turned it on).
TextFieldEntity* g_textInputHolder = nullptr;

}  // namespace

std::string EncodeUTF8(const std::u32string& text) {
    std::string out;
    out.reserve(text.size());
    for (uint32_t c : text) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// ---- ScissorEntity ----

void ScissorEntity::setScissorRect(const Vector2<float>& a, const Vector2<float>& b) {
    setBoundingBox(Rectangle<float>(a, b - a));
    setScissorBox(a, b);
}

// ---- TextFieldEntity ----

TextFieldEntity* CreateTextFieldEntity() { return new TextFieldEntity(); }

TextFieldEntity::TextFieldEntity() {
    setName("TextFieldEntity");

    m_cursor = new TextEntity();
    m_cursor->setName("m_cursor");
    m_cursor->setText("|");
    m_cursor->setHotSpotType(TextEntity::ETextHotSpotTypeBottom);
    m_cursor->setScale(Vector2<float>(0.8f, 1.2f));
    m_cursor->setColor(Colorf(0.2f, 0.2f, 0.2f, 1.0f));
    m_cursor->setRespondable(false);
    m_cursor->attachAsPart(this);
    m_cursor->setVisible(false);
    AnimationEffector* blink = CreateAnimationEffector();
    blink->setKey(4, 0.0f, 1.0f);
    blink->setKey(4, 0.4f, 0.0f);
    blink->setKey(4, 0.8f, 1.0f);
    blink->setSmoothMode(4, false);
    blink->setMode(AnimationEffector::EModeLoop);
    blink->attachTo(m_cursor);
    blink->play();

    m_fieldWidth = 300.0f;
    setShouldHoldFocus(true);
    m_fieldHeight = m_cursor->getBoundingBox().getHeight();

    m_scissor = new ScissorEntity();
    m_scissor->setName("TextFieldEntity Scissor");
    m_scissor->attachAsPart(this);
    setScissorRect();

    m_textEditingView = new RenderedObject();
    m_textEditingView->setName("m_textEditingView");
    m_textEditingView->setRespondable(false);
    m_textEditingView->attachAsPart(m_scissor);

    m_textView = new TextEntity();
    m_textView->setName("m_textView");
    m_textView->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
    m_textView->setHotSpotType(TextEntity::ETextHotSpotTypeLeftBottom);
    m_textView->setColor(Colorf(0.2f, 0.2f, 0.2f, 1.0f));
    m_textView->setRespondable(false);
    m_textView->attachAsPart(m_textEditingView);

    m_selectionBar = new SpriteEntity();
    m_selectionBar->setName("m_selectionBar");
    m_selectionBar->setSize(Vector2<float>(1.0f, 1.0f));
    m_selectionBar->setColor(Colorf(0.6f, 0.6f, 1.0f, 1.0f));
    m_selectionBar->setHotSpot(Vector2<float>(0.0f, 0.0f));
    m_selectionBar->setOrder(-1.0f);
    m_selectionBar->setScale(Vector2<float>(0.0f, -m_fieldHeight));
    m_selectionBar->setRespondable(false);
    m_selectionBar->attachAsPart(m_textEditingView);
    m_selectionBar->setVisible(false);

    setHandlingChildEvents(true);
    connectOwnSlot(onClickBegin, [this](Entity*, ScreenFocusInfo* focus) { startSelection(focus); });
    connectOwnSlot(onClickEnd, [this](Entity*, ScreenFocusInfo*) {
        stopSelection();
        requestVirtualKeyboard();
    });
    connectOwnSlot(onFocusOut, [this](Entity*, ScreenFocusInfo*) { stopSelection(); });
    connectOwnSlot(onFocusKeep, [this](Entity*, ScreenFocusInfo* focus) { dragSelection(focus); });
}

TextFieldEntity::~TextFieldEntity() {
    onEditingFinished.removeAll();
    onValueChange.removeAll();
    // A field destroyed, alone or with its window or layer, hears of no focus loss.
    releaseTextInput();
}

// ---- widths ----

void TextFieldEntity::measure() {
    if (!m_widthsDirty) return;
    m_widthsDirty = false;
    m_prefixWidth.assign(m_chars.size() + 1, 0.0f);
    TextEntity* view = m_secretView ? m_secretView : m_textView;
    Font* font = view->getFont();
    if (!font) return;
    if (const FontStyleSettings* style = view->getFontStyle()) font->applyStyle(*style);
    const float size = view->getFontSize();
    const float letterGap = view->getLettersIndent() * size;
    const float spaceWidth = size * font->getBaseline();
    std::u16string units;
    float width = 0.0f;
    bool inWord = false;
    for (size_t i = 0; i < m_chars.size(); ++i) {
        const uint32_t c = m_secretView ? uint32_t('*') : m_chars[i];
        if (c == ' ') {
            width += spaceWidth;
            inWord = false;
        } else {
            units.clear();
            appendUTF16(c, units);
            for (char16_t unit : units) {
                const Font::GlyphData* glyph = font->getGlyphData(static_cast<uint16_t>(unit));
                if (!glyph) glyph = font->getGlyphData('?');
                if (!glyph) continue;
                if (inWord) width += letterGap;
                width += glyph->getAdvance() * size;
                inWord = true;
            }
        }
        m_prefixWidth[i + 1] = width;
    }
}

float TextFieldEntity::widthOf(int count) {
    measure();
    count = std::max(0, std::min(count, static_cast<int>(m_chars.size())));
    return m_prefixWidth[static_cast<size_t>(count)];
}

void TextFieldEntity::textChanged() {
    m_widthsDirty = true;
    m_shownText = EncodeUTF8(m_chars);
    // A masked text stays out of the plain view, whose layout may write its text to the log.
    m_textView->setText(m_secretView ? std::string() : m_shownText);
    if (m_secretView) m_secretView->setText(std::string(m_chars.size(), '*'));
}

void TextFieldEntity::placeView() {
    m_textEditingView->setX(m_textViewShiftPos);
    m_textEditingView->setChanged(true);
    m_cursor->setX(widthOf(m_curPos) + m_textViewShiftPos);
    m_cursor->setChanged(true);
}

// ---- settings ----

void TextFieldEntity::setScissorRect() {
    m_scissor->setScissorRect(Vector2<float>(0.0f, -m_fieldHeight), Vector2<float>(m_fieldWidth, 0.0f));
}

void TextFieldEntity::setText(const std::string& text) {
    // Whatever the script passes, the value handed out later is valid UTF-8.
    const std::u32string chars = decode(text);
    m_value = EncodeUTF8(chars);
    showText(chars);
}

const std::string& TextFieldEntity::getText() const { return m_shownText; }

void TextFieldEntity::setMaxLength(int length) { m_maxLength = std::max(1, std::min(length, kLongestMaxLength)); }

void TextFieldEntity::setFontColor(const Colorf& color) {
    m_textView->setColor(color);
    m_textView->setChanged(true);
}

void TextFieldEntity::setFieldWidth(float width) {
    m_fieldWidth = width < 0.0f ? 0.0f : width;
    setScissorRect();
}

void TextFieldEntity::setFieldHeight(float height) {
    m_fieldHeight = height;
    setScissorRect();
}

void TextFieldEntity::setIsSecret(bool secret) {
    if (secret) {
        if (!m_secretView) {
            m_secretView = new TextEntity();
            m_secretView->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
            m_secretView->setHotSpotType(TextEntity::ETextHotSpotTypeLeftBottom);
            m_secretView->setColor(Colorf(0.2f, 0.2f, 0.2f, 1.0f));
            m_secretView->setRespondable(false);
            m_secretView->attachAsPart(m_textEditingView);
        }
        m_textView->setVisible(false);
        m_textView->setText(std::string());
        m_secretView->setVisible(true);
        m_secretView->setText(std::string(m_chars.size(), '*'));
    } else if (m_secretView) {
        m_secretView->setVisible(false);
        m_secretView->releasePart();
        if (!m_secretView->willBeDestroyed()) INSTANCE(EntityManager)->destroyEntity(m_secretView);
        m_secretView = nullptr;
        m_textView->setText(m_shownText);
        m_textView->setVisible(true);
    }
    m_widthsDirty = true;
    updateTextViewShiftPos();
}

// ---- caret and shift ----

void TextFieldEntity::updateTextViewShiftPos() {
    if (m_curPos > static_cast<int>(m_chars.size())) {
        reportAssertion("m_curPos <= savedText.size()", __FILE__, __LINE__, __PRETTY_FUNCTION__);
        m_curPos = static_cast<int>(m_chars.size());
    }
    const float c = widthOf(m_curPos);
    const float w = widthOf(static_cast<int>(m_chars.size()));
    float shift = m_textViewShiftPos;
    if (shift + c < 0.0f)
        shift = std::min(0.0f, -c);
    else if (shift + c > m_fieldWidth)
        shift = m_fieldWidth - c;
    if (shift + w < m_fieldWidth) shift = std::min(0.0f, m_fieldWidth - w);
    m_textViewShiftPos = shift;
    placeView();
}

void TextFieldEntity::moveCursorLeft(bool select) {
    if (m_curPos > 0) --m_curPos;
    if (!select) m_selectionStart = m_curPos;
    updateTextViewShiftPos();
}

void TextFieldEntity::moveCursorRight(bool select) {
    if (m_curPos < static_cast<int>(m_chars.size())) ++m_curPos;
    if (!select) m_selectionStart = m_curPos;
    updateTextViewShiftPos();
}

void TextFieldEntity::setCursorOnStart() {
    m_curPos = 0;
    if (!m_isSelecting) m_selectionStart = 0;
    m_textViewShiftPos = 0.0f;
    placeView();
}

void TextFieldEntity::setCursorOnEnd() {
    m_curPos = static_cast<int>(m_chars.size());
    if (!m_isSelecting) m_selectionStart = m_curPos;
    const float c = widthOf(m_curPos);
    if (m_textViewShiftPos + c > m_fieldWidth) m_textViewShiftPos = m_fieldWidth - c;
    placeView();
}

// ---- editing ----

bool TextFieldEntity::isAcceptedCharacter(uint32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '@': case ' ': case '-': case '+': case '_': case ',': case '.': case ';': return true;
        default: break;
    }
    // Beyond ASCII a player's name needs its letters ("é", "ß", "Ж", "名"): Latin-1 letters
    // without the two operator signs, and everything above Latin-1 except the invisible
    // formatting characters, surrogates, private use and the specials.
    if (c < 0xC0 || c == 0xD7 || c == 0xF7 || c > 0x10FFFF) return false;
    if (c >= 0x2000 && c <= 0x206F) return false;  // spaces, joiners, direction marks
    if (c >= 0xD800 && c <= 0xF8FF) return false;  // surrogates and private use
    if (c >= 0xFE00 && c <= 0xFE0F) return false;  // variation selectors
    if (c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF)) return false;
    if (c >= 0xE0000) return false;  // tags and supplementary private use
    return true;
}

std::u32string TextFieldEntity::cleanPastedText(const std::string& text) {
    std::u32string chars = decode(text);
    chars.erase(std::remove_if(chars.begin(), chars.end(), isControlOrBreak), chars.end());
    return chars;
}

void TextFieldEntity::addChar(uint32_t character) {
    if (!isAcceptedCharacter(character)) return;
    if (hasSelection()) deleteSelection();
    if (static_cast<int>(m_chars.size()) >= m_maxLength) return;
    if (m_curPos < 0 || m_curPos > static_cast<int>(m_chars.size())) {
        reportAssertion("0 <= m_curPos && m_curPos <= str.length()", __FILE__, __LINE__, __PRETTY_FUNCTION__);
        m_curPos = std::max(0, std::min(m_curPos, static_cast<int>(m_chars.size())));
    }
    m_chars.insert(m_chars.begin() + m_curPos, character);
    ++m_curPos;
    m_selectionStart = m_curPos;
    textChanged();
    const float c = widthOf(m_curPos);
    if (m_textViewShiftPos + c > m_fieldWidth) {
        // The view jumps left by the new character and a look-ahead of up to three more.
        const float w1 = c - widthOf(m_curPos - 1);
        const int ahead = std::min(static_cast<int>(m_chars.size()), m_curPos + 3);
        float w2 = widthOf(ahead) - c;
        if (w1 + w2 > m_fieldWidth * 0.5f) w2 = 0.0f;
        m_textViewShiftPos -= w1 + w2;
    }
    placeView();
}

void TextFieldEntity::deleteBackward() {
    if (hasSelection()) {
        deleteSelection();
        return;
    }
    if (m_curPos <= 0) return;
    m_chars.erase(static_cast<size_t>(m_curPos - 1), 1);
    --m_curPos;
    if (!m_isSelecting) m_selectionStart = m_curPos;
    textChanged();
    const float c = widthOf(m_curPos);
    if (m_textViewShiftPos + c < 0.0f) m_textViewShiftPos = std::min(0.0f, m_textViewShiftPos + m_fieldWidth * 0.5f);
    placeView();
}

void TextFieldEntity::deleteForward() {
    if (hasSelection()) {
        deleteSelection();
        return;
    }
    if (m_curPos < static_cast<int>(m_chars.size())) {
        m_chars.erase(static_cast<size_t>(m_curPos), 1);
        textChanged();
        updateTextViewShiftPos();
    } else if (!m_isSelecting) {
        m_selectionStart = m_curPos;
    }
}

void TextFieldEntity::deleteSelection() {
    const int length = static_cast<int>(m_chars.size());
    const int from = std::max(0, std::min(std::min(m_selectionStart, m_curPos), length));
    const int to = std::max(0, std::min(std::max(m_selectionStart, m_curPos), length));
    m_chars.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    m_curPos = m_selectionStart = from;
    m_textViewShiftPos = 0.0f;
    m_isSelecting = false;
    textChanged();
    updateTextViewShiftPos();
    updateSelectionBar();
}

void TextFieldEntity::copySelection() {
    if (!hasSelection()) return;
    // A password never reaches the desktop's clipboard.
    if (m_secretView) return;
    const int from = std::min(m_selectionStart, m_curPos);
    const int count = std::abs(m_curPos - m_selectionStart);
    if (IPlatform::m_instance)
        IPlatform::m_instance->setClipboardText(EncodeUTF8(m_chars.substr(static_cast<size_t>(from), static_cast<size_t>(count))));
}

void TextFieldEntity::pasteClipboard() {
    if (!IPlatform::m_instance) return;
    const std::u32string pasted = cleanPastedText(IPlatform::m_instance->getClipboardText());
    if (pasted.empty()) return;
    const size_t selection = static_cast<size_t>(std::abs(m_curPos - m_selectionStart));
    if (m_chars.size() - selection + pasted.size() > static_cast<size_t>(m_maxLength)) return;
    if (hasSelection()) deleteSelection();
    m_chars.insert(static_cast<size_t>(m_curPos), pasted);
    m_curPos += static_cast<int>(pasted.size());
    m_selectionStart = m_curPos;
    textChanged();
    updateTextViewShiftPos();
}

void TextFieldEntity::updateSelectionBar() {
    if (!hasSelection()) {
        m_selectionBar->setScale(Vector2<float>(0.0f, -m_fieldHeight));
        return;
    }
    const float a = widthOf(m_selectionStart);
    const float c = widthOf(m_curPos);
    m_selectionBar->setX(c);
    m_selectionBar->setScale(Vector2<float>(a - c, -m_fieldHeight));
}

void TextFieldEntity::showText(const std::u32string& text) {
    m_chars = text;
    textChanged();
    m_isSelecting = false;
    m_textViewShiftPos = 0.0f;
    m_curPos = m_selectionStart = static_cast<int>(m_chars.size());
    const float w = widthOf(m_curPos);
    if (w > m_fieldWidth) m_textViewShiftPos = m_fieldWidth - w;
    placeView();
}

bool TextFieldEntity::commitValue() {
    const std::string shown = EncodeUTF8(m_chars);
    if (shown == m_value) {
        showText(decode(m_value));
        return false;
    }
    m_value = shown;
    return true;
}

void TextFieldEntity::finishEditing() {
    // A handler of this end may move the focus away, rebuild the window or destroy the field:
    // the focus loss that follows reaches finishEditing again. That is still the same end, and
    // it is reported once, by the outer call.
    if (m_finishing) return;
    // The field settles first: the value committed, the caret home, the value on focus recorded
    // and the keyboard put away. Handlers then see the field as it stays, and a field that the
    // handler of onValueChange gives the focus to keeps its keyboard.
    const bool valueChanged = commitValue();
    setCursorOnStart();
    const bool changed = m_value != m_valueOnFocus;
    m_valueOnFocus = m_value;
    releaseTextInput();
    if (isLeaving()) return;
    struct Finishing {
        explicit Finishing(bool& flag) : m_flag(flag) { m_flag = true; }
        ~Finishing() { m_flag = false; }
        bool& m_flag;
    } finishing(m_finishing);
    if (valueChanged) {
        onValueChange.notify(m_value);
        // The value a handler set (setText) is the committed one: not a change made by typing.
        m_valueOnFocus = m_value;
    }
    if (!isLeaving()) onEditingFinished.notify(changed, m_value);
    m_valueOnFocus = m_value;
}

void TextFieldEntity::requestVirtualKeyboard() {
    // Only the field that the keys reach asks for typed text (a pointer merely leaving another
    // field must not start it, nor a field behind a modal window, nor one on its way out).
    if (!m_window || m_window->getFocusedControl() != this || isLeaving() || !reachedByKeys()) return;
    showTextInput();
    // From here on keys and typed text reach this field (the desktop's text input is on).
    QOR_LOG_INFO("Text field '%s' has the keyboard focus", getName().c_str());
}

void TextFieldEntity::showTextInput() {
    if (IPlatform::m_instance) IPlatform::m_instance->callVirtualKeyboardWithFrame(Rectangle<float>());
    g_textInputHolder = this;
}

void TextFieldEntity::hideTextInput() {
    if (IPlatform::m_instance) IPlatform::m_instance->hideVirtualKeyboard();
    g_textInputHolder = nullptr;
}

void TextFieldEntity::releaseTextInput() {
    // A field that asked for the text input after this one (a rebuilt window's) keeps it.
    if (g_textInputHolder == this) hideTextInput();
}

void TextFieldEntity::onKeysGone() {
    // Unless the keys still come here through another window that has this field focused.
    if (!reachedByKeys()) releaseTextInput();
}

// ---- pointer selection ----

int TextFieldEntity::charIndexAt(ScreenFocusInfo* focus) {
    if (!focus) return m_curPos;
    const float x = focus->getScrPosition().x - getScrPosition().x;
    const float scale = getScrScale().x;
    const int length = static_cast<int>(m_chars.size());
    for (int i = 0; i < length; ++i) {
        const float p = widthOf(i);
        const float w = widthOf(i + 1) - p;
        if (x <= (p + m_textViewShiftPos) * scale + w * scale * 0.5f) return i;
    }
    return length;
}

void TextFieldEntity::startSelection(ScreenFocusInfo* focus) {
    m_curPos = charIndexAt(focus);
    if (!m_isSelecting) m_selectionStart = m_curPos;
    m_isMouseSelecting = true;
    m_isSelecting = true;
    placeView();
}

void TextFieldEntity::dragSelection(ScreenFocusInfo* focus) {
    if (!m_isMouseSelecting) return;
    m_curPos = charIndexAt(focus);
    const float c = widthOf(m_curPos);
    const float d = m_textViewShiftPos + c;
    if (d < 0.0f)
        m_textViewShiftPos = std::min(0.0f, -c);
    else if (d > m_fieldWidth)
        m_textViewShiftPos -= d - m_fieldWidth;
    placeView();
    m_selectionBar->setVisible(true);
    updateSelectionBar();
}

void TextFieldEntity::stopSelection() {
    m_isMouseSelecting = false;
    m_isSelecting = false;
    m_selectionBar->setVisible(false);
    requestVirtualKeyboard();
}

// ---- focus and keys ----

bool TextFieldEntity::reachedByKeys() const {
    WindowManager* manager = WindowManager::existing();
    return !manager || manager->getKeysTarget() == this;
}

void TextFieldEntity::onControlFocusGain(ScreenFocusInfo* focus) {
    m_cursor->setVisible(true);
    m_valueOnFocus = EncodeUTF8(m_chars);
    if (!focus) {
        setCursorOnStart();
        m_selectionStart = static_cast<int>(m_chars.size());
        m_selectionBar->setVisible(true);
        updateSelectionBar();
        m_isMouseSelecting = false;
    }
    // A field behind a modal window, or in a layer that is not active, has the focus of its window
    // but not the keys: the text input stays with what has them.
    if (!isLeaving() && reachedByKeys()) showTextInput();
}

void TextFieldEntity::onControlFocusLost() {
    // Also where finishEditing is reporting (a handler gave the field the focus back, then moved it
    // away again): finishEditing returns at once then. A field told again, behind a modal window
    // whose field has the text input now, leaves it on.
    releaseTextInput();
    finishEditing();
    m_cursor->setVisible(false);
    m_selectionBar->setVisible(false);
}

void TextFieldEntity::onScroll(float delta) { ControlEntity::onScroll(delta); }

void TextFieldEntity::onKeyEvent(QORKey key, int count, int character) {
    if (!isActive() || count < 1 || m_isMouseSelecting) return;
    if (isVisible()) {
        const int length = static_cast<int>(m_chars.size());
        if (Hotkey_Raw(KeyLeft).matchesHeld(key)) {
            if (m_curPos > 0) moveCursorLeft(false);
        } else if (Hotkey_Shift(KeyLeft).matchesHeld(key)) {
            if (m_curPos > 0) moveCursorLeft(true);
        } else if (Hotkey_Raw(KeyRight).matchesHeld(key)) {
            if (m_curPos < length) moveCursorRight(false);
        } else if (Hotkey_Shift(KeyRight).matchesHeld(key)) {
            if (m_curPos < length) moveCursorRight(true);
        } else if (Hotkey_Raw(KeyUp).matchesHeld(key)) {
            onScroll(1.0f);
        } else if (Hotkey_Raw(KeyDown).matchesHeld(key)) {
            onScroll(-1.0f);
        } else if (Hotkey_Raw(KeyBack).matchesHeld(key)) {
            deleteBackward();
        } else if (Hotkey_Raw(KeyDelete).matchesHeld(key)) {
            deleteForward();
        } else if (Hotkey_Raw(KeyHome).matches(key)) {
            setCursorOnStart();
        } else if (Hotkey_Raw(KeyEnd).matches(key)) {
            setCursorOnEnd();
        } else if (Hotkey_Raw(KeyReturn).matches(key)) {
            finishEditing();
            requestVirtualKeyboard();  // the field keeps the focus: typing goes on
        } else if (Hotkey_Ctrl(QORKey('C')).matches(key)) {
            copySelection();
        } else if (Hotkey_Ctrl(QORKey('V')).matches(key)) {
            pasteClipboard();
        } else {
            const Hotkey now = Hotkey::current(key);
            if (!now.withCtrl && !now.withAlt && character > 0) addChar(static_cast<uint32_t>(character));
        }
        if (m_isSelecting && !m_selectionBar->isVisible()) m_selectionBar->setVisible(true);
        updateSelectionBar();
    }
    ControlEntity::onKeyEvent(key, count, character);
}

}  // namespace QOREngine
