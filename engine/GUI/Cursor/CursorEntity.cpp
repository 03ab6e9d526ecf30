/*
 * Keeps a table of named cursor states, each with a system cursor and a sprite, and swaps the
 * sprite on show when the state changes. A sprite given to a state becomes a part of the cursor;
 * several states may share it, so it is destroyed only when no state holds it any longer. The swap
 * itself goes through changeStateSprite, which MouseCursorEntity carries out by hiding one sprite
 * and showing the other. While the lock count is not zero, setState refuses every change.
 */
#include "GUI/Cursor/CursorEntity.h"

#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Input/ScreenFocus.h"
#include "GameObjects/SpriteEntity.h"
#include "Main/QORApplicationDescriptor.h"
#include "platforms/pc/Main/CursorEntityPC.h"
#include "platforms/pc/Main/SystemCursors.h"

namespace QOREngine {

const char* const CursorEntity::kDefaultStateName = "CursorDefault";

namespace {

bool customCursorForced() { return QORApplicationDescriptor::current().forceCustomCursor; }

// Hands a sprite of a state back to the tree for destruction: it became a part when it became a
// state's sprite, so it is released first (a locked entity would be refused and leak).
void destroyStateSprite(SpriteEntity* sprite) {
    if (!sprite || sprite->willBeDestroyed()) return;
    sprite->releasePart();
    INSTANCE(EntityManager)->destroyEntity(sprite);
}

}  // namespace

CursorEntity::CursorEntity() : m_defaultStateName(kDefaultStateName) {
    setName("CursorEntity");
    setRespondable(false);
    Entity* top = INSTANCE(EntityManager)->getTopRoot();
    if (top) attachTo(top);
}

CursorEntity::~CursorEntity() = default;

CursorState& CursorEntity::ensureState(const std::string& name) {
    auto it = m_states.find(name);
    if (it != m_states.end()) return it->second;
    CursorState state;
    // A new state starts with the arrow, so it has a system cursor even before a sprite is set.
    state.systemCursor = getArrowSystemCursor();
    return m_states.emplace(name, state).first->second;
}

const CursorState* CursorEntity::findState(const std::string& name) const {
    auto it = m_states.find(name);
    return it == m_states.end() ? nullptr : &it->second;
}

void CursorEntity::setSpriteCursor(const std::string& name, SpriteEntity* sprite) {
    CursorState& state = ensureState(name);
    if (!QOR_CHECK(sprite != NULL)) return;
    if (state.sprite == sprite) return;
    SpriteEntity* previous = state.sprite;
    const CursorState* current = findState(m_currentStateName);
    // When the current state already shows this sprite under another name, hiding it below would
    // make the visible cursor vanish.
    const bool shownNow = current && current->sprite == sprite;  // also the current state's
    sprite->setName(name);
    sprite->attachAsPart(this);
    if (!shownNow) {
        sprite->hide();
        sprite->setActive(false);
    }
    sprite->play();
    // Stored before the search below; otherwise this state would itself still count as a holder of
    // the previous sprite, which would then never be destroyed.
    state.sprite = sprite;
    // The replaced sprite would otherwise stay attached and locked for good; one that another
    // state still shows stays.
    if (!isHeldByAState(previous)) destroyStateSprite(previous);
    // The current state shows its new sprite at once.
    if (name == m_currentStateName) changeStateSprite(nullptr, sprite);
}

bool CursorEntity::removeCursor(const std::string& name) {
    auto it = m_states.find(name);
    if (it == m_states.end()) return false;
    SpriteEntity* sprite = it->second.sprite;
    // The sprite pointer is copied out before the entry goes, and the entry goes before the
    // search, so that only other states count as holders.
    m_states.erase(it);
    if (!isHeldByAState(sprite)) destroyStateSprite(sprite);
    // With the name cleared, a state added later under the same name is not mistaken by setState
    // for the one already on show.
    if (name == m_currentStateName) m_currentStateName.clear();
    return true;
}

bool CursorEntity::isHeldByAState(const SpriteEntity* sprite) const {
    if (!sprite) return false;
    for (const auto& entry : m_states)
        if (entry.second.sprite == sprite) return true;
    return false;
}

bool CursorEntity::setState(const std::string& name) {
    // Tested first, so a locked cursor answers false even for the state it is already in.
    if (m_lock != 0) return false;
    if (name == m_currentStateName) return true;
    auto next = m_states.find(name);
    if (next == m_states.end()) return false;
    const CursorState* current = findState(m_currentStateName);
    // Null when there is no current state, for instance after removeCursor took it away; then
    // there is nothing to hide.
    SpriteEntity* oldSprite = current ? current->sprite : nullptr;
    SpriteEntity* nextSprite = next->second.sprite;
    QOR_ASSERT(nextSprite != NULL);
    changeStateSprite(oldSprite, nextSprite);
    m_currentStateName = name;
    return true;
}

SystemCursorHandle CursorEntity::getCurrentSystemCursor() const {
    const CursorState* state = m_currentStateName.empty() ? nullptr : findState(m_currentStateName);
    return state ? state->systemCursor : nullptr;
}

void CursorEntity::setVisibleSystemCursor(bool visible) {
    // Under a forced custom cursor a request to show the system cursor is ignored, while one to
    // hide it still works.
    if (visible && customCursorForced()) return;
    m_systemCursorVisible = visible;
}

void CursorEntity::unlockState() {
    QOR_ASSERT(m_lock > 0);
    // Locks are counted: from 2, one unlock leaves 1 and setState still refuses. Stopping at zero
    // matters because any other value means locked.
    if (m_lock > 0) --m_lock;
}

Notification<void(CursorEntity*)>& CursorEntity::getOnCursorInit() {
    // Never destroyed: a cursor destroyed at exit still empties it.
    static auto* notification = new Notification<void(CursorEntity*)>();
    return *notification;
}

void CursorEntity::notifyCursorInit(CursorEntity* cursor) { getOnCursorInit().notify(cursor); }

SystemCursorHandle CursorEntity::getArrowSystemCursor() { return SystemCursors::system(SystemCursors::EArrow); }

// ---- mouse cursor ----

MouseCursorEntity::MouseCursorEntity() {
    // Handlers run inside this constructor, so the members of a derived class do not exist yet and
    // virtual calls end at this class.
    notifyCursorInit(this);
    setPart(true);  // the input dispatcher's: scripts can neither destroy nor unlock it
}

MouseCursorEntity::~MouseCursorEntity() { getOnCursorInit().removeAll(); }

void MouseCursorEntity::changeStateSprite(SpriteEntity* oldSprite, SpriteEntity* newSprite) {
    // The old sprite is hidden before the new one is shown, so a sprite shared by both states ends
    // up visible.
    if (oldSprite) {
        oldSprite->hide();
        oldSprite->setActive(false);
    }
    if (newSprite) {
        newSprite->show();
        newSprite->setActive(true);
    }
}

// Without touch simulation this is the one mouse cursor; with it, the cursor of the screen focus
// being handled, or null when none is.
CursorEntity* getHandledCursor() {
    if (!INSTANCE(InputDispatcher)->isTouchSimulation()) return CursorEntityPC::instance();
    ScreenFocusInfo* handled = ScreenFocusInfo::m_handledScreenFocus;
    if (!handled) return nullptr;
    CursorEntity* cursor = handled->getCursor();
    QOR_ASSERT(cursor != NULL);
    return cursor;
}

bool isMouseCursorMade() { return CursorEntityPC::existing() != nullptr; }

}  // namespace QOREngine
