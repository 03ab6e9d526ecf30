// The watch over script calls that never return, inside the real script host: with a quit
// request standing, a call that loops is interrupted after the grace however the script catches
// the error (pcall and xpcall in a loop, coroutines, a handler fired by the script, a debug hook of
// its own); a call that ends within the grace, or runs without a request, is left alone. The
// quit request is the test's own probe, raised by the script (askToQuit()). The hook is there only
// while a call runs long, unless the watch's thread cannot be had.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "Core/Log/Log.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"
#include "Scripting/ScriptWatch.h"
#include "scripting/TestBindings.h"
#include "support/LuaTestRunner.h"
#include "support/TestSupport.h"
#include "support/faults/ThreadFaults.h"

using namespace QOREngine;
using QORTest::countOf;
namespace Watch = QOREngine::ScriptWatch;

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_quitAsked{false};
std::atomic<int> g_displayReads{0};

bool testProbe(void*, bool readDisplay) {
    if (readDisplay) ++g_displayReads;
    return g_quitAsked.load();
}

int askToQuit(lua_State*) {
    g_quitAsked = true;
    return 0;
}

int steadySeconds(lua_State* L) {
    lua_pushnumber(L, std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
    return 1;
}

int displayReads(lua_State* L) {
    lua_pushinteger(L, g_displayReads.load());
    return 1;
}

// The hook events the running thread (the host's state or a coroutine) has set.
int hookMask(lua_State* L) {
    lua_pushinteger(L, lua_gethookmask(L));
    return 1;
}

// Under ThreadSanitizer the hook is there for good (see ScriptWatch.h).
#ifdef __SANITIZE_THREAD__
constexpr bool kHookForGood = true;
#else
constexpr bool kHookForGood = false;
#endif


const char* const kInterrupted = "interrupted by a quit request";

class ScriptWatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeHost()); }
    // A new host, with the test's functions.
    void makeHost() {
        QORTest::prepareLuaTestHost(m_temp.str() + "/", m_temp.str() + "/");
        g_quitAsked = false;
        g_displayReads = 0;
        Watch::reset();
        Watch::setQuitProbe(&testProbe, nullptr);
        lua_register(L(), "askToQuit", &askToQuit);
        lua_register(L(), "steadySeconds", &steadySeconds);
        lua_register(L(), "hookMask", &hookMask);
        lua_register(L(), "displayReads", &displayReads);
        // A busy wait of the given seconds.
        ASSERT_TRUE(host()->doString("function busy(seconds)\n"
                                     "    local start = steadySeconds()\n"
                                     "    while steadySeconds() - start < seconds do end\n"
                                     "end"));
    }
    void TearDown() override {
        Watch::setQuitProbe(nullptr, nullptr);
        Watch::reset();
        Singleton<ScriptManager>::destroyInstance();
        Singleton<ResourceManager>::destroyInstance();
    }
    ScriptManager* host() { return INSTANCE(ScriptManager); }
    lua_State* L() { return host()->getLuaState(); }

    struct Run {
        bool succeeded;
        double seconds;
        std::string log;
    };
    Run run(const std::string& code) {
        LogBuffer buffer;
        const Clock::time_point start = Clock::now();
        const bool succeeded = host()->doString(code, "=looping");
        return {succeeded, std::chrono::duration<double>(Clock::now() - start).count(), buffer.getContent()};
    }

    QORTest::TempFolder m_temp{"qor-script-watch"};
    QORTest::TestObject m_object{0};
};

struct LoopCase {
    const char* name;
    const char* code;   // asks to quit, then never returns
    const char* after;  // a Lua expression true after the run ("" for none)
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class ACallThatNeverReturns : public ScriptWatchTest, public ::testing::WithParamInterface<LoopCase> {};

// Interrupted a grace after the request, the error logged with its traceback (where the loop
// is); the host takes the next call as before.
TEST_P(ACallThatNeverReturns, IsInterruptedByAQuitRequest) {
    const LoopCase& c = GetParam();
    QORTest::exposeTestObject(L(), "engineObject", &m_object);
    const Run looped = run(std::string("askToQuit()\n") + c.code);
    EXPECT_FALSE(looped.succeeded);
    EXPECT_GE(looped.seconds, Watch::kGraceSeconds);
    EXPECT_LT(looped.seconds, 20.0) << "interrupted late";
    EXPECT_NE(looped.log.find(std::string("looping:")), std::string::npos) << looped.log;
    EXPECT_NE(looped.log.find(kInterrupted), std::string::npos) << looped.log;
    EXPECT_NE(looped.log.find("stack traceback:"), std::string::npos) << looped.log;
    if (*c.after) EXPECT_TRUE(host()->doString(std::string("assert(") + c.after + ")")) << c.after;
    // The next call starts, runs and returns.
    EXPECT_TRUE(host()->doString("afterwards = 1 + 1"));
    EXPECT_EQ(2, host()->getGlobalNumber("afterwards"));
}

INSTANTIATE_TEST_SUITE_P(
    Loops, ACallThatNeverReturns,
    ::testing::Values(
        LoopCase{"Plain", "while true do end", ""},
        LoopCase{"AroundALibraryFunction", "while true do math.sin(1) end", ""},
        LoopCase{"AroundDebugGethook", "while true do debug.gethook() end", ""},
        LoopCase{"PcallInALoop", "while true do pcall(function() while true do end end) end", ""},
        LoopCase{"XpcallInALoop", "while true do xpcall(function() while true do end end, function(m) return m end) end",
                 ""},
        LoopCase{"ResumedCoroutines",
                 "while true do coroutine.resume(coroutine.create(function() while true do end end)) end", ""},
        LoopCase{"YieldingInsidePcall",
                 "local co = coroutine.create(function() while true do pcall(coroutine.yield) end end)\n"
                 "while true do coroutine.resume(co) end",
                 ""},
        LoopCase{"WrappedCoroutine",
                 "coroutine.wrap(function() while true do pcall(function() while true do end end) end end)()", ""},
        LoopCase{"ResumingAnotherCoroutineForGood",
                 "local co = coroutine.wrap(function() while true do coroutine.yield() end end)\n"
                 "while true do co() end",
                 ""},
        LoopCase{"InACoroutineThreeDeep",
                 "coroutine.wrap(function()\n"
                 "    coroutine.resume(coroutine.create(function()\n"
                 "        coroutine.wrap(function() while true do end end)()\n"
                 "    end))\n"
                 "    while true do end\n"
                 "end)()",
                 ""},
        LoopCase{"AHandlerTheScriptFires",
                 "engineObject.onInt:add(function() while true do end end)\n"
                 "while true do pcall(function() engineObject.onInt:notify(1) end) end",
                 ""},
        LoopCase{"UnderTheScriptsLineHook",
                 "lines = 0\n"
                 "debug.sethook(function() lines = lines + 1 end, 'l')\n"
                 "while true do end",
                 "lines > 0"},
        LoopCase{"UnderTheScriptsCountHook",
                 "counts = 0\n"
                 "debug.sethook(function() counts = counts + 1 end, '', 1000000000)\n"
                 "while true do end",
                 ""},
        LoopCase{"WithTheHooksCleared", "debug.sethook()\nwhile true do end", ""},
        LoopCase{"InACoroutineWithItsHookCleared",
                 "local co = coroutine.create(function() while true do end end)\n"
                 "debug.sethook(co)\n"
                 "coroutine.resume(co)",
                 ""},
        // No script call starts while the interrupted call unwinds: neither the handler after the
        // interrupted one in a notification that the engine fires (where the handlers after one
        // that failed go on), nor one that the script's message handler fires.
        LoopCase{"AHandlerTheEngineNotifiesAfterTheInterruptedOne",
                 "engineObject.onInt:add(function() while true do end end)\n"
                 "engineObject.onInt:add(function() firedWhileUnwinding = true end)\n"
                 "fireIntFromEngine(engineObject, 1)\n"
                 "while true do end",
                 "firedWhileUnwinding == nil"},
        LoopCase{"AHandlerTheMessageHandlerFires",
                 "engineObject.onInt:add(function() firedWhileUnwinding = true end)\n"
                 "xpcall(function() while true do end end, function(m) engineObject.onInt:notify(1) return m end)\n"
                 "while true do end",
                 "firedWhileUnwinding == nil"}),
    QORTest::caseName);

// The request comes while the call runs: the call is interrupted a grace after it.
TEST_F(ScriptWatchTest, ARequestDuringACallInterruptsItAGraceLater) {
    const Run looped = run("busy(0.5)\naskToQuit()\nwhile true do end");
    EXPECT_FALSE(looped.succeeded);
    EXPECT_GE(looped.seconds, 0.5 + Watch::kGraceSeconds);
    EXPECT_NE(looped.log.find(kInterrupted), std::string::npos) << looped.log;
}

// Without a request a call runs on past the grace (the display read for it, from the grace on:
// the call spins until a read came, 30 seconds at most); with a request standing, a call that
// returns within the grace keeps its result.
TEST_F(ScriptWatchTest, NothingIsInterruptedWithoutARequestOrWithinTheGrace) {
    const Run withoutRequest = run("local start = steadySeconds()\n"
                                   "while displayReads() == 0 and steadySeconds() - start < 30 do end\n"
                                   "finished = 1");
    EXPECT_TRUE(withoutRequest.succeeded) << withoutRequest.log;
    EXPECT_EQ(1, host()->getGlobalNumber("finished"));
    EXPECT_GT(g_displayReads.load(), 0) << "the display is read once a call runs past the grace";
    EXPECT_GE(withoutRequest.seconds, Watch::kGraceSeconds) << "the display was read within the grace";
    const Run withinTheGrace = run("askToQuit()\nbusy(0.3)\nfinished = 2");
    EXPECT_TRUE(withinTheGrace.succeeded) << withinTheGrace.log;
    EXPECT_EQ(2, host()->getGlobalNumber("finished"));
    EXPECT_EQ(std::string::npos, (withoutRequest.log + withinTheGrace.log).find(kInterrupted));
}

// After an interrupted call, each later call (appWillClose, an onDestroy at the end) has a grace
// of its own from its start, the request standing all along: one that returns within it keeps its
// result (0.4 seconds), and one that loops is interrupted no sooner than a grace after its start.
TEST_F(ScriptWatchTest, EachLaterCallHasAGraceOfItsOwn) {
    const Run interrupted = run("askToQuit()\nwhile true do end");
    ASSERT_FALSE(interrupted.succeeded);
    ASSERT_NE(interrupted.log.find(kInterrupted), std::string::npos) << interrupted.log;
    const Run withinItsGrace = run("busy(0.4)\nfinished = 1");
    EXPECT_TRUE(withinItsGrace.succeeded) << withinItsGrace.log;
    EXPECT_EQ(1, host()->getGlobalNumber("finished"));
    for (int call = 0; call < 2; ++call) {
        const Run looped = run("while true do end");
        EXPECT_FALSE(looped.succeeded);
        EXPECT_GE(looped.seconds, Watch::kGraceSeconds) << "interrupted within its own grace\n" << looped.log;
        EXPECT_NE(looped.log.find(kInterrupted), std::string::npos) << looped.log;
    }
}

// A call that runs on is logged once, with where it runs; one that returns sooner is not, and the
// display is not read for a call that returns within the time the warning waits for (the read
// lets SDL take the window system's events inside the call). A second long call is logged too.
TEST_F(ScriptWatchTest, ALongCallIsLoggedOnceWithItsTraceback) {
    const Run shortCall = run("busy(0.2)");
    EXPECT_EQ(0, countOf(shortCall.log, "has not returned"));
    const Run mediumCall = run("busy(" + std::to_string(Watch::kLongCallSeconds - 1.0) + ")");
    EXPECT_TRUE(mediumCall.succeeded) << mediumCall.log;
    EXPECT_EQ(0, countOf(mediumCall.log, "has not returned")) << mediumCall.log;
    EXPECT_EQ(0, g_displayReads.load()) << "the display was read inside a call shorter than the warning's time";
    const Run longCall = run("local function spin()\n"
                             "    busy(" + std::to_string(Watch::kLongCallSeconds + 1.0) + ")\n"
                             "end\n"
                             "spin()");
    EXPECT_TRUE(longCall.succeeded) << longCall.log;
    EXPECT_EQ(1, countOf(longCall.log, "has not returned")) << longCall.log;
    EXPECT_NE(longCall.log.find("looping:2: in function 'spin'"), std::string::npos) << longCall.log;
    const Run secondLongCall = run("busy(" + std::to_string(Watch::kLongCallSeconds + 1.0) + ")");
    EXPECT_TRUE(secondLongCall.succeeded) << secondLongCall.log;
    EXPECT_EQ(1, countOf(secondLongCall.log, "has not returned")) << "the second long call was not logged\n"
                                                                  << secondLongCall.log;
}

// The hook costs a call nothing until it has run for a while: then the host's state and the
// coroutines that run during the call (the ones being resumed as it was armed, below the running
// one too, and the ones resumed or made after) carry it, and it comes off as the call returns.
TEST_F(ScriptWatchTest, TheHookIsThereOnlyWhileACallRunsLong) {
    const int atRest = kHookForGood ? LUA_MASKCOUNT : 0;
    EXPECT_EQ(atRest, lua_gethookmask(L()));
    ASSERT_TRUE(host()->doString("shortCall = hookMask()"));
    EXPECT_EQ(atRest, host()->getGlobalNumber("shortCall", -1));
    const Run longCall = run(
        // Spins until the running thread has the hook (30 seconds at most).
        "local function untilArmed()\n"
        "    local start = steadySeconds()\n"
        "    while hookMask() == 0 and steadySeconds() - start < 30 do end\n"
        "    return hookMask()\n"
        "end\n"
        "local made = coroutine.create(function() while true do coroutine.yield(hookMask()) end end)\n"
        "outer = coroutine.create(function()\n"
        "    local inner = coroutine.create(function() coroutine.yield(untilArmed()) end)\n"
        "    local _, armed = coroutine.resume(inner)\n"
        "    coroutine.yield(armed, hookMask())\n"
        "    while true do coroutine.yield(hookMask()) end\n"
        "end)\n"
        "local _, inner, outerAfterInner = coroutine.resume(outer)\n"
        "armedInside, armedBelow, armedHost = inner, outerAfterInner, hookMask()\n"
        "armedMadeBefore = select(2, coroutine.resume(made))\n"
        "armedWrapped = coroutine.wrap(function() return hookMask() end)()\n"
        "later = coroutine.create(function() while true do coroutine.yield(hookMask()) end end)\n"
        "armedMadeAfter = select(2, coroutine.resume(later))\n");
    ASSERT_TRUE(longCall.succeeded) << longCall.log;
    for (const char* armed :
         {"armedInside", "armedBelow", "armedHost", "armedMadeBefore", "armedWrapped", "armedMadeAfter"})
        EXPECT_TRUE(int(host()->getGlobalNumber(armed, -1)) & LUA_MASKCOUNT) << armed;
    EXPECT_EQ(atRest, lua_gethookmask(L()));
    ASSERT_TRUE(host()->doString("restOuter = select(2, coroutine.resume(outer))\n"
                                 "restLater = select(2, coroutine.resume(later))\n"
                                 "restWrapped = coroutine.wrap(function() return hookMask() end)()"));
    for (const char* rest : {"restOuter", "restLater", "restWrapped"})
        EXPECT_EQ(atRest, host()->getGlobalNumber(rest, -1)) << rest;
}

// A script's own count hook (debug.sethook(f, '', n)) runs about once per n instructions of Lua
// code, as in a plain Lua: set before the watch's hook is armed for the call (the arming comes while
// it counts) and set while it is armed. The instructions are turns of a numeric for whose body is
// empty (one instruction a turn), 100,000 at a time for a given while.
TEST_F(ScriptWatchTest, AScriptsCountHookRunsOncePerItsCount) {
    ASSERT_TRUE(host()->doString("function countedTurns(seconds)\n"
                                 "    local turns, start = 0, steadySeconds()\n"
                                 "    repeat\n"
                                 "        for i = 1, 100000 do end\n"
                                 "        turns = turns + 100000\n"
                                 "    until steadySeconds() - start >= seconds\n"
                                 "    return turns\n"
                                 "end"));
    for (const int every : {1, 100, 1001, 4000, 250000}) {
        SCOPED_TRACE("once per " + std::to_string(every) + " instructions");
        const std::string set = "counts = 0\ndebug.sethook(function() counts = counts + 1 end, '', " +
                                std::to_string(every) + ")\n";
        const Run counted = run(
            // From the call's start: the watch's hook is armed while it counts.
            set + "turnsBefore = countedTurns(0.5)\n"
                  "debug.sethook()\n"
                  "countsBefore = counts\n"
                  // Armed (30 seconds at most), then set again.
                  "local start = steadySeconds()\n"
                  "while hookMask() == 0 and steadySeconds() - start < 30 do end\n"
                  "armed = hookMask()\n" +
            set + "turnsArmed = countedTurns(0.3)\n"
                  "debug.sethook()\n"
                  "countsArmed = counts\n");
        ASSERT_TRUE(counted.succeeded) << counted.log;
        EXPECT_TRUE(int(host()->getGlobalNumber("armed", 0)) & LUA_MASKCOUNT);
        for (const char* phase : {"Before", "Armed"}) {
            const double turns = host()->getGlobalNumber((std::string("turns") + phase).c_str(), 0);
            const double counts = host()->getGlobalNumber((std::string("counts") + phase).c_str(), 0);
            const double expected = turns / every;
            EXPECT_NEAR(expected, counts, 2 + expected * 0.05) << phase << ": " << turns << " instructions";
        }
    }
}

// A thread that cannot be had (a process limit) is a row; the hook is then there for good, and a
// call that never returns is interrupted as before.
TEST_F(ScriptWatchTest, WithoutItsThreadTheHookStaysAndALoopIsStillInterrupted) {
    std::string rows;
    {
        LogBuffer buffer;
        ASSERT_EQ(1, QORTest::planThreadFaults("thread:path=test_scripting:nth=1:errno=EAGAIN"));
        ASSERT_NO_FATAL_FAILURE(makeHost());
        EXPECT_EQ(1, qor_faults_injected()) << "the watch's thread start was not refused";
        qor_faults_plan("");
        rows = buffer.getContent();
    }
    EXPECT_NE(rows.find("The script watch's thread cannot start (Resource temporarily unavailable): the watch's hook "
                        "stays on every script call, which slows Lua code down."),
              std::string::npos)
        << rows;
    EXPECT_EQ(LUA_MASKCOUNT, lua_gethookmask(L()));
    const Run looped = run("askToQuit()\ncoroutine.wrap(function() while true do end end)()");
    EXPECT_FALSE(looped.succeeded);
    EXPECT_NE(looped.log.find(kInterrupted), std::string::npos) << looped.log;
    EXPECT_TRUE(host()->doString("afterwards = 1 + 1"));
}

TEST_F(ScriptWatchTest, TheLibraryFunctionsTheWatchReplacesAnswerAsBefore) {
    EXPECT_TRUE(host()->doString(
        // pcall and xpcall: results, errors, the message handler, a yield inside.
        "local ok, a, b = pcall(function(x) return x, 2 end, 1)\n"
        "assert(ok == true and a == 1 and b == 2)\n"
        "local failed, message = pcall(error, 'boom', 0)\n"
        "assert(failed == false and message == 'boom')\n"
        "local handled, text = xpcall(error, function(m) return 'handled ' .. m end, 'boom', 0)\n"
        "assert(handled == false and text == 'handled boom')\n"
        "local co = coroutine.wrap(function()\n"
        "    local ok1, v = pcall(function() return coroutine.yield(1) + 1 end)\n"
        "    local ok2, w = xpcall(function() return coroutine.yield(2) * 2 end, print)\n"
        "    return ok1, v, ok2, w\n"
        "end)\n"
        "assert(co() == 1 and co(41) == 2)\n"
        "local ok1, v, ok2, w = co(21)\n"
        "assert(ok1 and v == 42 and ok2 and w == 42)\n"
        "assert(select('#', pcall(error)) == 2)\n"
        // coroutine.resume as before.
        "assert(select(2, coroutine.resume(coroutine.create(function() return 5 end))) == 5)\n"
        "local dead, why = coroutine.resume(coroutine.create(function() error('inner', 0) end))\n"
        "assert(dead == false and why == 'inner')\n"
        // debug.gethook tells the script's own hook, on its thread and on another.
        "assert(debug.gethook() == nil)\n"
        "local function hook() end\n"
        "debug.sethook(hook, 'cr', 7)\n"
        "local h, mask, count = debug.gethook()\n"
        "debug.sethook()\n"
        "assert(h == hook and mask == 'cr' and count == 7, tostring(mask) .. tostring(count))\n"
        "assert(debug.gethook() == nil)\n"
        "local thread = coroutine.create(function() end)\n"
        "debug.sethook(thread, hook, 'l')\n"
        "assert(debug.gethook(thread) == hook and debug.gethook() == nil)\n"));
    // coroutine.resume and coroutine.wrap answer as a plain Lua's do: what each case returns (its
    // values and errors as text) is the same in the host and in a Lua state of the library alone.
    const char* const kSameAsPlainLua[] = {
        "return coroutine.resume(coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c, 'end' end), 1, 2)",
        "local co = coroutine.create(function() coroutine.yield() end)\n"
        "coroutine.resume(co) coroutine.resume(co) return coroutine.resume(co)",
        "return coroutine.resume(coroutine.create(function() error('inner') end))",
        "return coroutine.resume(coroutine.create(function() error({}) end)) == false",
        "return coroutine.resume(coroutine.create(function() return coroutine.resume(coroutine.running()) end))",
        "local outer\n"
        "outer = coroutine.create(function()\n"
        "    return coroutine.resume(coroutine.create(function() return coroutine.resume(outer) end))\n"
        "end)\n"
        "return coroutine.resume(outer)",
        "return pcall(coroutine.resume, 42)",
        "return pcall(coroutine.resume)",
        "local f = coroutine.wrap(function(a) local b = coroutine.yield(a * 2) return b, 'end' end)\n"
        "return f(21), f('back')",
        "local f = coroutine.wrap(function() error('inner') end)\nreturn pcall(function() f() end)",
        "local f = coroutine.wrap(function() error('inner', 0) end)\nreturn pcall(function() f() end)",
        "local f = coroutine.wrap(function() error(7) end)\nreturn pcall(function() f() end)",
        "local f = coroutine.wrap(function() error({}) end)\nreturn type(select(2, pcall(f)))",
        "local f = coroutine.wrap(function() end)\nf()\nreturn pcall(function() f() end)",
        "return pcall(coroutine.wrap, 42)",
        "return coroutine.status(coroutine.create(print)), coroutine.isyieldable == nil",
    };
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    // What a case gives in a state: "ok" or "error", then each value as text.
    const auto answer = [](lua_State* state, const char* code) {
        const int top = lua_gettop(state);
        std::string text = luaL_loadbuffer(state, code, std::strlen(code), "=case") == LUA_OK &&
                                   lua_pcall(state, 0, LUA_MULTRET, 0) == LUA_OK
                               ? "ok"
                               : "error";
        for (int i = top + 1; i <= lua_gettop(state); ++i) {
            text += " | ";
            text += luaL_tolstring(state, i, nullptr);
            lua_pop(state, 1);
        }
        lua_settop(state, top);
        return text;
    };
    for (const char* code : kSameAsPlainLua) EXPECT_EQ(answer(plain, code), answer(L(), code)) << code;
    lua_close(plain);
}

}  // namespace
