// Linked into every test program: its tests run in a session of their own, made before the first
// test and undone after the last one.
//  - A home of its own: HOME, the XDG data, config, cache, state and runtime folders and TMPDIR
//    point into a private temporary folder, removed at the end. Nothing a test, the engine or a
//    library writes by default (players' storage, logs, locks, caches) reaches the user's home.
//    The games a test starts inherit it.
//  - An X server of its own (DISPLAY): the windows of the program and of the games it starts are
//    the only ones there, so no other test's window takes their keyboard focus (a game without the
//    focus pauses its updates after a second) or their pointer, and a keymap a test sets stays its
//    own. The server ends with the program.
// A process a test program starts of itself (a death test's child) keeps its parent's session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/GameProcess.h"

namespace QORTest {
namespace {

const char* const kSessionVariable = "QOR_TEST_SESSION";

class TestSession : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv(kSessionVariable)) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-test-session-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) GTEST_FAIL() << "cannot create a session folder from " << pattern;
        m_folder = pattern;
        const std::filesystem::path home = m_folder / "home";
        const struct {
            const char* variable;
            std::filesystem::path folder;
        } folders[] = {
            {"HOME", home},
            {"XDG_DATA_HOME", home / ".local" / "share"},
            {"XDG_CONFIG_HOME", home / ".config"},
            {"XDG_CACHE_HOME", home / ".cache"},
            {"XDG_STATE_HOME", home / ".local" / "state"},
            {"XDG_RUNTIME_DIR", m_folder / "runtime"},
            // The tests' own temporary folders too: what one forgets goes with the session.
            {"TMPDIR", m_folder / "tmp"},
        };
        for (const auto& entry : folders) {
            std::error_code ec;
            std::filesystem::create_directories(entry.folder, ec);
            if (ec) GTEST_FAIL() << "cannot create " << entry.folder << ": " << ec.message();
            // A runtime folder must be private; so is a home.
            ::chmod(entry.folder.c_str(), 0700);
            ::setenv(entry.variable, entry.folder.c_str(), 1);
        }
        // No on-disk shader cache: Mesa writes it from a thread of its own, which may still be at
        // it while the session is removed, and a test's start must not depend on what an earlier
        // one left there (a cold cache compiles shaders on the drawing thread).
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        pid_t server = -1;
        const std::string display = startXServer("1920x1080x24", server);
        // Left running until the program ends (it ends with it): a window or a connection that a
        // test keeps until the program's exit must still find its server then.
        if (display.empty()) GTEST_FAIL() << "Xvfb could not be started for the test program's own X server";
        ::setenv("DISPLAY", display.c_str(), 1);
        // Any authority file names another server; this one takes local connections as they come.
        ::unsetenv("XAUTHORITY");
        ::setenv(kSessionVariable, m_folder.c_str(), 1);
    }

    void TearDown() override {
        if (m_folder.empty()) return;
        // Again when something still running wrote into it meanwhile.
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::error_code ec;
            std::filesystem::remove_all(m_folder, ec);
            if (!ec) break;
        }
    }

private:
    std::filesystem::path m_folder;
};

::testing::Environment* const g_session = ::testing::AddGlobalTestEnvironment(new TestSession);

}  // namespace
}  // namespace QORTest
