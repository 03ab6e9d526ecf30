-- Script files run through the host: error reports, missing files, paths and the call stack.
-- TestHost.doFile takes paths relative to the data root, which is TEMP_DIR.

local function writeScript(name, text)
    writeTextFile(TEMP_DIR .. name, text)
    return name
end

function testErrorInsideDoFileIsLoggedWithFileAndLineAndEarlierGlobalsRemain()
    local path = writeScript("broken.lua", "EARLY_A = 1\nEARLY_B = 'two'\nerror('boom here')\nLATE = 3\n")
    local log, ok = TestHost.captureLog(function() assertFalse(TestHost.doFile(path)) end)
    assertTrue(ok)
    assertContains(log, "broken.lua:3: boom here")
    assertContains(log, "<strong>Lua error:</strong>")
    assertContains(log, "<strong>stack traceback:</strong>")
    assertContains(log, "ASSERTION FAILED - (success)")
    assertEqual(1, EARLY_A)
    assertEqual("two", EARLY_B)
    assertNil(LATE)
end

function testScriptsInFoldersUnderTheDataRoot()
    writeScript("Data/Scripts/Init.lua", "INIT_RAN = true\n")
    assertTrue(TestHost.doFile("Data/Scripts/Init.lua"))
    assertTrue(INIT_RAN)
end

function testSyntaxErrorIsReportedAndNothingRuns()
    local path = writeScript("syntax.lua", "SYNTAX_RAN = true\nlocal x = = 2\n")
    local log = TestHost.captureLog(function() assertFalse(TestHost.doFile(path)) end)
    assertContains(log, "syntax.lua:2:")
    assertNil(SYNTAX_RAN)
end

function testMissingScriptIsLoggedAndRunsAsEmptyChunk()
    -- logged, run as an empty chunk, and not reported as a successful run
    local log = TestHost.captureLog(function() assertFalse(TestHost.doFile("absent.lua")) end)
    assertContains(log, "Can't open script 'absent.lua'")
    assertContains(log, "ASSERTION FAILED - (stream != NULL)")
end

function testPresentScriptRunsAfterAMissingOneFailed()
    local path = writeScript("present.lua", "PRESENT_RAN = true\n")
    TestHost.captureLog(function() TestHost.doFile("absent.lua") end)
    assertTrue(TestHost.doFile(path))
    assertTrue(PRESENT_RAN)
end

function testPathsOutsideTheDataRootAreRefused()
    writeScript("outside.lua", "OUTSIDE_RAN = true\n")
    local cases = {TEMP_DIR .. "outside.lua", "../outside.lua", "Data/../../outside.lua"}
    for _, path in ipairs(cases) do
        local log = TestHost.captureLog(function() TestHost.doFile(path) end)
        assertContains(log, "Can't open script", path)
    end
    assertNil(OUTSIDE_RAN)
end

function testPathIsNeverExecutedAsCode()
    local log = TestHost.captureLog(function() TestHost.doFile('x")INJECTED = true --') end)
    assertContains(log, "Can't open script")
    assertNil(INJECTED)
end

function testBinaryChunksAreRefused()
    local path = writeScript("compiled.lua", string.dump(function() BINARY_RAN = true end))
    local log = TestHost.captureLog(function() assertFalse(TestHost.doFile(path)) end)
    assertContains(log, "Lua error:")
    assertNil(BINARY_RAN)
end

function testNonStringErrorIsReported()
    local path = writeScript("table_error.lua", "error({code = 5})\n")
    local log = TestHost.captureLog(function() assertFalse(TestHost.doFile(path)) end)
    assertContains(log, "<strong>Lua error:</strong>")
    assertContains(log, "stack traceback:")
end

function testReplacedTracebackGivesTheLongForm()
    local original = debug.traceback
    debug.traceback = function() return "custom trace" end
    local log = TestHost.captureLog(function() error("long form") end)
    debug.traceback = original
    assertContains(log, "long form<br />\n<strong>stack:</strong><br />\ncustom trace")
end

function testShortFormHasNoSeparateStackSection()
    local log = TestHost.captureLog(function() error("short form") end)
    assertContains(log, "<strong>Lua error:</strong> ")
    assertContains(log, "short form<br />\n<strong>stack traceback:</strong>")
    assertNotContains(log, "<strong>stack:</strong>")
    assertEqual(1, countOf(log, "Lua error:"))
end

function testScriptFilesCanLoadOtherScriptsThroughDofile()
    writeTextFile(TEMP_DIR .. "inner.lua", "return 40 + 2\n")
    assertEqual(42, dofile(TEMP_DIR .. "inner.lua"))
end

local function dumpFromHere(secretText)
    local count = 3
    local nothing = nil
    local flag = true
    return TestHost.printCallStack()
end

function testCallStackDumpListsLevelsLocalsAndUpvalues()
    local text, found = dumpFromHere("hunter2")
    assertTrue(found)
    assertContains(text, "###:  printCallStack")
    assertContains(text, "HostErrors.lua")
    assertContains(text, "dumpFromHere")
    assertContains(text, "> nothing = NIL")
    assertContains(text, "> flag = true")
    assertContains(text, "=> _ENV")
    assertNotContains(text, "(*temporary)")
end

function testCallStackDumpHidesTextValuesUnlessAllowed()
    local text = dumpFromHere("hunter2")
    assertNotContains(text, "hunter2")
    assertContains(text, "> secretText = <string>")
    TestHost.allowDebug("ScriptLocals", true)
    text = dumpFromHere("hunter2")
    TestHost.allowDebug("ScriptLocals", false)
    assertContains(text, "> secretText = 'hunter2'")
    assertContains(text, "> count = '3'")
end

function testPrintCallStackIsAScriptFunction()
    assertType("function", printCallStack)
    local log = TestHost.captureLog(function() printCallStack() end)
    assertContains(log, "Lua:  ###:  printCallStack")
end

function testErrorRowsCarryTheScriptStack()
    local log = TestHost.captureLog(function() WriteError("plain engine error") end)
    assertContains(log, "plain engine error\nScript stack:\n")
    assertContains(log, "HostErrors.lua:")
end
