#pragma once
// Direct entries for the methods that scripts call every frame (positions, angles, scales,
// colours, visibility, frames). luabind's dispatch (overload scoring, converter objects, an
// exception frame) costs several times a plain C function; these entries do the same work
// for the common call and hand everything else to luabind's own function:
//
//   installFastMethod<&RenderedObject::setXY>(L, "RenderedObject", "setXY");
//   installFastMethod<&setScaleVector, &setScaleBoth, &setScaleXY>(L, "RenderedObject", "setScale");
//
// The functions listed must be the ones registered under that name (the overloads, in any
// order). The entry replaces the registered function in the class's table and in every class
// table that holds the same function (derived classes that inherit it); classes that define
// their own method of that name keep it. A call takes the direct way only when the receiver is
// a live instance of the class and every argument has exactly the type luabind would accept
// (numbers for numbers, booleans for booleans, an instance for a class reference, the exact
// argument count); anything else (wrong types, too few arguments, nil, another class) is run by
// luabind's function itself, with the same upvalues and on the same stack, so the script sees
// the same result or the same error. A destroyed receiver raises the same error as luabind's
// conversion ("Accessing deleted object with ID n", after the same log rows).
#include <tuple>
#include <type_traits>
#include <utility>

#include "Scripting/Bindings/BindingsPCH.h"

// luabind keeps its object records in Lua userdata, which Lua aligns to 8 bytes only; calls on
// them are exempt from the sanitizer's alignment check, as luabind's own are (ubsan.supp).
#define QOR_LUABIND_RECORD_ACCESS __attribute__((no_sanitize("alignment")))

namespace QOREngine {

// Runs body (which answers a count of results) as luabind's call dispatch runs a bound function:
// an exception it throws becomes the Lua error that luabind raises for it, with the same message.
template <class Body>
int runAsLuabindCall(lua_State* L, Body&& body) {
    int result = 0;
    bool failed = false;
    try {
        result = body();
    } catch (...) {
        // The message luabind's dispatch pushes for the same exception.
        luabind::detail::handle_exception_aux(L);
        failed = true;
    }
    if (failed) return lua_error(L);  // outside the handler: Lua unwinds with longjmp
    return result;
}

namespace fast {

// One argument as luabind's default converters take it.
template <class A, class Enable = void>
struct Arg;

template <>
struct Arg<bool> {
    static bool matches(lua_State* L, int index) { return lua_type(L, index) == LUA_TBOOLEAN; }
    static bool get(lua_State* L, int index) { return lua_toboolean(L, index) == 1; }
};

template <class A>
struct Arg<A, std::enable_if_t<std::is_floating_point<A>::value>> {
    static bool matches(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }
    static A get(lua_State* L, int index) { return static_cast<A>(lua_tonumber(L, index)); }
};

template <class A>
struct Arg<A, std::enable_if_t<std::is_integral<A>::value && !std::is_same<A, bool>::value>> {
    static_assert(sizeof(A) <= sizeof(lua_Integer), "luabind reads wider integers as numbers");
    static bool matches(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }
    static A get(lua_State* L, int index) { return static_cast<A>(lua_tointeger(L, index)); }
};

// A const reference to a value class (Vector2f, Colorf): an instance convertible to it.
template <class A>
struct Arg<const A&, std::enable_if_t<std::is_class<A>::value>> {
    QOR_LUABIND_RECORD_ACCESS static const A* instance(lua_State* L, int index) {
        luabind::detail::object_rep* rep = luabind::detail::get_instance(L, index);
        if (!rep) return nullptr;
        const std::pair<void*, int> found = rep->get_instance(luabind::detail::registered_class<A>::id);
        return found.second < 0 ? nullptr : static_cast<const A*>(found.first);
    }
    static bool matches(lua_State* L, int index) { return instance(L, index) != nullptr; }
    static const A& get(lua_State* L, int index) { return *instance(L, index); }
};

// A function's shape: the receiver's class and constness, the result and the arguments.
template <class F>
struct Shape;
template <class R, class T, class... A>
struct Shape<R (*)(T&, A...)> {
    using Receiver = T;
    template <auto F>
    static R call(T& self, A... args) { return F(self, args...); }
    using Args = std::tuple<A...>;
};
template <class R, class T, class... A>
struct Shape<R (T::*)(A...)> {
    using Receiver = T;
    template <auto F>
    static R call(T& self, A... args) { return (self.*F)(args...); }
    using Args = std::tuple<A...>;
};
template <class R, class T, class... A>
struct Shape<R (T::*)(A...) const> {
    using Receiver = const T;
    template <auto F>
    static R call(const T& self, A... args) { return (self.*F)(args...); }
    using Args = std::tuple<A...>;
};

// What the call answers, pushed as luabind pushes results.
template <class R>
int pushResult(lua_State* L, R&& result) {
    using Converter = typename boost::mpl::apply_wrap2<luabind::detail::default_policy, R,
                                                       luabind::detail::cpp_to_lua>::type;
    Converter converter;
    converter.apply(L, std::forward<R>(result));
    return 1;
}

// The receiver at index 1 when it is an instance convertible to T (null otherwise; a
// destroyed receiver throws through the checked pointer's get_pointer, as in luabind).
template <class T>
QOR_LUABIND_RECORD_ACCESS T* receiver(lua_State* L) {
    luabind::detail::object_rep* rep = luabind::detail::get_instance(L, 1);
    if (!rep) return nullptr;
    if (!std::is_const<T>::value && rep->is_const()) return nullptr;
    const std::pair<void*, int> found =
        rep->get_instance(luabind::detail::registered_class<std::remove_const_t<T>>::id);
    return found.second < 0 ? nullptr : static_cast<T*>(found.first);
}

template <class... A, size_t... I>
bool argumentsMatch(lua_State* L, std::index_sequence<I...>) {
    return (Arg<A>::matches(L, static_cast<int>(I) + 2) && ...);
}

// Runs F when the stack fits it: 1 + result count pushed, 0 when it does not fit (nothing
// done). May throw what the receiver's conversion or F throws.
template <auto F, class... A, size_t... I>
int tryCall(lua_State* L, std::tuple<A...>*, std::index_sequence<I...> indices) {
    using S = Shape<decltype(F)>;
    if (lua_gettop(L) != static_cast<int>(sizeof...(A)) + 1) return 0;
    // The receiver first, then the arguments in order, as luabind converts them.
    auto* self = receiver<typename S::Receiver>(L);
    if (!self || !argumentsMatch<A...>(L, indices)) return 0;
    using R = decltype(S::template call<F>(*self, Arg<A>::get(L, static_cast<int>(I) + 2)...));
    if constexpr (std::is_void<R>::value) {
        S::template call<F>(*self, Arg<A>::get(L, static_cast<int>(I) + 2)...);
        return 1;
    } else {
        return 1 + pushResult<R>(L, S::template call<F>(*self, Arg<A>::get(L, static_cast<int>(I) + 2)...));
    }
}

template <auto F>
int tryOne(lua_State* L) {
    using Args = typename Shape<decltype(F)>::Args;
    return tryCall<F>(L, static_cast<Args*>(nullptr), std::make_index_sequence<std::tuple_size<Args>::value>());
}

// luabind's own function for each installed entry, found when it is installed.
template <auto... F>
struct Original {
    static lua_CFunction function;
};
template <auto... F>
lua_CFunction Original<F...>::function = nullptr;

template <auto... F>
int entry(lua_State* L) {
    const int pushed = runAsLuabindCall(L, [L] {
        // The first overload that fits (their argument lists never fit the same call).
        int fitted = 0;
        ((fitted = fitted ? fitted : tryOne<F>(L)), ...);
        return fitted;
    });
    if (pushed) return pushed - 1;
    return Original<F...>::function(L);
}

// Puts entry in place of the function registered as className.name (see above). False when
// the class or the method is not a luabind function as expected (nothing changed then).
bool installEntry(lua_State* L, const char* className, const char* name, lua_CFunction fastEntry,
                  lua_CFunction* original);

}  // namespace fast

template <auto... F>
bool installFastMethod(lua_State* L, const char* className, const char* name) {
    return fast::installEntry(L, className, name, &fast::entry<F...>, &fast::Original<F...>::function);
}

}  // namespace QOREngine
