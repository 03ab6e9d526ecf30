#pragma once
// What the GL driver offers when it refuses the context the game asks for: a context of whatever
// version the driver makes by itself (no version or profile asked), read in a process of the
// game's own (the game's executable started again), so that a driver that crashes or hangs while
// making it takes only that process along.
#include <string>

namespace QOREngine {

struct OfferedGLContext {
    bool made = false;     // a context of some version could be made
    std::string version;   // GL_VERSION, when one was made
    std::string renderer;  // GL_RENDERER, when one was made
    std::string why;       // why none was made
};

// Asks the driver on the display that DISPLAY names; waits a few seconds at most.
OfferedGLContext probeOfferedGLContext();

}  // namespace QOREngine
