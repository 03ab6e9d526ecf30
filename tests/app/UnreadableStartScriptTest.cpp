// The game executable on the demo data whose start script (Data/Scripts/Init.lua) is there but
// cannot be read: a permission, another user's file, a folder in its place, a failing disk. The
// start ends with a message naming the file and why, and status 1, as without a start script;
// never an empty window.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/WorldAroundTheGame.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

enum class Unreadable { Permission, OtherOwner, Directory, ReadFails };

struct StartScriptCase {
    const char* name;
    Unreadable kind;
    const char* reason;  // as the message gives it
};

void PrintTo(const StartScriptCase& c, std::ostream* out) { *out << c.name; }

class UnreadableStartScript : public WorldAroundTheGame, public ::testing::WithParamInterface<StartScriptCase> {};

TEST_P(UnreadableStartScript, EndsTheStartWithAMessageAndStatusOne) {
    const StartScriptCase& c = GetParam();
    if (c.kind == Unreadable::OtherOwner && !isRoot()) GTEST_SKIP() << "giving a file to another user needs root";
    GameProcessOptions options;
    if (c.kind == Unreadable::Permission || c.kind == Unreadable::OtherOwner) {
        if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
        options.through = asAPlayer();
    }
    seedPlayers(storage());
    GameCopy copy(gameExecutable(), installed.path());
    ASSERT_TRUE(copy.copied());
    linkData(demoData(), installed.path() / "Data", {"Scripts/Init.lua"});
    const fs::path script = installed.path() / "Data" / "Scripts" / "Init.lua";
    writeFile(script, readFile(demoData() / "Scripts" / "Init.lua"));
    std::map<std::string, std::string> changes;
    switch (c.kind) {
        case Unreadable::Permission:
            ASSERT_EQ(0, chmod(script.c_str(), 0));
            break;
        case Unreadable::OtherOwner:
            ASSERT_EQ(0, chown(script.c_str(), 65534, 65534));  // nobody
            ASSERT_EQ(0, chmod(script.c_str(), 0600));
            break;
        case Unreadable::Directory:
            fs::remove(script);
            fs::create_directories(script / "inside");
            break;
        case Unreadable::ReadFails:
            // A failing disk: the file opens, every read of it fails.
            changes = withFaults("read:path=Scripts/Init.lua:count=0:errno=EIO");
            break;
    }
    const int status = run("run.txt", options, changes, copy.path());
    const std::string text = said("run.txt");
    EXPECT_EQ(1, status) << text;
    EXPECT_NE(text.find("Message box 'Error': The game's start script '" + script.string() + "' cannot be read (" +
                        c.reason + ")."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("First frame presented"), std::string::npos) << "an empty window\n" << text;
    expectNoSanitizerReport(text);
    expectSeededPlayers(storage());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableStartScript,
    ::testing::Values(StartScriptCase{"WithoutPermission", Unreadable::Permission, "Permission denied"},
                      StartScriptCase{"OfAnotherUser", Unreadable::OtherOwner, "Permission denied"},
                      StartScriptCase{"IsADirectory", Unreadable::Directory, "a directory"},
                      StartScriptCase{"ReadsFail", Unreadable::ReadFails, "Input/output error"}),
    QORTest::caseName);

}  // namespace
