// What the script watch asks the platform while a script call keeps the main loop from its turn.
#include <SDL2/SDL.h>

#include "platforms/pc/Main/DisplayConnection.h"
#include "platforms/pc/Main/PlatformPC.h"
#include "platforms/pc/Main/QuitSignals.h"

namespace QOREngine {

bool PlatformPC::lookForQuitRequest(void* context, bool readDisplay) {
    PlatformPC* platform = static_cast<PlatformPC*>(context);
    // SDL queues what the X server sent, the game's queue left as it is (a poll without an event
    // takes none): the quit event watch notes a window's close, the event filter a window another
    // program destroyed. A display that goes inside the read is left as the main loop's read
    // leaves it.
    if (readDisplay && platform->m_sdlVideo) pollDisplayEvents(nullptr);
    return platform->isQuitRequested() || isDisplayConnectionLost();
}

bool PlatformPC::isQuitRequested() const { return m_quitQueued.load() || isQuitSignalled() || isGameWindowGone(); }

}  // namespace QOREngine
