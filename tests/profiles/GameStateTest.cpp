// The game state's value lists, tags and plain files, and the preferences record in a state
// document.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <regex>

#include "Core/Serialization/GameState.h"
#include "Core/Serialization/PlayerFiles.h"
#include "Core/Serialization/Preferences.h"
#include "ProfilesTestSupport.h"

using namespace QOREngine;
using QORTest::readFile;
using QORTest::writeFile;

namespace {

// Checks how a game state keeps ordered value lists under a tag and a state name, how these
// survive a trip through XML, and how the preferences record shares the same document. The tests
// build records in memory or load hand-written XML, then compare value lists and exact document
// text. A broken precondition does not stop the program here: it leaves a row in the log, which
// the tests search for the failed condition. The helper that reads a value list asks hasState
// first, so a missing state gives an empty list without adding such a row. Preferences are saved
// below the Data element, so GameState::saveToElement has to run on a new document before them.
std::vector<std::string> valuesOf(GameState& state, const std::string& name, const std::string& tag = "Default") {
    return state.hasState(name, tag) ? state.getState(name, tag).values() : std::vector<std::string>();
}

// googletest builds a new fixture object for every test, so files and captured log rows of one
// test are not seen by another.
class GameStateTest : public ::testing::Test {
protected:
    void SetUp() override { m_log.reset(new LogBuffer()); }
    std::string log() { return m_log->getContent(); }
    std::string path(const std::string& name) const { return m_temp.str() + "/" + name; }
    QORTest::TempFolder m_temp{"qor-gamestate"};
    std::unique_ptr<LogBuffer> m_log;
};

// All steps act on one state, so a row's expected list depends on the rows before it and
// reordering them changes the meaning. Adding appends, even a duplicate. Removing takes out the
// first match only: 1, 2, 1 without "1" is 2, 1. Setting replaces the first value and keeps the
// rest: 2, 1 becomes x, 1. On an emptied list, setting leaves just the new value.
TEST_F(GameStateTest, ValueListTable) {
    GameState state;
    struct Step {
        const char* action;
        const char* value;
        std::vector<std::string> after;
    } steps[] = {
        {"add", "1", {"1"}},          {"add", "2", {"1", "2"}},     {"add", "1", {"1", "2", "1"}},
        {"remove", "1", {"2", "1"}},  {"set", "x", {"x", "1"}},     {"remove", "x", {"1"}},
        {"remove", "1", {}},          {"set", "y", {"y"}},
    };
    for (const Step& step : steps) {
        if (!std::strcmp(step.action, "add")) state.addState("s", step.value);
        else if (!std::strcmp(step.action, "set")) state.setState("s", step.value);
        else state.removeStateValue("s", step.value);
        EXPECT_EQ(step.after, valuesOf(state, "s")) << step.action << " " << step.value;
    }
    // This has to come before the removal below, which puts an assertion row into the same log on
    // purpose.
    EXPECT_FALSE(log().find("ASSERTION") != std::string::npos);
    state.removeStateValue("s", "absent");
    EXPECT_NE(std::string::npos, log().find("hasValue(value)"));
}

// Asking for a missing state logs the failed condition and still gives a usable record, but one
// that is not stored in the state.
TEST_F(GameStateTest, MissingStatesGiveADetachedRecord) {
    GameState state;
    GameState::GameStateRecord& missing = state.getState("nothing");
    EXPECT_NE(std::string::npos, log().find("hasState(state, tag)"));
    // The write goes to the detached record, so "nothing" still does not exist afterwards and the
    // record given for "other" does not carry "stray" either.
    missing.addValue("stray");
    EXPECT_FALSE(state.hasState("nothing"));
    EXPECT_EQ(0u, state.getState("other").getSize());  // a fresh one each time
    GameState::GameStateRecord record;
    record.addValue("a");
    // Index 1 is just past the end of a list with one value; the read is logged instead of running
    // out of bounds.
    EXPECT_EQ("", record.get(1));
    EXPECT_NE(std::string::npos, log().find("i < getSize()"));
}

// State names and tag names are both case-sensitive. Within a tag the states are ordered by their
// bytes, not by insertion, so "B" comes before "a" and "b". The tag "default" is separate from
// "Default", which is the one searched when no tag is given.
TEST_F(GameStateTest, TagsAndClearing) {
    GameState state;
    state.addState("b", "1");
    state.addState("B", "1");
    state.addState("a", "1");
    state.addState("k", "v", "Other");
    state.addState("k", "v", "default");
    std::vector<std::string> order;
    for (const auto& s : state.getTags().at("Default")) order.push_back(s.first);
    EXPECT_EQ(std::vector<std::string>({"B", "a", "b"}), order);
    EXPECT_FALSE(state.hasState("k"));
    EXPECT_TRUE(state.hasState("k", "default"));
    // Clearing one tag removes its states but keeps the tag itself, and clearing an unknown tag
    // does not create it. Only the call without a tag drops the tags too.
    state.clear("Default");
    EXPECT_EQ(1u, state.getTags().count("Default"));
    EXPECT_TRUE(state.getTags().at("Default").empty());
    state.clear("Missing");
    EXPECT_EQ(0u, state.getTags().count("Missing"));
    state.clear();
    EXPECT_TRUE(state.getTags().empty());
}

// States are written in name order, while the values of one state keep the order they were added
// in. Here "B" moves ahead of both "b" rows, and "2" stays before "1" because the list is never
// sorted.
TEST_F(GameStateTest, FilesRoundTripWithOrderEmptyTagsAndMarkup) {
    GameState state;
    state.setPath(path("state.xml"));
    state.addState("b", "2");
    state.addState("B", "\"<&>\"");
    state.addState("b", "1");
    state.addState("x", "y", "Empty");
    // Clearing leaves the tag behind with no states, which is how an empty Tag element gets into
    // the file.
    state.clear("Empty");
    ASSERT_TRUE(state.save());
    EXPECT_EQ("<GameState>\n"
              "    <Data>\n"
              "        <Tags>\n"
              "            <Tag Name=\"Default\">\n"
              "                <State Name=\"B\" Value=\"&quot;&lt;&amp;&gt;&quot;\"/>\n"
              "                <State Name=\"b\" Value=\"2\"/>\n"
              "                <State Name=\"b\" Value=\"1\"/>\n"
              "            </Tag>\n"
              "            <Tag Name=\"Empty\"/>\n"
              "        </Tags>\n"
              "    </Data>\n"
              "</GameState>",
              readFile(path("state.xml")));
    // Constructing with a path loads the file and remembers the path for later saves.
    GameState loaded(path("state.xml"));
    EXPECT_EQ(std::vector<std::string>({"2", "1"}), valuesOf(loaded, "b"));
    EXPECT_EQ(std::vector<std::string>({"\"<&>\""}), valuesOf(loaded, "B"));
    EXPECT_EQ(0u, loaded.getTags().count("Empty"));  // an empty tag is not restored
    EXPECT_EQ(path("state.xml"), loaded.getPath());
}

// The document mixes what loading must merge with what it must pass over. The two "T" tags join
// into one list, 1, 2 and 3. A State or a Tag without a name is dropped, and neither the
// Preferences nor the Checksum element turns into a tag.
TEST_F(GameStateTest, LoadingMergesDuplicatesSkipsOtherElementsAndKeepsContentOnFailure) {
    writeFile(path("dup.xml"),
              "<GameState><Other/><Data><Tags>"
              "<Tag Name=\"T\"><State Name=\"s\" Value=\"1\"/><State Name=\"s\" Value=\"2\"/></Tag>"
              "<Tag Name=\"T\"><State Name=\"s\" Value=\"3\"/><State Value=\"no name\"/></Tag>"
              "<Tag><State Name=\"n\" Value=\"no tag name\"/></Tag>"
              "</Tags><Preferences><MusicVolume>0.1</MusicVolume></Preferences></Data>"
              "<Checksum Value=\"1\"/><Data><Tags><Tag Name=\"Late\"><State Name=\"l\" Value=\"1\"/></Tag></Tags></Data>"
              "</GameState>");
    GameState state;
    state.addState("old", "1");
    // A load that fails, on a missing file or on XML that is never closed, must leave the present
    // states alone. A load that succeeds replaces them all, so "old" disappears only after the
    // third call.
    EXPECT_FALSE(state.load(path("missing.xml")));
    EXPECT_TRUE(state.hasState("old"));
    writeFile(path("broken.xml"), "<GameState><Data>");
    EXPECT_FALSE(state.load(path("broken.xml")));
    EXPECT_TRUE(state.hasState("old"));
    EXPECT_TRUE(state.load(path("dup.xml")));
    EXPECT_FALSE(state.hasState("old"));
    EXPECT_EQ(std::vector<std::string>({"1", "2", "3"}), valuesOf(state, "s", "T"));
    // One tag in total shows that "Default", which held "old", is gone as well, and that neither
    // the nameless tag nor "Late" was taken in.
    EXPECT_EQ(1u, state.getTags().size());  // only the first Data counts
}

// A path given to save is used for that call only. The state can also be constructed on a path
// where no file exists yet, and it keeps that path.
TEST_F(GameStateTest, SavingToAnotherPathKeepsTheStoredOne) {
    GameState state(path("a.xml"));
    state.addState("s", "v");
    ASSERT_TRUE(state.save(path("b.xml")));
    EXPECT_EQ(path("a.xml"), state.getPath());
    EXPECT_TRUE(GameState(path("b.xml")).hasState("s"));
    writeFile(path("file"), "a file, not a folder");
    // With a regular file in the place of the parent folder the path cannot be opened even by
    // root, whom missing permissions would not stop.
    EXPECT_FALSE(state.save(path("file") + "/x.xml"));
}

// ---- preferences ----

TEST_F(GameStateTest, FreshPreferencesAreAppendedAfterTags) {
    XMLDocument document("GameState");
    // This creates the Data element with an empty Tags; Preferences then finds Data and adds its
    // own element after Tags.
    GameState().saveToElement(document.GetRootElement());
    Preferences().save(document);
    // The whole text is compared, so it fixes the defaults, the order of the keys and their exact
    // spelling. Loading looks for the same spelling, so a renamed key would make existing files
    // fall back to the default.
    EXPECT_EQ("<GameState>\n    <Data>\n        <Tags/>\n        <Preferences>\n"
              "            <MusicVolume>0.5</MusicVolume>\n            <SoundVolume>0.5</SoundVolume>\n"
              "            <VoiceVolume>0.5</VoiceVolume>\n            <Fullscreen>1</Fullscreen>\n"
              "            <Widescreem>0</Widescreem>\n            <CustomCursor>1</CustomCursor>\n"
              "        </Preferences>\n    </Data>\n</GameState>",
              document.GetText(false));
    // This document has a root but no Data element. Saving preferences then logs a failed
    // assertion and leaves the root without children.
    XMLDocument empty("GameState");
    Preferences().save(empty);
    EXPECT_NE(std::string::npos, log().find("elem_added"));
    EXPECT_TRUE(empty.GetRootElement()->children().empty());
}

// Saving into an existing Preferences element rewrites the keys it finds and adds none.
// MusicVolume changes to 0.75, Extra stays, and the widescreen setting is not written because its
// key is absent.
TEST_F(GameStateTest, PreferencesUpdateOnlyTheirKeysAndLoadWhatIsThere) {
    XMLDocument document("GameState");
    ASSERT_TRUE(document.LoadFromText("<GameState><Data><Tags/><Preferences>"
                                      "<MusicVolume>0.25</MusicVolume><Widescreen>1</Widescreen><Extra>x</Extra>"
                                      "</Preferences></Data></GameState>"));
    Preferences loaded;
    loaded.load(document);
    EXPECT_EQ(0.25f, loaded.getMusicVolume());
    // A key that is not in the document leaves the field at its default.
    EXPECT_EQ(0.5f, loaded.getSoundVolume());
    EXPECT_FALSE(loaded.isWidescreen());  // "Widescreen" is not the key
    Preferences changed;
    changed.setMusicVolume(0.75f);
    changed.setWidescreen(true);
    changed.save(document);
    // Line breaks and the indentation after them are stripped, so only elements and values are
    // compared.
    EXPECT_EQ("<GameState><Data><Tags/><Preferences><MusicVolume>0.75</MusicVolume><Widescreen>1</Widescreen>"
              "<Extra>x</Extra></Preferences></Data></GameState>",
              std::regex_replace(document.GetText(false), std::regex("\n *"), ""));
}

// "loud" and "true" do not convert, so those fields keep their defaults of 0.5 and on. "01" and
// "-0" do convert, and each gives the opposite of its field's default, which shows that the text
// was really read.
TEST_F(GameStateTest, PreferenceTextsThatDoNotConvertKeepTheField) {
    XMLDocument document("GameState");
    ASSERT_TRUE(document.LoadFromText("<GameState><Data><Preferences>"
                                      "<MusicVolume>loud</MusicVolume><Fullscreen>true</Fullscreen>"
                                      "<Widescreem>01</Widescreem><CustomCursor>-0</CustomCursor>"
                                      "</Preferences></Data></GameState>"));
    Preferences preferences;
    preferences.load(document);
    EXPECT_EQ(0.5f, preferences.getMusicVolume());
    EXPECT_TRUE(preferences.isFullScreen());
    EXPECT_TRUE(preferences.isWidescreen());
    EXPECT_FALSE(preferences.isShowCustomCursor());
}

// Volumes stay within [0, 1], set by a script or read from a file: beyond is clamped with a
// warning, and NaN is no volume (a script's keeps the previous one, a file's the default).
TEST_F(GameStateTest, VolumesStayBetweenZeroAndOne) {
    const float inf = std::numeric_limits<float>::infinity();
    // Each row goes through both the setter and a loaded document. The bounds 0 and 1 are accepted
    // without a warning, while 1.5 becomes 1 and -0.25 becomes 0 with one. The two ways differ for
    // NaN only: 0.25 after the setter, 0.5 after loading.
    const struct Case {
        const char* text;
        float value;
        float fromScript;  // after the volume was 0.25
        float fromFile;    // the default is 0.5
        bool warned;
    } cases[] = {
        {"0", 0.f, 0.f, 0.f, false},        {"0.75", 0.75f, 0.75f, 0.75f, false}, {"1", 1.f, 1.f, 1.f, false},
        {"1e30", 1e30f, 1.f, 1.f, true},     {"1.5", 1.5f, 1.f, 1.f, true},        {"-0.25", -0.25f, 0.f, 0.f, true},
        {"inf", inf, 1.f, 1.f, true},        {"-inf", -inf, 0.f, 0.f, true},
        {"nan", std::nanf(""), 0.25f, 0.5f, true},
    };
    using Getter = float (Preferences::*)() const;
    using Setter = void (Preferences::*)(float);
    // Member pointers run every case against all three volumes, so none of them can skip the
    // clamping unnoticed.
    const struct Volume {
        const char* key;
        Getter get;
        Setter set;
    } volumes[] = {
        {"MusicVolume", &Preferences::getMusicVolume, &Preferences::setMusicVolume},
        {"SoundVolume", &Preferences::getSoundVolume, &Preferences::setSoundVolume},
        {"VoiceVolume", &Preferences::getVoiceVolume, &Preferences::setVoiceVolume},
    };
    for (const Case& c : cases) {
        for (const Volume& v : volumes) {
            SCOPED_TRACE(std::string(c.text) + " " + v.key);
            // A new buffer for each case and volume keeps an earlier warning from being counted
            // again. It spans both the setter and the load: an unwarned case needs both to be
            // silent.
            LogBuffer rows;
            Preferences script;
            (script.*v.set)(0.25f);
            (script.*v.set)(c.value);
            EXPECT_EQ(c.fromScript, (script.*v.get)());

            XMLDocument document("GameState");
            ASSERT_TRUE(document.LoadFromText(std::string("<GameState><Data><Preferences><") + v.key + ">" + c.text +
                                              "</" + v.key + "></Preferences></Data></GameState>"));
            Preferences file;
            file.load(document);
            EXPECT_EQ(c.fromFile, (file.*v.get)());
            // What is written back is the clamped volume.
            XMLDocument written("GameState");
            GameState().saveToElement(written.GetRootElement());
            file.save(written);
            // The key's closing bracket and the "<" after the number enclose the whole value, so
            // an unclamped 1.5 would not pass as 1.
            EXPECT_NE(std::string::npos, written.GetText(false).find(std::string("<") + v.key + ">" +
                                                                      PlayerFiles::formatFloat(c.fromFile) + "<"));
            const std::string logged = rows.getContent();
            EXPECT_EQ(c.warned, logged.find(v.key) != std::string::npos) << logged;
        }
    }
}

// With a decimal comma in force, the volume must still be written and read with a point, or files
// would not carry over between locales.
TEST_F(GameStateTest, PreferencesUnderADecimalCommaLocale) {
    QORProfilesTest::DecimalCommaLocale german;
    if (!german.ok()) GTEST_SKIP() << "no German locale can be made on this machine";
    XMLDocument document("GameState");
    GameState().saveToElement(document.GetRootElement());
    Preferences preferences;
    preferences.setVoiceVolume(0.7f);
    preferences.save(document);
    EXPECT_NE(std::string::npos, document.GetText(false).find("<VoiceVolume>0.699999988</VoiceVolume>"));
    Preferences loaded;
    loaded.load(document);
    const float expected = 0.7f;
    const float actual = loaded.getVoiceVolume();
    // Comparing the bytes demands the very same float; nine significant digits are enough to
    // restore any finite one.
    EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof(float)));
}

}  // namespace
