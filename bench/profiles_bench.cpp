// Costs of the players' files: a game state of 10,000 records written as a plain file and read
// back, the same as a player's checksummed state file through the profiles manager, the checksum
// itself, and an XML document read on a full and on a small stack. Files go to a private
// temporary folder; times are wall-clock milliseconds per save or load (a save includes its flush
// to disk).
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Serialization/GameState.h"
#include "Core/Serialization/PlayerFiles.h"
#include "Core/Serialization/ProfilesManager.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/XMLDocument.h"

using namespace QOREngine;

namespace {

// A private folder under the temporary folder, removed at the end.
struct BenchFolder {
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-profiles-bench-XXXXXX").string();
        path = mkdtemp(&pattern[0]) ? pattern + "/" : std::string();
    }
    ~BenchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// 10,000 records: 100 tags of 100 states, values like a game's.
void fill(GameState& state, int records) {
    for (int i = 0; i < records; ++i)
        state.addState("state_" + std::to_string(i % 100), "value number " + std::to_string(i),
                       "Chapter" + std::to_string(i / 100));
}

void BM_GameStateSave(benchmark::State& state) {
    BenchFolder folder;
    GameState gameState;
    fill(gameState, static_cast<int>(state.range(0)));
    const std::string path = folder.path + "state.xml";
    for (auto _ : state) benchmark::DoNotOptimize(gameState.save(path));
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_GameStateSave)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameStateLoad(benchmark::State& state) {
    BenchFolder folder;
    GameState written;
    fill(written, static_cast<int>(state.range(0)));
    const std::string path = folder.path + "state.xml";
    written.save(path);
    GameState loaded;
    for (auto _ : state) benchmark::DoNotOptimize(loaded.load(path));
}
BENCHMARK(BM_GameStateLoad)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The player's save: the state file with preferences and checksum, then the list.
void BM_PlayerSave(benchmark::State& state) {
    BenchFolder folder;
    INSTANCE(ResourceManager)->setStoragePath(folder.path);
    ProfilesManager* manager = INSTANCE(ProfilesManager);
    manager->setCurrentProfile(manager->addProfile("Bench"));
    fill(manager->getCurrentProfile()->getGameState(), static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(manager->save());
    Singleton<ProfilesManager>::destroyInstance();
}
BENCHMARK(BM_PlayerSave)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The player's start: the list and the state file read and both checksums verified.
void BM_PlayerLoad(benchmark::State& state) {
    BenchFolder folder;
    INSTANCE(ResourceManager)->setStoragePath(folder.path);
    {
        ProfilesManager* manager = INSTANCE(ProfilesManager);
        manager->setCurrentProfile(manager->addProfile("Bench"));
        fill(manager->getCurrentProfile()->getGameState(), static_cast<int>(state.range(0)));
        Singleton<ProfilesManager>::destroyInstance();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(INSTANCE(ProfilesManager)->init());
        if (!INSTANCE(ProfilesManager)->getCurrentProfile()) state.SkipWithError("the player was not loaded");
    }
    Singleton<ProfilesManager>::destroyInstance();
}
BENCHMARK(BM_PlayerLoad)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// N players, each with a small state, Player0 current: saved once.
void seedPlayers(const std::string& storage, int players) {
    INSTANCE(ResourceManager)->setStoragePath(storage);
    ProfilesManager* manager = INSTANCE(ProfilesManager);
    for (int i = 0; i < players; ++i)
        fill(manager->addProfile("Player" + std::to_string(i))->getGameState(), 20);
    manager->setCurrentProfile(manager->getProfile("Player0"));
    manager->save();
    Singleton<ProfilesManager>::destroyInstance();
}

// The start with N players: with their list (range 1 is 1), the list and every state file read
// and verified, the data folder looked through for files the list does not name; without it
// (lost, or not found this once), each state file read, verified and listed again.
void BM_PlayersStart(benchmark::State& state) {
    BenchFolder folder;
    const int players = static_cast<int>(state.range(0));
    seedPlayers(folder.path, players);
    if (state.range(1) == 0)
        std::filesystem::remove(PlayerFiles::playersFilePath(PlayerFiles::dataFolder(folder.path), ""));
    for (auto _ : state) {
        benchmark::DoNotOptimize(INSTANCE(ProfilesManager)->init());
        if (INSTANCE(ProfilesManager)->getProfiles().size() != static_cast<size_t>(players))
            state.SkipWithError("a player was not loaded");
    }
    Singleton<ProfilesManager>::destroyInstance();
    state.counters["per player"] =
        benchmark::Counter(static_cast<double>(players), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayersStart)
    ->ArgNames({"players", "list"})
    ->ArgsProduct({{1, 10, 100}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A save with N listed players of which only the current one changed (the others are confirmed
// unchanged).
void BM_PlayersSave(benchmark::State& state) {
    BenchFolder folder;
    const int players = static_cast<int>(state.range(0));
    seedPlayers(folder.path, players);
    ProfilesManager* manager = INSTANCE(ProfilesManager);
    int step = 0;
    for (auto _ : state) {
        manager->getCurrentProfile()->getGameState().setState("step", std::to_string(++step));
        if (!manager->save()) state.SkipWithError("the save failed");
    }
    Singleton<ProfilesManager>::destroyInstance();
}
BENCHMARK(BM_PlayersSave)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

// An XML document read from memory (the steps every players' file goes through: the scan for the
// reader's limits, the parse, the copy into the engine's tree), N levels deep with three attributes
// on each level, on a thread whose stack has range 1 KiB (0: the process's own 8 MiB). Where the
// stack left is short for the depth, each read parses on a thread of the reader's own.
void BM_XMLRead(benchmark::State& state) {
    const size_t depth = static_cast<size_t>(state.range(0));
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += "<State Name=\"n" + std::to_string(i) + "\" Value=\"v\" Tag=\"t\">";
    for (size_t i = 0; i < depth; ++i) text += "</State>";
    auto reads = [&] {
        for (auto _ : state) {
            XMLDocument document("x");
            if (!document.LoadFromText(text)) state.SkipWithError("the document was not read");
        }
    };
    if (state.range(1) == 0) {
        reads();
        return;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, static_cast<size_t>(state.range(1)) * 1024);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<decltype(reads)*>(argument))();
        return nullptr;
    };
    if (pthread_create(&thread, &attributes, body, &reads) != 0) state.SkipWithError("no thread");
    else pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}
BENCHMARK(BM_XMLRead)
    ->ArgNames({"depth", "stackKiB"})
    ->ArgsProduct({{3, 250}, {0, 64}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_Checksum(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(PlayerFiles::checksum(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Checksum)->Arg(1 << 20);

}  // namespace
