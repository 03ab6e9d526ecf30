#pragma once
// Shared helpers of the profiles tests: a decimal-comma locale for the number formats.
#include <clocale>
#include <cstdlib>
#include <memory>
#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Log/Log.h"
#include "Core/Serialization/ProfilesManager.h"
#include "Main/QORApplicationDescriptor.h"
#include "ResourceManager/ResourceManager.h"
#include "support/TestSupport.h"

namespace QORProfilesTest {

using namespace QOREngine;

// Records what the preferences ask of the audio categories.
class RecordingAudio : public AudioVolumeControl {
public:
    void setSoundVolume(float v) override { sound = v; calls.push_back("sound"); }
    void setAmbientVolume(float v) override { ambient = v; calls.push_back("ambient"); }
    void setMusicVolume(float v) override { music = v; calls.push_back("music"); }
    void setVoiceVolume(float v) override { voice = v; calls.push_back("voice"); }
    float getSoundVolume() const override { return sound; }
    float getMusicVolume() const override { return music; }
    float getVoiceVolume() const override { return voice; }
    float sound = -1, ambient = -1, music = -1, voice = -1;
    std::vector<std::string> calls;
};

// A storage folder of its own, the descriptor's default profile name, the audio recorder, and the
// profiles manager started and restarted on it.
class ProfilesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_log.reset(new LogBuffer());
        m_storage = m_temp.str() + "/";
        INSTANCE(ResourceManager)->setStoragePath(m_storage);
        QORApplicationDescriptor::setActive(&descriptor);
        ProfilesManager::setAudioVolumeControl(&audio);
    }
    void TearDown() override {
        Singleton<ProfilesManager>::destroyInstance();
        Singleton<EntityManager>::destroyInstance();
        Singleton<InputDispatcher>::destroyInstance();
        Singleton<ResourceManager>::destroyInstance();
        ProfilesManager::setAudioVolumeControl(nullptr);
        QORApplicationDescriptor::setActive(nullptr);
        m_log.reset();
    }
    ProfilesManager* start() { return INSTANCE(ProfilesManager); }
    // Shutdown (which saves) and a new start on the same folder.
    ProfilesManager* restart() {
        Singleton<ProfilesManager>::destroyInstance();
        return start();
    }
    std::string data() const { return m_storage + "data/"; }
    std::string log() { return m_log->getContent(); }
    // Ann, Bob and Cid, each with a room of its own ("Ann's room"...), `current` current; saved and
    // shut down.
    void seedRooms(const char* current) {
        ProfilesManager* manager = start();
        for (const char* name : {"Ann", "Bob", "Cid"}) {
            Profile* profile = manager->addProfile(name);
            ASSERT_NE(nullptr, profile);
            profile->getGameState().setState("room", std::string(name) + "'s room");
        }
        manager->setCurrentProfile(manager->getProfile(current));
        ASSERT_TRUE(manager->save());
        Singleton<ProfilesManager>::destroyInstance();
    }
    // The three players of seedRooms are all there, in name order, each with its own room.
    static void expectRooms(ProfilesManager* manager) {
        EXPECT_EQ("", manager->getLastProfilesLoadResult());
        ASSERT_EQ(3u, manager->getProfiles().size());
        for (const char* name : {"Ann", "Bob", "Cid"}) {
            Profile* profile = manager->getProfile(name);
            ASSERT_NE(nullptr, profile) << name;
            EXPECT_EQ(std::string(name) + "'s room", profile->getGameState().getState("room")[0]);
        }
        EXPECT_EQ("Ann", manager->getProfiles()[0]->getName());
        EXPECT_EQ("Cid", manager->getProfiles()[2]->getName());
    }
    // The files of a folder, by name.
    static std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
        std::sort(names.begin(), names.end());
        return names;
    }
    // The one quarantine subfolder of the data folder ("" when none).
    std::string quarantineFolder() const {
        std::string found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(data(), ec))
            if (entry.is_directory() && entry.path().filename().string().rfind("corrupted-", 0) == 0)
                found = entry.path().string() + "/";
        return found;
    }

    QORTest::TempFolder m_temp{"qor-profiles"};
    std::string m_storage;
    QORApplicationDescriptor descriptor;
    RecordingAudio audio;
    std::unique_ptr<LogBuffer> m_log;
};

// Makes writes into a folder fail while it lives: the folder becomes read-only, and since root
// ignores permissions, a root process also gets a tiny file-size limit (writes then fail with
// EFBIG, as on a full disk).
class ScopedWriteFailure {
public:
    explicit ScopedWriteFailure(const std::string& folder) : m_folder(folder) {
        chmod(m_folder.c_str(), 0500);
        if (geteuid() == 0) m_limit.reset(new QORTest::ScopedFileSizeLimit(16));
    }
    ~ScopedWriteFailure() {
        m_limit.reset();
        chmod(m_folder.c_str(), 0700);
    }

private:
    std::string m_folder;
    std::unique_ptr<QORTest::ScopedFileSizeLimit> m_limit;
};

// Switches the process to German number formatting while it lives ("0,5"); when the system has
// no such locale it is built into a private folder with localedef. ok() is false when neither works.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        m_previous = std::setlocale(LC_ALL, nullptr);
        if (tryLocale()) return;
        m_folder.reset(new QORTest::TempFolder("qor-locale"));
        const std::string command = "localedef -i de_DE -f UTF-8 '" + m_folder->str() + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        setenv("LOCPATH", m_folder->str().c_str(), 1);
        m_setPath = true;
        tryLocale();
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_ALL, m_previous.c_str());
        if (m_setPath) unsetenv("LOCPATH");
    }
    bool ok() const { return m_ok; }

private:
    bool tryLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name)) {
                m_ok = std::localeconv()->decimal_point[0] == ',';
                if (m_ok) return true;
            }
        }
        return false;
    }

    std::string m_previous;
    std::unique_ptr<QORTest::TempFolder> m_folder;
    bool m_setPath = false;
    bool m_ok = false;
};

}  // namespace QORProfilesTest
