/*
 * Keeps exactly one of two pointers in view, the system one or the drawn entity: state and
 * visibility changes go to the base class first, then the choice is read back from it and carried
 * out.
 */
#include "platforms/pc/Main/CursorEntityPC.h"

#include "platforms/pc/Main/SystemCursors.h"

namespace QOREngine {

CursorEntityPC* CursorEntityPC::s_instance = nullptr;

CursorEntityPC* CursorEntityPC::instance() {
    if (!s_instance) {
        s_instance = new CursorEntityPC();
        s_instance->setName("CursorEntityPC");
    }
    return s_instance;
}

CursorEntityPC::CursorEntityPC() { SystemCursors::apply(SystemCursors::system(SystemCursors::EArrow)); }

CursorEntityPC::~CursorEntityPC() {
    // Clearing the pointer makes existing() return null and lets the next instance() build a new
    // cursor instead of handing out the deleted one.
    if (s_instance == this) s_instance = nullptr;
    SystemCursors::releaseAll();
}

bool CursorEntityPC::setState(const std::string& name) {
    const bool changed = MouseCursorEntity::setState(name);
    if (isVisibleSystemCursor()) {
        // A state without a system pointer keeps the one on screen.
        SystemCursors::apply(getCurrentSystemCursor());
        hide();
    }
    return changed;
}

void CursorEntityPC::setVisibleSystemCursor(bool visible) {
    // Must come before applySystemCursor(), which branches on the flag through
    // isVisibleSystemCursor().
    MouseCursorEntity::setVisibleSystemCursor(visible);
    applySystemCursor();
}

void CursorEntityPC::applySystemCursor() {
    if (isVisibleSystemCursor()) {
        SystemCursors::apply(getCurrentSystemCursor());
        SystemCursors::show(true);
        hide();
    } else {
        SystemCursors::show(false);
        show();
    }
}

}  // namespace QOREngine
