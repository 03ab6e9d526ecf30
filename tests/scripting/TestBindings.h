#pragma once
// Test-only engine objects with a script face, for the scripting tests (C++ and Lua).
#include <string>

#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"

struct lua_State;

namespace QORTest {

class TestObject : public QOREngine::Validated {
public:
    explicit TestObject(int value) : m_value(value) {}
    virtual ~TestObject() = default;
    int getValue() const { return m_value; }
    void setValue(int value) { m_value = value; }

    QOREngine::Notification<void(int)> onInt;
    QOREngine::Notification<void()> onVoid;
    QOREngine::Notification<void(const std::string&)> onText;
    QOREngine::Notification<void(TestObject*, float)> onObject;

private:
    int m_value;
};

// Sets a script global to a checked pointer to the object.
void exposeTestObject(lua_State* L, const char* name, TestObject* object);

}  // namespace QORTest
