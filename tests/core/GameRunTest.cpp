// Runs the built game executable with its home and data folders in a temporary folder and reads
// the log file it writes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LogFile.h"
#include "support/GameProcess.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSecret = "do-not-log-this-8c1f";

struct RunResult {
    int exitCode = -1;
    bool timedOut = false;
    std::string output;
};

// Runs the game with HOME, the XDG folders and its lock under the folder.
RunResult runGame(const fs::path& folder) {
    std::map<std::string, std::string> env;
    env["HOME"] = (folder / "home").string();
    env["XDG_DATA_HOME"] = (folder / "data").string();
    env["XDG_CONFIG_HOME"] = (folder / "config").string();
    // Each run has its own runtime folder, so parallel test runs do not meet the single-instance lock.
    env["XDG_RUNTIME_DIR"] = (folder / "runtime").string();
    env["QOR_PACKAGE_PASSWORD"] = kSecret;
    env["QOR_SCRIPT_KEY"] = kSecret;
    env["QOR_SAVE_KEY"] = kSecret;
    env["QOR_TEST_MODE"] = "1";
    // A short windowed run on the demo data.
    env["QOR_WINDOWED"] = "1";
    env["QOR_EXIT_AFTER_FRAMES"] = "5";
    env["ALSOFT_DRIVERS"] = "null";
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "runtime");
    fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);

    RunResult result;
    const fs::path outputPath = folder / "stdout.txt";
    {
        QORTest::GameProcess game(QORTest::gameExecutable(), env, outputPath);
        if (!game.started()) return result;
        // A game that keeps running gets SIGTERM after a while, which a windowed game turns into a
        // normal quit; only a game that ignores it is killed (when the process object goes).
        int code = game.wait(15);
        if (code == QORTest::GameProcess::kTimedOut) {
            game.signal(SIGTERM);
            code = game.wait(60);
        }
        result.timedOut = code == QORTest::GameProcess::kTimedOut;
        if (!result.timedOut && code >= 0) result.exitCode = code;
    }
    result.output = QORTest::readFile(outputPath);
    return result;
}

// Every engine log file under the folder.
std::vector<fs::path> logFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind("log-", 0) == 0 && entry.path().extension() == ".html")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(GameRun, WritesAnHtmlLogFollowingTheTemplates) {
    QORTest::TempFolder folder("qor-game");
    const RunResult run = runGame(folder.path());
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;

    const std::vector<fs::path> logs = logFiles(folder.path());
    ASSERT_EQ(logs.size(), 1u) << run.output;
    const std::string content = QORTest::readFile(logs[0]);
    const LogFile::Parsed file = LogFile::parse(content);
    ASSERT_EQ(file.error, "") << content;

    // The header's time is the one in the file's name.
    int year, month, day, hour, minute, second;
    ASSERT_EQ(std::sscanf(logs[0].filename().c_str(), "log-%4d-%2d-%2d-%2d-%2d-%2d.html", &year, &month, &day, &hour,
                          &minute, &second),
              6);
    EXPECT_EQ(content.rfind(LogFile::header(day, month, year, hour, minute, second), 0), 0u);

    ASSERT_GE(file.rows.size(), 10u);
    const std::string line(118, '-');
    EXPECT_EQ(file.rows[0].label, line);
    EXPECT_EQ(file.rows[0].colour, "orange");
    EXPECT_EQ(file.rows[1].label, "OS Version");
    EXPECT_EQ(file.rows[7].label, "Video");
    EXPECT_EQ(file.rows[8].label, line);
    EXPECT_EQ(file.rows[9].text.rfind("Version build:", 0), 0u);
    bool production = false;
    for (const LogFile::Row& row : file.rows) {
        production = production || row.text == "Production Name - Quillmere Ostrowyn";
        EXPECT_TRUE(row.colour == "orange" || (row.colour == "red" && row.label == "Error") ||
                    (row.colour == "blue" && row.label == "Warning") ||
                    (row.colour == "black" && row.label == "Info") || (row.colour == "green" && row.label == "Debug"))
            << row.colour << " " << row.label;
    }
    EXPECT_TRUE(production);
    EXPECT_EQ(file.rows.back().text, "Log finished.");
    EXPECT_NE(run.output.find("Production Name - Quillmere Ostrowyn\n"), std::string::npos);

    // The secrets given through the environment appear nowhere.
    EXPECT_EQ(content.find(kSecret), std::string::npos);
    EXPECT_EQ(run.output.find(kSecret), std::string::npos);
}

TEST(GameRun, KeepsAtMostFiveLogsAndLeavesOtherFilesAlone) {
    QORTest::TempFolder folder("qor-game");
    RunResult run = runGame(folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<fs::path> logs = logFiles(folder.path());
    ASSERT_EQ(logs.size(), 1u);
    const fs::path logFolder = logs[0].parent_path();
    fs::remove(logs[0]);

    std::vector<std::string> old;
    for (int i = 1; i <= 6; ++i) {
        old.push_back("log-2001-02-0" + std::to_string(i) + "-08-30-00.html");
        QORTest::writeFile(logFolder / old.back(), "old");
    }
    QORTest::writeFile(logFolder / "notes.html", "mine");

    run = runGame(folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    logs = logFiles(folder.path());
    ASSERT_EQ(logs.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(logs[i].filename().string(), old[2 + i]);
    EXPECT_EQ(LogFile::parse(QORTest::readFile(logs[4])).error, "");
    EXPECT_EQ(QORTest::readFile(logFolder / "notes.html"), "mine");
}
