// The game executable on the demo data, on machines that are not what the game needs: each start
// says why in a row of its own, as plain as the others. A GL driver below what the engine needs
// (an older version, an extension taken away), no sound device, a data folder variable that names
// a file, a game folder that cannot be written (the log's file and the players' files cannot be
// made there).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/WorldAroundTheGame.h"
#include "support/SmallTmpfs.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

// The line of the text that holds `part` (empty when none does).
std::string lineWith(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at == std::string::npos) return {};
    const size_t begin = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    return text.substr(begin == std::string::npos ? 0 : begin + 1,
                       end == std::string::npos ? std::string::npos : end - (begin == std::string::npos ? 0 : begin + 1));
}

// Whether a line of the text matches the regular expression whole.
bool hasLineMatching(const std::string& text, const std::string& expression) {
    const std::regex pattern(expression);
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        if (std::regex_match(text.begin() + long(begin), text.begin() + long(end), pattern)) return true;
        begin = end + 1;
    }
    return false;
}

// --- the machine is not what the game needs --------------------------------------------------

struct MachineCase {
    const char* name;
    // Variables changed for the run; "@OUT@" in a value stands for the test's output folder.
    std::map<std::string, std::string> changes;
    int status;
    // Rows the run's output holds ("@OUT@" as above): regular expressions, each matching a whole
    // line; the log's file holds their first words (up to the first special character).
    std::vector<std::string> rows;
    bool inTheLogFile;  // the rows are in the log's file too (written once it was made)
};

void PrintTo(const MachineCase& c, std::ostream* out) { *out << c.name; }

std::string withOutput(std::string text, const std::string& output) {
    for (size_t at = text.find("@OUT@"); at != std::string::npos; at = text.find("@OUT@", at + output.size()))
        text.replace(at, 5, output);
    return text;
}

// The words a row's expression begins with, before its first special character.
std::string firstWords(const std::string& expression) {
    const size_t special = expression.find_first_of("\\^$.|?*+()[]{}");
    return expression.substr(0, special);
}

class MachineIsNotWhatTheGameNeeds : public WorldAroundTheGame, public ::testing::WithParamInterface<MachineCase> {};

TEST_P(MachineIsNotWhatTheGameNeeds, TheStartSaysWhyInARow) {
    const MachineCase& c = GetParam();
    writeFile(out("regular-file"), "a file, where a folder is looked for");
    std::map<std::string, std::string> changes;
    for (const auto& [key, value] : c.changes) changes[key] = withOutput(value, output.str());
    // Mesa's software driver keeps 128 bytes of a context it refused, and is unloaded with the
    // window before the end, where the leak checker can then name no module for them (and so not
    // pass them over as the driver's). Loaded with the program, the driver stays to the end.
    const std::string driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
    if (c.changes.count("LIBGL_DRIVERS_PATH") == 0 && std::filesystem::exists(driver)) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        changes["LD_PRELOAD"] = driver;
        changes["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    }
    EXPECT_EQ(c.status, run("run.txt", {}, changes)) << said("run.txt");
    const std::string text = said("run.txt");
    const std::string log = c.inTheLogFile ? gameLogOf(config.path()) + gameLogOf(home.path()) : std::string();
    for (const std::string& row : c.rows) {
        const std::string expression = withOutput(row, output.str());
        EXPECT_TRUE(hasLineMatching(text, expression)) << expression << "\n" << text;
        if (c.inTheLogFile) EXPECT_NE(log.find(firstWords(expression)), std::string::npos) << expression << "\n" << log;
    }
    expectNoSanitizerReport(text);
}

const char* const kNoContext = "Message box 'Error': Can't Create A GL Rendering Context\\.";
// What the driver offers, after what the engine needs: a version and a renderer, or why it makes none.
const char* const kOffered = "The game needs OpenGL 2\\.1 \\(a compatibility context\\); the driver offers OpenGL "
                             "%s .+ on [^ ].*\\.";
const char* const kNothingOffered = "The game needs OpenGL 2\\.1 \\(a compatibility context\\); the driver makes no "
                                    "OpenGL context of any version \\(.+\\)\\.";

std::string offered(const char* version) {
    char row[256];
    std::snprintf(row, sizeof(row), kOffered, version);
    return row;
}

INSTANTIATE_TEST_SUITE_P(
    Machines, MachineIsNotWhatTheGameNeeds,
    ::testing::Values(
        MachineCase{"AnOpenGL20Driver", {{"MESA_GL_VERSION_OVERRIDE", "2.0"}}, 1, {offered("2\\.0"), kNoContext}, false},
        MachineCase{"AnOpenGL14Driver", {{"MESA_GL_VERSION_OVERRIDE", "1.4"}}, 1, {offered("1\\.4"), kNoContext}, false},
        // Without pixel buffer objects the driver is a 2.0 one.
        MachineCase{"ADriverWithoutPixelBufferObjects",
                    {{"MESA_EXTENSION_OVERRIDE", "-GL_EXT_pixel_buffer_object"}},
                    1,
                    {offered("2\\.0"), kNoContext},
                    false},
        // A driver that cannot be loaded makes no context of any version.
        MachineCase{"ADriverThatCannotBeLoaded",
                    {{"LIBGL_DRIVERS_PATH", "@OUT@/no-drivers"}},
                    1,
                    {kNothingOffered, kNoContext},
                    false},
        MachineCase{"NoSoundDevice",
                    {{"ALSOFT_DRIVERS", "no-such-driver"}},
                    0,
                    {"Message box 'Quillmere Ostrowyn': Sound is not available\\."},
                    true},
        MachineCase{"ADataHomeThatIsAFile",
                    {{"XDG_DATA_HOME", "@OUT@/regular-file"}},
                    0,
                    {"XDG_DATA_HOME names '@OUT@/regular-file', which is a file, not a folder: the game's files do "
                     "not go there\\.",
                     "The storage folder is '.+/QOR Game Studios/Quillmere Ostrowyn/SE/': no folder holds a players' "
                     "list yet, and it is the first per-user folder\\."},
                    true}),
    QORTest::caseName);

// --- a game folder that cannot be written -----------------------------------------------------

// The game installed in a folder that cannot be written (a read-only file system, or modes
// without write permission) and started with no per-user folder (no HOME, no XDG folders): its
// files go into its own folder (the title's folder there), where neither the log's file nor the
// players' files can be made.
// The rows say why with the real cause, not that something is missing; the log's row reaches
// standard errors as well as standard output.
class UnwritableGameFolder : public WorldAroundTheGame, public ::testing::WithParamInterface<bool> {};

TEST_P(UnwritableGameFolder, TheLogAndTheSavesSayWhyTheirFilesCannotBeMade) {
    const bool readOnlyMount = GetParam();
    GameCopy copy(gameExecutable(), installed.path());
    ASSERT_TRUE(copy.copied());
    linkData(demoData(), installed.path() / "Data", {});
    GameProcessOptions options;
    std::unique_ptr<ReadOnlyFolder> mount;
    if (readOnlyMount) {
        mount.reset(new ReadOnlyFolder(installed.str()));
        if (!mount->mounted()) GTEST_SKIP() << "the folder cannot be mounted read-only here: " << mount->whyNot();
    } else {
        if (!whyNotAsAPlayer().empty()) GTEST_SKIP() << whyNotAsAPlayer();
        ASSERT_EQ(0, chmod(installed.str().c_str(), 0555));
        options.through = asAPlayer();
    }
    PipeReader output;
    options.stdoutTo = output.writeEnd();
    const int status = run("errors.txt", options, {{"HOME", ""}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}},
                           copy.path());
    if (!readOnlyMount) ASSERT_EQ(0, chmod(installed.str().c_str(), 0755));
    const std::string text = output.text(), errors = said("errors.txt");
    EXPECT_EQ(0, status) << text << errors;
    const std::string reason = readOnlyMount ? "Read-only file system" : "Permission denied";
    const std::string own = installed.str() + "/QOR Game Studios/Quillmere Ostrowyn/";
    EXPECT_NE(text.find("The folder '" + own + "' cannot be made (" + reason + "): saving fails."), std::string::npos)
        << text;
    const std::string logRow = lineWith(text, "The log file '" + own + "logs/");
    const std::string logFile = "The log file '" + own + "logs/log-";
    EXPECT_EQ(logRow.rfind(logFile, 0), 0u) << text;
    EXPECT_TRUE(std::regex_match(logRow.substr(std::min(logRow.size(), logFile.size())),
                                 std::regex("[-0-9_]+\\.html' cannot be made: its folder cannot be made \\(" + reason +
                                            "\\)\\. The log goes to standard output only\\.")))
        << text;
    EXPECT_NE(errors.find(logRow), std::string::npos) << "not on standard errors\n" << errors;
    EXPECT_NE(text.find("The XML document " + own + "SE/data/users.xml is not saved: its folder cannot be made (" +
                        reason + ")."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_NE(text.find("Log finished."), std::string::npos) << text;
    expectNoSanitizerReport(text + errors);
}

INSTANTIATE_TEST_SUITE_P(Reasons, UnwritableGameFolder, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ReadOnlyFileSystem" : "ReadOnlyModes");
                         });

}  // namespace
