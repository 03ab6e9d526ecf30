#pragma once
// How engine objects reach Lua: always through LuaCheckedPtr<T>, luabind's holder type.
//
//   // in the family's registration file (Scripting/Bindings/<Family>Bindings.cpp):
//   #include "Scripting/Bindings/CheckedPtrBinding.h"
//
//   luabind::module(L)[
//       luabind::class_<Entity, LuaCheckedPtr<Entity>>("Entity")
//           .def("getName", &Entity::getName)
//           .def("attachTo", &attachToChecked)                // free functions: take T* / T&
//           .property("onUpdate", &checkedMember<&Entity::onUpdate>),  // notifications
//       luabind::class_<SpriteEntity, luabind::bases<Entity>, LuaCheckedPtr<SpriteEntity>>("SpriteEntity"),
//       luabind::def("CreateSpriteEntity", &createSpriteEntity)  // returns LuaCheckedPtr<SpriteEntity>
//   ];
//   registerCheckedType<Entity>();   // lets notification handlers receive Entity* arguments
//
// Rules:
// - Factories and getters return LuaCheckedPtr<T> (never a raw T*: a raw pointer is pushed
//   unchecked). A null pointer reaches Lua as nil. A factory makes its object through
//   madeForScript (below), which refuses while the application shuts down.
// - Bound functions take T* or T& for engine objects: luabind converts the script value through
//   get_pointer below, which checks the liveness record first. For a destroyed object the check
//   logs "Accessing deleted object with ID %d / Deletion cause: ..." and the call raises a Lua
//   error ("Accessing deleted object with ID %d") instead of running.
// - tostring and == answer for any script value, a destroyed object's included (after the same
//   log rows); other operators and property reads and writes of a destroyed object raise the
//   same Lua error as its methods (see guardInstanceOperators below).
// - Notifications are members of their owners: expose them with checkedMember<&Owner::member>,
//   so a script that keeps a notification after its owner died is refused the same way.
// - Never register a luabind constructor for a class held by LuaCheckedPtr (the pointer does not
//   own, so the object would leak); write a Create<Class> factory instead.
// - A getter that answers a const reference to a value (a position, a colour) is bound through
//   valueOf<Owner, &Owner::getter>: luabind pushes a reference as a pointer into its owner, which
//   a script could keep past the owner's life; the script gets a copy instead.
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "Core/Notification/LazyNotification.h"
#include "Core/Pointers/LuaCheckedPtr.h"
#include "Scripting/Bindings/BindingsPCH.h"
#include "Scripting/ScriptShutdown.h"

namespace QOREngine {

// Thrown through luabind's call dispatch, which turns it into a Lua error of the calling script.
class DeadObjectAccess : public std::runtime_error {
public:
    explicit DeadObjectAccess(uint32_t objectId)
        : std::runtime_error("Accessing deleted object with ID " + std::to_string(objectId)), m_objectId(objectId) {}
    uint32_t objectId() const { return m_objectId; }

private:
    uint32_t m_objectId;
};

// luabind's access to the held object (found by argument-dependent lookup). Every conversion of
// a script value to the engine object goes through here.
template <class T>
T* get_pointer(const LuaCheckedPtr<T>& pointer) {
    T* object = pointer.rawPointer();
    if (!object) return nullptr;
    if (!pointer.record()->check()) throw DeadObjectAccess(pointer.record()->m_objectId);
    return object;
}

// luabind answers the operators of every class instance (tostring, ==, <, .., #, calls and the
// arithmetic ones) from one shared metatable whose functions convert the instance outside the
// call dispatch that turns exceptions into Lua errors; a destroyed object's conversion would
// throw through Lua's C code. Opening the binding library (openBindingLibrary) puts guarded
// functions in their place. On a destroyed object each writes the access log rows of any use
// (the object's id and why it was destroyed); then tostring answers
// "<Class> object: deleted (ID n)", == compares without touching the object (two values of one
// destroyed object are equal, a destroyed object equals nothing else), and every other operator
// raises the Lua error of a method call ("Accessing deleted object with ID n"). Live objects and
// value types go on to luabind's own function. (CheckedPtrBinding.cpp)
void guardInstanceOperators(lua_State* L);

// The notification bindings' access to engine object types they only know by name: the family
// that registers T fills these, and handlers of notifications with T* arguments then receive
// the object as a checked script value.
template <class T>
struct ScriptObjectType {
    static void (*push)(lua_State* L, T* object);
    static T* (*pull)(const luabind::object& value);
};
template <class T>
void (*ScriptObjectType<T>::push)(lua_State*, T*) = nullptr;
template <class T>
T* (*ScriptObjectType<T>::pull)(const luabind::object&) = nullptr;

namespace detail {
// The script values that handlers receive for engine objects, kept per kind of argument in a
// registry table with weak values keyed by the object's liveness record: an entity's update
// handler gets the same value every frame instead of a new one per call. A value that a script
// gave fields of its own (self.x = ...) is not handed out again, so each call starts as clean
// as a new value would. (FastMethods.cpp)
bool pushCachedScriptObject(lua_State* L, const void* kind, const void* record);
void rememberScriptObject(lua_State* L, const void* kind, const void* record);
}  // namespace detail

template <class T>
void registerCheckedType() {
    ScriptObjectType<T>::push = [](lua_State* L, T* object) {
        const void* kind = &ScriptObjectType<T>::push;
        // The object's liveness record, looked at without taking a reference: the cached value
        // holds its own, and reference changes go through a process-wide lock.
        const void* record = static_cast<const Validated*>(object)->m_checkData;
        if (record && detail::pushCachedScriptObject(L, kind, record)) return;
        const LuaCheckedPtr<T> pointer(object);
        luabind::detail::convert_to_lua(L, pointer);
        detail::rememberScriptObject(L, kind, pointer.record().get());
    };
    ScriptObjectType<T>::pull = [](const luabind::object& value) -> T* {
        if (!value.is_valid() || luabind::type(value) == LUA_TNIL) return nullptr;
        return luabind::object_cast<T*>(value);
    };
}

namespace detail {
template <class M>
struct MemberTraits;
template <class Owner, class Value>
struct MemberTraits<Value Owner::*> {
    using OwnerType = Owner;
    using ValueType = Value;
};
}  // namespace detail

namespace detail {
// What a script sees of a member: the member itself, or the notification a lazy member holds
// (made by the read, so that the script can connect to it).
template <class Value>
struct ScriptFace {
    using Type = Value;
    static Type* of(Value& member) { return &member; }
};
template <class Signature>
struct ScriptFace<LazyNotification<Signature>> {
    using Type = Notification<Signature>;
    static Type* of(LazyNotification<Signature>& member) { return &member.get(); }
};
template <auto Member>
using ScriptFaceOf = ScriptFace<typename MemberTraits<decltype(Member)>::ValueType>;
}  // namespace detail

// The value a getter answers, as a copy (see the rules at the top).
template <class Owner, auto Getter>
std::decay_t<decltype((std::declval<const Owner&>().*Getter)())> valueOf(const Owner& owner) {
    return (owner.*Getter)();
}

// A checked script value for a member object of an engine object (notifications, mostly):
// `.property("onPress", &checkedMember<&ButtonEntity::onPress>)`.
template <auto Member>
LuaCheckedPtr<typename detail::ScriptFaceOf<Member>::Type> checkedMember(
    typename detail::MemberTraits<decltype(Member)>::OwnerType& owner) {
    return LuaCheckedPtr<typename detail::ScriptFaceOf<Member>::Type>(detail::ScriptFaceOf<Member>::of(owner.*Member));
}

// What a script factory answers: nil (after refusesNewObjects' warning naming the request) while
// the application shuts down, otherwise the object make() makes. Checks of the arguments belong
// inside make, so that they come after the refusal:
//   return madeForScript<MusicTrack>("CreateMusicTrack", [&] { return CreateMusicTrack(path); });
template <class T, class Make>
LuaCheckedPtr<T> madeForScript(const char* request, Make&& make) {
    if (refusesNewObjects(request)) return {};
    return LuaCheckedPtr<T>(make());
}

class Entity;
class Effector;

// Refuses, with a Lua error naming the call, an entity that a script gives to an engine object
// (owner; null while the object is still being made) to keep as one of its parts when it cannot
// be one (Entity::canBecomePartOf). Nil is let through: each call handles it.
void requirePart(const Entity* owner, const Entity* given, const char* call);

// Refuses, with a Lua error naming the call, an entity or effector that a script hands to an
// engine object to keep (a drag, a soundtrack, an element, a parent, a window's focus...) while
// it is on its way to destruction (Entity::isGoing, Effector::isGoing): from inside its own
// onDestroy, inside an entity being destroyed, or after its destroy was requested. The holder
// would be left with a freed object. Nil is let through: each call handles it.
void requireNotGoing(const Entity* given, const char* call);
void requireNotGoing(const Effector* given, const char* call);

}  // namespace QOREngine
