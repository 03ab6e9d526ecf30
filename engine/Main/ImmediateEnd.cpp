#include "Main/ImmediateEnd.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <thread>

#include "Core/Log/Log.h"
#include "Core/Serialization/ProfilesManager.h"
#include "Core/Singleton.h"
#include "Main/IPlatform.h"

namespace QOREngine {

namespace {

std::atomic<std::thread::id> g_endingThread{};
std::terminate_handler g_previousTerminate = nullptr;

void onExitWhileRunning(int status) {
    char why[160];
    std::snprintf(why, sizeof(why),
                  "The game was ended from inside a call (exit status %d): it ends now, its players saved.", status);
    endGameNow(why, "", status);
}

void onUncaught() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            endForLackOfMemory("and nothing caught it");
        } catch (...) {
        }
    }
    if (g_previousTerminate) g_previousTerminate();
    std::abort();
}

}  // namespace

void endGameNow(const std::string& why, const std::string& message, int status) {
    std::thread::id none;
    if (!g_endingThread.compare_exchange_strong(none, std::this_thread::get_id())) {
        // From inside the save or the log (an exit() there, memory failing again): the end is
        // already under way, and this is as far as it gets.
        if (none == std::this_thread::get_id()) ::_exit(status);
        for (;;) ::pause();  // another thread ends the process
    }
    // This may run where a lock is held for good (in a fault's handler, or with the allocator or
    // the log stuck): the alarm's default action ends the process then.
    ::alarm(10);
    QOR_LOG_ERROR("%s", why.c_str());
    if (Singleton<ProfilesManager>::exists()) {
        // The save answers false with rows of its own when a file cannot be written.
        try {
            INSTANCE(ProfilesManager)->save();
        } catch (const std::exception& error) {
            QOR_LOG_ERROR("The players could not be saved: %s", error.what());
        } catch (...) {
            QOR_LOG_ERROR("The players could not be saved.");
        }
    }
    if (!message.empty()) {
        try {
            IPlatform::showSystemMessageBox("Error", message);
        } catch (...) {
        }
    }
    // Finished, not destroyed: the other threads (the loader's, the audio worker) may still be
    // writing rows until the process ends.
    if (Singleton<Log>::exists()) INSTANCE(Log)->finish();
    // Not exit(): the exit handlers would tear down what the frame is still using.
    ::_exit(status);
}

void endForLackOfMemory(const char* where) {
    char why[200];
    std::snprintf(why, sizeof(why), "Not enough memory: an allocation failed %s, and the game cannot go on.", where);
    endGameNow(why, "There is not enough memory for the game to go on.\nPlease close other programs and start the game again.",
               EXIT_FAILURE);
}

void endForLackOfMemoryWhenUncaught() {
    std::terminate_handler previous = std::set_terminate(&onUncaught);
    if (previous != &onUncaught) g_previousTerminate = previous;
}

void endAtExitWhileRunning(bool running) { g_exitWhileRunning.store(running ? &onExitWhileRunning : nullptr); }

}  // namespace QOREngine
