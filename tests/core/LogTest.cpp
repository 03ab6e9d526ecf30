#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "LogFile.h"
#include "Main/QORApplicationDescriptor.h"
#include "Utilities/DesktopOpener.h"
#include "Utilities/StorageFolder.h"
#include "support/TestSupport.h"
#include "support/faults/ThreadFaults.h"

using namespace QOREngine;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether text at pos matches a pattern: '#' any digit, '^' an upper-case letter, '~' a lower-case
// letter, '%' a space or 1 to 3; any other character stands for itself.
bool matchesAt(const std::string& text, size_t pos, const std::string& pattern) {
    if (pos + pattern.size() > text.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = text[pos + i];
        bool ok = false;
        switch (pattern[i]) {
            case '#': ok = c >= '0' && c <= '9'; break;
            case '^': ok = c >= 'A' && c <= 'Z'; break;
            case '~': ok = c >= 'a' && c <= 'z'; break;
            case '%': ok = c == ' ' || (c >= '1' && c <= '3'); break;
            default: ok = c == pattern[i]; break;
        }
        if (!ok) return false;
    }
    return true;
}

bool matchesWhole(const std::string& text, const std::string& pattern) {
    return text.size() == pattern.size() && matchesAt(text, 0, pattern);
}

bool containsPattern(const std::string& text, const std::string& pattern) {
    for (size_t pos = 0; pos + pattern.size() <= text.size(); ++pos)
        if (matchesAt(text, pos, pattern)) return true;
    return false;
}

std::vector<std::string> htmlNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;  // none where there is no folder
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> rowTexts(const LogFile::Parsed& file) {
    std::vector<std::string> texts;
    for (const LogFile::Row& row : file.rows) texts.push_back(row.text);
    return texts;
}

// Each test gets a fresh log (the singleton is destroyed after it) writing into its own folder.
class LogTest : public ::testing::Test {
protected:
    void TearDown() override {
        QORApplicationDescriptor::setActive(nullptr);
        Singleton<Log>::destroyInstance();
    }

    Log* log() { return INSTANCE(Log); }
    fs::path logFolder() const { return m_temp.path() / "logs"; }

    // Starts the log with its start-up rows held back, so the file holds only what the test writes.
    void initQuietly() {
        LogBuffer hold;
        log()->init(logFolder().string());
        hold.getContent();
    }

    std::string content() const { return QORTest::readFile(INSTANCE(Log)->getFileName()); }

    LogFile::Parsed parsed() const {
        LogFile::Parsed result = LogFile::parse(content());
        EXPECT_EQ(result.error, "");
        return result;
    }

    std::vector<std::string> texts() const { return rowTexts(parsed()); }

    QORTest::TempFolder m_temp{"qor-log"};
};

}  // namespace

TEST_F(LogTest, FreshFileIsExactlyHeaderAndFooter) {
    std::string startup;
    {
        LogBuffer hold;
        log()->init(logFolder().string());
        startup = hold.getContent();
    }
    const std::string name = fs::path(log()->getFileName()).filename().string();
    int year, month, day, hour, minute, second;
    ASSERT_EQ(std::sscanf(name.c_str(), "log-%4d-%2d-%2d-%2d-%2d-%2d.html", &year, &month, &day, &hour, &minute, &second),
              6)
        << name;
    EXPECT_TRUE(matchesWhole(name, "log-####-##-##-##-##-##.html")) << name;
    EXPECT_EQ(fs::path(log()->getFileName()).parent_path(), logFolder());
    EXPECT_EQ(content(), LogFile::header(day, month, year, hour, minute, second) + LogFile::kFooter);
    EXPECT_EQ(LogFile::kFooter.size(), 70u);

    EXPECT_TRUE(contains(startup, "Log.init('" + logFolder().string() + "')\n")) << startup;
    EXPECT_TRUE(contains(startup, "Creating storage folder '" + logFolder().string() + "'.\n")) << startup;
    EXPECT_TRUE(contains(startup, "Creating log file '" + log()->getFileName() + "'\n")) << startup;
    EXPECT_TRUE(containsPattern(startup, "Version build:^~~ %# ####   ##:##:##\n"))
        << startup;
}

TEST_F(LogTest, InitWritesTheSystemBlockThenTheVersionRow) {
    fs::create_directories(logFolder());
    testing::internal::CaptureStdout();
    log()->init(logFolder().string());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "Storage folder '" + logFolder().string() + "' exists.\n")) << out;

    const LogFile::Parsed file = parsed();
    ASSERT_EQ(file.rows.size(), 10u);
    const std::string line(118, '-');
    const char* labels[] = {"OS Version", "OS", "Computer", "Language", "Processor", "Memory", "Video"};
    EXPECT_EQ(file.rows[0].label, line);
    EXPECT_EQ(file.rows[0].text, "");
    for (int i = 0; i < 7; ++i) EXPECT_EQ(file.rows[1 + i].label, labels[i]);
    EXPECT_EQ(file.rows[8].label, line);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(file.rows[i].colour, "orange");
    EXPECT_EQ(file.rows[9].colour, "black");
    EXPECT_EQ(file.rows[9].label, "Info");
    EXPECT_EQ(file.rows[9].text.rfind("Version build:", 0), 0u);
    EXPECT_FALSE(contains(file.rows[1].text + file.rows[2].text, "<")) << "system texts are escaped";
}

TEST_F(LogTest, RowsOfEveryLevelFollowTheTemplate) {
    initQuietly();
    log()->allowDebug("resources", true);
    testing::internal::CaptureStdout();
    log()->error("E %d", 1);
    log()->warning("W %s", "two");
    log()->info("I a  b<c>&d\ne");
    log()->debug("resources", "D %.1f", 4.5);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "E 1\nW two\nI a  b<c>&d\ne\nD 4.5\n") << "stdout gets the plain text";

    const LogFile::Parsed file = parsed();
    ASSERT_EQ(file.rows.size(), 4u);
    const LogFile::Row expected[] = {
        {"", "red", "Error", "E 1"},
        {"", "blue", "Warning", "W two"},
        {"", "black", "Info", "I a &nbsp;b&lt;c&gt;&amp;d<BR/>\ne"},
        {"", "green", "Debug", "D 4.5"},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(file.rows[i].colour, expected[i].colour);
        EXPECT_EQ(file.rows[i].label, expected[i].label);
        EXPECT_EQ(file.rows[i].text, expected[i].text);
        EXPECT_TRUE(LogFile::isTime(file.rows[i].time)) << file.rows[i].time;
    }
}

TEST(LogEscape, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"a b", "a b"},
        {"a  b", "a &nbsp;b"},
        {"a   b", "a &nbsp; b"},
        {"a    b", "a &nbsp; &nbsp;b"},
        {"&", "&amp;"},
        {"<", "&lt;"},
        {">", "&gt;"},
        {"<&>", "&lt;&amp;&gt;"},
        {"&lt;", "&amp;lt;"},
        {"\n", "<BR/>\n"},
        {"x\n\ny", "x<BR/>\n<BR/>\ny"},
        {"if (a < b && c > d)  x", "if (a &lt; b &amp;&amp; c &gt; d) &nbsp;x"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Log::escape(c.in), c.out) << '"' << c.in << '"';
}

TEST_F(LogTest, RotationKeepsFourOldLogsAndOnlyTouchesLogFiles) {
    struct Case {
        int oldLogs;
        int deleted;
    } cases[] = {{6, 2}, {5, 1}, {4, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.oldLogs) + " old logs");
        Singleton<Log>::destroyInstance();
        fs::remove_all(logFolder());
        std::vector<std::string> old;
        for (int i = 0; i < c.oldLogs; ++i) {
            old.push_back("log-2001-01-0" + std::to_string(i + 1) + "-10-00-00.html");
            QORTest::writeFile(logFolder() / old.back(), "old");
        }
        const std::vector<std::string> others = {"notes.html", "index.html", "log-2001-01-01.txt", "zz.html"};
        for (const std::string& name : others) QORTest::writeFile(logFolder() / name, "keep");

        initQuietly();
        std::vector<std::string> expected(old.begin() + c.deleted, old.end());
        expected.insert(expected.end(), others.begin(), others.end());
        expected.push_back(fs::path(log()->getFileName()).filename().string());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(htmlNames(logFolder()), expected);
    }
}

namespace {

constexpr long kHour = 3600, kDay = 24 * kHour, kYear = 365 * kDay;

// What stands in the logs folder under a log's name.
enum class Entry {
    File,
    // A folder (something in it), which is no log.
    Folder,
    // A link to a file outside the logs folder, which the log leaves as it is.
    LinkOut,
};

// A log that was in the folder before the runs of a case.
struct EarlierLog {
    const char* label;
    long nameAt;     // the start its name gives, in seconds from now (local time)
    long writtenAt;  // its file's time, in seconds from now
    const char* name = nullptr;  // a name given whole instead
    long writtenNanos = 0;       // added to its file's time
    Entry entry = Entry::File;
};

struct CleanUpCase {
    const char* what;
    std::vector<EarlierLog> earlier;  // in the order their runs wrote them
    int runs;                         // the runs ("R1", "R2"...) made before the last start
    // The first run starts with the clock a year ahead (its file dated so), and the clock is set
    // right while it goes on.
    bool setRightWhileTheFirstRunGoesOn;
    long lastStartClock;            // the clock at the last start, in seconds from now
    std::vector<std::string> kept;  // the earlier logs and runs whose files the last start keeps
};
void PrintTo(const CleanUpCase& c, std::ostream* out) { *out << c.what; }

std::string logNameAt(std::time_t time) {
    struct tm parts {};
    localtime_r(&time, &parts);
    char name[64];
    std::snprintf(name, sizeof(name), "log-%04d-%02d-%02d-%02d-%02d-%02d.html", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return name;
}

// A link is followed: the file it names is dated.
void dateFile(const fs::path& path, std::time_t time, long nanos = 0) {
    const timespec times[2] = {{0, UTIME_OMIT}, {time, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path << ": " << std::strerror(errno);
}

// Which log a file is: an earlier one's label, a run's ("R1"...), or "this start". A folder's is
// the label inside it.
std::string labelOf(const fs::path& file) {
    const std::string content = QORTest::readFile(fs::is_directory(file) ? file / "label" : file);
    if (content.rfind("earlier ", 0) == 0) return content.substr(8);
    for (const LogFile::Row& row : LogFile::parse(content).rows)
        if (row.text.rfind("run ", 0) == 0) return "R" + row.text.substr(4);
    return "this start";
}

std::vector<std::string> labelsIn(const fs::path& folder) {
    std::vector<std::string> labels;
    for (const auto& entry : fs::directory_iterator(folder)) labels.push_back(labelOf(entry.path()));
    std::sort(labels.begin(), labels.end());
    return labels;
}

// The log's clock in a case: the system's, moved by this many seconds.
std::atomic<long> g_clockShift{0};
std::chrono::system_clock::time_point shiftedClock() {
    return std::chrono::system_clock::now() + std::chrono::seconds(g_clockShift.load());
}

void setClock(long shift) {
    g_clockShift = shift;
    Log::setWallClockForTests(shift != 0 ? &shiftedClock : nullptr);
}

// Two runs of a right clock, then four with the clock a year ahead, which date their names and
// files so.
std::vector<EarlierLog> yearAheadRuns() {
    return {{"P1", -2 * kDay, -2 * kDay + 600},
            {"P2", -kDay, -kDay + 600},
            {"A1", kYear - 4 * kHour, kYear - 4 * kHour + 600},
            {"A2", kYear - 3 * kHour, kYear - 3 * kHour + 600},
            {"A3", kYear - 2 * kHour, kYear - 2 * kHour + 600},
            {"A4", kYear - kHour, kYear - kHour + 600}};
}

class LogCleanUp : public LogTest, public ::testing::WithParamInterface<CleanUpCase> {
protected:
    void TearDown() override {
        setClock(0);
        LogTest::TearDown();
    }
};

}  // namespace

// Each start keeps the four logs written last, whatever their names say, and so always the log of
// the run just before it.
TEST_P(LogCleanUp, KeepsTheRunsWrittenLast) {
    const CleanUpCase& c = GetParam();
    const std::time_t now = std::time(nullptr);
    fs::create_directories(logFolder());
    const fs::path outside = m_temp.path() / "outside";
    for (const EarlierLog& earlier : c.earlier) {
        const std::string name = earlier.name ? earlier.name : logNameAt(now + earlier.nameAt);
        const std::string text = std::string("earlier ") + earlier.label;
        const fs::path file = logFolder() / name;
        switch (earlier.entry) {
            case Entry::File: QORTest::writeFile(file, text); break;
            case Entry::Folder: QORTest::writeFile(file / "label", text); break;
            case Entry::LinkOut:
                QORTest::writeFile(outside / name, text);
                fs::create_symlink(outside / name, file);
                break;
        }
        ASSERT_NO_FATAL_FAILURE(dateFile(file, now + earlier.writtenAt, earlier.writtenNanos));
    }
    std::string previous = c.earlier.back().label;
    for (int run = 1; run <= c.runs + 1; ++run) {
        SCOPED_TRACE("start " + std::to_string(run));
        const bool last = run == c.runs + 1;
        const bool aheadAtFirst = run == 1 && c.setRightWhileTheFirstRunGoesOn;
        setClock(last ? c.lastStartClock : aheadAtFirst ? kYear : 0);
        initQuietly();
        const std::vector<std::string> labels = labelsIn(logFolder());
        EXPECT_NE(std::find(labels.begin(), labels.end(), previous), labels.end())
            << "the log of the run just before, " << previous << ", is gone: " << testing::PrintToString(labels);
        if (last) {
            std::vector<std::string> expected = c.kept;
            expected.push_back("this start");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(labels, expected);
            // What a link names outside the folder is as it was: its time too.
            for (const EarlierLog& earlier : c.earlier) {
                if (earlier.entry != Entry::LinkOut) continue;
                const fs::path file = outside / (earlier.name ? earlier.name : logNameAt(now + earlier.nameAt));
                struct stat status {};
                ASSERT_EQ(::lstat(file.c_str(), &status), 0) << file;
                EXPECT_EQ(status.st_mtim.tv_sec, now + earlier.writtenAt) << file;
                EXPECT_EQ(status.st_mtim.tv_nsec, earlier.writtenNanos) << file;
                EXPECT_EQ(QORTest::readFile(file), std::string("earlier ") + earlier.label) << file;
            }
            break;
        }
        if (aheadAtFirst) {
            // The system's clock dates the file as the log's clock names it; then it is set right.
            dateFile(log()->getFileName(), now + kYear);
            setClock(0);
        }
        log()->info("run %d", run);
        Singleton<Log>::destroyInstance();
        previous = "R" + std::to_string(run);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, LogCleanUp,
    ::testing::Values(
        // Runs with a clock a year ahead date their names and files so; the runs after it was set
        // right have earlier names.
        CleanUpCase{"ClockAYearAheadThenSetRight",
                    yearAheadRuns(),
                    2, false, 0, {"A3", "A4", "R1", "R2"}},
        // The same, the clock set right while a run goes on: its later rows date its file
        // earlier than the logs of the runs before it, which are still dated ahead.
        CleanUpCase{"ClockAYearAheadSetRightWhileARunGoesOn",
                    yearAheadRuns(),
                    2, true, 0, {"A3", "A4", "R1", "R2"}},
        // A clock faked for the game alone: names a year ahead, files dated by the system.
        CleanUpCase{"NamesAYearAheadFilesOfTheRightTime",
                    {{"P1", -2 * kDay, -2 * kDay},
                     {"P2", -kDay, -kDay},
                     {"F1", kYear - 4 * kHour, -4 * kHour},
                     {"F2", kYear - 3 * kHour, -3 * kHour},
                     {"F3", kYear - 2 * kHour, -2 * kHour},
                     {"F4", kYear - kHour, -kHour}},
                    2, false, 0, {"F3", "F4", "R1", "R2"}},
        // Runs with a clock a year behind, before it is set right: the logs written before them
        // under the right clock are dated after them.
        CleanUpCase{"ClockAYearBehindThenSetRight",
                    {{"P1", kYear - 4 * kHour, kYear - 4 * kHour + 600},
                     {"P2", kYear - 3 * kHour, kYear - 3 * kHour + 600},
                     {"P3", kYear - 2 * kHour, kYear - 2 * kHour + 600},
                     {"P4", kYear - kHour, kYear - kHour + 600}},
                    2, false, kYear, {"P3", "P4", "R1", "R2"}},
        // The night summer time ends: the hour from 02:00 comes twice, and the second pass's
        // names sort among the first's. This start is at 02:12 of the second pass.
        CleanUpCase{"SummerTimeEndsAtNight",
                    {{"S1", 0, -52 * 60, "log-2026-10-25-02-20-00.html"},
                     {"S2", 0, -32 * 60, "log-2026-10-25-02-40-00.html"},
                     {"S3", 0, -22 * 60, "log-2026-10-25-02-50-00.html"},
                     {"S4", 0, -17 * 60, "log-2026-10-25-02-55-00.html"},
                     {"S5", 0, -7 * 60, "log-2026-10-25-02-05-00.html"},
                     {"S6", 0, -2 * 60, "log-2026-10-25-02-10-00.html"}},
                    0, false, 0, {"S3", "S4", "S5", "S6"}},
        // Files of one time go by their names; two runs in one second are told apart by "_02".
        CleanUpCase{"EqualTimesGoByName",
                    {{"E1", 0, -kHour, "log-2026-03-01-10-00-00.html"},
                     {"E2", 0, -kHour, "log-2026-03-01-10-00-00_02.html"},
                     {"E3", 0, -kHour, "log-2026-03-01-10-00-00_03.html"},
                     {"E4", 0, -kHour, "log-2026-03-01-10-00-01.html"},
                     {"E5", 0, -kHour, "log-2026-03-01-10-00-01_02.html"},
                     {"E6", 0, -kHour, "log-2026-03-01-10-00-02.html"}},
                    0, false, 0, {"E3", "E4", "E5", "E6"}},
        // Files written within one second go by the nanoseconds of their times, not their names.
        CleanUpCase{"TimesWithinOneSecondGoByTheirNanoseconds",
                    {{"N1", 0, -kHour, "log-2026-03-01-10-00-05.html", 100000000},
                     {"N2", 0, -kHour, "log-2026-03-01-10-00-04.html", 200000000},
                     {"N3", 0, -kHour, "log-2026-03-01-10-00-03.html", 300000000},
                     {"N4", 0, -kHour, "log-2026-03-01-10-00-02.html", 400000000},
                     {"N5", 0, -kHour, "log-2026-03-01-10-00-01.html", 500000000},
                     {"N6", 0, -kHour, "log-2026-03-01-10-00-00.html", 600000000}},
                    0, false, 0, {"N3", "N4", "N5", "N6"}},
        // Logs dated ahead, whose names do not give their order (a clock ahead and changed by
        // hand): dated back before the start, they keep the order they were written in.
        CleanUpCase{"LogsDatedAheadKeepTheirOrder",
                    {{"D1", 0, kYear - 6 * kHour, "log-2026-03-01-10-00-06.html"},
                     {"D2", 0, kYear - 5 * kHour, "log-2026-03-01-10-00-05.html"},
                     {"D3", 0, kYear - 4 * kHour, "log-2026-03-01-10-00-04.html"},
                     {"D4", 0, kYear - 3 * kHour, "log-2026-03-01-10-00-03.html"},
                     {"D5", 0, kYear - 2 * kHour, "log-2026-03-01-10-00-02.html"},
                     {"D6", 0, kYear - kHour, "log-2026-03-01-10-00-01.html"}},
                    1, false, 0, {"D4", "D5", "D6", "R1"}},
        // A folder named like a log is no log: it stays, and four logs are kept beside it.
        CleanUpCase{"AFolderNamedLikeALogIsNoneOfTheFour",
                    {{"L1", -6 * kHour, -6 * kHour},
                     {"L2", -5 * kHour, -5 * kHour},
                     {"L3", -4 * kHour, -4 * kHour},
                     {"L4", -3 * kHour, -3 * kHour},
                     {"L5", -2 * kHour, -2 * kHour},
                     {"L6", -kHour, -kHour},
                     {"folder", -30 * 60, -30 * 60, nullptr, 0, Entry::Folder}},
                    0, false, 0, {"L3", "L4", "L5", "L6", "folder"}},
        // A link named like a log to a file outside the folder, dated ahead: the file it names
        // is not dated back (nor removed).
        CleanUpCase{"ALinkToAFileOutsideTheFolderLeavesItAsItIs",
                    {{"P1", -3 * kHour, -3 * kHour},
                     {"P2", -2 * kHour, -2 * kHour},
                     {"P3", -kHour, -kHour},
                     {"link", kYear, kYear, nullptr, 0, Entry::LinkOut}},
                    0, false, 0, {"P1", "P2", "P3", "link"}}),
    [](const ::testing::TestParamInfo<CleanUpCase>& info) { return std::string(info.param.what); });

TEST_F(LogTest, TwoRunsInTheSameSecondKeepBothFiles) {
    initQuietly();
    const std::string first = log()->getFileName();
    Singleton<Log>::destroyInstance();
    initQuietly();
    const std::string second = log()->getFileName();
    if (fs::path(first).filename().string().substr(0, 23) != fs::path(second).filename().string().substr(0, 23))
        GTEST_SKIP() << "the clock moved on between the two runs";
    EXPECT_NE(first, second);
    EXPECT_LT(first, second) << "the later file sorts after the earlier one";
    EXPECT_EQ(LogFile::parse(QORTest::readFile(first)).error, "");
    EXPECT_EQ(LogFile::parse(QORTest::readFile(second)).error, "");
}

TEST_F(LogTest, BufferedRowsReachTheFileWhenTheBufferGoes) {
    initQuietly();
    log()->info("before");
    {
        LogBuffer outer;
        log()->info("outer 1");
        {
            LogBuffer inner;
            log()->warning("inner 1");
            log()->error("inner 2");
        }
        EXPECT_EQ(texts().size(), 1u) << "the inner rows moved into the outer buffer";
        log()->info("outer 2");
        testing::internal::CaptureStdout();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "outer 1\ninner 1\ninner 2\nouter 2\n");
    EXPECT_EQ(texts(), (std::vector<std::string>{"before", "outer 1", "inner 1", "inner 2", "outer 2"}));
}

TEST_F(LogTest, TakenBufferContentNeverReachesFileOrStdout) {
    initQuietly();
    std::string taken;
    testing::internal::CaptureStdout();
    {
        LogBuffer outer;
        log()->info("kept");
        {
            LogBuffer inner;
            log()->error("cause line 1");
            log()->info("cause\nline 2");
            taken = inner.getContent();
        }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(taken, "cause line 1\ncause\nline 2\n");
    EXPECT_EQ(out, "kept\n");
    EXPECT_EQ(texts(), std::vector<std::string>{"kept"});
}

TEST_F(LogTest, BufferOnOneThreadDoesNotCollectAnotherThreadsRows) {
    initQuietly();
    std::string taken;
    {
        LogBuffer mine;
        log()->info("main thread");
        std::thread([this] { log()->info("loader thread"); }).join();
        EXPECT_EQ(texts(), std::vector<std::string>{"loader thread"});
        taken = mine.getContent();
    }
    EXPECT_EQ(taken, "main thread\n");
}

TEST_F(LogTest, ConcurrentWritersNeverInterleaveRows) {
    initQuietly();
    constexpr int kThreads = 4, kRows = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kRows; ++i) {
                if (i % 10 == 0) {
                    LogBuffer block;
                    log()->info("thread %d block %d a", t, i);
                    log()->info("thread %d block %d b", t, i);
                } else {
                    log()->warning("thread %d row %d", t, i);
                }
            }
        });
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> rows = texts();
    EXPECT_EQ(rows.size(), static_cast<size_t>(kThreads * (kRows + kRows / 10)));
    std::set<std::string> unique(rows.begin(), rows.end());
    EXPECT_EQ(unique.size(), rows.size());
}

TEST_F(LogTest, DebugCategoryIsWrittenOnlyWhileAllowed) {
    initQuietly();
    EXPECT_FALSE(log()->isDebugAllowed("text"));
    log()->debug("text", "hidden 1");
    log()->allowDebug("text", true);
    EXPECT_TRUE(log()->isDebugAllowed("text"));
    log()->debug("text", "shown");
    log()->debug("resources", "other category");
    QOR_LOG_DEBUG("text", "through the macro %d", 2);
    log()->allowDebug("text", false);
    log()->debug("text", "hidden 2");
    EXPECT_EQ(texts(), (std::vector<std::string>{"shown", "through the macro 2"}));
}

TEST_F(LogTest, ScriptFunctionsPrintPercentSignsAsTheyAre) {
    initQuietly();
    scriptWriteDebug("quests", "hidden %s");
    scriptAllowDebug("quests", true);
    scriptWriteDebug("quests", "debug 100% %d");
    scriptWriteInfo("info %s %n");
    scriptWriteWarning("warning 50%");
    scriptWriteError("error %%");
    scriptAllowDebug("quests", false);
    scriptWriteDebug("quests", "hidden again");
    const LogFile::Parsed file = parsed();
    ASSERT_EQ(file.rows.size(), 4u);
    const char* expected[][2] = {
        {"Debug", "debug 100% %d"}, {"Info", "info %s %n"}, {"Warning", "warning 50%"}, {"Error", "error %%"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(file.rows[i].label, expected[i][0]);
        EXPECT_EQ(file.rows[i].text, expected[i][1]);
    }
}

TEST_F(LogTest, LoggingSwitchedOffWritesNothing) {
    QORApplicationDescriptor descriptor;
    descriptor.m_loggingEnabled = false;
    QORApplicationDescriptor::setActive(&descriptor);
    testing::internal::CaptureStdout();
    log()->init(logFolder().string());
    log()->error("nothing");
    {
        LogBuffer buffer;
        log()->info("nothing either");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fs::exists(logFolder()));
    EXPECT_EQ(log()->getFileName(), "");
}

TEST_F(LogTest, AssertionRowsNameExpressionFileLineAndFunction) {
    LogBuffer buffer;
    const int line = __LINE__ + 1;
    QOR_ASSERT(1 + 1 == 3);
    EXPECT_TRUE(QOR_CHECK(2 > 1));
    EXPECT_FALSE(QOR_CHECK(2 < 1));
    const std::string text = buffer.getContent();
    EXPECT_EQ(text.rfind("ASSERTION FAILED - (1 + 1 == 3)\n<br>" + std::string(__FILE__) + " (" + std::to_string(line) +
                             ") ",
                         0),
              0u)
        << text;
    EXPECT_TRUE(contains(text, "TestBody")) << text;
    EXPECT_TRUE(contains(text, "ASSERTION FAILED - (2 < 1)")) << text;
    EXPECT_FALSE(contains(text, "(2 > 1)")) << text;
}

TEST_F(LogTest, LongMessageIsCutToTheFormatBuffer) {
    LogBuffer buffer;
    const std::string longText(Log::kFormatBufferSize + 500, 'x');
    log()->info("%s", longText.c_str());
    EXPECT_EQ(buffer.getContent(), std::string(Log::kFormatBufferSize - 1, 'x') + "\n");
}

TEST_F(LogTest, BufferDestroyedOutOfOrderIsReportedAndLeavesNoDanglingBuffer) {
    initQuietly();
    auto* outer = new LogBuffer();
    auto* inner = new LogBuffer();
    log()->info("inner row");
    delete outer;  // not the innermost one
    delete inner;
    log()->info("after");
    const std::vector<std::string> rows = texts();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "after");
    bool reported = false;
    for (const std::string& row : rows) reported = reported || contains(row, "(INSTANCE(Log)-&gt;m_buffer == this)");
    EXPECT_TRUE(reported);
}

// A log whose file cannot be made says so, with the reason its folder gave (the file's own
// creation would only find no folder), on standard output and on standard errors.
TEST_F(LogTest, UnwritableFolderKeepsRowsOnStdout) {
    QORTest::writeFile(m_temp.path() / "blocker", "a file where the folder should be");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string folder = (m_temp.path() / "blocker" / "logs").string();
    log()->init(folder);
    log()->info("still printed");
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "LOG OPENING ERROR:  ")) << out;
    EXPECT_TRUE(contains(out, "still printed\n")) << out;
    const std::string row = "' cannot be made: its folder cannot be made (Not a directory). The log goes to standard "
                            "output only.\n";
    EXPECT_TRUE(contains(out, "The log file '" + folder + "/log-") && contains(out, row)) << out;
    EXPECT_TRUE(contains(errors, "The log file '" + folder + "/log-") && contains(errors, row)) << errors;
}

// A stand-in for xdg-open, first in PATH while it lives: it records its argument count and its
// first argument.
class RecordingXdgOpen {
public:
    explicit RecordingXdgOpen(const fs::path& folder) : m_record(folder / "xdg-open-args.txt") {
        const fs::path bin = folder / "bin";
        QORTest::writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$QOR_TEST_XDG_RECORD.tmp\"\n"
                                             "mv \"$QOR_TEST_XDG_RECORD.tmp\" \"$QOR_TEST_XDG_RECORD\"\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin.string() + ":" + m_oldPath).c_str(), 1);
        setenv("QOR_TEST_XDG_RECORD", m_record.c_str(), 1);
    }
    ~RecordingXdgOpen() {
        setenv("PATH", m_oldPath.c_str(), 1);
        unsetenv("QOR_TEST_XDG_RECORD");
    }
    // What the program recorded, once it did (empty after a minute without).
    std::string record() const {
        QORTest::waitUntil([this] { return fs::exists(m_record); }, 60);
        return QORTest::readFile(m_record);
    }

private:
    fs::path m_record;
    std::string m_oldPath;
};

// The log file is opened through the desktop opener (xdg-open) with the path as one argument:
// quotes, blanks and shell syntax in the folder name reach it unchanged and run nothing.
TEST_F(LogTest, TheDesktopOpenerPassesTheLogPathAsOneArgument) {
    const fs::path folder = m_temp.path() / "it's \"odd\"; touch pwned; $(touch pwned2) & `id`";
    {
        LogBuffer hold;
        log()->init(folder.string());
        hold.getContent();
    }
    std::string record;
    {
        RecordingXdgOpen opener(m_temp.path());
        EXPECT_TRUE(openWithDesktop(log()->getFileName()));
        record = opener.record();
    }
    EXPECT_EQ(record, "1\n" + log()->getFileName() + "\n");
    EXPECT_FALSE(fs::exists(m_temp.path() / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

// Without a thread to wait for its end (a process limit, a full process table), the program is
// started all the same, with a warning row.
TEST_F(LogTest, TheDesktopOpenerStartsTheProgramEvenWithoutAThreadToWaitForIt) {
    initQuietly();
    std::string record, rows;
    long refused = 0;
    {
        RecordingXdgOpen opener(m_temp.path());
        LogBuffer buffer;
        ASSERT_EQ(1, QORTest::planThreadFaults("thread:path=test_core:nth=1:errno=EAGAIN"));
        EXPECT_TRUE(openWithDesktop(log()->getFileName()));
        refused = qor_faults_injected();
        qor_faults_plan("");
        rows = buffer.getContent();
        record = opener.record();
    }
    ASSERT_EQ(refused, 1) << "the waiting thread's start was not refused";
    EXPECT_EQ(record, "1\n" + log()->getFileName() + "\n");
    EXPECT_TRUE(contains(rows, "No thread could be had to wait for 'xdg-open' (Resource temporarily unavailable); it "
                               "runs all the same."))
        << rows;
}

TEST_F(LogTest, DestructionWritesTheFinishedRow) {
    initQuietly();
    const std::string fileName = log()->getFileName();
    Singleton<Log>::destroyInstance();
    const LogFile::Parsed file = LogFile::parse(QORTest::readFile(fileName));
    EXPECT_EQ(file.error, "");
    ASSERT_FALSE(file.rows.empty());
    EXPECT_EQ(file.rows.back().text, "Log finished.");
}

// A handler that fails every frame writes its row once, then one count of the copies.
TEST_F(LogTest, IdenticalConsecutiveRowsAreFoldedIntoARepeatCount) {
    initQuietly();
    const size_t emptySize = content().size();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 10000; ++i) log()->error("handler failed: %s", "attempt to index a nil value");
    log()->warning("handler failed: attempt to index a nil value");  // another level: another row
    log()->info("next");
    log()->info("next");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(texts(), (std::vector<std::string>{"handler failed: attempt to index a nil value", "repeated 9999 times",
                                                 "handler failed: attempt to index a nil value", "next"}));
    EXPECT_EQ(parsed().rows[1].label, "Error");
    EXPECT_LT(content().size(), emptySize + 2000);
    EXPECT_EQ(out, "handler failed: attempt to index a nil value\nrepeated 9999 times\n"
                   "handler failed: attempt to index a nil value\nnext\n");
    // The count still pending is written when the log ends.
    const std::string fileName = log()->getFileName();
    Singleton<Log>::destroyInstance();
    const LogFile::Parsed file = LogFile::parse(QORTest::readFile(fileName));
    EXPECT_EQ(file.error, "");
    ASSERT_GE(file.rows.size(), 3u);
    EXPECT_EQ(file.rows[file.rows.size() - 3].text, "next");
    EXPECT_EQ(file.rows[file.rows.size() - 2].text, "repeated 1 time");
    EXPECT_EQ(file.rows.back().text, "Log finished.");
}

// The file is opened once: rows keep reaching it after it was renamed under the running game.
TEST_F(LogTest, TheFileStaysOpenBetweenRows) {
    initQuietly();
    log()->info("first");
    const fs::path moved = m_temp.path() / "moved.html";
    fs::rename(log()->getFileName(), moved);
    log()->info("second");
    const LogFile::Parsed file = LogFile::parse(QORTest::readFile(moved));
    EXPECT_EQ(file.error, "");
    ASSERT_EQ(file.rows.size(), 2u);
    EXPECT_EQ(file.rows[1].text, "second");
    EXPECT_FALSE(fs::exists(log()->getFileName()));
}

namespace {

enum class Goes {
    FileRemoved,
    FolderRemoved,
    FolderMovedAway,
    // Moved away and another folder made at its place.
    FolderReplaced,
    // The log in the game's own folder, which was renamed; then the file removed where it is now.
    GameFolderMovedThenFileRemoved,
};
// What makes the log look at its file after it went: a row a second later, a row after something
// else asked for a look at once, or the log's end.
enum class Seen { ByARowASecondLater, ByARowWhenAsked, ByTheLogsEnd };

struct GoneCase {
    const char* name;
    Goes goes;
    Seen seen;
    // The disk full (a file-size limit) as the log looks: the rows so far cannot be copied.
    bool full = false;
    // Calls made to fail as the log looks (see Faults.h; %s: the log's folder), or none.
    const char* faults = "";
    // The wall clock set back an hour before the file goes: the looks go on once a second of the
    // clock as it reads now.
    bool clockSetBack = false;
};
void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

// The log's wall clock, standing still where the test puts it.
std::chrono::system_clock::time_point g_stillClock;

class LogOnAStillClock : public LogTest {
protected:
    void SetUp() override {
        g_stillClock = std::chrono::system_clock::now();
        Log::setWallClockForTests([] { return g_stillClock; });
    }
    void TearDown() override {
        LogTest::TearDown();
        Log::setWallClockForTests(nullptr);
        GameFolder::set("");
    }
};

class LogFileGone : public LogOnAStillClock, public ::testing::WithParamInterface<GoneCase> {};

}  // namespace

// The log looks at its file now and then, not at each row: the rows written between the file's
// going and the look went to the file gone, and the new file holds them with all the rest of the
// run (its header too), the row saying why after them.
TEST_P(LogFileGone, TheNewFileHoldsTheWholeRunTheRowsWrittenToTheOldOneToo) {
    const GoneCase& c = GetParam();
    fs::path logs = logFolder();
    const fs::path game = m_temp.path() / "game";
    if (c.goes == Goes::GameFolderMovedThenFileRemoved) {
        fs::create_directory(game);
        GameFolder::set(fs::canonical(game).string());
        LogBuffer hold;
        log()->init(FolderPlace::inGameFolder("logs/"));
        hold.getContent();
        logs = fs::canonical(game) / "logs";
    } else {
        initQuietly();
    }
    if (c.clockSetBack) g_stillClock -= std::chrono::hours(1);
    const std::string wide(2000, 'x');
    log()->info("before it went %s", wide.c_str());
    std::string old = log()->getFileName();
    const LogFile::Parsed begun = parsed();
    switch (c.goes) {
        case Goes::FileRemoved: ASSERT_TRUE(fs::remove(old)); break;
        case Goes::FolderRemoved: ASSERT_GT(fs::remove_all(logs), 0u); break;
        case Goes::FolderMovedAway: fs::rename(logs, m_temp.path() / "moved"); break;
        case Goes::FolderReplaced:
            fs::rename(logs, m_temp.path() / "moved");
            fs::create_directory(logs);
            break;
        case Goes::GameFolderMovedThenFileRemoved:
            fs::rename(game, m_temp.path() / "game moved");
            logs = fs::canonical(m_temp.path() / "game moved") / "logs";
            old = log()->getFileName();
            ASSERT_EQ(fs::path(old).parent_path(), logs);
            ASSERT_TRUE(fs::remove(old));
            break;
    }
    // Within the second: written to the file gone.
    log()->info("after it went");
    log()->warning("and again %s", wide.c_str());
    std::vector<std::string> expected = {"before it went " + wide, "after it went", "and again " + wide};
    {
        // Room for a fresh file and a few rows, not for the rows so far.
        std::unique_ptr<QORTest::ScopedFileSizeLimit> full;
        if (c.full) full = std::make_unique<QORTest::ScopedFileSizeLimit>(4000);
        char plan[512];
        std::snprintf(plan, sizeof(plan), c.faults, logs.c_str());
        ASSERT_EQ(qor_faults_plan(plan), 1);
        switch (c.seen) {
            case Seen::ByARowASecondLater:
                g_stillClock += std::chrono::seconds(1);
                log()->info("looked");
                break;
            case Seen::ByARowWhenAsked:
                log()->lookAtFolderAtNextRow();
                log()->info("looked");
                break;
            case Seen::ByTheLogsEnd:
                Singleton<Log>::destroyInstance();
                break;
        }
        // The calls planned to fail were made.
        EXPECT_EQ(qor_faults_injected(), *c.faults ? 1 : 0);
        qor_faults_plan("");
    }
    Singleton<Log>::destroyInstance();

    const std::vector<std::string> names = htmlNames(logs);
    ASSERT_EQ(names.size(), 1u);
    const std::string now = (logs / names[0]).string();
    const LogFile::Parsed file = LogFile::parse(QORTest::readFile(now));
    ASSERT_EQ(file.error, "");
    if (c.full) expected.clear();
    const bool folderWent = c.goes == Goes::FolderMovedAway || c.goes == Goes::FolderReplaced;
    expected.push_back(Log::escape(
        (folderWent ? "The log's folder '" + logs.string() +
                          "' was moved or removed while the game runs, with the log file '" + old + "' in it"
                    : "The log file '" + old + "' was removed while the game runs") +
        ": the log goes on in a new file, '" + now + "'" +
        (c.full ? ", without its rows so far, which could not be copied into it (File too large)" : "") + "."));
    if (c.seen != Seen::ByTheLogsEnd) expected.push_back("looked");
    expected.push_back("Log finished.");
    EXPECT_EQ(rowTexts(file), expected);
    // The run's own header, begun when the run began (a fresh one where nothing could be copied).
    if (!c.full)
        EXPECT_EQ(std::vector<int>({file.year, file.month, file.day, file.hour, file.minute, file.second}),
                  std::vector<int>({begun.year, begun.month, begun.day, begun.hour, begun.minute, begun.second}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LogFileGone,
    ::testing::Values(GoneCase{"FileRemovedSeenByARowASecondLater", Goes::FileRemoved, Seen::ByARowASecondLater},
                      GoneCase{"FolderRemovedSeenByARowASecondLater", Goes::FolderRemoved, Seen::ByARowASecondLater},
                      GoneCase{"FolderMovedAwaySeenByARowASecondLater", Goes::FolderMovedAway,
                               Seen::ByARowASecondLater},
                      GoneCase{"FolderRemovedSeenByARowWhenAsked", Goes::FolderRemoved, Seen::ByARowWhenAsked},
                      GoneCase{"FileRemovedSeenByTheLogsEnd", Goes::FileRemoved, Seen::ByTheLogsEnd},
                      GoneCase{"FolderMovedAwaySeenByTheLogsEnd", Goes::FolderMovedAway, Seen::ByTheLogsEnd},
                      GoneCase{"FileRemovedWithTheDiskFull", Goes::FileRemoved, Seen::ByARowASecondLater, true},
                      GoneCase{"FolderReplacedByAnotherSeenByARowASecondLater", Goes::FolderReplaced,
                               Seen::ByARowASecondLater},
                      GoneCase{"FileRemovedAfterTheGameFolderMoved", Goes::GameFolderMovedThenFileRemoved,
                               Seen::ByARowASecondLater},
                      // The new file on another file system, which the kernel does not copy to.
                      GoneCase{"FileRemovedWhereTheKernelCannotCopy", Goes::FileRemoved, Seen::ByARowASecondLater,
                               false, "copy:path=%s:count=0:errno=EXDEV"},
                      GoneCase{"FileRemovedAfterTheClockWasSetBack", Goes::FileRemoved, Seen::ByARowASecondLater,
                               false, "", true}),
    QORTest::caseName);

// A file gone whose folder cannot be made again (a plain file in its place) is tried again at each
// look, once a second; the rows go to standard output only meanwhile, one row saying so; the first
// look that can make it starts a new file with a row saying what happened, and the row that made
// the look follows, whole.
TEST_F(LogOnAStillClock, AFileThatCannotBeMadeAgainIsTriedAgainEachSecondAndSaidOnce) {
    initQuietly();
    log()->info("before it went");
    const std::string old = log()->getFileName();
    ASSERT_GT(fs::remove_all(logFolder()), 0u);
    QORTest::writeFile(logFolder(), "a file in the folder's place");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int second = 1; second <= 3; ++second) {
        g_stillClock += std::chrono::seconds(1);
        log()->info("lost %d", second);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(fs::remove(logFolder()));
    g_stillClock += std::chrono::seconds(1);
    log()->info("found again");
    Singleton<Log>::destroyInstance();

    const std::string noFile = "The log file '" + old + "' was removed while the game runs, and no new one can be made (";
    EXPECT_EQ(QORTest::countOf(out, noFile), 1) << out;
    EXPECT_EQ(QORTest::countOf(errors, noFile), 1) << errors;
    EXPECT_TRUE(contains(out, "): the log goes to standard output only until one can be.\nlost 1\nlost 2\nlost 3\n"))
        << out;
    const std::vector<std::string> names = htmlNames(logFolder());
    ASSERT_EQ(names.size(), 1u);
    const std::string now = (logFolder() / names[0]).string();
    const LogFile::Parsed file = LogFile::parse(QORTest::readFile(now));
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(rowTexts(file),
              (std::vector<std::string>{Log::escape("The log file '" + old +
                                                    "' went while the game runs, and no new one could be made until "
                                                    "now: the log goes on in a new file, '" + now + "'."),
                                        "found again", "Log finished."}));
}

// The engine's own markup in assertion rows stays markup in the file; the message is escaped.
TEST_F(LogTest, AssertionMarkupIsKeptAndTheMessageEscaped) {
    initQuietly();
    reportAssertion("a < b && c", "file<1>.cpp", 7, "void f<int>()");
    const std::vector<std::string> rows = texts();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "ASSERTION FAILED - (a &lt; b &amp;&amp; c)\n<br>file&lt;1&gt;.cpp (7) void f&lt;int&gt;()");
}

namespace {

struct SentRow {
    std::string label;
    std::string text;
    bool operator==(const SentRow& other) const { return label == other.label && text == other.text; }
};

void send(Log* log, const SentRow& row) {
    if (row.label == "Error") log->error("%s", row.text.c_str());
    else if (row.label == "Warning") log->warning("%s", row.text.c_str());
    else log->info("%s", row.text.c_str());
}

// The rows a file stands for: each count row replaced by the copies it counts ("repeated N
// times": the row before it; "the last P rows repeated N times": the P rows before it).
std::vector<SentRow> expand(const std::vector<LogFile::Row>& rows) {
    std::vector<SentRow> result;
    for (const LogFile::Row& row : rows) {
        unsigned long long period = 1, copies = 0;
        char tail[16] = "";
        if (std::sscanf(row.text.c_str(), "repeated %llu tim%15s", &copies, tail) == 2 ||
            std::sscanf(row.text.c_str(), "the last %llu rows repeated %llu tim%15s", &period, &copies, tail) == 3) {
            EXPECT_LE(period, result.size()) << row.text;
            if (period > result.size()) return result;
            const std::vector<SentRow> group(result.end() - long(period), result.end());
            for (unsigned long long i = 0; i < copies; ++i) result.insert(result.end(), group.begin(), group.end());
        } else {
            result.push_back({row.label, row.text});
        }
    }
    return result;
}

}  // namespace

// A failing handler writes its error and the assertion after it every frame: the pair is written
// until it has come twice, then only counted; the count row takes the pair's most severe level.
TEST_F(LogTest, ARepeatingGroupOfRowsIsFoldedIntoOneCount) {
    initQuietly();
    const size_t emptySize = content().size();
    testing::internal::CaptureStdout();
    log()->info("frame 0");
    for (int frame = 0; frame < 5000; ++frame) {
        log()->warning("Lua error: attempt to index a nil value\nstack:\n  Handlers.lua:12: in onUpdate");
        log()->error("ASSERTION FAILED - (success)");
    }
    log()->info("next");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string lua = "Lua error: attempt to index a nil value\nstack:\n  Handlers.lua:12: in onUpdate";
    const std::string luaInFile = "Lua error: attempt to index a nil value<BR/>\nstack:<BR/>\n &nbsp;Handlers.lua:12: in onUpdate";
    const std::string assertion = "ASSERTION FAILED - (success)";
    EXPECT_EQ(texts(), (std::vector<std::string>{"frame 0", luaInFile, assertion, luaInFile,
                                                 "the last 2 rows repeated 4998 times", assertion, "next"}));
    EXPECT_EQ(parsed().rows[4].label, "Error");
    EXPECT_LT(content().size(), emptySize + 4000);
    EXPECT_EQ(out, "frame 0\n" + lua + "\n" + assertion + "\n" + lua + "\nthe last 2 rows repeated 4998 times\n" +
                       assertion + "\nnext\n");
}

// Whatever the rows, the file stands for every one of them in order: expanding its counts gives
// them back. Random streams of groups of 1 to 16 rows repeated 1 to 30 times, of all levels.
TEST_F(LogTest, ExpandingTheCountsGivesBackEveryRowInOrder) {
    const char* const labels[] = {"Error", "Warning", "Info"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Singleton<Log>::destroyInstance();
        fs::remove_all(logFolder());
        initQuietly();
        std::mt19937 random(seed);
        std::vector<SentRow> sent;
        while (sent.size() < 3000) {
            std::vector<SentRow> group(1 + random() % Log::kMaxRepeatPeriod);
            for (SentRow& row : group) row = {labels[random() % 3], "row " + std::to_string(random() % 6)};
            const unsigned copies = 1 + random() % 30;
            for (unsigned i = 0; i < copies; ++i)
                for (const SentRow& row : group) {
                    sent.push_back(row);
                    send(log(), row);
                }
        }
        log()->info("end");
        sent.push_back({"Info", "end"});
        const std::vector<LogFile::Row> rows = parsed().rows;
        EXPECT_EQ(expand(rows), sent);
        EXPECT_LT(rows.size(), sent.size() / 5);
    }
}

// While copies go on, their count is written at least once a minute, so a game that runs on
// (or is killed) still shows how often the row came.
TEST_F(LogTest, CopiesThatGoOnAreCountedOnceAMinute) {
    static std::chrono::steady_clock::time_point s_now;
    s_now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    Log::setClockForTests([] { return s_now; });
    initQuietly();
    std::vector<size_t> countsSeenAt;
    for (int second = 1; second <= 130; ++second) {
        s_now += std::chrono::seconds(1);
        log()->error("tick failed");
        if (texts().size() > 1 + countsSeenAt.size()) countsSeenAt.push_back(second);
    }
    log()->info("end");
    Log::setClockForTests(nullptr);
    EXPECT_EQ(texts(), (std::vector<std::string>{"tick failed", "repeated 61 times", "repeated 60 times",
                                                 "repeated 8 times", "end"}));
    EXPECT_EQ(countsSeenAt, (std::vector<size_t>{62, 122}));
}

// Past the size limit one row says so; later rows are only counted by level, and the counts are
// written when the log ends. stdout gets the same rows. With a file the limit is the file's size,
// without one the size of what stdout got.
TEST_F(LogTest, PastTheSizeLimitRowsAreOnlyCountedUntilTheLogEnds) {
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "with a file" : "stdout only");
        Singleton<Log>::destroyInstance();
        fs::remove_all(m_temp.path() / "out");
        constexpr uint64_t kLimit = 64 * 1024;
        log()->setSizeLimit(kLimit);
        if (withFile) initQuietly();
        const fs::path outPath = m_temp.path() / "out";
        testing::internal::CaptureStdout();
        int counts[3] = {0, 0, 0};
        for (int i = 0; i < 3000; ++i) {
            const std::string text = "distinct row " + std::to_string(i) + " " + std::string(100, 'x');
            const int level = i % 7 == 0 ? 1 : i % 5 == 0 ? 2 : 0;
            ++counts[level];
            send(log(), {level == 0 ? "Error" : level == 1 ? "Warning" : "Info", text});
        }
        const std::string fileName = log()->getFileName();
        const uint64_t sizeBeforeEnd = withFile ? fs::file_size(fileName) : 0;
        Singleton<Log>::destroyInstance();
        const std::string out = testing::internal::GetCapturedStdout();

        const std::string notice = "The log reached its size limit of 65536 bytes: the rows that follow are only "
                                   "counted, and the counts are written when the game closes.";
        // Lines of the rows written before the limit, the notice, the counts and the last row.
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(out.substr(start, end - start));
        ASSERT_GE(lines.size(), 4u);
        const size_t written = lines.size() - 3;
        EXPECT_EQ(lines[written], notice);
        EXPECT_EQ(lines.back(), "Log finished.");
        int unwritten[3] = {counts[0], counts[1], counts[2]};
        for (size_t i = 0; i < written; ++i) {
            const int index = std::stoi(lines[i].substr(std::strlen("distinct row ")));
            EXPECT_EQ(index, int(i));
            --unwritten[index % 7 == 0 ? 1 : index % 5 == 0 ? 2 : 0];
        }
        EXPECT_EQ(lines[written + 1], std::to_string(3000 - written) + " rows past the log's size limit not written: " +
                                          std::to_string(unwritten[0]) + " Error, " + std::to_string(unwritten[1]) +
                                          " Warning, " + std::to_string(unwritten[2]) + " Info, 0 Debug, 0 other.");
        if (withFile) {
            EXPECT_LE(sizeBeforeEnd, kLimit + 1024);
            EXPECT_GT(sizeBeforeEnd, kLimit - 1024);
            const LogFile::Parsed file = LogFile::parse(QORTest::readFile(fileName));
            EXPECT_EQ(file.error, "");
            ASSERT_EQ(file.rows.size(), written + 3);
            EXPECT_EQ(file.rows[written].text, notice);
            EXPECT_EQ(file.rows[written].label, "Error");
            EXPECT_EQ(file.rows.back().text, "Log finished.");
        } else {
            EXPECT_LE(out.size(), kLimit + 1024);
            EXPECT_GT(out.size(), kLimit - 1024);
        }
    }
}

// On a full disk (here: a file-size limit, whose writes fail as a full disk's do) the rows stay
// on stdout, one row says the file cannot be written, and the file stays whole HTML holding what
// fitted; with room again the rows reach it once more, right after the last that fitted.
TEST_F(LogTest, AFullDiskLeavesTheFileWholeAndRowsGoOnWhenThereIsRoomAgain) {
    initQuietly();
    log()->info("before");
    const uintmax_t sizeBefore = fs::file_size(log()->getFileName());
    testing::internal::CaptureStdout();
    {
        // Room for one more row and a bit of the next.
        QORTest::ScopedFileSizeLimit full(sizeBefore + 480);
        for (int i = 0; i < 6; ++i) log()->warning("while full %d", i);
    }
    log()->info("room again");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "while full 0\nwhile full 1\nLOG WRITING ERROR:  27\nwhile full 2\nwhile full 3\nwhile full 4\n"
                   "while full 5\nroom again\n");
    EXPECT_EQ(texts(), (std::vector<std::string>{"before", "while full 0", "room again"}));
    EXPECT_EQ(content().find('\0'), std::string::npos);
}

// The disk fills up in the middle of a long row: the part of it that got in is cut off again, so
// that once there is room the file ends with its closing rows and nothing after them (the part
// was longer than all the rows that follow).
TEST_F(LogTest, ARowCutByAFullDiskLeavesNothingAfterTheClosingRows) {
    initQuietly();
    log()->info("before");
    const std::string fileName = log()->getFileName();
    const uintmax_t sizeBefore = fs::file_size(fileName);
    // 8000 bytes in the file (each '<' written as "&lt;"), 2000 on stdout: the limit, which holds
    // for every file of the process, leaves the captured stdout alone.
    const std::string longText(2000, '<');
    testing::internal::CaptureStdout();
    {
        QORTest::ScopedFileSizeLimit full(sizeBefore + 4000);
        log()->warning("%s", longText.c_str());
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"before"}));
    log()->info("room again");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, longText + "\nLOG WRITING ERROR:  27\nroom again\n");
    Singleton<Log>::destroyInstance();
    const LogFile::Parsed file = LogFile::parse(QORTest::readFile(fileName));
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(rowTexts(file), (std::vector<std::string>{"before", "room again", "Log finished."}));
}

// Writes that fail again after the file could be written once more: the new streak is told on
// stdout as the first was (each streak once).
TEST_F(LogTest, AStreakOfFailedWritesAfterARecoveryIsToldAgain) {
    initQuietly();
    log()->info("before");
    testing::internal::CaptureStdout();
    for (int streak = 1; streak <= 2; ++streak) {
        {
            // No room for a row.
            QORTest::ScopedFileSizeLimit full(fs::file_size(log()->getFileName()));
            log()->warning("full %d a", streak);
            log()->warning("full %d b", streak);
        }
        log()->info("room %d", streak);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "full 1 a\nLOG WRITING ERROR:  27\nfull 1 b\nroom 1\n"
                   "full 2 a\nLOG WRITING ERROR:  27\nfull 2 b\nroom 2\n");
    EXPECT_EQ(texts(), (std::vector<std::string>{"before", "room 1", "room 2"}));
}

namespace {

// Standard output that cannot be written while this lives: a pipe whose reader closed it (SIGPIPE
// ignored, as the game has it), or /dev/full. The test's own output comes back after.
class ScopedUnwritableStdout {
public:
    explicit ScopedUnwritableStdout(bool brokenPipe) {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &m_previous);
        int target = -1;
        if (brokenPipe) {
            int fds[2];
            if (pipe(fds) == 0) {
                close(fds[0]);
                target = fds[1];
            }
        } else {
            target = open("/dev/full", O_WRONLY);
        }
        if (target >= 0) {
            dup2(target, STDOUT_FILENO);
            close(target);
        }
    }
    ~ScopedUnwritableStdout() {
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        std::clearerr(stdout);
        sigaction(SIGPIPE, &m_previous, nullptr);
    }
    ScopedUnwritableStdout(const ScopedUnwritableStdout&) = delete;
    ScopedUnwritableStdout& operator=(const ScopedUnwritableStdout&) = delete;

private:
    int m_saved = -1;
    struct sigaction m_previous {};
};

}  // namespace

// Standard output that cannot be written any more (a pipe whose reader went, a full disk): the
// first failed write stops it for the rest of the run, one row in the file says why, and the file
// goes on. A later working output gets nothing either: it is stopped, not retried.
TEST_F(LogTest, AFailedStdoutWriteStopsStdoutAndTheFileGoesOn) {
    struct Case {
        const char* what;
        bool pipe;  // a pipe whose reader closed it, else /dev/full
        const char* reason;
    };
    for (const Case& c : {Case{"broken pipe", true, "Broken pipe"}, Case{"full", false, "No space left on device"}}) {
        SCOPED_TRACE(c.what);
        initQuietly();
        log()->info("before");
        {
            ScopedUnwritableStdout unwritable(c.pipe);
            log()->warning("after 1");
            log()->warning("after 2");
        }
        testing::internal::CaptureStdout();
        log()->info("later");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(texts(), (std::vector<std::string>{"before",
                                                     std::string("Standard output cannot be written (") + c.reason +
                                                         "): the log goes on in its file only.",
                                                     "after 1", "after 2", "later"}));
        Singleton<Log>::destroyInstance();
    }
}

// Standard output that fails before the log has its file: the file, once opened, says so first.
TEST_F(LogTest, AStdoutFailureBeforeTheFileIsToldInTheFile) {
    {
        ScopedUnwritableStdout unwritable(true);
        log()->info("before the file");
        {
            LogBuffer hold;
            log()->init(logFolder().string());
            hold.getContent();
        }
        log()->info("after");
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "Standard output cannot be written (Broken pipe): the log goes on in its file only.", "after"}));
}
