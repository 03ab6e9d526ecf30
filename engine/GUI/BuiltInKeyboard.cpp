/*
 * Builds an on-screen key panel and feeds its presses to the input dispatcher. The constructor
 * computes the layout, creates the panel below the visible area and builds one button per key;
 * initSingleton then attaches the panel to the service window. A press runs keyPressed, which
 * applies a pending Shift and injects the key. toggle starts a slide whose end handler flips the
 * panel's respondable flag, and that flag is also the record of whether the keyboard is shown. The
 * panel can die before the keyboard, so methods fetch it through getBackground and check for null.
 */
#include "GUI/BuiltInKeyboard.h"

#include <cctype>
#include <exception>

#include "AudioManager/SFXTrack.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Entity/Effectors/AnimationEffector.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "GUI/ButtonEntity.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowManager.h"
#include "GameObjects/NinePatchSpriteEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Main/IWindow.h"
#include "ResourceManager/FontManager.h"
#include "Scripting/ScriptManager.h"

namespace QOREngine {

namespace {

const char* const kRoot = "Data/Core/BuiltInKeyboard/";
const char* const kFontStyle = "keyboard";

// The length test keeps out names such as "shift", and isalpha keeps out digits. The cast is
// needed because isalpha is undefined for negative char values.
bool isLetterLabel(const std::string& label) {
    return label.size() == 1 && std::isalpha(static_cast<unsigned char>(label[0]));
}

}  // namespace

// These labels are also the keys of m_keys, so getKey(kShift) depends on computeLayout using the
// same constant.
const char* const BuiltInKeyboard::kShift = "shift";
const char* const BuiltInKeyboard::kTab = "tab";
const char* const BuiltInKeyboard::kDelete = "<del";
const char* const BuiltInKeyboard::kSpace = "space";
const char* const BuiltInKeyboard::kEnter = "enter";

// Sizes derive from the panel, which is W wide and half of H high. For 1024 by 768 the panel
// height is 384, the gap 7.68, the top margin 19.2, the key 77.0 by 61.44 and the pitch 84.68.
// Five rows of key height plus gap fill the height left between the two vertical margins.
BuiltInKeyboard::Layout BuiltInKeyboard::computeLayout(float W, float H) {
    Layout l;
    const float kbW = W, kbH = H * 0.5f;
    const float g = kbH * 0.02f, t = kbH * 0.05f, m = kbW * 0.03f;
    const float kw = ((kbW - 2.0f * m) / 10.0f) * 0.8f;
    const float kh = (kbH - 2.0f * t) / 5.0f - g;
    const float p = g + kw;
    l.gap = g;
    l.top = t;
    l.margin = m;
    l.keyWidth = kw;
    l.keyHeight = kh;
    l.pitch = p;
    float rowY[5];
    rowY[0] = t;
    for (int i = 1; i < 5; ++i) rowY[i] = rowY[i - 1] + kh + g;

    auto key = [&](const std::string& label, int code, int character, float x, float y, float w) {
        l.keys.push_back(KeyPlace{label, QORKey(code), character, Rectangle<float>(Vector2<float>(x, y), Vector2<float>(w, kh))});
    };
    auto row = [&](const char* letters, float x, float y) {
        for (const char* c = letters; *c; ++c) {
            // Letter codes are upper case while the character stays as written: 'q' gives code 'Q'
            // and character 'q'. A digit is its own code.
            const int code = std::isdigit(static_cast<unsigned char>(*c)) ? *c : std::toupper(static_cast<unsigned char>(*c));
            key(std::string(1, *c), code, *c, x, y, kw);
            x += p;
        }
        // One pitch past the last key, so the gap is already included and a special key can start
        // right here.
        return x;
    };
    const float end0 = row("1234567890", g, rowY[0]);
    // Right-aligned: the tenth key's pitch ends at the panel edge, leaving one gap. At width 1024
    // the row starts at 177.15, and Tab takes the space on its left.
    row("qwertyuiop", kbW - 10.0f * p, rowY[1]);
    row("asdfghjkl", (kbW - 9.0f * p) / 2.0f, rowY[2]);
    const float end3 = row("zxcvbnm", (kbW - 7.0f * p) / 2.0f, rowY[3]);
    key(kSpace, KeySpace, 32, kbW / 3.0f, rowY[4], kbW / 3.0f);
    key(kEnter, KeyReturn, 0, end3, rowY[3], kbW - end3 - g);
    // Fills the space left of "z", less a gap on either side. At width 1024 the letters start at
    // 215.60, so Shift runs from 7.68 to 207.92.
    key(kShift, KeyShift, 0, g, rowY[3], (kbW - 7.0f * p) / 2.0f - 2.0f * g);
    key(kDelete, KeyBack, 0, end0, rowY[0], kbW - end0 - g);
    key(kTab, KeyTab, 0, g, rowY[1], (kbW - 10.0f * p) - 2.0f * g);
    return l;
}

BuiltInKeyboard::BuiltInKeyboard() {
    // Without a window (tools, tests) the base world of the demo stands in.
    const Vector2<float> base =
        IWindow::m_instance ? IWindow::m_instance->getBaseWorldSize() : Vector2<float>(1024.0f, 768.0f);
    m_size = Vector2<float>(base.x, base.y * 0.5f);
    m_layout = computeLayout(base.x, base.y);

    SpriteEntity* background = new SpriteEntity();
    background->setName("keyboard_background");
    background->setSize(m_size);
    background->setColor(Colorf(0.78f, 0.78f, 0.78f, 0.6f));
    // With the hot spot at the top left, y equal to the base height puts the whole panel just
    // under the screen. toggle starts its first slide from this same value.
    background->setPosition(Vector2<float>(0.0f, base.y));
    background->setHotSpot(Vector2<float>(0.0f, 0.0f));
    background->setSendEventsToParent(false);
    // Starts as hidden: isActive and toggle read this flag as the shown state.
    background->setRespondable(false);
    background->setPart(true);  // moved into the service window by initSingleton
    // Must be set before the keys are built, because buildKey attaches each button to this panel.
    m_background = LuaCheckedPtr<SpriteEntity>(background);

    FontManager* fonts = INSTANCE(FontManager);
    fonts->setDefaultFontStyleSettings(kFontStyle, std::string(kRoot) + "Fonts/DroidSerif-Bold.ttf",
                                       m_layout.keyHeight * 0.7f, 0.0f, 0.1f, false);
    fonts->setTTFFontStyleSettings(kFontStyle, 0.0f, "", Colorf(0.0f, 0.0f, 0.0f, 1.0f), Colorf(0.0f, 0.0f, 0.0f, 1.0f),
                                   false);
    for (const KeyPlace& place : m_layout.keys) buildKey(place);
}

BuiltInKeyboard::~BuiltInKeyboard() = default;

void BuiltInKeyboard::buildKey(const KeyPlace& place) {
    const float width = place.rect.getWidth(), height = place.rect.getHeight();
    const char* const stateFiles[3] = {"Textures/button_up.png", "Textures/button_over.png", "Textures/button_down.png"};
    const char* const stateNames[3] = {"upStateSprite", "overStateSprite", "downStateSprite"};
    SpriteEntity* states[3];
    for (int i = 0; i < 3; ++i) {
        NinePatchSpriteEntity* state = new NinePatchSpriteEntity(std::string(kRoot) + stateFiles[i]);
        state->setInsets(5.0f, 5.0f, 18.0f, 36.0f);
        state->setSize(Vector2<float>(width, height));
        state->setName(stateNames[i]);
        state->setHitIsAlphaTested(false);
        states[i] = state;
    }
    ButtonEntity* button = nullptr;
    // Shift and Backspace show an arrow instead of text; Backspace reuses the Shift texture,
    // rotated. toggleCase rewrites only single-letter keys, so it sets no text on these two.
    if (place.code == KeyShift || place.code == KeyBack) {
        SpriteEntity* arrow = new SpriteEntity();
        arrow->setTexture(std::string(kRoot) + "Textures/arrow.png");
        arrow->setPosition(Vector2<float>(width / 2.0f, height / 2.0f));
        if (place.code == KeyShift) {
            arrow->setSize(Vector2<float>(width * 0.3f, height * 0.5f));
        } else {
            arrow->setSize(Vector2<float>(width * 0.2f, height * 0.7f));
            arrow->setRotationDeg(270.0f);
        }
        arrow->setRespondable(false);
        button = new ButtonEntity(states[0], states[1], states[2], arrow, true);
    } else {
        TextEntity* label = new TextEntity();
        label->setText(place.label);
        label->setFontStyle(kFontStyle);
        label->setBounds(width, height);
        label->setTextAlignment(TextEntity::ETextHorizontalAlignmentCenter);
        label->setHotSpotType(TextEntity::ETextHotSpotTypeLeftTop);
        button = new ButtonEntity(states[0], states[1], states[2], label);
    }
    button->setSFXTrackOnPress(new SFXTrack(std::string(kRoot) + "Sound/click.ogg"));
    button->attachAsPart(m_background.rawPointer());
    button->setPosition(place.rect.getLeftTop());
    button->setName("button_" + place.label);
    // Indexed by the layout's lower-case label, which stays the lookup key even while the caption
    // shows upper case.
    m_keys[place.label] = button;
    const QORKey code = place.code;
    const int character = place.character;
    button->onPress.add([this, code, character](Entity*, ScreenFocusInfo*) { keyPressed(code, character); });
    // Added after the general handler: keyPressed ignores the Shift state for Shift itself, and
    // this handler then flips it.
    if (code == KeyShift) button->onPress.add([this](Entity*, ScreenFocusInfo*) { toggleCase(); });
}

void BuiltInKeyboard::initSingleton() {
    WindowEntity* service = INSTANCE(WindowManager)->getServiceWindow();
    if (SpriteEntity* background = getBackground(); background && service) background->attachAsPart(service);
}

// The exists() test matters because INSTANCE would create a new entity manager during shutdown. A
// panel already due for destruction is left alone. The base call deletes this object, so it has to
// come last.
void BuiltInKeyboard::destroy() {
    SpriteEntity* background = getBackground();
    if (background && EntityManager::exists() && !background->willBeDestroyed()) {
        background->releasePart();
        INSTANCE(EntityManager)->destroyEntity(background);
    }
    m_background = LuaCheckedPtr<SpriteEntity>();
    m_keys.clear();
    Singleton<BuiltInKeyboard>::destroy();
}

// Null for an unknown label and also once the panel is gone, since the stored raw pointers are
// valid only while it lives.
ButtonEntity* BuiltInKeyboard::getKey(const std::string& label) const {
    auto it = m_keys.find(label);
    return it == m_keys.end() || !getBackground() ? nullptr : it->second;
}

// The flag flips when a slide ends, so this still reports the old state during the slide.
bool BuiltInKeyboard::isActive() const {
    SpriteEntity* background = getBackground();
    return background && background->isRespondable();
}

// Shift lasts for one key: the next key other than Shift, even a digit or Space, switches it off.
// With Shift on, 'q' (113) becomes 113 - 97 + 65 = 81, 'Q'; characters outside a to z pass
// unchanged.
void BuiltInKeyboard::keyPressed(QORKey code, int character) {
    ButtonEntity* shift = getKey(kShift);
    if (shift && shift->isPressed() && code != KeyShift) {
        toggleCase();
        if (character >= 'a' && character <= 'z') character = character - 'a' + 'A';
    }
    INSTANCE(InputDispatcher)->injectKey(code, character);
}

void BuiltInKeyboard::toggleCase() {
    ButtonEntity* shift = getKey(kShift);
    if (!shift) return;
    // The state before the flip: if Shift was on, captions go back to lower case, otherwise to
    // upper case.
    const bool pressed = shift->isPressed();
    for (auto& item : m_keys) {  // the shift key is there: so is the panel with every key
        if (!isLetterLabel(item.first)) continue;
        const char letter = item.first[0];
        item.second->setText(std::string(1, pressed ? letter : char(std::toupper(static_cast<unsigned char>(letter)))));
    }
    shift->setPressed(!pressed);
}

void BuiltInKeyboard::toggle() {
    SpriteEntity* background = getBackground();
    if (m_sliding || !background) return;
    if (EntityManager::isDestroyingTree()) {
        // The slide's effector would never join the panel, which is going with the tree.
        QOR_LOG_WARNING("BuiltInKeyboard::toggle: the entity tree is being destroyed; the keyboard does not slide");
        return;
    }
    // Set after the early returns, because only the slide's end clears it, and before the script
    // call, so a script that calls toggle from its handler gets an immediate return.
    m_sliding = true;
    const bool up = background->isRespondable();
    notifyScript(!up);
    // m_size holds half the base height. For a base height of 768, showing moves from 768 to 384
    // and hiding goes back.
    const float H = m_size.y * 2.0f;
    AnimationEffector* slide = CreateAnimationEffector();
    slide->attachTo(background);
    slide->setLifeTime(0.0f, kSlideSeconds);
    slide->setMode(0);
    slide->setKey(2, 0.0f, up ? H * 0.5f : H);
    slide->setKey(2, kSlideSeconds, up ? H : H * 0.5f);
    slide->setDestroysOnEnd(true);
    slide->onLifeTimeEnd.add([this](Effector*) { changeRespondableState(); });
    slide->play();
}

// Runs at the end of a slide. The sliding flag is cleared even if the panel has died, so toggle is
// not left blocked by it.
void BuiltInKeyboard::changeRespondableState() {
    QOR_LOG_INFO("changeRespondableState()");
    if (SpriteEntity* background = getBackground()) background->setRespondable(!background->isRespondable());
    m_sliding = false;
}

// Exceptions stop here because toggle has already set m_sliding; one escaping would skip the slide
// and leave the flag set. Without a script manager nothing is called, and none is created.
void BuiltInKeyboard::notifyScript(bool showing) {
    ScriptManager* scripts = ScriptManager::existing();
    if (!scripts) return;
    const char* name = showing ? "onBuiltInKeyboardShow" : "onBuiltInKeyboardHide";
    try {
        // A script error is reported by the host and goes no further than this call.
        if (scripts->hasFunction(name)) scripts->callFunction(name);
    } catch (const std::exception& e) {
        QOR_LOG_ERROR("%s failed: %s", name, e.what());
    } catch (...) {
        QOR_LOG_ERROR("%s failed", name);
    }
}

}  // namespace QOREngine
