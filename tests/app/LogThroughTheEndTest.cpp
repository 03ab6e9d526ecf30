// The game executable ending at once (a script's os.exit, an exit() from inside a call) while
// another of its threads is in the middle of writing a log row: the end finishes the log and leaves
// it in place, so that the row goes on to standard output after the log's last row, and the
// process ends with its status, never with a crash or a sanitizer report.
#include <filesystem>
#include <string>

#include "app/WorldAroundTheGame.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

class LogThroughTheEnd : public WorldAroundTheGame {};

// The resource loader's first row (a texture that a script asks for at frame 30 cannot be read)
// is held by the faults library inside the row: after the loader took the log, before it wrote
// anything. From then on a probe file the script opens every frame cannot be opened, and the
// script ends the game from inside a call (os.exit). The end lets the held row go on and waits for
// it before the process ends.
TEST_F(LogThroughTheEnd, ARowBegunOnAnotherThreadEndsAfterTheLogsLastRow) {
    ASSERT_NO_FATAL_FAILURE(seedPlayers(storage()));
    GameCopy copy(gameExecutable(), installed.path());
    ASSERT_TRUE(copy.copied());
    const fs::path gameData = installed.path() / "Data";
    linkData(demoData(), gameData, {"Scripts/Init.lua", "Textures/Demo/late.png"});
    writeFile(gameData / "Textures" / "Demo" / "late.png", "not a picture");
    writeStartScript(gameData,
                     "local frames = 0\n"
                     "getGameRoot().onUpdate:add(function()\n"
                     "    frames = frames + 1\n"
                     "    if frames == 30 then\n"
                     "        lateSprite = CreateSpriteEntity('Data/Textures/Demo/late.png')\n"
                     "    elseif frames > 30 then\n"
                     "        local probe = io.open(Platform:getStoragePath() .. 'is-the-row-held', 'w')\n"
                     "        if probe then probe:close() else os.exit(3) end\n"
                     "    end\n"
                     "end)\n");
    // On the test program's own X server the game keeps the focus, so its updates run.
    auto changes = withFaults("localtime:thread=qor-loader:hold=1;open:path=is-the-row-held:afterfault=1:count=0");
    changes["QOR_EXIT_AFTER_FRAMES"] = "3000";
    const int status = run("run.txt", {}, changes, copy.path());
    const std::string text = said("run.txt");
    EXPECT_EQ(3, status) << text;
    expectRowsAndTheLogClosed(text, {"qor-faults: localtime #1 on - is held until the process ends",
                                     "The game was ended from inside a call (exit status 3)"});
    const size_t finished = text.find("Log finished.");
    ASSERT_NE(finished, std::string::npos) << text;
    EXPECT_NE(text.find("Data/Textures/Demo/late.png", finished), std::string::npos)
        << "the held row was not written\n" << text;
    expectSeededPlayers(storage());
}

}  // namespace
