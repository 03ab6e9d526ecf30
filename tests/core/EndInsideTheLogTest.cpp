// The game's immediate end begun while the log's lock is held: by the ending thread itself (the
// end came from inside one of its rows) or by another thread that stopped for good holding it.
// The end's row and the log's last row reach the file and the process ends with its status,
// never with the end's alarm (SIGALRM after 10 s) or a hang. Each case runs in a child process
// (the end ends the process); the test clock, which the log calls under its lock when a run of
// repeated rows begins, is where the lock is held.
// The end lets go of a lock its own thread holds instead of waiting for it, and waits once for
// one that another thread holds: the faults library cuts each wait short (one that would have
// lasted a second) and counts it. A look from inside the players' save (it asks the audio for its
// volumes) finds those waits counted and the address space kept for the end given back. The rows
// that the ending thread's open buffers hold come before the end's row. An end begun again from
// inside the save says that the players could not be saved; the end's message waits for the
// player without the end's bound, which holds again once it is answered.
#include <gtest/gtest.h>

#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>

#include "Core/Log/Log.h"
#include "Core/Serialization/ProfilesManager.h"
#include "Main/IPlatform.h"
#include "Main/ImmediateEnd.h"
#include "Main/QORApplicationDescriptor.h"
#include "ResourceManager/ResourceManager.h"
#include "support/TestSupport.h"
#include "support/faults/Faults.h"

using namespace QOREngine;
namespace fs = std::filesystem;

namespace {

sem_t g_lockHeld;

// The end's row, with what the file escapes (written as the log's other rows are).
const char* const kInsideTheRow = "The game ends from inside a row:  <a & b>\nthen   three blanks.";

// Every wait of the main thread for a lock that is held, cut short as one that ran out, and
// counted (rule 0).
const char* const kWaitsCutShort = "timedlock:thread=main:count=0:errno=ETIMEDOUT";

// Set as the end begins: the save's look is the end's.
bool g_ending = false;
// The save's look begins the end again, as memory failing where nothing can catch it would.
bool g_endAgainInsideTheSave = false;
const char* const kEndAgain = "The end begins again inside the players' save.";
const void* g_room = nullptr;

// How the process's mappings hold the address space kept for the end: still kept (a mapping
// without access there), given back (another mapping there, or none), or none kept.
const char* roomForTheEnd() {
    if (!g_room) return "none kept";
    const uintptr_t room = reinterpret_cast<uintptr_t>(g_room);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, access;
        fields >> range >> access;
        const size_t dash = range.find('-');
        const uintptr_t begin = std::strtoull(range.c_str(), nullptr, 16),
                        end = std::strtoull(range.c_str() + dash + 1, nullptr, 16);
        if (dash != std::string::npos && begin <= room && room < end)
            return access.rfind("---", 0) == 0 ? "kept" : "given back";
    }
    return "given back";
}

// The players' save asks for the audio's volumes: the end's save, once it began, writes what it
// finds as a row.
class LookFromInsideTheSave : public AudioVolumeControl {
public:
    void setSoundVolume(float) override {}
    void setAmbientVolume(float) override {}
    void setMusicVolume(float) override {}
    void setVoiceVolume(float) override {}
    float getSoundVolume() const override {
        if (g_ending && !m_looked) {
            m_looked = true;
            QOR_LOG_INFO("Inside the end's save: %ld waits for the log's lock; the room for the end %s.",
                         qor_faults_seen(0), roomForTheEnd());
            if (g_endAgainInsideTheSave) endGameNow(kEndAgain, nullptr, 4);
        }
        return 1.f;
    }
    float getMusicVolume() const override { return 1.f; }
    float getVoiceVolume() const override { return 1.f; }

private:
    mutable bool m_looked = false;
};

// The row of that look when the end waited `waits` times and gave the room back.
std::string lookInsideTheSave(int waits) {
    return "Inside the end's save: " + std::to_string(waits) + " waits for the log's lock; the room for the end given "
           "back.";
}

// Ends the game from inside the row being written: on the thread that holds the lock.
std::chrono::steady_clock::time_point endFromInsideTheRow() {
    g_ending = true;
    endGameNow(kInsideTheRow, nullptr, 3);
}

// Stops the calling thread for good inside the row being written, holding the lock.
std::chrono::steady_clock::time_point stopHoldingTheLock() {
    ::sem_post(&g_lockHeld);
    for (;;) ::pause();
}

class EndInsideTheLog : public ::testing::Test {
protected:
    void TearDown() override {
        Log::setClockForTests(nullptr);
        Singleton<Log>::destroyInstance();
    }
    // In the child: the log, a player to save with the look inside the save, the end's room kept
    // and the waits for the log's lock cut short.
    void startTheGame() {
        INSTANCE(Log)->init((m_temp.path() / "logs").string());
        QORApplicationDescriptor::setActive(&m_descriptor);
        INSTANCE(ResourceManager)->setStoragePath((m_temp.path() / "storage").string() + "/");
        ProfilesManager::setAudioVolumeControl(&m_look);
        ProfilesManager* players = INSTANCE(ProfilesManager);
        players->setCurrentProfile(players->addProfile("Ann"));
        endForLackOfMemoryWhenUncaught();
        g_room = roomKeptForTheEnd();
        qor_faults_plan(kWaitsCutShort);
    }
    // The log's file in the test's folder.
    std::string logText() const {
        for (const auto& entry : fs::directory_iterator(m_temp.path() / "logs"))
            if (Log::isLogFileName(entry.path().filename().string())) return QORTest::readFile(entry.path());
        return std::string();
    }
    // Each row once, in that order, the log's last row after them.
    void expectRowsInTheFile(std::initializer_list<std::string> rows) const {
        const std::string text = logText();
        size_t previous = 0;
        for (const std::string& row : rows) {
            const size_t at = text.find(row);
            EXPECT_NE(at, std::string::npos) << row << "\n" << text;
            if (at == std::string::npos) continue;
            EXPECT_EQ(text.find(row, at + 1), std::string::npos) << "written twice: " << row << "\n" << text;
            EXPECT_GE(at, previous) << "out of order: " << row << "\n" << text;
            previous = at;
        }
        const size_t finished = text.find("Log finished.");
        EXPECT_NE(finished, std::string::npos) << text;
        EXPECT_GT(finished, previous) << text;
        expectWholeHtml(text);
    }
    static void expectWholeHtml(const std::string& text) {
        const std::string footer = "</BODY></HTML>";
        EXPECT_TRUE(text.size() >= footer.size() && text.compare(text.size() - footer.size(), footer.size(), footer) == 0)
            << "the file is not whole HTML\n" << text;
    }

    QORTest::TempFolder m_temp{"qor-end-inside-log"};
    QORApplicationDescriptor m_descriptor;
    LookFromInsideTheSave m_look;
};

TEST_F(EndInsideTheLog, OnTheThreadThatHoldsTheLock) {
    EXPECT_EXIT(
        {
            startTheGame();
            Log::setClockForTests(&endFromInsideTheRow);
            // The second row equal to the first begins a run of repeated rows.
            QOR_LOG_INFO("A row that repeats.");
            QOR_LOG_INFO("A row that repeats.");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "");
    // The lock let go, not waited for.
    expectRowsInTheFile({Log::escape(kInsideTheRow), lookInsideTheSave(0)});
}

TEST_F(EndInsideTheLog, WhileAnotherThreadHoldsTheLockForGood) {
    EXPECT_EXIT(
        {
            startTheGame();
            ::sem_init(&g_lockHeld, 0, 0);
            Log::setClockForTests(&stopHoldingTheLock);
            std::thread([] {
                QOR_LOG_INFO("A row that repeats.");
                QOR_LOG_INFO("A row that repeats.");
            }).detach();
            while (::sem_wait(&g_lockHeld) != 0) {
            }
            g_ending = true;
            endGameNow("The game ends while another thread holds the log.", nullptr, 3);
        },
        ::testing::ExitedWithCode(3), "");
    // One wait, and none for the rows after it.
    expectRowsInTheFile({"The game ends while another thread holds the log.", lookInsideTheSave(1)});
}

// The end begun again from inside the players' save (memory failing where nothing can catch it,
// an exit() called there): its row and one saying that the players could not be saved, then the
// rest of the end, with the first call's status.
TEST_F(EndInsideTheLog, BegunAgainInsideTheSaveSaysThePlayersCouldNotBeSaved) {
    EXPECT_EXIT(
        {
            startTheGame();
            g_ending = true;
            g_endAgainInsideTheSave = true;
            endGameNow("The game ends while its players are saved.", nullptr, 3);
        },
        ::testing::ExitedWithCode(3), "");
    expectRowsInTheFile({"The game ends while its players are saved.", lookInsideTheSave(0), kEndAgain,
                         "The players could not be saved."});
}

// The end's message waits for the player as long as the player takes: the end's bound (its alarm
// after 10 seconds) is off while it shows. Once it is answered the bound holds again: a call stuck
// for good after it (the time stamp of the log's last row, which the faults library holds for
// good) ends with the process by the alarm within the bound.
TEST_F(EndInsideTheLog, TheMessageWaitsForThePlayerAndTheRestKeepsItsBound) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            startTheGame();
            IPlatform::setMessageBoxHandler([](const std::string&, const std::string&) {
                // Read past the end's bound.
                std::this_thread::sleep_for(std::chrono::seconds(12));
                QOR_LOG_INFO("The player answered the end's message.");
                // The test's own bound: a minute, then a status that fails it.
                std::thread([] {
                    std::this_thread::sleep_for(std::chrono::seconds(60));
                    ::syscall(SYS_exit_group, 99);
                }).detach();
                qor_faults_plan("localtime:count=0:block=1");
            });
            endGameNow("The game ends with a message for the player.", "A message for the player.", 3);
        },
        ::testing::KilledBySignal(SIGALRM), "");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 12 + 10 + 30) << "the end outlived its bound after the message";
    const std::string text = logText();
    EXPECT_NE(text.find("The game ends with a message for the player."), std::string::npos) << text;
    EXPECT_NE(text.find("The player answered the end's message."), std::string::npos)
        << "the end's alarm came while the message waited for the player\n" << text;
}

// The end comes while the ending thread gathers rows in two buffers, one inside the other: their
// rows, which the buffers would have written as they closed, come first, the outer one's first.
TEST_F(EndInsideTheLog, AfterTheRowsTheEndingThreadsBuffersHold) {
    EXPECT_EXIT(
        {
            INSTANCE(Log)->init((m_temp.path() / "logs").string());
            QOR_LOG_INFO("A row before the buffers.");
            LogBuffer outer;
            QOR_LOG_INFO("A row the outer buffer holds.");
            LogBuffer inner;
            QOR_LOG_WARNING("A row the inner buffer holds.");
            endGameNow("The game ends with rows in its buffers.", nullptr, 3);
        },
        ::testing::ExitedWithCode(3), "");
    expectRowsInTheFile({"A row before the buffers.", "A row the outer buffer holds.", "A row the inner buffer holds.",
                         "The game ends with rows in its buffers."});
}

}  // namespace
