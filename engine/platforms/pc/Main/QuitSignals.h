#pragma once
// Termination requests: SIGTERM, SIGINT and SIGHUP (the terminal or the session that started the
// game went away). The first one is noted for the main loop, which takes it ahead of any input
// still queued, and handed to the handler that was in place (SDL's, which queues a quit event).
//
// One stop often sends several signals: systemd ends a session's or a service's processes with
// SIGTERM and at once SIGHUP, coreutils' timeout signals the game and then its process group, a
// closed terminal's SIGHUP comes from the kernel and again from the shell. So every signal within
// kOneStopSeconds of the first belongs to the same request. One that comes later is a second
// request: the game should have closed by then, and its end is stuck (a save that does not return,
// a call that cannot be interrupted). It ends the game at once, its players saved where that can
// still be done safely (see handOverSecondQuitRequest), even while something keeps the main loop
// from seeing the first. A signal that was ignored when the game started (nohup) stays ignored.
// The first one also closes the system message boxes that wait (see MessageBoxProcess.h): the game
// goes on as if each had been answered, and takes the request at the main loop's next turn.
namespace QOREngine {

constexpr double kOneStopSeconds = 3.0;

// Installs the handler over whatever handles the three signals now; call after SDL set up its own.
void installQuitSignalHandlers();
// Whether a termination request came since the handlers were installed (safe on any thread).
bool isQuitSignalled();

}  // namespace QOREngine
