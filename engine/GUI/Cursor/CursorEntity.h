#pragma once
// A pointer's cursor: a rendered object with named states, each with an optional drawn sprite and
// a system cursor handle, a current state, a lock counter and the system-cursor switch. The mouse
// cursor (MouseCursorEntity, and the desktop's CursorEntityPC) shows the current state's sprite;
// scripts fill the states, switch and lock them.
#include <map>
#include <memory>
#include <string>

#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"
#include "GameObjects/RenderedObject.h"

struct SDL_Cursor;

namespace QOREngine {

class SpriteEntity;

// A system pointer image (an SDL cursor); null means "none".
using SystemCursorHandle = SDL_Cursor*;

struct CursorState {
    SpriteEntity* sprite = nullptr;  // a child of the cursor entity, owned by the tree
    SystemCursorHandle systemCursor = nullptr;
};

class CursorEntity : public RenderedObject {
public:
    static const char* const kDefaultStateName;  // "CursorDefault"

    CursorEntity();
    // A cursor follows its pointer: neither it nor its state sprites ever take the pointer's hit.
    InputResponder* findResponderAt(const Vector2<float>&, const HitTestQuery&) override { return nullptr; }
    ~CursorEntity() override;

    // False while locked or for an unknown name; true at once for the current state.
    virtual bool setState(const std::string& name);
    // Shows the new state's sprite and hides the old one (either may be null).
    virtual void changeStateSprite(SpriteEntity* oldSprite, SpriteEntity* newSprite) = 0;
    // Ignored for "show" while the application descriptor forces the custom cursor.
    virtual void setVisibleSystemCursor(bool visible);
    bool isVisibleSystemCursor() const { return m_systemCursorVisible; }

    // The state of that name, created (no sprite, the system arrow) when missing.
    CursorState& ensureState(const std::string& name);
    bool hasState(const std::string& name) const { return m_states.count(name) != 0; }
    // Puts the sprite (renamed to the state's name, attached, hidden, inactive, locked against
    // destruction, playing) into the state; a sprite the state had before is destroyed.
    void setSpriteCursor(const std::string& name, SpriteEntity* sprite);
    // Forgets the state and destroys its sprite; false for an unknown name.
    bool removeCursor(const std::string& name);
    bool setDefaultState() { return setState(m_defaultStateName); }
    std::string getDefaultStateName() const { return m_defaultStateName; }
    const std::string& getCurrentStateName() const { return m_currentStateName; }
    // The current state's system cursor; null without a current state.
    SystemCursorHandle getCurrentSystemCursor() const;

    void lockState() { ++m_lock; }
    // An unlock without a lock is reported and the counter stays at 0.
    void unlockState();
    bool stateIsLocked() const { return m_lock > 0; }

    // The process-wide notification fired for every new mouse or touch cursor.
    static Notification<void(CursorEntity*)>& getOnCursorInit();
    static void notifyCursorInit(CursorEntity* cursor);
    // The system arrow (created once per process; null without a display).
    static SystemCursorHandle getArrowSystemCursor();

protected:
    const CursorState* findState(const std::string& name) const;
    // Whether any state holds the sprite (a sprite is destroyed only when none does).
    bool isHeldByAState(const SpriteEntity* sprite) const;

private:
    std::string m_currentStateName;
    std::string m_defaultStateName;
    std::map<std::string, CursorState> m_states;
    bool m_systemCursorVisible = true;
    int m_lock = 0;
};

// The mouse's cursor: announces itself to onCursorInit, is locked against destruction requests,
// and shows the current state's sprite.
class MouseCursorEntity : public CursorEntity {
public:
    MouseCursorEntity();
    ~MouseCursorEntity() override;

    void changeStateSprite(SpriteEntity* oldSprite, SpriteEntity* newSprite) override;
};

// The cursor whose state is being handled: the mouse cursor, or with touch emulation on the
// cursor of the screen focus being dispatched (null when none is).
CursorEntity* getHandledCursor();
// Whether the mouse cursor was made already (getHandledCursor makes it on first use).
bool isMouseCursorMade();

}  // namespace QOREngine
