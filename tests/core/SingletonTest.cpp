/*
 * Exercises the lifecycle of Singleton: creation on first access, explicit destruction, revival
 * and destruction at process exit. Small managers count constructions and destructions in static
 * members, or append a letter to a file from their destructors. The in-process tests compare the
 * counters, while the exit test runs its accesses in a child process and reads the file back in
 * the parent. The counters and the file path are process-wide, so the expected counts assume no
 * earlier use of the same manager.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Core/Singleton.h"
#include "support/TestSupport.h"

using namespace QOREngine;

namespace {

// Test-only managers.
class SelfReferring : public Singleton<SelfReferring> {
public:
    // Static, so the counts outlive the instances they describe and can be read after
    // destroyInstance().
    static int s_constructed;
    static int s_destroyed;
    SelfReferring* m_seenFromInit = nullptr;
    bool m_initialised = false;

protected:
    SelfReferring() { ++s_constructed; }
    ~SelfReferring() override { ++s_destroyed; }
    void initSingleton() override {
        // Asks for the instance while it is still being initialised. The test expects this nested
        // call to return the same object without a second construction.
        m_seenFromInit = INSTANCE(SelfReferring);
        m_initialised = true;
    }
};
int SelfReferring::s_constructed = 0;
int SelfReferring::s_destroyed = 0;

class NeverUsed : public Singleton<NeverUsed> {
public:
    static int s_constructed;

protected:
    NeverUsed() { ++s_constructed; }
};
int NeverUsed::s_constructed = 0;

// Managers whose destructors write a letter to a file, to watch what happens at process exit.
std::string g_exitRecord;

// Append mode keeps the letters of earlier destructors: with truncation, "FF" would be read back
// as "F". The stream closes on return, so the letter is written out before the next destructor
// runs.
void record(char letter) {
    std::ofstream out(g_exitRecord, std::ios::app);
    out << letter;
}

class ExitFirst : public Singleton<ExitFirst> {
protected:
    ~ExitFirst() override { record('F'); }
};
class ExitSecond : public Singleton<ExitSecond> {
protected:
    ~ExitSecond() override {
        // A destructor that reaches its own accessor gets the object being destroyed.
        record(INSTANCE(ExitSecond) == this ? 'S' : '!');
    }
};

}  // namespace

TEST(Singleton, CreatedOnFirstUseAndPublishedBeforeInit) {
    // exists() has to come before the first INSTANCE() here, since that access creates the object.
    EXPECT_FALSE(Singleton<SelfReferring>::exists());
    SelfReferring* first = INSTANCE(SelfReferring);
    EXPECT_EQ(SelfReferring::s_constructed, 1);
    EXPECT_TRUE(first->m_initialised);
    EXPECT_EQ(first->m_seenFromInit, first) << "initSingleton sees the object being initialised";
    EXPECT_EQ(INSTANCE(SelfReferring), first);
    EXPECT_EQ(SelfReferring::s_constructed, 1);

    Singleton<SelfReferring>::destroyInstance();
    EXPECT_EQ(SelfReferring::s_destroyed, 1);
    EXPECT_TRUE(Singleton<SelfReferring>::m_isDestroyed);
    EXPECT_FALSE(Singleton<SelfReferring>::exists());

    // An access after destruction makes a fresh object; the flag stays set for shutdown code.
    SelfReferring* revived = INSTANCE(SelfReferring);
    EXPECT_EQ(SelfReferring::s_constructed, 2);
    EXPECT_TRUE(revived->m_initialised);
    EXPECT_TRUE(Singleton<SelfReferring>::m_isDestroyed);
    Singleton<SelfReferring>::destroyInstance();
    EXPECT_EQ(SelfReferring::s_destroyed, 2);
    Singleton<SelfReferring>::destroyInstance();  // nothing left to destroy
    EXPECT_EQ(SelfReferring::s_destroyed, 2);
}

// The class is touched only through exists(), so a count of 0 also shows that asking does not
// construct.
TEST(Singleton, NeverAccessedIsNeverConstructed) {
    EXPECT_FALSE(Singleton<NeverUsed>::exists());
    EXPECT_EQ(NeverUsed::s_constructed, 0);
}

// What happens at process exit, watched from a forked child process.
TEST(SingletonDeathTest, ProcessExitDestroysEachManagerOnce) {
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas capture nothing and reach the file through
        // g_exitRecord.
        void (*run)();
        const char* expected;
    } cases[] = {
        {"destroyed at exit, last first used first",
         [] {
             INSTANCE(ExitFirst);
             INSTANCE(ExitSecond);
         },
         "SF"},
        {"explicit destruction, then exit",
         [] {
             INSTANCE(ExitFirst);
             Singleton<ExitFirst>::destroyInstance();
         },
         "F"},
        {"explicit destruction, revival, then exit",
         [] {
             INSTANCE(ExitFirst);
             Singleton<ExitFirst>::destroyInstance();
             INSTANCE(ExitFirst);
         },
         "FF"},
        {"never accessed", [] {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QORTest::TempFolder folder("qor-singleton");
        // Set before the fork so that the child inherits the path and the parent can read the same
        // file afterwards. When no manager was accessed no file is written, and readFile() is
        // expected to give an empty string.
        g_exitRecord = (folder.path() / "exit.txt").string();
        EXPECT_EXIT(
            {
                c.run();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(QORTest::readFile(g_exitRecord), c.expected);
    }
}
