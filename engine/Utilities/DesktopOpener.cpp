#include "Utilities/DesktopOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <thread>

#include "Core/Log/Log.h"

extern char** environ;

namespace QOREngine {

namespace {

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The game ignores SIGPIPE and SIGXFSZ; the program it starts gets their default actions back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return false;
    // Reap the child without blocking the caller.
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::exception& error) {
        // The program runs all the same; once it ends, the system reaps it with the game.
        QOR_LOG_WARNING("No thread could be had to wait for '%s' (%s); it runs all the same.", args[0], error.what());
    }
    return true;
}

DesktopOpener& opener() {
    static DesktopOpener* current = new DesktopOpener();  // never destroyed
    return *current;
}

}  // namespace

void setDesktopOpener(DesktopOpener replacement) { opener() = std::move(replacement); }

bool openWithDesktop(const std::string& path) {
    if (path.empty()) return false;
    const std::vector<std::string> argv = {"xdg-open", path};
    return opener() ? opener()(argv) : spawnDetached(argv);
}

}  // namespace QOREngine
