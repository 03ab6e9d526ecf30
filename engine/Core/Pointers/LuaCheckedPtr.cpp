/*
 * Links an object and its liveness record in both directions, so that a script's use of a dead
 * object is logged and refused. The object's pointer counts no reference, so whichever side dies
 * first clears the other's. DeadForScripts cuts the record's side early.
 */
#include "Core/Pointers/LuaCheckedPtr.h"

#include "Core/Assert.h"
#include "Core/Log/Log.h"

namespace QOREngine {

// The id is copied so that check can still report it once the object is gone.
LuaCheckData::LuaCheckData(Validated* watched)
    : m_pointer(watched), m_objectId(watched ? watched->getObjectId() : 0) {}

LuaCheckData::~LuaCheckData() {
    if (m_pointer) {
        m_pointer->assertValidity(m_objectId);
        if (m_pointer->m_checkData != this)
            reportAssertion("m_pointer->m_checkData == this", __FILE__, __LINE__,
                            "QOREngine::LuaCheckData::~LuaCheckData");
        else
            m_pointer->m_checkData = nullptr;
        m_pointer = nullptr;
    }
}

bool LuaCheckData::check() const {
    assertValidity();
    if (m_pointer) {
        m_pointer->assertValidity(m_objectId);
        return true;
    }
    INSTANCE(Log)->error("Accessing deleted object with ID %d\nDeletion cause: %s", static_cast<int>(m_objectId),
                         m_deletionCause.c_str());
    reportAssertion("m_pointer != NULL", __FILE__, __LINE__, "QOREngine::LuaCheckData::check");
    return false;
}

DeadForScripts::DeadForScripts(Validated* object) : m_object(object) {
    if (!m_object->m_checkData) m_object->m_checkData = new LuaCheckData(m_object);
    // This reference keeps the record alive through the scope, so a LuaCheckedPtr made meanwhile
    // finds it and is dead too.
    m_record = m_object->m_checkData;
    m_record->m_pointer = nullptr;
}

DeadForScripts::~DeadForScripts() {
    // Only the object's own record: the scope may have ended its watch already.
    if (m_object->m_checkData == m_record.get()) m_object->m_checkData = nullptr;
}

// Call this before the object is destroyed, since its destructor drops the link; without a record
// the cause is discarded.
void setDeletionCause(Validated* object, const std::string& cause) {
    if (object && object->m_checkData) object->m_checkData->m_deletionCause = cause;
}

std::string getDeletionCause(const Validated* object) {
    if (object && object->m_checkData) return object->m_checkData->m_deletionCause;
    return {};
}

}  // namespace QOREngine
