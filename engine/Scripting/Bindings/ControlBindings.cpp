// The GUI's control family: "ControlEntity", the value class "Hotkey" with its seven makers,
// "WindowEntity", "WindowLayerEntity" and the two window factories.
#include "GUI/ControlEntity.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowLayerEntity.h"
#include "GUI/Windows/WindowManager.h"
#include "Core/Input/ScreenFocus.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/NotificationBindings.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// A control's signal type for one hotkey; both getHotkeySignal overloads below wrap it in a
// checked pointer.
typedef ControlEntity::HotkeyNotification HotkeyNotification;

// The control hands out its signal by reference, so the address taken here is the control's own
// signal. Wrapping a copy instead would leave script handlers on an object that the control does
// not use.
LuaCheckedPtr<HotkeyNotification> hotkeySignal(ControlEntity& control, const Hotkey& hotkey) {
    return LuaCheckedPtr<HotkeyNotification>(&control.getHotkeySignal(hotkey));
}
// Overload for a bare key number. The number is cast without a range check, so the caller must
// pass a value that is a valid QORKey.
LuaCheckedPtr<HotkeyNotification> keySignal(ControlEntity& control, int key) {
    return LuaCheckedPtr<HotkeyNotification>(&control.getHotkeySignal(static_cast<QORKey>(key)));
}
// The three modifier flags are registered as properties with a getter and no setter, so a script
// can read them but cannot change them. It picks the modifiers by calling the matching maker.
bool withCtrl(const Hotkey& h) { return h.withCtrl; }
bool withAlt(const Hotkey& h) { return h.withAlt; }
bool withShift(const Hotkey& h) { return h.withShift; }

// Maker is a template argument, so each instantiation is an ordinary function with an int
// parameter that luabind can register. Scripts hold keys as plain numbers: Hotkey_Ctrl(65) in a
// script runs makeHotkey<&Hotkey_Ctrl>(65), which calls Hotkey_Ctrl with the key whose value is
// 65.
template <Hotkey (*Maker)(QORKey)>
Hotkey makeHotkey(int key) {
    return Maker(static_cast<QORKey>(key));
}

// The creation is passed as a lambda, so the window is made inside madeForScript and not before it
// is called.
LuaCheckedPtr<WindowEntity> createWindow(WindowLayerEntity& layer) {
    return madeForScript<WindowEntity>("createWindow", [&] { return layer.createWindow(); });
}
void setWindowToTop(WindowLayerEntity& layer, WindowEntity* window, ScreenFocusInfo* focus) {
    // A window on its way to destruction raises an error here, before the layer's order is
    // touched. A null window passes this check and reaches the layer.
    requireNotGoing(window, "setWindowToTop");
    layer.setWindowToTop(window, focus);
}
// The form without a focus argument is a separate function, registered as a second overload of
// setWindowToTop. It goes through the full version, so both share the same check.
void setWindowToTopNoFocus(WindowLayerEntity& layer, WindowEntity* window) { setWindowToTop(layer, window, nullptr); }
LuaCheckedPtr<WindowLayerEntity> createLayer() {
    return madeForScript<WindowLayerEntity>("CreateWindowLayerEntity",
                                            [&] { return INSTANCE(WindowManager)->createLayer(); });
}
LuaCheckedPtr<WindowEntity> createModalWindow() {
    return madeForScript<WindowEntity>("CreateModalWindow",
                                       [&] { return INSTANCE(WindowManager)->createModalWindow(); });
}
// Control and focus are handed on as given once the control has been checked; a null control is
// not refused here.
void switchControlFocus(WindowEntity& window, ControlEntity* control, ScreenFocusInfo* focus) {
    requireNotGoing(control, "switchControlFocus");
    window.switchControlFocus(control, focus);
}
void switchControlFocusNoFocus(WindowEntity& window, ControlEntity* control) {
    switchControlFocus(window, control, nullptr);
}
void registerControl(WindowEntity& window, ControlEntity* control) {
    requireNotGoing(control, "registerControl");
    window.registerControl(control);
}
// No check for a control that is being destroyed, unlike registerControl: such a control can still
// be taken out of its window.
void unregisterControl(WindowEntity& window, ControlEntity* control) { window.unregisterControl(control); }

}  // namespace

void registerControlBindings(lua_State* L) {
    using namespace luabind;
    // luabind needs a base class registered before the classes derived from it. ControlEntity
    // therefore comes before the window classes, and RenderedObject, from registerEntityBindings,
    // must be registered before this function runs.
    module(L)[
        class_<Hotkey>("Hotkey")
            .property("withCtrl", &withCtrl)
            .property("withAlt", &withAlt)
            .property("withShift", &withShift),
        def("Hotkey_Raw", &makeHotkey<&Hotkey_Raw>),
        def("Hotkey_Ctrl", &makeHotkey<&Hotkey_Ctrl>),
        def("Hotkey_Alt", &makeHotkey<&Hotkey_Alt>),
        def("Hotkey_Shift", &makeHotkey<&Hotkey_Shift>),
        def("Hotkey_CtrlAlt", &makeHotkey<&Hotkey_CtrlAlt>),
        def("Hotkey_AltShift", &makeHotkey<&Hotkey_AltShift>),
        def("Hotkey_CtrlAltShift", &makeHotkey<&Hotkey_CtrlAltShift>),
        class_<ControlEntity, bases<RenderedObject>, LuaCheckedPtr<ControlEntity>>("ControlEntity")
            .property("onScrolling", &checkedMember<&ControlEntity::onScrolling>)
            .def("getHotkeySignal", &hotkeySignal)
            .def("getHotkeySignal", &keySignal),
        class_<WindowEntity, bases<ControlEntity>, LuaCheckedPtr<WindowEntity>>("WindowEntity")
            .property("onModalFocusGain", &checkedMember<&WindowEntity::onModalFocusGain>)
            .def("switchControlFocus", &switchControlFocus)
            .def("switchControlFocus", &switchControlFocusNoFocus)
            .def("registerControl", &registerControl)
            .def("unregisterControl", &unregisterControl),
        class_<WindowLayerEntity, bases<ControlEntity>, LuaCheckedPtr<WindowLayerEntity>>("WindowLayerEntity")
            .def("createWindow", &createWindow)
            .def("setWindowToTop", &setWindowToTop)
            .def("setWindowToTop", &setWindowToTopNoFocus),
        def("CreateWindowLayerEntity", &createLayer),
        def("CreateModalWindow", &createModalWindow)
    ];
    registerNotificationClass<void(Hotkey)>(L, "Notification_Hotkey");
    registerCheckedType<ControlEntity>();
    registerCheckedType<WindowEntity>();
    registerCheckedType<WindowLayerEntity>();
}

}  // namespace QOREngine
