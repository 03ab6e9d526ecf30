// The game's end carried out on another thread (the end's watcher at a second quit request, the
// script watch's thread for a call it cannot reach) while the main thread is somewhere else: the
// real game on an X server of its own, the main thread held by the faults library where the case
// puts it. The end saves the players, and nothing on the main thread changes or saves them
// meanwhile: a script call that begins, or one that runs on into the count hook, waits there for
// the process to end; an end that comes while the players are being read at the start, or while a
// script's own save is under way, does not write them beside it (the files keep what the last
// whole save wrote, all players there).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "app/WorldAroundTheGame.h"

using namespace QORTest;

namespace {

using Clock = std::chrono::steady_clock;

// The faults library's row for the main thread's first wait for good (while another thread ends
// the process), with "pause:thread=main:pass=1" in the plan.
const char* const kMainThreadWaits = "qor-faults: pause #1 on - goes on";
const char* const kSaveUnderWay =
    "The players' save under way has not returned: the game ends without it, and the players' files keep what "
    "the last whole save wrote.";
const char* const kScriptWatchEnd = "A script call does not return, and the quit request cannot interrupt it";

// How the end comes: two quit requests (the second three seconds after the first: the end's
// watcher), or one the script watch's thread carries out for a call it cannot reach.
enum class EndComes { SecondRequest, ScriptWatch };

// In the cases' scripts and plans, MARKS stands for the test's folder of marks and gates: the
// main thread is let go once MARKS/main is there, the end's save once MARKS/save is.
struct ElsewhereCase {
    const char* name;
    std::string script;  // after the demo's start script
    std::string plan;
    const char* stuck;   // the faults library's row once the main thread is where the end finds it
    EndComes end;
    bool letMainGo;      // the main thread is let go while the end's save is held
    int status;
    std::vector<std::string> rows;
    std::vector<std::string> notRows;  // rows of the main thread that must not come once the end began
    std::vector<std::string> saved;    // marks on the current player that the end saved
    std::vector<std::string> notSaved;
};

void PrintTo(const ElsewhereCase& c, std::ostream* out) { *out << c.name; }

std::string withMarks(std::string text, const std::string& marks) {
    for (size_t at = text.find("MARKS"); at != std::string::npos; at = text.find("MARKS", at + marks.size()))
        text.replace(at, 5, marks);
    return text;
}

const char* const kMark =
    "local function mark(key) ProfilesManager:getCurrentProfile():getGameState():setState(key, 'set') end\n";

// The current player marked at every frame; at the sixth, MARKS/stuck is made.
std::string markedFrames(const std::string& sixth = "") {
    return std::string(kMark) +
           afterTheDemoEachFrame("    mark('frame' .. frames)\n"
                                 "    if frames == 6 then\n"
                                 "        io.open('MARKS/stuck', 'w'):close()\n" +
                                 sixth + "    end\n");
}

class WhileAnotherThreadEnds : public SeededGameCase<ElsewhereCase> {};

TEST_P(WhileAnotherThreadEnds, NothingOnTheMainThreadChangesOrSavesThePlayers) {
    const ElsewhereCase& c = GetParam();
    ASSERT_FALSE(display.name().empty());
    // A file the script reads (its read held until MARKS/main).
    writeFile(marks.path() / "held", "held\n");
    auto variables = environment();
    for (const auto& [key, value] : withFaults(withMarks(c.plan, marks.str()))) variables[key] = value;
    variables["DISPLAY"] = display.name();
    variables["QOR_EXIT_AFTER_FRAMES"] = "1000000";
    GameProcess process(gameWithStartScript(withMarks(c.script, marks.str())), variables, out("run.txt"));
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(waitForText(out("run.txt"), c.stuck, kRunSeconds)) << said("run.txt");
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(process.signalTaken(SIGTERM)) << said("run.txt");
    if (c.end == EndComes::SecondRequest) {
        // The stop's moment is measured from its first signal's taking.
        const Clock::time_point first = Clock::now();
        std::this_thread::sleep_until(first + kPastTheStop);
        ASSERT_TRUE(process.signalTaken(SIGTERM)) << said("run.txt");
    }
    if (c.letMainGo) {
        ASSERT_TRUE(waitForText(process, out("run.txt"), "users.xml waits for", kRunSeconds)) << said("run.txt");
        writeFile(marks.path() / "main", "");
        // The main thread waits for good, or does what it must not.
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::string text = said("run.txt");
                if (text.find(kMainThreadWaits) != std::string::npos || process.ended()) return true;
                for (const std::string& row : c.notRows)
                    if (text.find(row) != std::string::npos) return true;
                return false;
            },
            kRunSeconds))
            << said("run.txt");
        writeFile(marks.path() / "save", "");
    }
    const int status = process.wait(kRunSeconds);
    const std::string text = said("run.txt");
    EXPECT_EQ(c.status, status) << text;
    if (c.end == EndComes::SecondRequest) expectSecondRequestRow(text, "SIGTERM", sent);
    expectRowsAndTheLogClosed(text, c.rows);
    for (const std::string& row : c.notRows) EXPECT_EQ(text.find(row), std::string::npos) << row << "\n" << text;
    expectSeededPlayers(storage());
    for (const std::string& mark : c.saved) EXPECT_TRUE(playerHasState(storage(), mark)) << mark << " was not saved";
    for (const std::string& mark : c.notSaved) EXPECT_FALSE(playerHasState(storage(), mark)) << mark << " was saved";
}

// The end's save held until MARKS/save (on the end's watcher, or on the script watch's thread), and
// the main thread's first wait for good told.
const std::string kEndsSaveHeld =
    ";rename:path=users.xml:thread=qor-end-watch:until=MARKS/save:pass=1;pause:thread=main:pass=1";
const std::string kWatchEndsSaveHeld =
    ";rename:path=users.xml:thread=qor-scriptwatch:until=MARKS/save:pass=1;pause:thread=main:pass=1";

INSTANTIATE_TEST_SUITE_P(
    Where, WhileAnotherThreadEnds,
    ::testing::Values(
        // Between two script calls: the main thread's event poll, after the sixth frame, returns only
        // once the end saves. The script call it makes next (appWillClose for the request) waits.
        ElsewhereCase{"ANewScriptCallWaits",
                      markedFrames() + "local demoWillClose = appWillClose\n"
                                       "function appWillClose()\n"
                                       "    demoWillClose()\n"
                                       "    mark('closing')\n"
                                       "    WriteInfo('End test: appWillClose ran')\n"
                                       "end\n",
                      "events:thread=main:after=MARKS/stuck:until=MARKS/main:pass=1" + kEndsSaveHeld,
                      "qor-faults: events #1 on - waits for",
                      EndComes::SecondRequest,
                      true,
                      -2000 - SIGTERM,
                      {},
                      {"End test: appWillClose ran"},
                      {"frame6"},
                      {"closing"}},
        // Inside a script call: its read of a file returns only once the end saves, and the call
        // then runs on in Lua. It waits in the count hook, neither interrupted nor finished.
        ElsewhereCase{"ACallThatRunsOnWaitsInTheCountHook",
                      markedFrames("        local held = io.open('MARKS/held', 'r')\n"
                                   "        held:read('*a')\n"
                                   "        held:close()\n"
                                   "        local sum = 0\n"
                                   "        for i = 1, 50000000 do sum = sum + i end\n"
                                   "        mark('ranOn')\n"
                                   "        WriteInfo('End test: the call ran on')\n"),
                      "read:path=MARKS/held:thread=main:until=MARKS/main:pass=1" + kWatchEndsSaveHeld,
                      "held waits for",
                      EndComes::ScriptWatch,
                      true,
                      0,
                      {kScriptWatchEnd},
                      {"End test: the call ran on", "interrupted by a quit request"},
                      {"frame6"},
                      {"ranOn"}},
        // The players being read at the start (the second one's state file opened): the end
        // does not save what is half read.
        ElsewhereCase{"ThePlayersBeingReadAtTheStart",
                      "",
                      "open:path=Ann_state.xml:until=MARKS/never:pass=1",
                      "Ann_state.xml waits for",
                      EndComes::SecondRequest,
                      false,
                      -2000 - SIGTERM,
                      {kSaveUnderWay},
                      {},
                      {},
                      {}},
        // A script's own save of the players, and of the current player's game state, whose file
        // is being renamed into place: the end does not save beside it.
        ElsewhereCase{"AScriptsSaveOfThePlayers",
                      markedFrames("        ProfilesManager:save()\n"
                                   "        WriteInfo('End test: the save returned')\n"),
                      "rename:path=users.xml:thread=main:after=MARKS/stuck:until=MARKS/never:pass=1",
                      "users.xml waits for",
                      EndComes::ScriptWatch,
                      false,
                      0,
                      {kScriptWatchEnd, kSaveUnderWay},
                      {"End test: the save returned"},
                      {},
                      {}},
        ElsewhereCase{"AScriptsSaveOfTheGameState",
                      markedFrames("        ProfilesManager:getCurrentProfile():getGameState():save()\n"
                                   "        WriteInfo('End test: the save returned')\n"),
                      "rename:path=Player 1_state.xml:thread=main:after=MARKS/stuck:until=MARKS/never:pass=1",
                      "Player 1_state.xml waits for",
                      EndComes::ScriptWatch,
                      false,
                      0,
                      {kScriptWatchEnd, kSaveUnderWay},
                      {"End test: the save returned"},
                      {},
                      {}}),
    QORTest::caseName);

}  // namespace
