/*
 * Draws nothing on a state change but passes both sprites to the onStateChange listeners, which
 * are dropped when the cursor is destroyed.
 */
#include "GUI/Cursor/TouchCursorEntity.h"

#include "GameObjects/SpriteEntity.h"

namespace QOREngine {

TouchCursorEntity::TouchCursorEntity() {
    setName("TouchCursorEntity");
    notifyCursorInit(this);
}

TouchCursorEntity::~TouchCursorEntity() {
    onStateChange.removeAll();
}

void TouchCursorEntity::changeStateSprite(SpriteEntity* oldSprite, SpriteEntity* newSprite) {
    onStateChange.notify(oldSprite, newSprite);
}

}  // namespace QOREngine
