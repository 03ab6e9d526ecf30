/*
 * Checks the file helpers in two ways: tables of strings for the path functions, and real files in
 * a temporary folder for those that touch the disk. The descriptor test also plants faults in the
 * write call, so that one helper meets signals, short writes and a disk error on demand. Each
 * table row is self-contained, and a trace or message names the row that failed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "Core/Log/Log.h"
#include "Utilities/FileUtilities.h"
#include "support/TestSupport.h"
#include "support/faults/Faults.h"

using namespace QOREngine;

TEST(FileUtilities, SplitsPaths) {
    struct Case {
        const char* path;
        const char* extension;
        const char* name;
        const char* parent;
    };
    // The extension starts after the last dot of the last component, so the dot in "a.b" doesn't
    // count and "file.tar.gz" gives "file.tar" and "gz". For ".hidden" the name keeps the whole
    // text although an extension is reported too. A path ending in a slash is its own parent, yet
    // its name is still the last folder.
    const Case cases[] = {
        {"Data/Textures/pic.png", "png", "pic", "Data/Textures/"},
        {"Data/a.b/file.tar.gz", "gz", "file.tar", "Data/a.b/"},
        {"Data/file", "", "file", "Data/"},
        {"Data/.hidden", "hidden", ".hidden", "Data/"},
        {"Data/Textures/", "", "Textures", "Data/Textures/"},
        {"pic.png", "png", "pic", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFileExtention(c.path), c.extension);
        EXPECT_EQ(ExtractFileName(c.path), c.name);
        EXPECT_EQ(GetParentFolderPath(c.path), c.parent);
    }
}

TEST(FileUtilities, NormalizesAndChecksPaths) {
    EXPECT_EQ(NormalizePath("/Data//Textures/a.png"), "Data/Textures/a.png");
    EXPECT_EQ(NormalizePath("///"), "/");  // one leading slash dropped, then "//" once
    // Each "//" is replaced in a single pass: the first two slashes become one and the third
    // stays, so a normalized path can still hold a double slash.
    EXPECT_EQ(NormalizePath("a///b"), "a//b");
    EXPECT_EQ(MakeGenericPath("Data\\Textures\\a.png"), "Data/Textures/a.png");

    struct Case {
        const char* path;
        bool safe;
    };
    // Two dots are refused only as a whole component, which lets "..hidden" and "a..b" through. A
    // backslash separates components as well, and one leading slash is accepted where two are not.
    const Case cases[] = {
        {"Data/Textures/a.png", true}, {"/Data/a.png", true},       {"Data/..hidden/a", true},
        {"a..b", true},                {"../a.png", false},         {"Data/../../etc/passwd", false},
        {"Data\\..\\x", false},        {"//etc/passwd", false},     {"C:/Windows/x", false},
        {"Data/..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(FileUtilities, FileSystemTestsAndChanges) {
    QORTest::TempFolder folder;
    const std::string base = folder.str() + "/";
    EXPECT_TRUE(CreateDirectories(base + "a/b/c"));
    // False here means that no directory was created, not that the path is unusable.
    EXPECT_FALSE(CreateDirectories(base + "a/b/c"));  // nothing new
    QORTest::writeFile(folder.path() / "a/file.txt", "x");
    EXPECT_TRUE(PathExists(base + "a/file.txt"));
    EXPECT_TRUE(IsRegularFile(base + "a/file.txt"));
    EXPECT_FALSE(IsDirectory(base + "a/file.txt"));
    EXPECT_TRUE(IsDirectory(base + "a/b"));
    EXPECT_FALSE(PathExists(base + "missing"));
    EXPECT_FALSE(IsRegularFile(""));
    EXPECT_TRUE(RemoveFile(base + "a/file.txt"));
    EXPECT_FALSE(RemoveFile(base + "a/file.txt"));
}

// A whole text written to a descriptor whose writes are interrupted by signals or cut short: it
// goes on until all of it is written, and a storm of signals ends with EINTR after a bounded
// number of tries; any other error ends it at once.
TEST(FileUtilities, WriteAllTextGoesOnAfterSignalsAndShortWrites) {
    struct Case {
        const char* name;
        std::string rule;  // the write calls that fail (the file's path is added)
        int answer;
        long calls;        // the write calls the rule saw
        bool whole;        // the file holds the whole text
    };
    const std::string text = "A row of the log on standard errors.\n";
    const std::string bound = std::to_string(kMaxInterruptedCalls);
    const std::string belowBound = std::to_string(kMaxInterruptedCalls - 1);
    // With one failure fewer than the bound, the last permitted try succeeds, so the call count
    // equals the bound in both signal rows. In the short-write row the first call takes 5 of the
    // 37 bytes, the second is interrupted and the third writes the other 32.
    const Case cases[] = {
        {"one signal", "nth=1:count=1:errno=EINTR", 0, 2, true},
        {"signals up to the bound", "nth=1:count=" + belowBound + ":errno=EINTR", 0, kMaxInterruptedCalls, true},
        {"a signal storm", "nth=1:count=0:errno=EINTR", EINTR, kMaxInterruptedCalls, false},
        {"a short write, then a signal", "nth=1:count=2:part=5:errno=EINTR", 0, 3, true},
        {"a failing disk", "nth=1:count=0:errno=EIO", EIO, 1, false},
    };
    QORTest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.str() + "/written.txt";
        // All rows share one path, so truncating keeps an earlier row's text from passing as this
        // row's result.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(qor_faults_plan(("write:path=" + path + ":" + c.rule).c_str()), 1);
        const int answer = WriteAllText(fd, text.data(), text.size());
        // The count is read before the next plan replaces this one, and the checks wait until the
        // descriptor is closed.
        const long calls = qor_faults_seen(0);
        qor_faults_plan("");
        ::close(fd);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(calls, c.calls);
        if (c.whole) EXPECT_EQ(QORTest::readFile(path), text);
    }
}

TEST(FileUtilities, ParseDirectoryListsRelativeToRoot) {
    QORTest::TempFolder folder;
    QORTest::writeFile(folder.path() / "Data/Textures/a.png", "png");
    std::filesystem::create_directories(folder.path() / "Data/Textures/Sub");
    const std::string root = folder.str() + "/Data/";

    for (const char* path : {"Textures", "Textures/"}) {
        SCOPED_TRACE(path);
        auto files = ParseDirectory(root, path, false, true);
        auto folders = ParseDirectory(root, path, true, false);
        auto both = ParseDirectory(root, path, true, true);
        EXPECT_EQ(files, std::vector<std::string>{"Textures/a.png"});
        EXPECT_EQ(folders, std::vector<std::string>{"Textures/Sub/"});
        // Directory order is unspecified, hence the sort; "Sub/" comes first because uppercase
        // letters sort before lowercase ones.
        std::sort(both.begin(), both.end());
        EXPECT_EQ(both, (std::vector<std::string>{"Textures/Sub/", "Textures/a.png"}));
    }

    // Must exist before the call below, whose message it captures.
    LogBuffer log;
    EXPECT_TRUE(ParseDirectory(root, "Missing", true, true).empty());
    EXPECT_NE(log.getContent().find("Resource path '" + root + "Missing' does not exist"), std::string::npos);
    EXPECT_TRUE(ParseDirectory("", "", true, true).empty());
}
