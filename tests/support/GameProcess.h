#pragma once
// The built game executable run as a player would start it: an argument list (no shell), the
// test's environment with some variables replaced, standard output and errors in a file.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace QORTest {

#ifdef QOR_GAME_EXECUTABLE
inline std::string gameExecutable() { return QOR_GAME_EXECUTABLE; }
#endif
#ifdef QOR_FAULTS_LIBRARY
// The library of calls made to fail on purpose (support/faults/Faults.h).
inline std::string faultsLibrary() { return QOR_FAULTS_LIBRARY; }
#endif

// How the process is started, beyond its environment.
struct GameProcessOptions {
    // A program the game is started through, with its arguments (prlimit, setpriv), searched in
    // PATH; the game's path follows them.
    std::vector<std::string> through;
    // Standard descriptors (0, 1, 2) the game starts with closed.
    std::vector<int> closed;
    // A descriptor the game's standard output goes to (a pipe's end) instead of the output file,
    // which then gets standard errors only; -1: both to the file.
    int stdoutTo = -1;
    // The game leads a process group of its own, as a shell's job does (see signalGroup).
    bool ownProcessGroup = false;
};

class GameProcess {
public:
    GameProcess(const std::string& executable, const std::map<std::string, std::string>& variables,
                const std::filesystem::path& output, const GameProcessOptions& options = {});
    // A process still running is killed.
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool started() const { return m_started; }
    // The process's id (-1 when it did not start); a desktop's tree names windows by it.
    pid_t pid() const { return m_pid; }
    // The exit code; -2000 - signal when a signal ended it; kTimedOut when it did not end in time.
    // Once it ended, its status again at every call.
    int wait(double seconds);
    // Whether it has ended (its status is kept for wait).
    bool ended();
    void signal(int number) const;
    // The signal to the game's process group (one of its own: ownProcessGroup), as a terminal sends
    // its Ctrl+C to the job in front.
    void signalGroup(int number) const;
    // Sends the signal and waits until the process took it (its handler ran, or its default action
    // was taken): false when it was still pending after `seconds`. A test that measures a time
    // from a signal's arrival measures it from here.
    bool signalTaken(int number, double seconds = 30) const;
    // The processor time its threads have used so far (user and system), in seconds; -1 once it
    // was waited for or when it cannot be read. A bound on work that a busy machine does not move
    // as it moves the wall clock.
    double processorSeconds() const;

    static constexpr int kTimedOut = -1000;

private:
    pid_t m_pid = -1;
    bool m_ownGroup = false;
    bool m_started = false;
    bool m_reaped = false;
    int m_status = kTimedOut;
};

// Polls a file (a game's output, written as it runs) until it holds the text or the time is up.
bool waitForText(const std::filesystem::path& file, const std::string& text, double seconds);
// The same while the process runs: false at once when it ended without writing the text.
bool waitForText(GameProcess& process, const std::filesystem::path& file, const std::string& text, double seconds);

// Asks the condition again every 20 ms until it holds (true), or until the game has used `work`
// seconds of processor time since the call, or has ended (false). A gate on the game's own
// progress (a row it writes once it took the keys sent to it) whose bound a busy machine does not
// move as it moves the wall clock: there the game gets a share of a processor, and its turns take
// that much longer. `wallSeconds` bounds a game that gets no processor time at all.
bool waitWithinWork(GameProcess& game, const std::function<bool()>& condition, double work,
                    double wallSeconds = 600);

// Starts Xvfb with the screen given as Xvfb takes it ("<width>x<height>x<depth>") on a free
// display number, its output thrown away, and waits until it takes connections: the display's
// name (":N"), empty when the server could not start. `pid` is the server's process, which the
// caller ends (SIGTERM and waitpid); it also ends (SIGTERM) when the thread that started it does,
// so a test killed at its time limit leaves no server behind.
std::string startXServer(const std::string& screen, pid_t& pid);

// Starts an X server nested in a window of the server `host` (Xephyr), its screen width x height
// at first and then the size of its window whenever that changes, as a resizable nested or remote
// desktop has it: the display's name, empty when it could not start. See startXServer for `pid`.
std::string startNestedXServer(const std::string& host, int width, int height, pid_t& pid);

// An X server of the test's own (Xvfb with the given screen, e.g. "1366x1080x24", or one nested in
// a window of `host`, see startNestedXServer), ended with the object unless the test ends it first.
class OwnDisplay {
public:
    explicit OwnDisplay(const std::string& screen);
    OwnDisplay(const std::string& host, int width, int height);
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    // ":N", empty when the server could not start.
    const std::string& name() const { return m_display; }
    // The server's process (a plan of libqor_faults may end it from inside the game's calls).
    pid_t pid() const { return m_pid; }
    // Ends the server with the signal now and waits for it.
    void end(int signal);

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// A copy of the game executable in a folder of its own (the game's data folder is the folder of
// the executable): there the data can be missing, partial or made for the test. A hard link
// where the file system allows one, else a copy.
class GameCopy {
public:
    GameCopy(const std::string& executable, const std::filesystem::path& folder);
    bool copied() const { return m_copied; }
    std::string path() const { return m_path.string(); }
    // Gives the copy the data of the game it was copied from (its Data folder's entries linked),
    // but for the start script, Data/Scripts/Init.lua, which is `startScript`: a game of the
    // test's own on the demo's data. False when that data could not be made.
    bool runStartScript(const std::string& startScript) const;

private:
    std::filesystem::path m_original;
    std::filesystem::path m_path;
    bool m_copied = false;
};

}  // namespace QORTest
