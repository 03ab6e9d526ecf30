-- The core script functions: the log writers and the descriptor's script view.

function testLogFunctionsPrintScriptTextAsItIs()
    local log = TestHost.captureLog(function()
        WriteInfo("100% done %s %d")
        WriteWarning("careful")
        WriteDebug("ScriptTests", "hidden")
        AllowDebug("ScriptTests", true)
        WriteDebug("ScriptTests", "shown")
        AllowDebug("ScriptTests", false)
        WriteDebug("ScriptTests", "hidden again")
    end)
    assertContains(log, "100% done %s %d")
    assertContains(log, "careful")
    assertContains(log, "shown")
    assertNotContains(log, "hidden")
end

function testDescriptorOptionsAreReadOnly()
    local descriptor = testDescriptor()
    local expected = {
        optionsMenuButtonEnabled = true, optionsSoundVolumeEnabled = true, optionsMusicVolumeEnabled = true,
        optionsFullScreenEnabled = true, optionsWideScreenEnabled = true, optionsUseCustomCursorEnabled = true,
        externalLinksEnabled = true, forceCustomCursor = false, extraContent = false, allowScreenshots = true,
    }
    for name, value in pairs(expected) do
        assertEqual(value, descriptor[name], name)
    end
    expectError(function() descriptor.extraContent = true end)
    assertEqual(false, testDescriptor().extraContent)
end
