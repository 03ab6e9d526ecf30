// The game executable when memory runs out on its main thread (libqor_faults.so preloaded: its
// plan makes operator new fail). The end for lack of memory needs no memory itself: its row, the
// player's message and the log's last rows come wherever the allocations fail, and the players'
// save, the one part that allocates, either saves them or says it could not, their files keeping
// the last save. Status 1, never an abort. It holds with every allocation of the end failing in
// turn, inside the closing save the end cut short, and inside a row while the log's lock is held.
// An allocation that fails inside a resource's load is that load failing, and the game runs on;
// a picture whose decode ran out of memory says so once.
//
// CTest runs a sample of the end's allocations; QOR_FULL_FAULT_SWEEP=1 runs every one.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Utilities/BitmapSave.h"
#include "app/WorldAroundTheGame.h"

namespace fs = std::filesystem;
using namespace QOREngine;
using namespace QORTest;

namespace {

const char* const kEndRow = "Not enough memory: an allocation failed ";
const char* const kMessageRow = "Message box 'Error': There is not enough memory for the game to go on.";
const char* const kNotSaved = "The players could not be saved";

bool fullSweep() {
    const char* full = std::getenv("QOR_FULL_FAULT_SWEEP");
    return full && *full && std::string(full) != "0";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// From the end's nth allocation on (the failure that began it is its first), every allocation of
// the main thread fails; past the end's last allocation, none does.
constexpr long kPastTheEnd = 1000000;
std::string endFailingFrom(long nth) {
    return "new:thread=main:size=300000:after=memory-runs-out:nth=1;new:thread=main:afterfault=1:count=0:nth=" +
           std::to_string(nth);
}

class MemoryRunsOut : public WorldAroundTheGame {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(seed()); }
    // The seeded players afresh, for a run of their own.
    void seed() {
        fs::remove_all(storage());
        ASSERT_NO_FATAL_FAILURE(seedPlayers(storage()));
        m_seeded = stampOf(currentStateFile());
    }
    std::string currentStateFile() const { return data() + "Player 1_state.xml"; }

    // A copy of the game whose start script is `script` alone (no demo).
    std::string gameWithOnlyScript(const std::string& script) {
        GameCopy copy(gameExecutable(), installed.path());
        EXPECT_TRUE(copy.copied());
        linkData(demoData(), installed.path() / "Data", {"Scripts/Init.lua"});
        writeFile(installed.path() / "Data" / "Scripts" / "Init.lua", script);
        return copy.path();
    }
    // The newest log file of the run.
    std::string lastLog() const {
        std::string newest;
        for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("log-", 0) == 0 && entry.path().extension() == ".html" &&
                (newest.empty() || name > fs::path(newest).filename().string()))
                newest = entry.path().string();
        }
        return newest;
    }
    // A game ended for lack of memory: status 1, its row (beginning with `row`), the player's
    // message and the log's last row in that order on standard output and in the log's file (left
    // whole), no sanitizer report; the players saved unless the end said it could not save them,
    // and in any case all there with their progress.
    void expectEndedForLackOfMemory(const std::string& text, int status, const std::string& row) {
        EXPECT_EQ(1, status) << "status 1, not an abort (-2006) or the end's alarm (-2014)\n" << text;
        const size_t at = text.find(row), message = text.find(kMessageRow), finished = text.find("Log finished.");
        EXPECT_NE(at, std::string::npos) << row << "\n" << text;
        EXPECT_NE(message, std::string::npos) << text;
        EXPECT_NE(finished, std::string::npos) << text;
        EXPECT_LT(at, message) << text;
        EXPECT_LT(message, finished) << text;
        expectNoSanitizerReport(text);
        const std::string log = readFile(lastLog());
        EXPECT_TRUE(contains(log, row) && contains(log, "There is not enough memory for the game to go on.") &&
                    contains(log, "Log finished."))
            << log;
        const std::string footer = "</BODY></HTML>";
        EXPECT_TRUE(log.size() >= footer.size() && log.compare(log.size() - footer.size(), footer.size(), footer) == 0)
            << "the log's file is not whole\n" << log;
        // Before the players are read here: reading them saves them too.
        if (!contains(text, kNotSaved)) EXPECT_NE(m_seeded, stampOf(currentStateFile())) << "the players were not saved";
        expectSeededPlayers(storage());
    }
    // One run of the game `game` ending during a frame, every allocation of its end failing from
    // the nth on; whether one of them failed (beside the one that began the end).
    bool runEndFailingFrom(long nth, const std::string& game) {
        SCOPED_TRACE("from the end's allocation " + std::to_string(nth));
        seed();
        const std::string name = "run" + std::to_string(nth) + ".txt";
        auto changes = withFaults(endFailingFrom(nth));
        changes["QOR_EXIT_AFTER_FRAMES"] = "100";
        const int status = run(name, {}, changes, game);
        const std::string text = said(name);
        expectEndedForLackOfMemory(text, status, std::string(kEndRow) + "during a frame, and the game cannot go on.");
        return countOf(text, "qor-faults: new #") > 1;
    }

    std::string m_seeded;
};

// --- every allocation of the end failing in turn ---------------------------------------------------

// At the fifth frame a script opens a marker file and shows a long text: the first allocation of
// 300,000 bytes or more after the marker, the text's glyph geometry in the next draw, fails and
// nothing catches it (the end "during a frame"). From the end's nth allocation on (the failure
// that began it is its first), every allocation of the main thread fails too.
const std::string kEndDuringAFrame = afterTheDemoEachFrame(
    "        if frames ~= 5 then return end\n"
    "        local marker = io.open(Platform:getStoragePath() .. 'memory-runs-out', 'w')\n"
    "        if marker then marker:close() end\n"
    "        local text = CreateTextEntity()\n"
    "        text:setFont('Data/Fonts/Title.fnt')\n"
    "        text:setText(string.rep('memory ', 1000))\n"
    "        text:setXY(10, 10)\n");

struct EndSteps {
    const char* name;
    std::vector<long> steps;  // the end's allocations that fail first (1: the one that began it)
};

void PrintTo(const EndSteps& c, std::ostream* out) { *out << c.name; }

class TheEndsAllocations : public MemoryRunsOut, public ::testing::WithParamInterface<EndSteps> {};

TEST_P(TheEndsAllocations, EndTheGameWithItsRowsAndItsPlayersKept) {
    const std::string game = gameWithStartScript(kEndDuringAFrame);
    for (const long nth : GetParam().steps) {
        const bool failed = runEndFailingFrom(nth, game);
        // Each row's first step fails one of the end's allocations; past the end, none fails.
        if (nth == GetParam().steps.front())
            EXPECT_EQ(nth < kPastTheEnd, failed) << "from the end's allocation " << nth;
        if (HasFailure()) return;
    }
}

// Every allocation the end makes (about 200 for the three players, nearly all in the save).
TEST_F(MemoryRunsOut, EveryAllocationOfTheEndFailsInTurn) {
    if (!fullSweep()) GTEST_SKIP() << "QOR_FULL_FAULT_SWEEP=1 runs it";
    const std::string game = gameWithStartScript(kEndDuringAFrame);
    long nth = 2;
    // Until a run's end makes no allocation that fails.
    while (nth < kPastTheEnd && runEndFailingFrom(nth, game) && !HasFailure()) ++nth;
    RecordProperty("allocations", static_cast<int>(nth - 1));
}

INSTANTIATE_TEST_SUITE_P(
    From, TheEndsAllocations,
    ::testing::Values(EndSteps{"TheRowAndTheSavesStart", {2, 3, 5}}, EndSteps{"InsideTheSave", {9, 17, 33}},
                      EndSteps{"LateInTheSave", {65, 129, 193}},
                      // None fails after the one that began the end: the players are saved.
                      EndSteps{"NoneOfThem", {kPastTheEnd}}),
    QORTest::caseName);

// --- inside the closing save ---------------------------------------------------------------------

// The players' save at the close (appWillClose marks the player, then the save runs in the
// players' manager's destruction, where nothing can catch): from its nth allocation after its
// first file is made, once or for good. The end saves the players again (the mark reaches the
// file) or says that it could not, their files keeping the last save.
struct ClosingSaveCase {
    const char* name;
    long nth;
    long count;  // 0: every allocation from the nth on
};

void PrintTo(const ClosingSaveCase& c, std::ostream* out) { *out << c.name; }

class AnAllocationInsideTheClosingSave : public MemoryRunsOut, public ::testing::WithParamInterface<ClosingSaveCase> {};

TEST_P(AnAllocationInsideTheClosingSave, EndsTheGameWithItsPlayersSavedOrKept) {
    const ClosingSaveCase& c = GetParam();
    const std::string game = gameWithStartScript(std::string(kClosingMark) +
                                                 "local markedWillClose = appWillClose\n"
                                                 "function appWillClose()\n"
                                                 "    markedWillClose()\n"
                                                 "    local marker = io.open(Platform:getStoragePath() .. "
                                                 "'closing-save', 'w')\n"
                                                 "    if marker then marker:close() end\n"
                                                 "end\n");
    const int status = run("run.txt", {},
                                withFaults("open:path=_state.xml:after=closing-save:pass=1;new:thread=main:afterfault=1:nth=" +
                                           std::to_string(c.nth) + ":count=" + std::to_string(c.count)),
                                game);
    const std::string text = said("run.txt");
    expectEndedForLackOfMemory(text, status,
                               std::string(kEndRow) + "and nothing caught it, and the game cannot go on.");
    if (c.count == 1) {
        EXPECT_FALSE(contains(text, kNotSaved)) << text;
        EXPECT_TRUE(playerHasState(storage(), "closing")) << "the end did not save the players";
    } else {
        EXPECT_TRUE(contains(text, kNotSaved)) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Allocations, AnAllocationInsideTheClosingSave,
    ::testing::Values(ClosingSaveCase{"TheFirstOnce", 1, 1}, ClosingSaveCase{"TheFirstForGood", 1, 0},
                      ClosingSaveCase{"ALaterOneOnce", 20, 1}, ClosingSaveCase{"ALaterOneForGood", 12, 0}),
    QORTest::caseName);

// --- inside a row, under the log's lock ----------------------------------------------------------

// A script logs the entity tree (logContent), whose rows are held in a buffer and written at its
// end, inside the buffer's destruction, where nothing can catch. One entity's name is 16,000
// ampersands: escaping its row for the file makes the only allocation of 100,000 bytes or more,
// under the log's lock. Once, or with every later allocation of the main thread failing too.
// The demo is left out, so that the buffer of rows stays small.
const char* const kRowUnderTheLock =
    "local frames = 0\n"
    "function initGame()\n"
    "    getGameRoot().onUpdate:add(function()\n"
    "        frames = frames + 1\n"
    "        if frames ~= 5 then return end\n"
    "        local entity = CreateSpriteEntity('')\n"
    "        entity:setName(string.rep('&', 16000))\n"
    "        local marker = io.open(Platform:getStoragePath() .. 'row-under-the-lock', 'w')\n"
    "        if marker then marker:close() end\n"
    "        logContent()\n"
    "    end)\n"
    "end\n";

struct UnderTheLockCase {
    const char* name;
    const char* plan;
    bool saved;
};

void PrintTo(const UnderTheLockCase& c, std::ostream* out) { *out << c.name; }

class AnAllocationInsideARow : public MemoryRunsOut, public ::testing::WithParamInterface<UnderTheLockCase> {};

TEST_P(AnAllocationInsideARow, EndsTheGameWithItsRows) {
    const UnderTheLockCase& c = GetParam();
    const std::string game = gameWithOnlyScript(kRowUnderTheLock);
    auto changes = withFaults(c.plan);
    changes["QOR_EXIT_AFTER_FRAMES"] = "100";
    const int status = run("run.txt", {}, changes, game);
    const std::string text = said("run.txt");
    expectEndedForLackOfMemory(text, status,
                               std::string(kEndRow) + "and nothing caught it, and the game cannot go on.");
    EXPECT_EQ(!c.saved, contains(text, kNotSaved)) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Memory, AnAllocationInsideARow,
    ::testing::Values(UnderTheLockCase{"FailingOnce", "new:thread=main:size=100000:after=row-under-the-lock", true},
                      UnderTheLockCase{"FailingForGood",
                                       "new:thread=main:size=100000:after=row-under-the-lock;"
                                       "new:thread=main:afterfault=1:count=0",
                                       false}),
    QORTest::caseName);

// --- a resource's load -----------------------------------------------------------------------------

// Every allocation of 700,000 bytes or more fails on the loader thread, or on the main thread when
// no thread can be started (the loads run there): the demo's TrueType fonts (read whole) and its
// title font's page fail to load, each with its row, and the game runs its frames and closes as
// usual, its players saved.
struct LoadCase {
    const char* name;
    const char* plan;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class MemoryInsideALoad : public MemoryRunsOut, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(MemoryInsideALoad, IsAFailedLoadAndTheGameRunsOn) {
    const int status = run("run.txt", {}, withFaults(GetParam().plan), gameExecutable());
    const std::string text = said("run.txt");
    EXPECT_EQ(0, status) << text;
    EXPECT_TRUE(contains(text, "Loading resource 'Data/Fonts/Sans.ttf' failed: std::bad_alloc")) << text;
    EXPECT_TRUE(contains(text, "Loading resource 'Data/Fonts/MicroHei.ttc' failed: std::bad_alloc")) << text;
    EXPECT_FALSE(contains(text, kEndRow)) << text;
    EXPECT_TRUE(contains(text, "Frames rendered: 20")) << text;
    expectRowsAndTheLogClosed(text, {"Shutdown: profiles manager destroyed."});
    EXPECT_NE(m_seeded, stampOf(currentStateFile())) << "the players were not saved";
    expectSeededPlayers(storage());
}

INSTANTIATE_TEST_SUITE_P(
    Threads, MemoryInsideALoad,
    ::testing::Values(LoadCase{"OnTheLoaderThread", "new:thread=qor-loader:size=700000:count=0"},
                      LoadCase{"OnTheMainThread",
                               "thread:path=qor_game:count=0:errno=EAGAIN;new:thread=main:size=700000:count=0"}),
    QORTest::caseName);

// --- a picture whose decode runs out of memory ---------------------------------------------------

// A 1500 x 1500 picture shown by the start script; the first allocation of its pixels' size or
// more after its file is first touched (its pixels: no other allocation of the run is as large)
// fails. The decode says so once; the other format is not tried, so no row says that the file is
// not of that format or of no known format. The game runs on without the picture.
struct PictureCase {
    const char* name;
    const char* file;  // under Data/
    bool png;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class APictureWithoutMemory : public MemoryRunsOut, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(APictureWithoutMemory, IsReportedOnceAndNotTriedInTheOtherFormat) {
    const PictureCase& c = GetParam();
    const std::string game = gameWithStartScript("local demoInit = initGame\n"
                                                 "function initGame()\n"
                                                 "    demoInit()\n"
                                                 "    CreateSpriteEntity('Data/" + std::string(c.file) + "'):setXY(100, 100)\n"
                                                 "end\n");
    const int side = 1500;
    const std::vector<uint8_t> pixels(size_t(side) * side * (c.png ? 4 : 3), 0x80);
    const std::string path = (installed.path() / "Data" / c.file).string();
    ASSERT_TRUE(c.png ? BitmapSave_PNG(pixels.data(), Vector2<int>(side, side), path)
                      : BitmapSave_JPG(pixels.data(), Vector2<int>(side, side), path));
    const std::string bytes = std::to_string(side * side * 4);
    const int status = run("run.txt", {}, withFaults("new:size=" + bytes + ":after=" + c.file), game);
    const std::string text = said("run.txt");
    EXPECT_EQ(0, status) << text;
    EXPECT_TRUE(contains(text, "qor-faults: new #1 on - of " + bytes + " bytes fails")) << text;
    EXPECT_EQ(1, countOf(text, "Out of memory decoding 'Data/" + std::string(c.file) + "' (" + bytes + " bytes).")) << text;
    for (const char* wrong : {"Not a JPEG file", "Invalid PNG file", "unknown format", "Error decoding",
                              "Invalid file extension"})
        EXPECT_FALSE(contains(text, wrong)) << wrong << "\n" << text;
    EXPECT_TRUE(contains(text, "Frames rendered: 20")) << text;
    expectRowsAndTheLogClosed(text, {});
    expectSeededPlayers(storage());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, APictureWithoutMemory,
    ::testing::Values(PictureCase{"Png", "OutOfMemory.png", true}, PictureCase{"Jpeg", "OutOfMemory.jpg", false}),
    QORTest::caseName);

}  // namespace
