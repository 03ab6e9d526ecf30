// The notification classes of the script interface and their Connection handle.
#include "Scripting/Bindings/NotificationBindings.h"

#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

// Engine classes that travel as handler arguments; their families register their script
// classes (and registerCheckedType) with their own registrations.
class Entity;
class Effector;
class CursorEntity;
class RenderedObject;
class ScreenFocusInfo;
class Resource;
class AnimationEffector;

void registerNotificationBindings(lua_State* L) {
    using namespace luabind;
    module(L)[class_<Connection>("Connection").def("remove", &Connection::remove)];

    registerNotificationClass<void()>(L, "Notification_Void", false);
    registerNotificationClass<void(float)>(L, "Notification_Float");
    registerNotificationClass<void(bool)>(L, "Notification_Bool");
    registerNotificationClass<void(const std::string&)>(L, "Notification_String");
    registerNotificationClass<void(int)>(L, "Notification_Int");
    registerNotificationClass<void(int, int)>(L, "Notification_Int_Int");
    registerNotificationClass<void(bool, const std::string&)>(L, "Notification_Bool_String");
    registerNotificationClass<void(const std::string&, const std::string&)>(L, "Notification_String_String");
    registerNotificationClass<void(Entity*)>(L, "Notification_Entity");
    registerNotificationClass<void(Entity*, const std::string&, const std::string&)>(
        L, "Notification_Entity_String_String");
    registerNotificationClass<void(Effector*)>(L, "Notification_Effector");
    registerNotificationClass<void(CursorEntity*)>(L, "Notification_CursorEntity");
    registerNotificationClass<void(RenderedObject*, RenderedObject*)>(L, "Notification_Rendered_Rendered");
    registerNotificationClass<void(Entity*, ScreenFocusInfo*)>(L, "Notification_Entity_ScreenFocus");
    registerNotificationClass<void(Entity*, float)>(L, "Notification_Entity_Float");
    registerNotificationClass<void(Entity*, bool)>(L, "Notification_Entity_Bool");
    // Notification_Hotkey and Notification_FBPerson are registered by the families of Hotkey
    // and FBPerson, whose argument values are classes of their own.
    registerNotificationClass<void(Resource*)>(L, "Notification_Resource");
    registerNotificationClass<void(AnimationEffector*)>(L, "Notification_AnimationEffector");
}

}  // namespace QOREngine
