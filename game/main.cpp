// The entry function: fills the start-up settings and runs the game.
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include "Core/Log/Log.h"
#include "GameApp.h"
#include "Core/Input/InputDispatcher.h"
#include "Main/IPlatform.h"
#include "Main/ImmediateEnd.h"
#include "Main/QORApplicationDescriptor.h"
#include "Scripting/ScriptWatch.h"
#include "platforms/pc/Main/DisplayConnection.h"
#include "platforms/pc/Main/ProcessSetup.h"

using namespace QOREngine;

namespace {

long environmentNumber(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return 0;
    char* end = nullptr;
    long number = std::strtol(value, &end, 10);
    return (end && *end == '\0' && number > 0) ? number : 0;
}

bool environmentFlag(const char* name) {
    const char* value = std::getenv(name);
    return value && *value && std::string(value) != "0";
}

// The game from its settings to its end; `stage` says how far it got.
int run(const char*& stage) {
    const auto processStart = std::chrono::steady_clock::now();
    QORApplicationDescriptor descriptor;
    descriptor.m_storageName = "";
    descriptor.m_width = 1366;
    descriptor.m_height = 768;
    descriptor.m_title = "Quillmere Ostrowyn";
    descriptor.m_baseWorldWidth = 1024;
    descriptor.m_baseWorldHeight = 768;
    descriptor.m_fullscreen = true;
    descriptor.m_verticalSync = false;
    // Screenshots stay off, as the game ships; QOR_SCREENSHOTS=1 turns Ctrl+F12 on for the demo.
    descriptor.allowScreenshots = environmentFlag("QOR_SCREENSHOTS");
    // Development and test runs: a window instead of fullscreen, and a limited run.
    if (environmentFlag("QOR_WINDOWED")) {
        descriptor.m_fullscreen = false;
        descriptor.m_forceWindowed = true;
    }
    descriptor.readSecretsFromEnvironment();
    const long exitAfterFrames = environmentNumber("QOR_EXIT_AFTER_FRAMES");
    const long exitAfterSeconds = environmentNumber("QOR_EXIT_AFTER_SECONDS");

    GameApp* game = new GameApp(descriptor);
    // A script call that keeps the frames from coming still ends at the limit (interrupted then).
    if (exitAfterSeconds > 0) ScriptWatch::requestQuitAt(processStart + std::chrono::seconds(exitAfterSeconds));
    game->initApplication();
    if (game->getPlatform()->isRefusedAsSecondInstance()) {
        // Refused once the edition's storage folder was known: the single-instance guard's code.
        delete game;
        return finishProcess(-1);
    }
    if (game->isGameDataMissing()) {
        delete game;
        return finishProcess(EXIT_FAILURE);
    }
    if (!game->getPlatform()->hasRenderSystem()) {
        // No window or no OpenGL context: the reason is in the log; shut down and report it.
        QOR_LOG_ERROR("The game cannot run without its window.");
        delete game;
        return finishProcess(EXIT_FAILURE);
    }
    stage = "during a frame";
    long frames = 0;
    {
        INSTANCE(InputDispatcher)->m_renderSignal.add([&frames, &processStart, exitAfterFrames, exitAfterSeconds]() {
            ++frames;
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
            if (frames == 1) QOR_LOG_INFO("First frame presented %.3f s after start.", elapsed);
            bool enough = (exitAfterFrames > 0 && frames >= exitAfterFrames) ||
                          (exitAfterSeconds > 0 && elapsed >= double(exitAfterSeconds));
            if (enough && IPlatform::m_instance) IPlatform::m_instance->exit();
        });
    }
    game->getPlatform()->runMainLoop();
    // An end another thread handed over in the loop's last turn comes before the shutdown, which
    // would wait for that thread.
    endIfAnotherThreadAsks();
    QOR_LOG_INFO("Frames rendered: %ld", frames);
    stage = "while the game closed";
    delete game;
    // A game that lost its display closed as on a quit request, but did not end as asked.
    return finishProcess(isDisplayConnectionLost() ? EXIT_FAILURE : 0);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: the standard descriptors, SIGPIPE and SIGXFSZ.
    prepareProcess();
    // Memory that cannot be had ends the game with a row, a message and status 1, its players
    // saved, wherever the allocation failed: here below, on a thread, in a destructor.
    endForLackOfMemoryWhenUncaught();
    const char* stage = "while the game started";
    try {
        return run(stage);
    } catch (const std::bad_alloc&) {
        endForLackOfMemory(stage);
    }
}
