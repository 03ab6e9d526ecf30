// The game executable on the demo data: started as a player would, under the test's X display,
// with its storage and lock in temporary folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>

#include "platforms/pc/Main/DesktopFolders.h"
#include "support/GameProcess.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The storage folder check below is built from this title, while the lock file's name, the
// expected log rows and the refusal message spell it out in full. A new title has to be changed in
// all of those places.
const char* const kTitle = "Quillmere Ostrowyn";

std::string gamePath() { return QORTest::gameExecutable(); }

// The game under test, started from its own folder with the test's variables.
class GameProcess : public QORTest::GameProcess {
public:
    // Fixes the executable to the installed game. A run of any other executable, such as the copy
    // without data at the end, has to use the base class directly.
    GameProcess(const std::map<std::string, std::string>& variables, const fs::path& output)
        : QORTest::GameProcess(gamePath(), variables, output) {}
};

class GameExecutable : public ::testing::Test {
protected:
    // Returned by value, so each test changes its own copy: it adds a limit on frames or seconds,
    // replaces DISPLAY or erases QOR_WINDOWED without touching the other tests. The runtime folder
    // is where the single-instance lock is made, so games of different tests do not refuse each
    // other.
    std::map<std::string, std::string> environment() const {
        return {{"XDG_DATA_HOME", home.str()},     {"XDG_RUNTIME_DIR", runtime.str()},
                {"ALSOFT_DRIVERS", "null"},        {"QOR_TEST_MODE", "1"},
                {"QOR_WINDOWED", "1"}};
    }
    // The text of the one log file the run wrote.
    std::string logText() const { return QORTest::gameLogOf(home.path()); }
    // Each search starts where the previous match ended, so other rows may stand in between, and a
    // row listed twice must occur twice. With the rows "A" and "B", the text "B A" fails: "A" is
    // found at 2, and "B" is then sought from 3 on. ASSERT leaves only this function, so the
    // calling test goes on after a failure.
    static void expectInOrder(const std::string& text, const std::vector<std::string>& rows) {
        size_t position = 0;
        for (const std::string& row : rows) {
            size_t found = text.find(row, position);
            ASSERT_NE(found, std::string::npos) << "'" << row << "' missing or out of order";
            position = found + row.size();
        }
    }

    // GoogleTest builds a new fixture for every test, so each one starts with empty folders. The
    // games are locals of the test bodies and are destroyed before these folders.
    QORTest::TempFolder home{"qor-game-home"};
    QORTest::TempFolder runtime{"qor-game-runtime"};
    QORTest::TempFolder output{"qor-game-output"};
};

}  // namespace

TEST_F(GameExecutable, RunsTheDemoForAFixedNumberOfFramesAndShutsDownInOrder) {
    auto variables = environment();
    variables["QOR_EXIT_AFTER_FRAMES"] = "20";
    GameProcess game(variables, output.path() / "run.txt");
    ASSERT_TRUE(game.started()) << gamePath();
    EXPECT_EQ(game.wait(120), 0) << QORTest::readFile(output.path() / "run.txt");
    // Read only after wait() has returned, since the shutdown rows are the last ones the game
    // writes.
    std::string log = logText();
    expectInOrder(log, {"Library _DEBUG: off.", "Set windowed mode to 1366x768", "Production Name - Quillmere Ostrowyn",
                        "AudioManager init 1", "QORApplication constructed",
                        "initGame: 0.1 demo, world 1366x768",
                        "First frame presented", "Frames rendered: 20", "appWillClose",
                        "Shutdown: entity manager destroyed.", "Shutdown: profiles manager destroyed.",
                        "Shutdown: audio manager destroyed.", "Shutdown: resource manager destroyed.",
                        "Shutdown: script host destroyed.", "Shutdown: input dispatcher destroyed.",
                        "QORApplication destroyed."});
    EXPECT_EQ(log.find("Error:"), std::string::npos) << "an error row was logged";
    // The demo is the standard edition: its storage folder ends in "SE".
    EXPECT_TRUE(fs::is_directory(home.path() / "QOR Game Studios" / kTitle / "SE"));
}

namespace {
// Waits until a game holds the single-instance lock in the runtime folder.
bool waitForLock(const std::string& runtimeFolder) {
    const std::string lockPath = runtimeFolder + "/Quillmere Ostrowyn.lock";
    return QORTest::waitUntil(
        [&] {
            // A new probe for each attempt, so nothing it holds is carried from one poll to the
            // next.
            QOREngine::SingleInstanceLock probe;
            bool busy = false;
            // The order matters: the lock file is not touched before it exists. A failed acquire
            // alone does not count either, as busy must also say that another holder has it; any
            // other failure keeps the polling going.
            return fs::exists(lockPath) && !probe.acquire(lockPath, &busy) && busy;
        },
        60);
}
}  // namespace

TEST_F(GameExecutable, TerminationRequestQuitsNormally) {
    auto variables = environment();
    // Far enough off that the signal, not the timer, normally ends this run.
    variables["QOR_EXIT_AFTER_SECONDS"] = "100";
    GameProcess game(variables, output.path() / "run.txt");
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(waitForLock(runtime.str()));
    // The desktop asks the game to close (as on logout): the main loop ends and shutdown runs.
    ASSERT_TRUE(QORTest::waitForGameLog(home.path(), "First frame presented", 120)) << logText();
    // Sent only once a frame has been presented, so that it meets a running main loop. The default
    // action of SIGTERM would kill the process with no shutdown rows, so status 0 and the rows
    // below show that the game handled it.
    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(60), 0) << QORTest::readFile(output.path() / "run.txt");
    expectInOrder(logText(), {"First frame presented", "appWillClose", "QORApplication destroyed."});
}

TEST_F(GameExecutable, ASecondInstanceIsRefused) {
    auto variables = environment();
    variables["QOR_EXIT_AFTER_SECONDS"] = "4";
    // Both games get the same XDG_RUNTIME_DIR and so compete for one lock file. The first must be
    // seen holding it before the second starts, or either of them could be the one refused.
    GameProcess first(variables, output.path() / "first.txt");
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitForLock(runtime.str())) << QORTest::readFile(output.path() / "first.txt");
    variables["QOR_EXIT_AFTER_SECONDS"] = "1";
    GameProcess second(variables, output.path() / "second.txt");
    ASSERT_TRUE(second.started());
    // The system keeps the low eight bits of an exit status, so -1 arrives as 255.
    EXPECT_EQ(second.wait(60), 255);  // exit code -1
    EXPECT_NE(QORTest::readFile(output.path() / "second.txt").find("An instance of Quillmere Ostrowyn is already running."),
              std::string::npos);
    // The refused start must leave the running game undisturbed: it still ends by its own timer
    // with status 0.
    EXPECT_EQ(first.wait(120), 0) << QORTest::readFile(output.path() / "first.txt");
}

TEST_F(GameExecutable, StartsFullscreenAtTheDesktopSizeWithoutAWindowedRequest) {
    auto variables = environment();
    variables.erase("QOR_WINDOWED");
    variables["QOR_EXIT_AFTER_FRAMES"] = "5";
    GameProcess game(variables, output.path() / "run.txt");
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.wait(120), 0) << QORTest::readFile(output.path() / "run.txt");
    std::string log = logText();
    expectInOrder(log, {"Monitor resolution: ", "successfully set up.", "WindowPC::m_extendedWorldSize = 1366x768",
                        "initGame: 0.1 demo, world 1366x768", "QORApplication destroyed."});
}

TEST_F(GameExecutable, APortraitScreenIsRefused) {
    // A display of its own, taller than wide.
    QORTest::OwnDisplay display("800x1280x24");
    ASSERT_FALSE(display.name().empty());
    auto variables = environment();
    // If the screen were accepted after all, the game would end after five frames and fail on its
    // status instead of running until the wait gives up.
    variables["QOR_EXIT_AFTER_FRAMES"] = "5";
    variables["DISPLAY"] = display.name();
    const fs::path outputPath = output.path() / "portrait.txt";
    GameProcess game(variables, outputPath);
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.wait(120), 255);
    const std::string text = QORTest::readFile(outputPath);
    // The row that says why, then the message.
    const size_t why = text.find("The screen is portrait (800x1280, taller than wide): the game runs only on a "
                                 "landscape screen, so it does not start.");
    EXPECT_NE(why, std::string::npos) << text;
    EXPECT_LT(why, text.find("The game cannot be run in Portrait mode.")) << text;
}

TEST_F(GameExecutable, WithoutADisplayItShutsDownAndExitsWithAnError) {
    auto variables = environment();
    variables["DISPLAY"] = "";
    // Naming the driver keeps SDL from falling back to another video driver that needs no X
    // display.
    variables["SDL_VIDEODRIVER"] = "x11";
    variables["QOR_EXIT_AFTER_FRAMES"] = "3";
    GameProcess game(variables, output.path() / "nodisplay.txt");
    ASSERT_TRUE(game.started());
    // Status 1, unlike the 255 of a refused start: the game was already being set up, and it still
    // goes through its shutdown to the last row.
    EXPECT_EQ(game.wait(120), 1) << QORTest::readFile(output.path() / "nodisplay.txt");
    expectInOrder(logText(), {"No display could be opened: neither an X display (DISPLAY='') nor a Wayland display",
                              "The game window could not be created.",
                              "The game cannot run without its window.", "QORApplication destroyed."});
    const std::string log = logText();
    EXPECT_EQ(log.find("PixelFormat"), std::string::npos) << "no talk of pixel formats without a display";
    EXPECT_EQ(log.find("windowed game mode"), std::string::npos) << "nor of window modes";
}

// Without its data the game says so and ends with an error, instead of an empty window.
TEST_F(GameExecutable, MissingDataOrStartScriptIsReportedAndExitsWithAnError) {
    QORTest::TempFolder installed("qor-game-install");
    // The copy runs from an empty folder, so the game finds no data beside its executable.
    QORTest::GameCopy copy(gamePath(), installed.path());
    ASSERT_TRUE(copy.copied());
    auto variables = environment();
    variables["QOR_EXIT_AFTER_FRAMES"] = "3";
    {
        // The braces end this game's object before the next run, which uses the same runtime
        // folder and lock.
        QORTest::GameProcess game(copy.path(), variables, output.path() / "nodata.txt");
        ASSERT_TRUE(game.started());
        EXPECT_EQ(game.wait(120), 1) << QORTest::readFile(output.path() / "nodata.txt");
        EXPECT_NE(QORTest::readFile(output.path() / "nodata.txt")
                      .find("Message box 'Error': The game's data folder '" + installed.str() + "/Data/' was not found."),
                  std::string::npos)
            << QORTest::readFile(output.path() / "nodata.txt");
    }
    // Now the data folder exists and holds a script, but not Init.lua. The second run therefore
    // passes the folder check and stops at the start script.
    QORTest::writeFile(installed.path() / "Data" / "Scripts" / "Other.lua", "x = 1\n");
    {
        QORTest::GameProcess game(copy.path(), variables, output.path() / "noinit.txt");
        ASSERT_TRUE(game.started());
        EXPECT_EQ(game.wait(120), 1) << QORTest::readFile(output.path() / "noinit.txt");
        EXPECT_NE(QORTest::readFile(output.path() / "noinit.txt")
                      .find("Message box 'Error': The game's start script 'Data/Scripts/Init.lua' was not found."),
                  std::string::npos)
            << QORTest::readFile(output.path() / "noinit.txt");
    }
}

