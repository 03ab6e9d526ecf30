#pragma once
// Termination requests: SIGTERM, SIGINT and SIGHUP (the terminal or the session that started the
// game went away). The first one is noted for the main loop, which takes it ahead of any input
// still queued, and handed to the handler that was in place (SDL's, which queues a quit event); a
// second one ends the process at once, even while something keeps the main loop from seeing the
// first. A signal that was ignored when the game started (nohup) stays ignored. The
// first one also closes the system message boxes that wait (see MessageBoxProcess.h): the game
// goes on as if each had been answered, and takes the request at the main loop's next turn.
namespace QOREngine {

// Installs the handler over whatever handles the three signals now; call after SDL set up its own.
void installQuitSignalHandlers();
// Whether a termination request came since the handlers were installed (safe on any thread).
bool isQuitSignalled();

}  // namespace QOREngine
