#include "GUI/Cursor/CursorEntity.h"

#include "Core/Entity/EntityManager.h"

namespace QOREngine {

const char* const CursorEntity::kDefaultStateName = "CursorDefault";

CursorEntity::CursorEntity() : m_currentState(kDefaultStateName) {
    setName("CursorEntity");
    m_states.insert(kDefaultStateName);
    Entity* top = INSTANCE(EntityManager)->getTopRoot();
    if (top) attachTo(top);
}

bool CursorEntity::setState(const std::string& name) {
    if (stateIsLocked() || m_states.count(name) == 0) return false;
    if (name == m_currentState) return true;
    const std::string old = m_currentState;
    m_currentState = name;
    onStateChanged(old, name);
    return true;
}

}  // namespace QOREngine
