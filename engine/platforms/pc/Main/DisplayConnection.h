#pragma once
// The game window's connection to the X display. When the connection breaks (the X server ended,
// the session was closed), Xlib's default handlers would call exit() from inside whatever X call
// noticed it (a buffer swap, the event pump), running the process's exit handlers in an order
// nothing planned while the frame is half done. Instead the game closes as it does on a quit
// request: a log row, the main loop ends after its turn, appWillClose and the players' save run,
// and nothing reaches the display any more (the window, its GL context, the cursors and SDL's
// video are not released: Xlib would send every call to a connection that is gone, and some
// of them, such as a large property, would never return). The process ends with a failure status.
struct SDL_Window;
union SDL_Event;

namespace QOREngine {

// Takes the X connection behind the window in hand (once per connection; windows made again on
// the same display share it): when it breaks, a log row, then onLost (called once, on the thread
// whose X call noticed it, from inside that call). A window on a Wayland display is handed to
// watchWaylandConnection (WaylandConnection.h): its connection's loss is taken the same way, with
// `endsNow` false.
// `endsNow` is true when the connection broke inside FragileDisplayCalls: after onLost the game
// ends at once with a failure status (endGameNow: the players' save, the log's last rows).
// From then on SDL's event filter is the one that reads the window system's events (see
// watchGameWindow).
void watchDisplayConnection(SDL_Window* window, void (*onLost)(bool endsNow));
// Whether the display connection broke during this run.
bool isDisplayConnectionLost();
// SDL_PollEvent, left at once when the connection breaks inside it (it then answers 0): the loss
// is taken as anywhere else outside the fragile calls below, and the game closes as on a quit
// request. Returned into, SDL's event code would go on asking the server (the keyboard's modifier
// mapping, an event that never comes) and Xlib hands it replies it never read: an abort or a
// memory fault. Nothing of SDL's video is called after the loss. On a Wayland display the game's
// own queue is read after SDL's (afterWaylandEventRead).
int pollDisplayEvents(SDL_Event* event);
// From here on an error the X server answers a request with is logged (error, request, resource)
// and the call goes on, instead of Xlib's default handler ending the process. Call it once SDL's
// video has started (SDL puts a handler of its own in place then, which calls the default one).
void logProtocolErrors();

// The game window taken away by another X client (a tool that destroys windows, such as
// `xdotool windowclose`): a window that is gone is the window's close. A log row, then the main
// loop ends after its turn as on a quit request (isGameWindowGone), appWillClose and the players'
// save run and the game ends with status 0. The server tells of it in a DestroyNotify, which SDL
// reads but does not pass on; a request on the window refused as naming no window (BadWindow,
// BadDrawable) tells it too. The requests that still reach the window after that (the turn's last
// frame, the window's own release at the end) are refused without a row each.
// Call with each window SDL makes for the game.
void watchGameWindow(SDL_Window* window);
// SDL_DestroyWindow for the game window: no longer watched, and the server's answers to its
// release read before the call returns, while the game's handler of refused requests is in place
// (SDL puts Xlib's default handler back as its video ends, and that one would end the process on
// the refused release of a window that another client destroyed).
void destroyGameWindow(SDL_Window* window);
// Whether another client destroyed the game window during this run (safe on any thread).
bool isGameWindowGone();
// The same, asked of what the server sent since the turn's read as well (a DestroyNotify not yet
// read): on the main thread, right before a frame is drawn. A window that went during the turn
// gets no frame: the software GL driver asks a window that is gone for its size, takes the refused
// answer's unset values for one and clears a frame of hundreds of megabytes.
bool isGameWindowGoneBeforeDrawing();
// The game window's X id as watchGameWindow noted it (0: none), for any thread.
unsigned long gameWindowId();

// Marks X calls whose callers do not survive a connection that breaks under them: SDL making a
// window (it reads replies that never came), the GL driver making its context, a large property
// such as the window icon (Xlib loops for ever on a request it can no longer send). When the
// connection breaks inside one, nothing returns to it: the game ends there (see above), without
// appWillClose, which cannot run inside SDL's call; the players are saved (see ImmediateEnd.h). The GL
// driver talks to the server past Xlib and faults on the reply it never got: while one of these
// runs, a memory fault with the connection gone is taken for the same end.
class FragileDisplayCalls {
public:
    FragileDisplayCalls();
    ~FragileDisplayCalls();
    FragileDisplayCalls(const FragileDisplayCalls&) = delete;
    FragileDisplayCalls& operator=(const FragileDisplayCalls&) = delete;
};
}  // namespace QOREngine
