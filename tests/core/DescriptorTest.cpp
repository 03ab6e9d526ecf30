/*
 * Checks the application descriptor as a plain value object: its state when default-constructed,
 * what a copy carries over, how three string fields are filled from environment variables, which
 * descriptor is active, and how the alpha setter narrows its argument. Each test builds its own
 * descriptors on the stack. The environment and the active pointer outlive a test, so the tests
 * that change them put them back to unset and null at their end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Main/QORApplicationDescriptor.h"

using namespace QOREngine;

TEST(QORApplicationDescriptor, Defaults) {
    const QORApplicationDescriptor d;
    EXPECT_EQ(d.m_title, "QOR Application");
    EXPECT_EQ(d.m_storageName, "");
    EXPECT_EQ(d.m_packageFileName, "");
    EXPECT_EQ(d.m_packagePassword, "");
    EXPECT_EQ(d.m_scriptKey, "");
    EXPECT_EQ(d.m_saveKey, "");
    EXPECT_EQ(d.m_width, 0);
    EXPECT_EQ(d.m_height, 0);
    EXPECT_FALSE(d.m_fullscreen);
    EXPECT_TRUE(d.m_widescreen);
    EXPECT_FLOAT_EQ(d.m_defaultMusicVolume, 0.5f);
    EXPECT_FLOAT_EQ(d.m_defaultSoundVolume, 0.5f);
    EXPECT_FLOAT_EQ(d.m_defaultVoiceVolume, 0.5f);
    EXPECT_TRUE(d.m_singleInstance);
    EXPECT_FALSE(d.m_consoleEnabled);
    EXPECT_EQ(d.m_baseWorldWidth, 0);
    EXPECT_EQ(d.m_baseWorldHeight, 0);
    EXPECT_FALSE(d.m_baseWorldAtOrigin);
    // Switches that start true share one loop; one that starts false, such as forceCustomCursor,
    // needs a line of its own.
    const bool options[] = {d.optionsMenuButtonEnabled,     d.optionsSoundVolumeEnabled, d.optionsMusicVolumeEnabled,
                            d.optionsFullScreenEnabled,     d.optionsWideScreenEnabled,
                            d.optionsUseCustomCursorEnabled, d.externalLinksEnabled,     d.extraContent};
    for (bool option : options) EXPECT_TRUE(option);
    EXPECT_FALSE(d.forceCustomCursor);
    EXPECT_TRUE(d.m_screensaverInWindowedMode);
    EXPECT_FALSE(d.allowScreenshots);
    EXPECT_EQ(d.m_logDirectory, "");
    EXPECT_TRUE(d.m_loggingEnabled);
    EXPECT_FALSE(d.m_checkGLErrors);
    EXPECT_FALSE(d.m_verticalSync);
    EXPECT_TRUE(d.m_doubleBuffered);
    EXPECT_FALSE(d.m_useShaders);
    EXPECT_EQ(d.m_targetFPS, 0u);
    EXPECT_FALSE(d.m_cullingEnabled);
    EXPECT_EQ(d.m_minAlphaTestedValue, 1);
    EXPECT_FALSE(d.m_recreateContextOnModeChange);
    EXPECT_FALSE(d.m_fourByThreeFullscreenWorld);
    EXPECT_EQ(d.m_worldSizeMode, 0);
    EXPECT_EQ(d.m_worldHeight, 0);
    EXPECT_FALSE(d.portraitModeEnabled());
    EXPECT_TRUE(d.landscapeModeEnabled());
    EXPECT_FALSE(d.m_cancelLoadingOnRelease);
}

// The values set differ from the defaults (200 against 1 for the alpha value), so a copy that left
// one of these fields at its default would fail.
TEST(QORApplicationDescriptor, CopyKeepsEveryField) {
    QORApplicationDescriptor d;
    d.m_title = "Copied";
    d.m_saveKey = "k";
    d.m_minAlphaTestedValue = 200;
    d.m_portraitModeEnabled = true;
    const QORApplicationDescriptor copy(d);
    EXPECT_EQ(copy.m_title, "Copied");
    EXPECT_EQ(copy.m_saveKey, "k");
    EXPECT_EQ(copy.m_minAlphaTestedValue, 200);
    EXPECT_TRUE(copy.portraitModeEnabled());
}

TEST(QORApplicationDescriptor, SecretsComeFromTheEnvironmentOnlyWhenSet) {
    struct Case {
        const char* variable;
        // A pointer to member, so that one loop runs the same checks on whichever field belongs to
        // the variable.
        std::string QORApplicationDescriptor::*field;
    } cases[] = {
        {"QOR_PACKAGE_PASSWORD", &QORApplicationDescriptor::m_packagePassword},
        {"QOR_SCRIPT_KEY", &QORApplicationDescriptor::m_scriptKey},
        {"QOR_SAVE_KEY", &QORApplicationDescriptor::m_saveKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        // All three are cleared, not just the current one: a value inherited from the calling
        // shell would otherwise fill another field and fail the cross-check below.
        for (const Case& other : cases) unsetenv(other.variable);
        QORApplicationDescriptor unset;
        unset.*c.field = "kept";
        unset.readSecretsFromEnvironment();
        EXPECT_EQ(unset.*c.field, "kept") << "an unset variable leaves the field alone";

        // Set to nothing counts as unset: a game's built-in password or key stands.
        setenv(c.variable, "", 1);
        QORApplicationDescriptor empty;
        empty.*c.field = "built in";
        empty.readSecretsFromEnvironment();
        EXPECT_EQ(empty.*c.field, "built in") << "an empty variable leaves the field alone";

        // The last argument makes setenv replace the empty value set above. The quote and the
        // space show that the value is taken verbatim.
        setenv(c.variable, "s3cr\"et value", 1);
        QORApplicationDescriptor d;
        d.readSecretsFromEnvironment();
        EXPECT_EQ(d.*c.field, "s3cr\"et value");
        // One variable must fill its own field and neither of the other two.
        for (const Case& other : cases)
            if (other.field != c.field) EXPECT_EQ(d.*other.field, "");
        unsetenv(c.variable);
    }
}

TEST(QORApplicationDescriptor, ActiveDescriptorIsTheOneSet) {
    EXPECT_EQ(QORApplicationDescriptor::active(), nullptr);
    QORApplicationDescriptor d;
    QORApplicationDescriptor::setActive(&d);
    EXPECT_EQ(QORApplicationDescriptor::active(), &d);
    // The active pointer refers to the local descriptor itself, so it is cleared before that goes
    // out of scope.
    QORApplicationDescriptor::setActive(nullptr);
    EXPECT_EQ(QORApplicationDescriptor::active(), nullptr);
}

// Values outside a byte wrap instead of being clamped: 300 - 256 = 44, 256 gives 0, and -1, with
// all its bits set, gives 255.
TEST(QORApplicationDescriptor, MinAlphaTestedValueKeepsTheLowEightBits) {
    QORApplicationDescriptor d;
    const int cases[][2] = {{0, 0}, {1, 1}, {255, 255}, {256, 0}, {300, 44}, {-1, 255}};
    for (const auto& c : cases) {
        d.setMinAlphaTestedValue(c[0]);
        EXPECT_EQ(d.getMinAlphaTestedValue(), c[1]) << c[0];
    }
}
