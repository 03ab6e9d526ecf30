// Script face of the test objects: CreateTestObject, destroyTestObject, fireFromEngine and the
// class TestObject with its notifications, registered the way engine families register theirs.
#include "scripting/TestBindings.h"

#include <set>

#include "Core/Pointers/LuaCheckedPtr.h"
#include "Main/QORApplicationDescriptor.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/NotificationBindings.h"
#include "support/LuaTestRunner.h"

using namespace QOREngine;

namespace QORTest {

namespace {

// Objects the scripts created and did not destroy go at process exit.
struct LiveObjects {
    std::set<TestObject*> objects;
    ~LiveObjects() {
        for (TestObject* object : objects) delete object;
    }
};
LiveObjects& liveObjects() {
    static LiveObjects live;
    return live;
}

LuaCheckedPtr<TestObject> createTestObject(int value) {
    TestObject* object = new TestObject(value);
    liveObjects().objects.insert(object);
    return LuaCheckedPtr<TestObject>(object);
}

// Destroys the object now, recording why (as the entity manager does with the call stack).
void destroyTestObject(TestObject* object, const std::string& cause) {
    setDeletionCause(object, cause);
    liveObjects().objects.erase(object);
    delete object;
}

// Fires the object's notifications from C++, as the engine does during a frame.
void fireInt(TestObject* object, int value) { object->onInt.notify(value); }
void fireObject(TestObject* object, float value) { object->onObject.notify(object, value); }

LuaCheckedPtr<TestObject> sameObject(TestObject* object) { return LuaCheckedPtr<TestObject>(object); }

// A descriptor as the application hands out its copy (read-only), with two options changed.
const QORApplicationDescriptor& testDescriptor() {
    static QORApplicationDescriptor descriptor = [] {
        QORApplicationDescriptor d;
        d.extraContent = false;
        d.allowScreenshots = true;
        return d;
    }();
    return descriptor;
}

void registerTestBindings(lua_State* L) {
    using namespace luabind;
    registerNotificationClass<void(TestObject*, float)>(L, "Notification_TestObject_Float");
    module(L)[
        class_<TestObject, LuaCheckedPtr<TestObject>>("TestObject")
            .def("getValue", &TestObject::getValue)
            .def("setValue", &TestObject::setValue)
            .property("onInt", &checkedMember<&TestObject::onInt>)
            .property("onVoid", &checkedMember<&TestObject::onVoid>)
            .property("onText", &checkedMember<&TestObject::onText>)
            .property("onObject", &checkedMember<&TestObject::onObject>),
        def("CreateTestObject", &createTestObject),
        def("destroyTestObject", &destroyTestObject),
        def("fireIntFromEngine", &fireInt),
        def("fireObjectFromEngine", &fireObject),
        def("sameTestObject", &sameObject),
        def("testDescriptor", &testDescriptor)
    ];
    registerCheckedType<TestObject>();
}

const LuaTestBindings g_testBindings(&registerTestBindings);

}  // namespace

void exposeTestObject(lua_State* L, const char* name, TestObject* object) {
    luabind::globals(L)[name] = LuaCheckedPtr<TestObject>(object);
}

}  // namespace QORTest
