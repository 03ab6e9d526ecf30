#pragma once
// The cursor of one touch: created by the input dispatcher when a touch begins and destroyed
// when it ends. It draws nothing itself, announces itself to the cursor-init notification and
// reports every state change to scripts, which decide what a touch shows.
#include "Core/Notification/Notification.h"
#include "GUI/Cursor/CursorEntity.h"

namespace QOREngine {

class TouchCursorEntity : public CursorEntity {
public:
    TouchCursorEntity();
    ~TouchCursorEntity() override;

    // (old state's sprite, new state's sprite); states without sprites give null.
    Notification<void(RenderedObject*, RenderedObject*)> onStateChange;

    void changeStateSprite(SpriteEntity* oldSprite, SpriteEntity* newSprite) override;
};

}  // namespace QOREngine
