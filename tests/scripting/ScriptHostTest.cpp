// The script host seen from the engine side: guarded calls, stack discipline, scrambled
// scripts, engine-fired notifications and shutdown with handlers still connected.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <zip.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "Core/Log/Log.h"
#include "Main/QORApplicationDescriptor.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"
#include "Utilities/Scramble.h"
#include "scripting/TestBindings.h"
#include "support/LuaTestRunner.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using QORTest::countOf;
using QORTest::TempFolder;
using QORTest::TestObject;
namespace fs = std::filesystem;

namespace {

// Drives the script host through the engine's own entry points and judges it by their return
// values, the height of the Lua stack, globals read back and the rows a log buffer holds. Every
// test starts from a host prepared over a fresh temporary folder, into which it writes the
// scripts, packages and links it needs. The managers are singletons, so a test that needs other
// start conditions destroys the script host, changes the resource manager or the descriptor, and
// lets the next access start a new host. A Lua state or stack height taken before such a restart
// must not be used after it.
class ScriptHostTest : public ::testing::Test {
protected:
    // The temporary folder is passed for both paths, so a relative name given to doFile, such as
    // "fails.lua", is the file that path("fails.lua") writes.
    void SetUp() override { QORTest::prepareLuaTestHost(m_temp.str() + "/", m_temp.str() + "/"); }
    void TearDown() override {
        // A test may have destroyed either singleton itself, so each is asked for with exists()
        // first. The folder member is destroyed only after TearDown, so the files outlast both
        // managers.
        if (Singleton<ScriptManager>::exists()) Singleton<ScriptManager>::destroyInstance();
        if (Singleton<ResourceManager>::exists()) Singleton<ResourceManager>::destroyInstance();
    }

    ScriptManager* host() { return INSTANCE(ScriptManager); }
    // Fetched anew at each use because several tests replace the host, and with it the state.
    lua_State* L() { return host()->getLuaState(); }
    std::string path(const std::string& name) const { return m_temp.str() + "/" + name; }

    // Runs the action with a log buffer and returns the rows it wrote.
    template <class Action>
    std::string captureLog(Action action) {
        // The result is built before the buffer is destroyed, so the rows survive it. An ASSERT
        // inside the action returns from the action alone: the test body goes on after it.
        LogBuffer buffer;
        action();
        return buffer.getContent();
    }

    TempFolder m_temp{"qor-script-host"};
};


TEST_F(ScriptHostTest, FailingScriptsLeaveTheStackAsTheyFoundIt) {
    // One script fails when it runs and the other when it is compiled, so both ways out of doFile
    // are covered.
    QORTest::writeFile(path("fails.lua"), "error('again')\n");
    QORTest::writeFile(path("syntax.lua"), "x = = 1\n");
    const int top = lua_gettop(L());
    captureLog([&] {
        // Repeating makes a small leak plain: one value left behind by each of the four calls
        // would put the top 120 slots higher after 30 rounds.
        for (int i = 0; i < 30; ++i) {
            EXPECT_FALSE(host()->doFile("fails.lua"));
            EXPECT_FALSE(host()->doFile("syntax.lua"));
            EXPECT_FALSE(host()->doString("error('inline')"));
            // Lua's own error function is the callee here, so the call fails with an argument
            // already pushed.
            EXPECT_FALSE(host()->callFunction("error", "from C++"));
        }
    });
    EXPECT_EQ(top, lua_gettop(L()));
}

TEST_F(ScriptHostTest, GuardedCallReturnsResultsOrLogsAndRestores) {
    ASSERT_TRUE(host()->doString("function twice(x) return x * 2, 'second' end\n"
                                 "function broken() local t = nil; return t.field end\n"
                                 "function name() return 'Ann' end"));
    lua_State* state = L();
    const int top = lua_gettop(state);
    lua_getglobal(state, "twice");
    lua_pushnumber(state, 21);
    ASSERT_TRUE(host()->guardedCall(1, 2));
    // The call takes the function and its one argument off the stack and leaves the two results
    // asked for: 42 below, at -2, and 'second' on top, at -1. Removing them is the caller's job,
    // hence the lua_settop below.
    EXPECT_EQ(top + 2, lua_gettop(state));
    EXPECT_EQ(42, lua_tonumber(state, -2));
    EXPECT_STREQ("second", lua_tostring(state, -1));
    lua_settop(state, top);

    std::string log = captureLog([&] {
        lua_getglobal(state, "broken");
        EXPECT_FALSE(host()->guardedCall(0, 1));
    });
    // After a failure nothing stays on the stack: not the function, not a nil in place of the one
    // result asked for, nor the error message.
    EXPECT_EQ(top, lua_gettop(state));
    EXPECT_NE(std::string::npos, log.find("attempt to index local 't'")) << log;
    EXPECT_NE(std::string::npos, log.find("<strong>stack traceback:</strong><br />\n\t(string):2:")) << log;
    EXPECT_EQ(1, countOf(log, "Lua error:"));

    std::string result;
    EXPECT_TRUE(host()->callFunctionForString("name", result));
    EXPECT_EQ("Ann", result);
    EXPECT_FALSE(host()->callFunction("notDefinedAnywhere"));
    EXPECT_FALSE(host()->hasFunction("notDefinedAnywhere"));
    EXPECT_TRUE(host()->hasFunction("twice"));
}

TEST_F(ScriptHostTest, GlobalsRoundTrip) {
    host()->setGlobal("SCR_W", 1366.0);
    host()->setGlobal("STRINGS_FILE_PATH", "Data/Text/Strings.txt");
    host()->setGlobal("FLAG", false);
    EXPECT_EQ(1366.0, host()->getGlobalNumber("SCR_W"));
    EXPECT_EQ("Data/Text/Strings.txt", host()->getGlobalString("STRINGS_FILE_PATH"));
    EXPECT_FALSE(host()->getGlobalBool("FLAG"));
    // A stored false has to stay distinct from a global that is not set; only the latter makes
    // getGlobalNumber fall back on its default below.
    EXPECT_FALSE(host()->isGlobalNil("FLAG"));
    host()->setGlobalNil("FLAG");
    EXPECT_TRUE(host()->isGlobalNil("FLAG"));
    EXPECT_EQ(7.0, host()->getGlobalNumber("FLAG", 7.0));
    // Lua turns the number 1366.0 into "1366" when it joins it to a string, so the expected text
    // has no decimal part.
    ASSERT_TRUE(host()->doString("RESULT = STRINGS_FILE_PATH .. SCR_W"));
    EXPECT_EQ("Data/Text/Strings.txt1366", host()->getGlobalString("RESULT"));
}

TEST_F(ScriptHostTest, ScrambledScriptsFollowTheKey) {
    const std::string key = "k3y";
    std::string scrambled = "WHICH = 'scrambled'\n";
    // Scrambles the string in place, so what is written next is the scrambled form.
    ScrambleString(scrambled, key);
    QORTest::writeFile(path("both.lua.E"), scrambled);
    QORTest::writeFile(path("both.lua"), "WHICH = 'plain'\n");
    QORTest::writeFile(path("plainonly.lua"), "PLAIN_ONLY = true\n");

    struct Case {
        std::string key;
        std::string file;
        std::string expectedWhich;
    } cases[] = {
        {"", "both.lua", "plain"},      // no key: the ".E" file is never tried
        {key, "both.lua", "scrambled"},  // with a key: ".E" first, unscrambled
    };
    for (const Case& c : cases) {
        host()->setScriptKey(c.key);
        // Cleared before each case, so that a script that did not run cannot pass on the value the
        // case before it left.
        host()->setGlobalNil("WHICH");
        EXPECT_TRUE(host()->doFile(c.file));
        EXPECT_EQ(c.expectedWhich, host()->getGlobalString("WHICH")) << "key '" << c.key << "'";
    }
    host()->setScriptKey(key);
    EXPECT_TRUE(host()->doFile("plainonly.lua"));  // with a key, a plain file still loads
    EXPECT_TRUE(host()->getGlobalBool("PLAIN_ONLY"));
}

// A ZIP package with the given entries (stored, unencrypted).
bool writePackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const auto& entry : entries) {
        // The last argument, 0, leaves the buffer with the caller, and libzip reads it only when
        // the archive is closed. The entries must therefore live until zip_close has returned.
        zip_source_t* source = zip_source_buffer(archive, entry.second.data(), entry.second.size(), 0);
        if (!source || zip_file_add(archive, entry.first.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A source belongs to the archive only once it has been added; after a failed add it
            // is still ours to free. A null source is accepted here.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // Closing is what writes the package to disk, so a write error shows up here and not in the
    // loop.
    return zip_close(archive) == 0;
}

// With a script key, a script's ".E" form that is there but cannot be read is not passed over for
// its plain form: the script is not run, and the run raises the Lua error that names it. Loose
// files without permission (as another user's), a folder or a link to nothing in its place, also
// beside a package, and a package entry whose data is damaged.
enum class KeyedScriptBroken { Permission, Folder, LinkToNothing, FolderBesideAPackage, DamagedEntry };

struct KeyedScriptCase {
    const char* name;
    KeyedScriptBroken broken;
};

// GoogleTest finds this overload by the parameter's type and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const KeyedScriptCase& c, std::ostream* out) { *out << c.name; }

class UnreadableKeyedScript : public ScriptHostTest, public ::testing::WithParamInterface<KeyedScriptCase> {};

TEST_P(UnreadableKeyedScript, RaisesAnErrorNamingItAndNeverRunsThePlainScript) {
    const KeyedScriptCase& c = GetParam();
    if (c.broken == KeyedScriptBroken::Permission) {
        // Root reads a file without permission (unless its capabilities to do so were dropped):
        // the folder and the damaged entry stand for it then.
        const std::string probe = path("probe");
        QORTest::writeFile(probe, "x");
        ASSERT_EQ(0, ::chmod(probe.c_str(), 0));
        // A separate file is tried first: if it opens in spite of mode 0, permissions do not stop
        // this process and the case would prove nothing.
        const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            GTEST_SKIP() << "a file without permission is read here";
        }
    }
    const std::string key = "k3y", script = "Data/Scripts/both.lua", plain = "WHICH = 'plain'\n";
    std::string scrambled = "WHICH = 'scrambled'\n";
    ScrambleString(scrambled, key);
    const bool package =
        c.broken == KeyedScriptBroken::FolderBesideAPackage || c.broken == KeyedScriptBroken::DamagedEntry;
    const std::string keyed = path(script + ".E");
    switch (c.broken) {
        case KeyedScriptBroken::Permission:
            QORTest::writeFile(keyed, scrambled);
            ASSERT_EQ(0, ::chmod(keyed.c_str(), 0));
            break;
        case KeyedScriptBroken::Folder:
        case KeyedScriptBroken::FolderBesideAPackage:
            // Creating a folder inside makes the ".E" name itself a folder, along with any parents
            // that are missing.
            fs::create_directories(fs::path(keyed) / "inside");
            break;
        case KeyedScriptBroken::LinkToNothing:
            fs::create_directories(fs::path(keyed).parent_path());
            // The target is never created, so the name exists in its folder while opening it fails
            // as if there were no file.
            fs::create_symlink(path("nothing.lua.E"), keyed);
            break;
        case KeyedScriptBroken::DamagedEntry:
            break;
    }
    if (package) {
        // The readable plain script is always supplied, here or as a loose file below, so a host
        // that wrongly fell back would find it and set WHICH to 'plain'.
        std::vector<std::pair<std::string, std::string>> entries = {{script, plain}};
        // A stored entry whose data then changes: its checksum fails at its end.
        if (c.broken == KeyedScriptBroken::DamagedEntry) entries.push_back({script + ".E", scrambled});
        const std::string zip = path("data.zip");
        ASSERT_TRUE(writePackage(zip, entries));
        if (c.broken == KeyedScriptBroken::DamagedEntry) {
            std::string bytes = QORTest::readFile(zip);
            // This works only if the scrambled text lies in the archive byte for byte; the
            // assertion ends the test if it does not.
            const size_t at = bytes.find(scrambled);
            ASSERT_NE(at, std::string::npos);
            // Flipping one bit of the fourth byte leaves the entry's size as it was, so only the
            // checksum tells that the data changed.
            bytes[at + 3] = static_cast<char>(bytes[at + 3] ^ 0x01);
            QORTest::writeFile(zip, bytes);
        }
        // The host from SetUp started without a package. It goes first, so that the next host()
        // starts one with the package already set.
        Singleton<ScriptManager>::destroyInstance();
        ASSERT_TRUE(INSTANCE(ResourceManager)->setPackageFilePath(zip, ""));
    } else {
        QORTest::writeFile(path(script), plain);
    }
    // Set only now because the package cases have just replaced the host, and a key given to the
    // old one would be gone.
    host()->setScriptKey(key);
    const std::string named = "the script '" + script + "' cannot be read";
    std::string log = captureLog([&] { EXPECT_FALSE(host()->doFile(script)); });
    // WHICH is set by both forms of the script, so nil shows that neither ran.
    EXPECT_TRUE(host()->isGlobalNil("WHICH")) << host()->getGlobalString("WHICH") << " ran in its place\n" << log;
    EXPECT_NE(log.find("Can't read script '" + script + "': it is there but cannot be read."), std::string::npos)
        << log;
    EXPECT_NE(log.find(named), std::string::npos) << log;
    // This is the row for a script that is nowhere, which must not be mixed up with one that is
    // there but cannot be read.
    EXPECT_EQ(log.find("Can't open script"), std::string::npos) << log;
    if (package) {
        // A script's own dofile is the engine's then: the error reaches the script, which may catch it.
        host()->setGlobal("SCRIPT", script);
        captureLog([&] { ASSERT_TRUE(host()->doString("OK, WHY = pcall(dofile, SCRIPT)")); });
        // The pcall takes the error, so doString itself succeeds while OK is false and WHY holds
        // the message.
        EXPECT_FALSE(host()->getGlobalBool("OK"));
        EXPECT_NE(host()->getGlobalString("WHY").find(named), std::string::npos) << host()->getGlobalString("WHY");
        EXPECT_TRUE(host()->isGlobalNil("WHICH"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableKeyedScript,
    ::testing::Values(KeyedScriptCase{"WithoutPermission", KeyedScriptBroken::Permission},
                      KeyedScriptCase{"AFolder", KeyedScriptBroken::Folder},
                      KeyedScriptCase{"ALinkToNothing", KeyedScriptBroken::LinkToNothing},
                      KeyedScriptCase{"AFolderBesideAPackage", KeyedScriptBroken::FolderBesideAPackage},
                      KeyedScriptCase{"ADamagedPackageEntry", KeyedScriptBroken::DamagedEntry}),
    QORTest::caseName);

TEST_F(ScriptHostTest, WithAPackageScriptsComeFromLooseFilesFirstAndDofileReadsThePackage) {
    const std::string package = path("data.zip");
    // both.lua is also a loose file with another value, which shows who wins. The other two exist
    // only in the package, so 'library' can reach PACKED only if dofile reads the package and
    // hands on what the chunk returns.
    ASSERT_TRUE(writePackage(package, {{"Data/Scripts/both.lua", "FROM = 'package'"},
                                       {"Data/Scripts/packed.lua", "PACKED = dofile('Data/Scripts/lib.lua')"},
                                       {"Data/Scripts/lib.lua", "return 'library'"}}));
    QORTest::writeFile(path("root/Data/Scripts/both.lua"), "FROM = 'loose'");
    Singleton<ScriptManager>::destroyInstance();
    INSTANCE(ResourceManager)->setRootDirectoryPath(path("root/"));
    ASSERT_TRUE(INSTANCE(ResourceManager)->setPackageFilePath(package, ""));
    // The dofile replacement is decided when the host starts.
    ASSERT_TRUE(host()->hasFunction("doPackagedFile"));
    EXPECT_TRUE(host()->doFile("Data/Scripts/both.lua"));
    EXPECT_EQ("loose", host()->getGlobalString("FROM"));
    EXPECT_TRUE(host()->doFile("Data/Scripts/packed.lua"));
    EXPECT_EQ("library", host()->getGlobalString("PACKED"));
}

// A path that leads out of the data root names no script, whatever is there: the script is nowhere
// (the row for a missing script, nothing run), not one that is there but cannot be read. Through
// the host and through a script's own dofile beside a package.
TEST_F(ScriptHostTest, APathOutOfTheDataRootIsNowhereWhereverAFileIs) {
    // The file really exists, one level above the data root "root/", and both paths below lead to
    // it: "../x.lua" directly, "Data/../../x.lua" by entering Data and going up twice.
    QORTest::writeFile(path("x.lua"), "OUTSIDE_RAN = true\n");
    const std::string package = path("data.zip");
    ASSERT_TRUE(writePackage(package, {{"Data/Scripts/lib.lua", "return 'library'"}}));
    // Data has to exist on disk, or the second path would fail for want of that folder and not
    // because it leaves the root.
    fs::create_directories(path("root/Data"));
    Singleton<ScriptManager>::destroyInstance();
    INSTANCE(ResourceManager)->setRootDirectoryPath(path("root/"));
    ASSERT_TRUE(INSTANCE(ResourceManager)->setPackageFilePath(package, ""));
    ASSERT_TRUE(host()->hasFunction("doPackagedFile"));
    for (const std::string script : {"../x.lua", "Data/../../x.lua"}) {
        SCOPED_TRACE(script);
        const std::string nowhere = "Can't open script '" + script + "'";
        std::string log = captureLog([&] { EXPECT_FALSE(host()->doFile(script)); });
        EXPECT_NE(log.find(nowhere), std::string::npos) << log;
        EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
        host()->setGlobal("SCRIPT", script);
        log = captureLog([&] { ASSERT_TRUE(host()->doString("OK, WHY = pcall(dofile, SCRIPT)")); });
        // Unlike an unreadable script, a missing one raises no error from the packaged dofile: the
        // pcall succeeds and only the log row tells of it.
        EXPECT_TRUE(host()->getGlobalBool("OK")) << host()->getGlobalString("WHY");
        EXPECT_NE(log.find(nowhere), std::string::npos) << log;
        EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
    }
    EXPECT_TRUE(host()->isGlobalNil("OUTSIDE_RAN"));
}

TEST_F(ScriptHostTest, WithoutAPackageDofileStaysTheStandardOne) {
    EXPECT_FALSE(host()->hasFunction("doPackagedFile"));
    QORTest::writeFile(path("disk.lua"), "return 'disk'");
    std::string result;
    ASSERT_TRUE(host()->doString("function viaDofile() return dofile(DISK_PATH) end"));
    // The standard dofile knows nothing of the data root, so it is given the file's own path. The
    // function reads the global when it is called, which is why it can be set after the
    // definition.
    host()->setGlobal("DISK_PATH", path("disk.lua"));
    ASSERT_TRUE(host()->callFunctionForString("viaDofile", result));
    EXPECT_EQ("disk", result);
}

TEST_F(ScriptHostTest, ScriptKeyComesFromTheDescriptorAndIsNeverLogged) {
    Singleton<ScriptManager>::destroyInstance();
    QORApplicationDescriptor descriptor;
    descriptor.m_scriptKey = "secret-script-key";
    // Must be active before the host starts, since the new host takes its key from it then.
    QORApplicationDescriptor::setActive(&descriptor);
    std::string log = captureLog([&] {
        QORTest::prepareLuaTestHost(m_temp.str() + "/", m_temp.str() + "/");
        // A script that is missing makes the host log an error while it holds the key. The row
        // checked at the end proves that the capture worked, without which the key's absence would
        // mean little.
        host()->doFile("absent.lua");
    });
    // The descriptor is a local, so the pointer to it is withdrawn before it goes out of scope.
    // The host still answers with the key afterwards.
    QORApplicationDescriptor::setActive(nullptr);
    EXPECT_EQ("secret-script-key", host()->getScriptKey());
    EXPECT_EQ(std::string::npos, log.find("secret-script-key"));
    EXPECT_NE(std::string::npos, log.find("Can't open script"));
}

TEST_F(ScriptHostTest, HandlerErrorDuringAnEngineFiringIsContained) {
    // A local of the test body, so it is destroyed before TearDown ends the host, with its
    // handlers still connected.
    TestObject object(1);
    QORTest::exposeTestObject(L(), "engineObject", &object);
    ASSERT_TRUE(host()->doString("calls = {}\n"
                                 "engineObject.onInt:add(function(v) calls[#calls + 1] = 'a' .. v end)\n"
                                 "engineObject.onInt:add(function(v) error('handler broke') end)\n"
                                 "engineObject.onInt:add(function(v) calls[#calls + 1] = 'c' .. v end)\n"
                                 "function joined() return table.concat(calls, ',') end"));
    const int top = lua_gettop(L());
    // Fired by the engine with no script running, as in a frame.
    std::string log = captureLog([&] {
        object.onInt.notify(3);
        object.onInt.notify(4);
    });
    EXPECT_EQ(top, lua_gettop(L()));
    std::string joined;
    ASSERT_TRUE(host()->callFunctionForString("joined", joined));
    // The failing handler stands between the other two. It neither keeps the one after it from
    // running nor is disconnected, so each firing gives an 'a' and a 'c' entry and one more error:
    // two firings, two of each row.
    EXPECT_EQ("a3,c3,a4,c4", joined);
    EXPECT_EQ(2, countOf(log, "Lua error:"));
    EXPECT_EQ(2, countOf(log, "handler broke"));
    EXPECT_EQ(2, countOf(log, "ASSERTION FAILED - (success)"));
}

TEST_F(ScriptHostTest, NotifyOnANeverConnectedNotificationCreatesNothing) {
    TestObject object(1);
    QORTest::exposeTestObject(L(), "engineObject", &object);
    ASSERT_TRUE(host()->doString("engineObject.onInt:notify(4); engineObject.onText:notify('x')"));
    // The signal behind a notification is made only when needed, and a firing that has no handler
    // to reach must not make one.
    EXPECT_FALSE(object.onInt.hasSignal());
    EXPECT_FALSE(object.onText.hasSignal());
}

TEST_F(ScriptHostTest, HandlersAreDisconnectedBeforeTheStateCloses) {
    // Held by pointer so that the test decides when it goes: here the object outlives the host its
    // handlers belong to, and is released last.
    auto object = std::make_unique<TestObject>(1);
    QORTest::exposeTestObject(L(), "engineObject", object.get());
    ASSERT_TRUE(host()->doString("engineObject.onInt:add(function(v) hits = v end)\n"
                                 "engineObject.onText:add(function(t) last = t end)"));
    object->onInt.notify(2);
    EXPECT_EQ(2.0, host()->getGlobalNumber("hits"));
    // One reference for each connected handler; they are what keeps the Lua functions from being
    // collected.
    EXPECT_EQ(2u, host()->referenceCount());

    Singleton<ScriptManager>::destroyInstance();
    EXPECT_FALSE(object->onInt.hasSlots());
    EXPECT_FALSE(object->onText.hasSlots());
    object->onInt.notify(5);  // nothing runs, nothing touches the closed state
    object->onText.notify("late");

    QORTest::prepareLuaTestHost(m_temp.str() + "/", m_temp.str() + "/");
    // The count and the global both start afresh, so nothing of the closed state has passed to the
    // new host.
    EXPECT_EQ(0u, host()->referenceCount());
    EXPECT_TRUE(host()->isGlobalNil("hits"));
    object.reset();
}

TEST_F(ScriptHostTest, ConnectionRemovedFromLuaReleasesTheHandler) {
    TestObject object(1);
    QORTest::exposeTestObject(L(), "engineObject", &object);
    // The connection is kept in a global because a local would end with this chunk and the next
    // doString could not reach it.
    ASSERT_TRUE(host()->doString("c = engineObject.onInt:add(function() end)"));
    EXPECT_EQ(1u, host()->referenceCount());
    ASSERT_TRUE(host()->doString("c:remove()"));
    EXPECT_EQ(0u, host()->referenceCount());
    EXPECT_FALSE(object.onInt.hasSlots());
}

TEST_F(ScriptHostTest, ErrorHookAddsTheScriptStackAndIsClearedWithTheHost) {
    std::string log = captureLog([&] { ASSERT_TRUE(host()->doString("WriteError('from script')", "@level.lua")); });
    // The leading '@' in the chunk name is Lua's mark for a file name and is left out of messages,
    // so the row shows "level.lua:1".
    EXPECT_NE(std::string::npos, log.find("from script\nScript stack:\nlevel.lua:1")) << log;
    log = captureLog([&] { INSTANCE(Log)->error("outside any script"); });
    EXPECT_EQ(std::string::npos, log.find("Script stack")) << log;
    Singleton<ScriptManager>::destroyInstance();
    log = captureLog([&] { INSTANCE(Log)->error("after the host"); });
    // exists() only looks, whereas INSTANCE would itself start a host and spoil the check.
    EXPECT_FALSE(Singleton<ScriptManager>::exists()) << "the log must not revive the host";
    EXPECT_EQ(std::string::npos, log.find("Script stack"));
}

}  // namespace

namespace {
TEST_F(ScriptHostTest, ErrorRowsKeepTheirMarkupInTheLogFileAndEscapeTheMessage) {
    {
        // Takes the rows written while the log opens its file. It is gone before the failing
        // script runs, so that error goes to the file.
        LogBuffer hold;
        INSTANCE(Log)->init(path("logs"));
        hold.getContent();
    }
    // Asked for now because the log is destroyed before its file is read.
    const std::string fileName = INSTANCE(Log)->getFileName();
    EXPECT_FALSE(host()->doString("error('<b>x</b> & y')"));
    // The game ends its loader thread before the log goes; so does the test.
    ResourceManager::destroyInstance();
    Singleton<Log>::destroyInstance();
    const std::string file = QORTest::readFile(fileName);
    EXPECT_NE(file.find("<strong>Lua error:</strong>"), std::string::npos) << file;
    EXPECT_NE(file.find("<strong>stack traceback:</strong><br />\n"), std::string::npos) << file;
    // Only the script's message is escaped: its tags and ampersand become entities, while the
    // row's own strong and br tags stay as they are, which the two checks below confirm.
    EXPECT_NE(file.find("&lt;b&gt;x&lt;/b&gt; &amp; y"), std::string::npos) << file;
    EXPECT_EQ(file.find("&lt;strong&gt;"), std::string::npos) << file;
    EXPECT_EQ(file.find("&lt;br"), std::string::npos) << file;
}
}  // namespace
