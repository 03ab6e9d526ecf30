// The scrolling controls: "ScrollViewEntity" with CreateScrollViewEntity, and
// "ScrollBarEntity" with CreateScrollBarEntity so scripts can pair a bar with their own lists.
#include <cmath>
#include <stdexcept>

#include "GUI/ScrollBarEntity.h"
#include "GUI/ScrollViewEntity.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

LuaCheckedPtr<ScrollViewEntity> createScrollView() {
    return madeForScript<ScrollViewEntity>("CreateScrollViewEntity", [&] { return new ScrollViewEntity(); });
}
void setSize(ScrollViewEntity& v, const Vector2f& size) { v.setSize(size); }
void setContentSize(ScrollViewEntity& v, const Vector2f& size) { v.setContentSize(size); }
void setContentPosRatio(ScrollViewEntity& v, const Vector2f& ratio) { v.setContentPosRatio(ratio); }
Vector2f getContentPosRatio(const ScrollViewEntity& v) { return v.getContentPosRatio(); }
LuaCheckedPtr<RenderedObject> getContent(const ScrollViewEntity& v) { return LuaCheckedPtr<RenderedObject>(v.getContent()); }
void setAttenuation(ScrollViewEntity& v, float a) { v.setAttenuation(a); }
float getAttenuation(const ScrollViewEntity& v) { return v.getAttenuation(); }

// A bar of a few pixels up to a screen's worth of lengths; anything else is a script error.
LuaCheckedPtr<ScrollBarEntity> createScrollBar(int length) {
    return madeForScript<ScrollBarEntity>("CreateScrollBarEntity", [&] {
        if (length < 1 || length > 100000)
            throw std::runtime_error("CreateScrollBarEntity: the length must be 1..100000");
        return new ScrollBarEntity(length);
    });
}
void barContentSize(ScrollBarEntity& b, float content, float view) { b.setContentSize(content, view); }
void barPosition(ScrollBarEntity& b, float ratio) { b.setScrollPosition(ratio); }
float barGetPosition(const ScrollBarEntity& b) { return b.getScrollPosition(); }
void barHorizontal(ScrollBarEntity& b) { b.setHorizontal(); }
bool barActive(const ScrollBarEntity& b) { return b.isBarActive(); }

}  // namespace

void registerScrollViewBindings(lua_State* L) {
    using namespace luabind;
    module(L)[
        class_<ScrollViewEntity, bases<ControlEntity>, LuaCheckedPtr<ScrollViewEntity>>("ScrollViewEntity")
            .property("onScrollingFinish", &checkedMember<&ScrollViewEntity::onScrollingFinish>)
            .def("setSize", &setSize)
            .def("setContentSize", &setContentSize)
            .def("setContentPosRatio", &setContentPosRatio)
            .def("getContentPosRatio", &getContentPosRatio)
            .def("getContent", &getContent)
            .def("setAttenuation", &setAttenuation)
            .def("getAttenuaition", &getAttenuation),
        def("CreateScrollViewEntity", &createScrollView),
        class_<ScrollBarEntity, bases<ControlEntity>, LuaCheckedPtr<ScrollBarEntity>>("ScrollBarEntity")
            .property("onScrollPositionChange", &checkedMember<&ScrollBarEntity::onScrollPositionChange>)
            .def("setContentSize", &barContentSize)
            .def("setScrollPosition", &barPosition)
            .def("getScrollPosition", &barGetPosition)
            .def("setHorizontal", &barHorizontal)
            // The bar's own flag (it takes input only while the content does not fit) has its
            // own name: isActive stays the entity's activity, as on every entity.
            .def("isBarActive", &barActive),
        def("CreateScrollBarEntity", &createScrollBar)
    ];
    registerCheckedType<ScrollViewEntity>();
    registerCheckedType<ScrollBarEntity>();
}

}  // namespace QOREngine
