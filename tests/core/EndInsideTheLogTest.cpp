// The game's immediate end begun while the log's lock is held: by the ending thread itself (the
// end came from inside one of its rows) or by another thread that stopped for good holding it.
// The end's row and the log's last row reach the file and the process ends with its status,
// never with the end's alarm (SIGALRM after 10 s) or a hang. Each case runs in a child process
// (the end ends the process); the test clock, which the log calls under its lock when a run of
// repeated rows begins, is where the lock is held.
#include <gtest/gtest.h>

#include <semaphore.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "Core/Log/Log.h"
#include "Main/ImmediateEnd.h"
#include "Main/QORApplicationDescriptor.h"
#include "support/TestSupport.h"

using namespace QOREngine;
namespace fs = std::filesystem;

namespace {

sem_t g_lockHeld;

// The end's row, with what the file escapes (written as the log's other rows are).
const char* const kInsideTheRow = "The game ends from inside a row:  <a & b>\nthen   three blanks.";

// Ends the game from inside the row being written: on the thread that holds the lock.
std::chrono::steady_clock::time_point endFromInsideTheRow() {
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
    // The log's file in the test's folder.
    std::string logText() const {
        for (const auto& entry : fs::directory_iterator(m_temp.path() / "logs"))
            if (Log::isLogFileName(entry.path().filename().string())) return QORTest::readFile(entry.path());
        return std::string();
    }
    void expectEndedInTheFile(const std::string& row) const {
        const std::string text = logText();
        const size_t at = text.find(row), finished = text.find("Log finished.");
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_NE(finished, std::string::npos) << text;
        EXPECT_LT(at, finished) << text;
        const std::string footer = "</BODY></HTML>";
        EXPECT_TRUE(text.size() >= footer.size() && text.compare(text.size() - footer.size(), footer.size(), footer) == 0)
            << "the file is not whole HTML\n" << text;
    }

    QORTest::TempFolder m_temp{"qor-end-inside-log"};
};

TEST_F(EndInsideTheLog, OnTheThreadThatHoldsTheLock) {
    EXPECT_EXIT(
        {
            INSTANCE(Log)->init((m_temp.path() / "logs").string());
            Log::setClockForTests(&endFromInsideTheRow);
            // The second row equal to the first begins a run of repeated rows.
            QOR_LOG_INFO("A row that repeats.");
            QOR_LOG_INFO("A row that repeats.");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "");
    expectEndedInTheFile(Log::escape(kInsideTheRow));
}

TEST_F(EndInsideTheLog, WhileAnotherThreadHoldsTheLockForGood) {
    EXPECT_EXIT(
        {
            INSTANCE(Log)->init((m_temp.path() / "logs").string());
            ::sem_init(&g_lockHeld, 0, 0);
            Log::setClockForTests(&stopHoldingTheLock);
            std::thread([] {
                QOR_LOG_INFO("A row that repeats.");
                QOR_LOG_INFO("A row that repeats.");
            }).detach();
            while (::sem_wait(&g_lockHeld) != 0) {
            }
            endGameNow("The game ends while another thread holds the log.", nullptr, 3);
        },
        ::testing::ExitedWithCode(3), "");
    expectEndedInTheFile("The game ends while another thread holds the log.");
}

}  // namespace
