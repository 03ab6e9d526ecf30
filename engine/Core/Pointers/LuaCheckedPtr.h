#pragma once
// Pointers handed to scripts: the object plus a shared liveness record that the object's
// destruction turns to dead, so a script's later use is reported instead of run.
#include <string>
#include <type_traits>

#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

class LuaCheckData : public RefCounted {
public:
    explicit LuaCheckData(Validated* watched);
    ~LuaCheckData() override;

    // True while the watched object lives; logs the deletion cause and answers false after.
    bool check() const;

    Validated* m_pointer;
    uint32_t m_objectId;
    std::string m_deletionCause;
};

template <class T>
class LuaCheckedPtr {
public:
    LuaCheckedPtr() = default;
    LuaCheckedPtr(T* object) : m_object(object) {
        if (!object) return;
        Validated* validated = static_cast<Validated*>(object);
        if (!validated->m_checkData) validated->m_checkData = new LuaCheckData(validated);
        m_record = validated->m_checkData;
    }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    LuaCheckedPtr(const LuaCheckedPtr<U>& other) : m_object(other.rawPointer()), m_record(other.record()) {}

    // The object when it is still alive; null (after logging why) when it was destroyed.
    T* get() const {
        if (!m_object) return nullptr;
        return m_record->check() ? m_object : nullptr;
    }
    bool isAlive() const { return m_object && m_record && m_record->m_pointer != nullptr; }

    // Unchecked access, for the binding layer and the engine's own bookkeeping.
    T* rawPointer() const { return m_object; }
    const Ptr<LuaCheckData>& record() const { return m_record; }

    bool operator==(const LuaCheckedPtr& other) const { return m_object == other.m_object; }
    bool operator!=(const LuaCheckedPtr& other) const { return m_object != other.m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
    Ptr<LuaCheckData> m_record;
};

// For the scope of an object's destruction during which scripts can still run (an onDestroy
// handler of what the object takes along): a script that reaches the object meanwhile, through a
// value it kept or a getter, finds it deleted instead of calling into what is left of it. Its
// liveness record (made for it when it had none) is dead from the start, and when the scope ends
// the record no longer watches the object.
class DeadForScripts {
public:
    explicit DeadForScripts(Validated* object);
    ~DeadForScripts();
    DeadForScripts(const DeadForScripts&) = delete;
    DeadForScripts& operator=(const DeadForScripts&) = delete;

private:
    Validated* m_object;
    Ptr<LuaCheckData> m_record;
};

// Records why an object was destroyed, for scripts that still hold it.
void setDeletionCause(Validated* object, const std::string& cause);
// The cause recorded so far (empty when none or when the object has no record).
std::string getDeletionCause(const Validated* object);

}  // namespace QOREngine
