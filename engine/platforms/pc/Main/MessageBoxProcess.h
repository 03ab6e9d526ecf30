#pragma once
// The system message box, shown by a process of the game's own: the game's executable started
// again (fork, then exec at once: the game has threads, and nothing but the exec's preparations
// may run in a copy of it), which shows SDL's box as the game would (the same flags, caption,
// text and owner window, so the same look) and ends when the box is closed. The box goes with the
// game whatever ends it: the process is told to end with the thread that started it (a signal's
// default action, SIGKILL, an end from inside a call), and so is the process that SDL's box is
// drawn by in turn. A quit request while a box waits closes it (closeMessageBoxesForQuitRequest):
// the game goes on as if the player had pressed its only button.
#include <cstddef>
#include <cstdint>


namespace QOREngine {

enum class MessageBoxEnd {
    Closed,               // by the player
    ClosedByQuitRequest,  // by a quit request (or one came before it could be shown)
    NotShown,             // no box (no display, no process): the reason in `why`
};

// Shows the box (flags as SDL_ShowSimpleMessageBox takes them) over the X window `owner` (0:
// none) and waits until it is closed. Allocates nothing (the game's end shows its message with no
// memory left), and may be called from any thread.
MessageBoxEnd showMessageBoxInOwnProcess(uint32_t flags, const char* caption, const char* text, unsigned long owner,
                                         char* why, size_t whySize);

// Whether a box was shown over the game's window (an owner given) since the last call; clears it.
// The focus the box took from the window was the game's own doing, not the player's leaving.
bool takeBoxShownOverTheGame();

// Closes every box shown now, as a quit request does. Only async-signal-safe calls: the first
// termination signal's handler calls it.
void closeMessageBoxesForQuitRequest();

}  // namespace QOREngine
