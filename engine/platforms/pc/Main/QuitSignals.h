#pragma once
// Termination requests (SIGTERM, SIGINT). The first one is handed to the handler that was in place
// (SDL's, which asks the main loop to quit normally); a second one ends the process at once, even
// while a blocking message box keeps the main loop from seeing the first.
namespace QOREngine {

// Installs the handler over whatever handles the two signals now; call after SDL set up its own.
void installQuitSignalHandlers();

}  // namespace QOREngine
