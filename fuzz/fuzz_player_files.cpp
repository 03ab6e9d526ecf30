// The players' files: a data folder holding the player list and state files (one input, its parts
// separated by "--8<--<file name>" lines; the first part is users.xml) loaded by the profiles
// manager at start-up, checksums verified and damaged files moved aside, then saved and shut down
// as the game does. Each part is also read as a state file whose checksum a hand editor fixed up:
// the player built from it, its preferences applied and its state written back.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Serialization/Profile.h"
#include "Core/Serialization/ProfilesManager.h"
#include "FuzzSupport.h"
#include "Main/QORApplicationDescriptor.h"
#include "ResourceManager/ResourceManager.h"

using namespace QOREngine;

namespace {

bool usableFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.size() < 200;
}

// With QOR_FUZZ_MAKE_SEEDS=<folder>: plays a short session (players added, state values and
// preferences set, saved) and writes the data folder it leaves, in the input form, as seeds.
void makeSeeds(const std::string& seedFolder) {
    QORFuzz::ScratchFolder storage("qor-fuzz-player-seeds");
    QORApplicationDescriptor descriptor;
    descriptor.m_defaultProfileName = "Player 1";
    INSTANCE(ResourceManager)->setStoragePath(storage.path());
    QORApplicationDescriptor::setActive(&descriptor);
    {
        QORFuzz::QuietLog quiet;
        ProfilesManager* manager = INSTANCE(ProfilesManager);
        if (Profile* ann = manager->addProfile("Ann <&> \"Q\"")) {
            ann->getGameState().setState("Room", "Kitchen");
            ann->getGameState().addState("Visited", "Hall", "Rooms");
            ann->getGameState().addState("Visited", "Attic", "Rooms");
            manager->setCurrentProfile(ann);
        }
        manager->addProfile("Cid");
        manager->save();
        Singleton<ProfilesManager>::destroyInstance();
    }
    std::string joined;
    std::string users;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(storage.path() + "data/", ec)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        if (name == "users.xml") users = bytes;
        else joined += "\n--8<--" + name + "\n" + bytes;
    }
    std::ofstream(seedFolder + "/session", std::ios::binary) << users << joined;
    std::ofstream(seedFolder + "/list-only", std::ios::binary) << users;
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
    QORApplicationDescriptor::setActive(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("QOR_FUZZ_MAKE_SEEDS")) {
        makeSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QORFuzz::ScratchFolder storage("qor-fuzz-players");
    static QORApplicationDescriptor descriptor;
    static const bool ready = [] {
        INSTANCE(ResourceManager)->setStoragePath(storage.path());
        QORApplicationDescriptor::setActive(&descriptor);
        return true;
    }();
    (void)ready;
    QORFuzz::QuietLog quiet;
    storage.clear();
    const std::string folder = storage.path() + "data/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    const std::vector<QORFuzz::Part> parts = QORFuzz::SplitParts(data, size);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string name = i == 0 ? "users.xml" : parts[i].name;
        if (!usableFileName(name)) continue;
        storage.write("data/" + name, reinterpret_cast<const uint8_t*>(parts[i].bytes.data()), parts[i].bytes.size());
    }

    ProfilesManager* manager = INSTANCE(ProfilesManager);
    for (Profile* profile : manager->getProfiles()) {
        profile->getGameState().getTags();
        manager->setCurrentProfile(profile);
    }
    manager->save();
    Singleton<ProfilesManager>::destroyInstance();  // saves again, as at shutdown

    for (const QORFuzz::Part& part : parts) {
        XMLDocument document("GameState");
        if (!document.LoadFromText(part.bytes)) continue;
        Profile profile("Fuzz", folder + "Fuzz_state.xml", document, "");
        profile.getPreferences().load(document);
        profile.getGameState().save();
    }
    Singleton<EntityManager>::destroyInstance();
    Singleton<InputDispatcher>::destroyInstance();
    return 0;
}
