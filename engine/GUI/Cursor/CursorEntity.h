#pragma once
// A pointer's cursor: a rendered object with named states, a current state, a lock counter
// and the system-cursor switch. Subclasses show the states (sprites, system cursors).
#include <set>
#include <string>

#include "GameObjects/RenderedObject.h"

namespace QOREngine {

class CursorEntity : public RenderedObject {
public:
    static const char* const kDefaultStateName;  // "CursorDefault"

    CursorEntity();

    // False while locked or for an unknown name; true at once for the current state.
    virtual bool setState(const std::string& name);
    virtual void setVisibleSystemCursor(bool visible) { m_systemCursorVisible = visible; }
    bool isVisibleSystemCursor() const { return m_systemCursorVisible; }
    bool setDefaultState() { return setState(kDefaultStateName); }
    void ensureState(const std::string& name) { m_states.insert(name); }
    bool stateIsLocked() const { return m_lockCounter > 0; }
    void lockState() { ++m_lockCounter; }
    void unlockState() {
        if (m_lockCounter > 0) --m_lockCounter;
    }
    const std::string& getCurrentState() const { return m_currentState; }

protected:
    // Shows the change from one state to another.
    virtual void onStateChanged(const std::string& oldState, const std::string& newState) {}

private:
    std::set<std::string> m_states;
    std::string m_currentState;
    int m_lockCounter = 0;
    bool m_systemCursorVisible = true;
};

}  // namespace QOREngine
