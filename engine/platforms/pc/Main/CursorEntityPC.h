#pragma once
// The desktop's mouse cursor: the drawn cursor states combined with the system pointer (SDL).
// While the system cursor is to be shown, the entity hides itself and the system cursor of the
// current state is set over the window; otherwise the system pointer is hidden over the window
// and the entity draws the state's sprite. One instance per process, made on first use.
#include <string>

#include "GUI/Cursor/CursorEntity.h"

namespace QOREngine {

class CursorEntityPC : public MouseCursorEntity {
public:
    // The process's mouse cursor, created (and named "CursorEntityPC") on the first call.
    static CursorEntityPC* instance();
    // The cursor when it exists, else null.
    static CursorEntityPC* existing() { return s_instance; }

    ~CursorEntityPC() override;

    bool setState(const std::string& name) override;
    void setVisibleSystemCursor(bool visible) override;
    // What the window does when the pointer enters it: the system pointer of the current state,
    // or no system pointer and the drawn cursor.
    void applySystemCursor();

private:
    CursorEntityPC();

    static CursorEntityPC* s_instance;
};

}  // namespace QOREngine
