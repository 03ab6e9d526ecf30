/*
 * Prepares and checks what surrounds a run of the game: players' files, a copy's data folder and
 * start script, and variables or a command prefix for the start. The players' files are written
 * and read by the engine's own managers in the test's process. These are process-wide singletons,
 * so each helper holds a PlayersIn for the length of one operation and leaves none behind. A test
 * seeds first, runs the game to its end, then reads back what it left.
 */
#include "app/WorldAroundTheGame.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/XMLDocument.h"

namespace fs = std::filesystem;
using namespace QOREngine;

namespace QORTest {

// The closing slash is needed: storage() + "data/" joins the two as plain text.
const char* const kStorage = "QOR Game Studios/Quillmere Ostrowyn/SE/";
const char* const kPlayers[3] = {"Player 1", "Ann", "Cid"};

// The name is part of the text, so progress that ended up with another player fails the
// comparison.
std::string progressOf(const std::string& name) { return name + " reached the lighthouse"; }

// The storage path and the descriptor with the save key are in place before manager() is first
// asked for the profiles manager. The active descriptor is this object's member, so the object
// must outlive every use of the manager.
PlayersIn::PlayersIn(const std::string& storage, const std::string& saveKey) {
    m_descriptor.m_saveKey = saveKey;
    INSTANCE(ResourceManager)->setStoragePath(storage);
    QORApplicationDescriptor::setActive(&m_descriptor);
}

// The profiles manager goes first, while the storage path and descriptor it was used with are
// still set. The descriptor is unset last, before the member it points to dies.
PlayersIn::~PlayersIn() {
    Singleton<ProfilesManager>::destroyInstance();
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
    Singleton<ResourceManager>::destroyInstance();
    QORApplicationDescriptor::setActive(nullptr);
}

ProfilesManager* PlayersIn::manager() { return INSTANCE(ProfilesManager); }

// A failed ASSERT returns from this function only; a caller that must not go on wraps the call in
// ASSERT_NO_FATAL_FAILURE.
void seedPlayers(const std::string& storage, const std::string& saveKey) {
    PlayersIn in(storage, saveKey);
    ProfilesManager* manager = in.manager();
    for (const char* name : kPlayers) {
        Profile* profile = manager->addProfile(name);
        ASSERT_NE(nullptr, profile) << name;
        profile->getGameState().setState("progress", progressOf(name));
    }
    manager->setCurrentProfile(manager->getProfile("Player 1"));
    ASSERT_TRUE(manager->save());
}

void makeProgress(const std::string& storage, const std::string& name) {
    PlayersIn in(storage);
    Profile* player = in.manager()->getProfile(name);
    ASSERT_NE(nullptr, player) << name;
    player->getGameState().setState("progress", progressOf(name));
    ASSERT_TRUE(in.manager()->save());
}

Players readPlayers(const std::string& storage, const std::string& saveKey) {
    Players players;
    PlayersIn in(storage, saveKey);
    ProfilesManager* manager = in.manager();
    for (Profile* profile : manager->getProfiles()) {
        GameState& state = profile->getGameState();
        // A player without progress reads as "(none)", which tells it from a lost player, who has
        // no entry at all.
        players.progress[profile->getName()] =
            state.hasState("progress") ? state.getState("progress").get(0) : std::string("(none)");
    }
    if (Profile* current = manager->getCurrentProfile()) players.current = current->getName();
    return players;
}

void expectSeededPlayers(const std::string& storage, const std::string& saveKey) {
    const Players players = readPlayers(storage, saveKey);
    for (const char* name : kPlayers) {
        auto found = players.progress.find(name);
        ASSERT_NE(found, players.progress.end()) << name << " is lost";
        EXPECT_EQ(found->second, progressOf(name)) << name;
    }
    EXPECT_EQ(players.current, "Player 1");
}

bool isRoot() { return geteuid() == 0; }

// A prefix for the game's command line, empty when not root. Root regains capabilities at an exec
// only within the bounding set, so taking the two out of it keeps them from the game.
std::vector<std::string> asAPlayer() {
    if (!isRoot()) return {};
    return {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
}

std::string whyNotAsAPlayer() {
    if (!isRoot()) return {};
    // A static, so the probe process runs once and later calls reuse its answer.
    static const std::string why = [] {
        TempFolder folder("qor-world-probe");
        GameProcessOptions options;
        options.through = asAPlayer();
        GameProcess probe("/bin/true", {}, folder.path() / "probe.txt", options);
        const int status = probe.wait(60);
        return status == 0 ? std::string()
                           : "setpriv cannot drop capabilities here (status " + std::to_string(status) + ")";
    }();
    return why;
}

// With own = {"Scripts/Init.lua"}, "Scripts" is on the way: it becomes a real folder and is
// entered with the prefix "Scripts/". There "Scripts/Init.lua" matches and is left out, while its
// neighbours are linked.
void linkData(const fs::path& from, const fs::path& to, const std::vector<std::string>& own, const std::string& prefix) {
    fs::create_directories(to);
    for (const auto& item : fs::directory_iterator(from)) {
        const std::string name = prefix + item.path().filename().string();
        bool onTheWay = false, isOwn = false;
        for (const std::string& path : own) {
            // The added slash makes whole folder names match: "Script" is not on the way to
            // "Scripts/Init.lua".
            onTheWay = onTheWay || path.rfind(name + "/", 0) == 0;
            isOwn = isOwn || path == name;
        }
        if (onTheWay) linkData(item.path(), to / item.path().filename(), own, name + "/");
        else if (!isOwn) fs::create_symlink(item.path(), to / item.path().filename());
    }
}

// An absolute path, so links made to its entries hold from whatever folder they stand in; it
// throws when there is no Data folder.
fs::path demoData() { return fs::canonical(fs::path(gameExecutable()).parent_path() / "Data"); }

std::map<std::string, std::string> withFaults(const std::string& plan, const std::string& log) {
    // The library stands in front of AddressSanitizer's own interceptors.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", faultsLibrary()},
            {"QOR_FAULTS", plan},
            {"QOR_FAULTS_LOG", log},
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
}

// Scripts must be a real folder here: through a linked one, both files would land in the demo's
// own data.
void writeStartScript(const fs::path& data, const std::string& after) {
    fs::create_symlink(demoData() / "Scripts" / "Init.lua", data / "Scripts" / "DemoInit.lua");
    writeFile(data / "Scripts" / "Init.lua", "dofile(\"Data/Scripts/DemoInit.lua\")\n" + after);
}

// The pieces are joined as they are, so one ending in a Lua line comment needs its own line break.
std::string afterTheDemoEachFrame(const std::string& eachFrame, const std::string& setUp) {
    return "local demoInit = initGame\n"
           "local frames = 0\n"
           "function initGame()\n"
           "    demoInit()\n" +
           setUp +
           "    getGameRoot().onUpdate:add(function()\n"
           "        frames = frames + 1\n" +
           eachFrame +
           "    end)\n"
           "end\n";
}

// The local keeps the demo's function before the name is taken over; calling appWillClose inside
// would recurse without end.
const char* const kClosingMark =
    "local demoWillClose = appWillClose\n"
    "function appWillClose()\n"
    "    demoWillClose()\n"
    "    ProfilesManager:getCurrentProfile():getGameState():setState(\"closing\", \"saved\")\n"
    "end\n";

// The nanoseconds are not padded with zeros, so stamps serve to be compared for equality, not for
// order.
std::string stampOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::string();
    return std::to_string(info.st_ino) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
}

// The root is level 1 and the checked element level 2, so a depth of 5 adds three nested notes
// (levels 3 to 5), and 2 or less adds none. Without the element or a checksum the test fails and
// the text comes back unchanged.
std::string deepenedPlayersFile(const std::string& text, const std::string& element, size_t depth) {
    using QOREngine::XMLDocument;
    XMLDocument document("x");
    EXPECT_TRUE(document.LoadFromText(text));
    XMLDocument::ElementPtr checked, checksum;
    for (const XMLDocument::ElementPtr& child : document.GetRootElement()->children()) {
        if (child->GetName() == element) checked = child;
        if (child->GetName() == "Checksum") checksum = child;
    }
    if (!checked || !checksum) {
        ADD_FAILURE() << "no " << element << " or checksum in\n" << text;
        return text;
    }
    XMLDocument::ElementPtr last = checked;
    for (size_t level = 3; level <= depth; ++level) {
        auto next = std::make_shared<XMLDocument::XMLElement>("Note");
        last->addChild(next);
        last = next;
    }
    // Made after the chain is complete, since it is computed from the checked element as it then
    // stands.
    checksum->GetAttribute("Value")->value = std::to_string(QOREngine::ProfilesManager::getChecksum(checked));
    return document.GetText(true);
}

bool playerHasState(const std::string& storage, const std::string& key) {
    PlayersIn in(storage);
    Profile* profile = in.manager()->getProfile("Player 1");
    return profile && profile->getGameState().hasState(key);
}

}  // namespace QORTest
