#include "GUI/Cursor/TouchCursorEntity.h"

namespace QOREngine {

TouchCursorEntity::TouchCursorEntity() {
    setName("TouchCursorEntity");
}

TouchCursorEntity::~TouchCursorEntity() {
    onStateChange.removeAll();
}

void TouchCursorEntity::onStateChanged(const std::string&, const std::string&) {
    // The states of this cursor carry no sprites: both arguments are null.
    onStateChange.notify(nullptr, nullptr);
}

}  // namespace QOREngine
