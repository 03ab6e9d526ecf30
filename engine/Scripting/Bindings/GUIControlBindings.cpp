// The GUI's ready-made controls: "ButtonEntity", "CheckBoxEntity", "SliderEntity" and the
// invisible "FullScreenResponder", with their factories.
#include <initializer_list>

#include "AudioManager/SFXTrack.h"
#include "GUI/ButtonEntity.h"
#include "GUI/CheckBoxEntity.h"
#include "GUI/FullScreenResponder.h"
#include "GUI/SliderEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Core/Assert.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// ---- buttons ----

// The sprites, texts and sounds a script gives a control become its parts.
void requireParts(const Entity* owner, std::initializer_list<const Entity*> given, const char* call) {
    // Checks the parts in list order. The owner is null in the factories, where the control does
    // not exist yet; sprites and texts can share one list because both convert to const Entity*.
    for (const Entity* entity : given) requirePart(owner, entity, call);
}

// The five CreateButtonEntity forms are told apart by their arguments: one path, a path and a
// number, three sprites, three paths, or three sprites and a text. A new form has to differ from
// all of these in argument count or types.
LuaCheckedPtr<ButtonEntity> buttonFromSprites(SpriteEntity* up, SpriteEntity* over, SpriteEntity* down) {
    return madeForScript<ButtonEntity>("CreateButtonEntity", [&] {
        // The parts are checked before the constructor runs, so a check that throws leaves no
        // half-made button behind.
        requireParts(nullptr, {up, over, down}, "CreateButtonEntity");
        return new ButtonEntity(up, over, down);
    });
}
LuaCheckedPtr<ButtonEntity> buttonFromPaths(const std::string& up, const std::string& over, const std::string& down) {
    return madeForScript<ButtonEntity>("CreateButtonEntity", [&] {
        // Only the up path is tested, because it stands in for either of the other two when they
        // are empty.
        if (up.empty()) reportAssertion("! stateUpTexture.empty()", __FILE__, __LINE__, __PRETTY_FUNCTION__);
        SpriteEntity* sprites[3];
        // An empty over or down path falls back to the up path: ("a.png", "", "b.png") gives
        // a.png, a.png, b.png. The pointers refer to the caller's strings, which outlive the loop.
        const std::string* paths[3] = {&up, over.empty() ? &up : &over, down.empty() ? &up : &down};
        for (int i = 0; i < 3; ++i) {
            // Each state gets a sprite of its own even when the paths are equal, so the button
            // never receives one sprite for two states.
            sprites[i] = new SpriteEntity();
            sprites[i]->setTexture(*paths[i]);
        }
        return new ButtonEntity(sprites[0], sprites[1], sprites[2]);
    });
}
// Without a count the texture is taken to have 3 states, the same as passing 3 to the form below.
LuaCheckedPtr<ButtonEntity> buttonFromTexture(const std::string& path) {
    return madeForScript<ButtonEntity>("CreateButtonEntity", [&] { return new ButtonEntity(path, 3); });
}
// The count goes to the constructor exactly as the script gave it; no range is applied here.
LuaCheckedPtr<ButtonEntity> buttonFromTextureStates(const std::string& path, int states) {
    return madeForScript<ButtonEntity>("CreateButtonEntity", [&] { return new ButtonEntity(path, states); });
}
LuaCheckedPtr<ButtonEntity> buttonFromSpritesText(SpriteEntity* up, SpriteEntity* over, SpriteEntity* down, TextEntity* text) {
    return madeForScript<ButtonEntity>("CreateButtonEntity", [&] {
        // The text is a part like the sprites and goes through the same check, after them.
        requireParts(nullptr, {up, over, down, text}, "CreateButtonEntity");
        return new ButtonEntity(up, over, down, text);
    });
}

// The getters hand out checked pointers instead of raw ones: a script may keep the result longer
// than the sprite lives, and using it then raises the deleted-object error instead of reading
// freed memory.
LuaCheckedPtr<SpriteEntity> upSprite(const ButtonEntity& b) { return LuaCheckedPtr<SpriteEntity>(b.getStateUpSprite()); }
LuaCheckedPtr<SpriteEntity> overSprite(const ButtonEntity& b) { return LuaCheckedPtr<SpriteEntity>(b.getStateOverSprite()); }
LuaCheckedPtr<SpriteEntity> downSprite(const ButtonEntity& b) { return LuaCheckedPtr<SpriteEntity>(b.getStateDownSprite()); }
LuaCheckedPtr<TextEntity> overlayText(const ButtonEntity& b) { return LuaCheckedPtr<TextEntity>(b.getOverlayTextEntity()); }
// Unlike the factories, the setters pass the button as owner, since it exists already. The check
// comes before the assignment, so if it throws the button keeps its old sprite. The text is the
// method name that scripts use, not the name of this function.
void setUp(ButtonEntity& b, SpriteEntity* s) {
    requirePart(&b, s, "setSpriteOnStateUp");
    b.setSpriteOnStateUp(s);
}
void setOver(ButtonEntity& b, SpriteEntity* s) {
    requirePart(&b, s, "setSpriteOnStateOver");
    b.setSpriteOnStateOver(s);
}
void setDown(ButtonEntity& b, SpriteEntity* s) {
    requirePart(&b, s, "setSpriteOnStateDown");
    b.setSpriteOnStateDown(s);
}
void setText(ButtonEntity& b, const std::string& text) { b.setText(text); }
std::string getText(const ButtonEntity& b) { return b.getText(); }
void setActiveRectSizeVector(ButtonEntity& b, const Vector2f& size) { b.setActiveRectSize(size); }
// Packs the two numbers into a vector, so both script forms of setActiveRectSize end in the same
// member function.
void setActiveRectSizeFloats(ButtonEntity& b, float w, float h) { b.setActiveRectSize(Vector2f(w, h)); }
void setActiveRect(ButtonEntity& b, const Vector2f& corner, const Vector2f& size) { b.setActiveRect(corner, size); }
void removeActiveRect(ButtonEntity& b) { b.removeActiveRect(); }
void setPressed(ButtonEntity& b, bool pressed) { b.setPressed(pressed); }
void setHitIsAlphaTested(ButtonEntity& b, bool tested) { b.setHitIsAlphaTested(tested); }
// The sound setters come in pairs under one script name, a track object or a path. Only the track
// form needs the part check, because a path hands over no object that the script holds.
void pressTrack(ButtonEntity& b, SFXTrack* t) {
    requirePart(&b, t, "setSFXTrackOnPress");
    b.setSFXTrackOnPress(t);
}
void pressPath(ButtonEntity& b, const std::string& p) { b.setSFXTrackOnPress(p); }
void inTrack(ButtonEntity& b, SFXTrack* t) {
    requirePart(&b, t, "setSFXTrackOnFocusIn");
    b.setSFXTrackOnFocusIn(t);
}
void inPath(ButtonEntity& b, const std::string& p) { b.setSFXTrackOnFocusIn(p); }
void outTrack(ButtonEntity& b, SFXTrack* t) {
    requirePart(&b, t, "setSFXTrackOnFocusOut");
    b.setSFXTrackOnFocusOut(t);
}
void outPath(ButtonEntity& b, const std::string& p) { b.setSFXTrackOnFocusOut(p); }

// ---- check boxes ----

LuaCheckedPtr<CheckBoxEntity> createCheckBox(SpriteEntity* up, SpriteEntity* down) {
    // The name follows the script's spelling, with a small c here and a capital in
    // CreateButtonEntity; it has to stay equal to the name in the def below.
    return madeForScript<CheckBoxEntity>("createCheckBoxEntity", [&] {
        requireParts(nullptr, {up, down}, "createCheckBoxEntity");
        return new CheckBoxEntity(up, down);
    });
}
void setChecked(CheckBoxEntity& c, bool checked) { c.setChecked(checked); }
bool isChecked(const CheckBoxEntity& c) { return c.isChecked(); }
LuaCheckedPtr<SpriteEntity> checkUp(const CheckBoxEntity& c) { return LuaCheckedPtr<SpriteEntity>(c.getStateUpSprite()); }
LuaCheckedPtr<SpriteEntity> checkDown(const CheckBoxEntity& c) { return LuaCheckedPtr<SpriteEntity>(c.getStateDownSprite()); }
// Takes a track only; check boxes have no path form of this setter, unlike buttons.
void checkSound(CheckBoxEntity& c, SFXTrack* t) {
    requirePart(&c, t, "setSFXTrack");
    c.setSFXTrack(t);
}
void checkRectFloats(CheckBoxEntity& c, float w, float h) { c.setActiveRectSize(w, h); }
void checkRectVector(CheckBoxEntity& c, const Vector2f& size) { c.setActiveRectSize(size); }

// ---- sliders ----

// A slider needs its cursor: without one the script gets an error and no slider.
LuaCheckedPtr<SliderEntity> createSlider(SpriteEntity* bar, SpriteEntity* cursor) {
    return madeForScript<SliderEntity>("createSliderEntity", [&] {
        // Tested first, so a nil cursor is reported by this message before the general check sees
        // either sprite. The bar has no such test here.
        if (!cursor) throw std::runtime_error("createSliderEntity: the cursor sprite is nil");
        requireParts(nullptr, {bar, cursor}, "createSliderEntity");
        return new SliderEntity(bar, cursor);
    });
}
void setRange(SliderEntity& s, float min, float max) { s.setRange(min, max); }
// A separate script name instead of an overload of setRange: a Lua number matches int and float
// parameters alike, so luabind could not tell the two apart.
void setDigitalRange(SliderEntity& s, int min, int max) { s.setDigitalRange(min, max); }
void setValue(SliderEntity& s, float v) { s.setValue(v); }
float getValue(const SliderEntity& s) { return s.getValue(); }
// The active and the visual rectangle are set independently; changing one from a script makes no
// call for the other.
void sliderRect(SliderEntity& s, float w, float h) { s.setActiveRectSize(w, h); }
void sliderVisual(SliderEntity& s, float w, float h) { s.setVisualRectSize(w, h); }
LuaCheckedPtr<SpriteEntity> barSprite(const SliderEntity& s) { return LuaCheckedPtr<SpriteEntity>(s.getBarSprite()); }
LuaCheckedPtr<SpriteEntity> cursorSprite(const SliderEntity& s) { return LuaCheckedPtr<SpriteEntity>(s.getCursorSprite()); }

LuaCheckedPtr<FullScreenResponder> createFullScreenResponder() {
    return madeForScript<FullScreenResponder>("CreateFullScreenResponder", [&] { return new FullScreenResponder(); });
}

}  // namespace

// The bases ControlEntity and Entity must be registered in this Lua state beforehand, because
// luabind looks up a base's record while it registers the derived class.
void registerGUIControlBindings(lua_State* L) {
    using namespace luabind;
    // The module has no name, so the classes and factories become globals. Repeating a name in def
    // adds an overload instead of replacing the earlier one. The properties onPress, onCheck and
    // onValueChange have a getter and no setter: scripts can use these members but cannot assign
    // others in their place.
    module(L)[
        class_<ButtonEntity, bases<ControlEntity>, LuaCheckedPtr<ButtonEntity>>("ButtonEntity")
            .property("onPress", &checkedMember<&ButtonEntity::onPress>)
            .def("setSpriteOnStateUp", &setUp)
            .def("setSpriteOnStateOver", &setOver)
            .def("setSpriteOnStateDown", &setDown)
            .def("getStateUpSprite", &upSprite)
            .def("getStateOverSprite", &overSprite)
            .def("getStateDownSprite", &downSprite)
            .def("getOverlayTextEntity", &overlayText)
            .def("setText", &setText)
            .def("getText", &getText)
            .def("setActiveRectSize", &setActiveRectSizeVector)
            .def("setActiveRectSize", &setActiveRectSizeFloats)
            .def("setActiveRect", &setActiveRect)
            .def("removeActiveRect", &removeActiveRect)
            .def("setPressed", &setPressed)
            .def("setHitIsAlphaTested", &setHitIsAlphaTested)
            .def("setSFXTrackOnPress", &pressTrack)
            .def("setSFXTrackOnPress", &pressPath)
            .def("setSFXTrackOnFocusIn", &inTrack)
            .def("setSFXTrackOnFocusIn", &inPath)
            .def("setSFXTrackOnFocusOut", &outTrack)
            .def("setSFXTrackOnFocusOut", &outPath),
        def("CreateButtonEntity", &buttonFromSprites),
        def("CreateButtonEntity", &buttonFromPaths),
        def("CreateButtonEntity", &buttonFromTexture),
        def("CreateButtonEntity", &buttonFromTextureStates),
        def("CreateButtonEntity", &buttonFromSpritesText),
        // Declared under ControlEntity (a superset of its drawable base), so that a check box
        // can be registered in a window from a script.
        class_<CheckBoxEntity, bases<ControlEntity>, LuaCheckedPtr<CheckBoxEntity>>("CheckBoxEntity")
            .property("onCheck", &checkedMember<&CheckBoxEntity::onCheck>)
            .def("setChecked", &setChecked)
            .def("isChecked", &isChecked)
            .def("getStateUpSprite", &checkUp)
            .def("getStateDownSprite", &checkDown)
            .def("setSFXTrack", &checkSound)
            .def("setActiveRectSize", &checkRectFloats)
            .def("setActiveRectSize", &checkRectVector),
        def("createCheckBoxEntity", &createCheckBox),
        class_<SliderEntity, bases<ControlEntity>, LuaCheckedPtr<SliderEntity>>("SliderEntity")
            .property("onValueChange", &checkedMember<&SliderEntity::onValueChange>)
            .def("setRange", &setRange)
            .def("setDigitalRange", &setDigitalRange)
            .def("setValue", &setValue)
            .def("getValue", &getValue)
            .def("setActiveRectSize", &sliderRect)
            .def("setVisualRectSize", &sliderVisual)
            .def("getBarSprite", &barSprite)
            .def("getCursorSprite", &cursorSprite),
        def("createSliderEntity", &createSlider),
        class_<FullScreenResponder, bases<Entity>, LuaCheckedPtr<FullScreenResponder>>("FullScreenResponder"),
        def("CreateFullScreenResponder", &createFullScreenResponder)
    ];
    // One line for each class held by LuaCheckedPtr above, run once the module is registered; a
    // control class added there needs its line here as well.
    registerCheckedType<ButtonEntity>();
    registerCheckedType<CheckBoxEntity>();
    registerCheckedType<SliderEntity>();
    registerCheckedType<FullScreenResponder>();
}

}  // namespace QOREngine
