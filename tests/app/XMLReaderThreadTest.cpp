// The game executable reading a players' list nested to the XML reader's depth bound under a stack
// limit smaller than the parser needs at that depth: the reader parses it on a thread of its own
// ("qor-xml") with a stack of its own. An allocation that fails on that thread ends the game for
// lack of memory, as it would on the main thread; the part of the list read before is never taken
// for the whole list, and the players' files stay as they were.
#include <filesystem>
#include <string>
#include <vector>

#include "ResourceManager/XMLDocument.h"
#include "app/WorldAroundTheGame.h"

namespace fs = std::filesystem;
using namespace QORTest;
using QOREngine::XMLDocument;

namespace {

// A stack limit the game runs under (ulimit -s 48), too small for the parser at the depth bound:
// a thread started without a stack size of its own gets a stack of this size.
const char* const kSmallStack = "--stack=49152";

struct ReaderCase {
    const char* name;
    const char* plan;  // the faults library's, "" for none
    int status;
    std::vector<std::string> rows;
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

class DeepPlayersListOnASmallStack : public WorldAroundTheGame, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(DeepPlayersListOnASmallStack, IsReadWholeOrNotAtAll) {
    const ReaderCase& c = GetParam();
    seedPlayers(storage());
    const std::string list = data() + "users.xml";
    const std::string deep = deepenedPlayersFile(readFile(list), "Profiles", XMLDocument::kMaxDepth);
    ASSERT_EQ("", XMLDocument::LimitProblem(deep));
    writeFile(list, deep);
    std::map<std::string, std::string> changes = *c.plan ? withFaults(c.plan) : std::map<std::string, std::string>{};
    const GameProcessOptions options = onASmallStack(changes, kSmallStack);
    const int status = run("run.txt", options, changes);
    const std::string text = said("run.txt");
    EXPECT_EQ(c.status, status) << text;
    expectRowsAndTheLogClosed(text, c.rows);
    // Never a part of the list taken for the list: no player missing, none listed again.
    for (const char* row : {"is refused", "corrupted", "listed again"})
        EXPECT_EQ(text.find(row), std::string::npos) << row << "\n" << text;
    // An end inside the read writes nothing over the players' files.
    if (c.status != 0) EXPECT_EQ(deep, readFile(list)) << "the players' list was written";
    expectSeededPlayers(storage());
}

INSTANTIATE_TEST_SUITE_P(
    Reads, DeepPlayersListOnASmallStack,
    ::testing::Values(
        ReaderCase{"AtTheDepthBound", "", 0, {"Frames rendered: 20"}},
        // Every allocation of the reader's thread fails from the 100th on, inside the parse.
        ReaderCase{"MemoryFailingOnTheReadersThread",
                   "new:thread=qor-xml:nth=100:count=0",
                   1,
                   {"qor-faults: new #100", "Not enough memory: an allocation failed while the game started",
                    "The players are not saved: their files were not read to the end.",
                    "Message box 'Error': There is not enough memory for the game to go on."}}),
    QORTest::caseName);

}  // namespace
