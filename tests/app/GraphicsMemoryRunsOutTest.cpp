// The game executable when the GL driver runs out of memory (libqor_faults.so preloaded: a
// texture upload answers GL_OUT_OF_MEMORY, as Mesa's does under a limit on the address space).
// What the driver does after it is not known; Mesa's crashed at the next draw. So the players are
// saved at once, with a row saying why, and then the game goes on as before: the failed upload is
// a row, and the texture is not drawn.
#include <filesystem>
#include <string>

#include "app/WorldAroundTheGame.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

const char* const kWhy = "The graphics driver ran out of memory (GL_OUT_OF_MEMORY, a texture upload): the players are "
                         "saved now, before anything more is drawn, as the driver may fail from here on.";
const char* const kSaved = "The players are saved.";

struct DriverCase {
    const char* name;
    const char* draws;  // the plan's rule for the draws after the failed upload ("": they go on)
    int status;
};

void PrintTo(const DriverCase& c, std::ostream* out) { *out << c.name; }

class GraphicsMemoryRunsOut : public WorldAroundTheGame, public ::testing::WithParamInterface<DriverCase> {
protected:
    // A copy of the game whose start script runs the demo and, at its fifth frame, marks the
    // current player's progress (in memory only) and shows two pictures that no one showed
    // before: their uploads are the ones the plan fails.
    std::string gameShowingNewPictures() {
        GameCopy copy(gameExecutable(), installed.path());
        EXPECT_TRUE(copy.copied());
        const fs::path data = installed.path() / "Data";
        linkData(demoData(), data, {"Scripts/Init.lua", "Textures/Demo/first-new.png", "Textures/Demo/second-new.png"});
        for (const char* name : {"first-new.png", "second-new.png"})
            fs::copy_file(demoData() / "Textures" / "Demo" / "sun.png", data / "Textures" / "Demo" / name);
        writeStartScript(data, afterTheDemoEachFrame(
                                   "        if frames ~= 5 then return end\n"
                                   "        ProfilesManager:getCurrentProfile():getGameState():setState(\"beforeTheUpload\", \"made\")\n"
                                   "        CreateSpriteEntityInstant(\"Data/Textures/Demo/first-new.png\")\n"
                                   "        CreateSpriteEntityInstant(\"Data/Textures/Demo/second-new.png\")\n"));
        return copy.path();
    }
};

TEST_P(GraphicsMemoryRunsOut, ThePlayersAreSavedAtTheFirstOutOfMemory) {
    const DriverCase& c = GetParam();
    seedPlayers(storage());
    const std::string game = gameShowingNewPictures();
    // Every upload from the first new picture's on fails.
    std::string plan = "glupload:after=first-new.png:nth=1:count=0";
    if (*c.draws) plan += std::string(";") + c.draws;
    const int status = run("run.txt", {}, withFaults(plan), game);
    const std::string text = said("run.txt");
    EXPECT_EQ(c.status, status) << text;
    // Going on, the second upload fails too (a crashing driver may end the game before it).
    EXPECT_GE(countOf(text, "qor-faults: glupload #"), *c.draws ? 1 : 2) << text;
    // Once in the run, before the failed upload's own row, the players' save finished.
    EXPECT_EQ(1, countOf(text, kWhy)) << text;
    EXPECT_EQ(1, countOf(text, kSaved)) << text;
    const size_t why = text.find(kWhy), saved = text.find(kSaved);
    const size_t uploadRow = text.find("createTextureHandle: the upload of a ");
    EXPECT_LT(why, saved) << text;
    EXPECT_LT(saved, uploadRow) << text;
    EXPECT_NE(text.find("failed (glError GL_OUT_OF_MEMORY)."), std::string::npos) << text;
    if (*c.draws) {
        const size_t crash = text.find("qor-faults: gldraw #");
        EXPECT_NE(crash, std::string::npos) << text;
        EXPECT_LT(saved, crash) << text;
    } else {
        EXPECT_NE(text.find("Frames rendered: 20"), std::string::npos) << text;
        EXPECT_NE(text.find("Log finished."), std::string::npos) << text;
    }
    expectNoSanitizerReport(text);
    // The progress made before the upload is on disk, whatever came after.
    expectSeededPlayers(storage());
    EXPECT_TRUE(playerHasState(storage(), "beforeTheUpload")) << "the progress is lost";
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, GraphicsMemoryRunsOut,
    ::testing::Values(DriverCase{"CrashingAtTheNextDraw", "gldraw:afterfault=1:nth=1:kill=self", -2000 - 9},
                      DriverCase{"GoingOn", "", 0}),
    QORTest::caseName);

}  // namespace
