// The game executable on the demo data with a start script that asks for font styles, fonts and
// sounds that are not there or cannot be used, and uses them every frame: each is named by one
// row, whatever the texts, draws and plays that follow.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/WorldAroundTheGame.h"

namespace fs = std::filesystem;
using namespace QORTest;

namespace {

class MissingAssets : public WorldAroundTheGame {};

// The rows of a game log (its HTML file, where a row's script stack stays with it) that hold the
// text, the copies the log folded included: a row that repeats the one before it, or a group of
// up to 16 rows that repeats the group before it, is written once and followed by a count row
// ("repeated 5 times", "the last 3 rows repeated 5 times", more than one while the copies go on)
// that names nothing.
size_t rowsHolding(const std::string& log, const std::string& text) {
    static const std::regex countRow("\t(?:the last ([0-9]+) rows )?repeated ([0-9]+) times?\t");
    std::vector<std::string> rows;
    for (size_t at = log.find("<TR>"); at != std::string::npos;) {
        const size_t next = log.find("<TR>", at + 1);
        rows.push_back(log.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    size_t count = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::smatch match;
        if (rows[i].find(text) != std::string::npos) {
            ++count;
        } else if (std::regex_search(rows[i], match, countRow)) {
            // The group written: the rows before the run of count rows this one ends.
            size_t groupEnd = i;
            while (groupEnd > 0 && std::regex_search(rows[groupEnd - 1], countRow)) --groupEnd;
            const size_t period = match[1].matched ? std::stoul(match[1].str()) : 1;
            for (size_t j = groupEnd - std::min(period, groupEnd); j < groupEnd; ++j)
                if (rows[j].find(text) != std::string::npos) count += std::stoul(match[2].str());
        }
    }
    return count;
}

// Each case sets something up once and uses it at every frame (texts laid out and drawn anew,
// sounds played, paused, stopped); `named` is what its one row names.
TEST_F(MissingAssets, EachMissingStyleFontOrSoundIsNamedByOneRow) {
    struct Case {
        const char* what;
        const char* setUp;      // Lua, in initGame after the demo's
        const char* eachFrame;  // Lua, at every frame
        const char* named;
    };
    const Case cases[] = {
        {"a font style that is not set up",
         "local a, b = text(), text()\n"
         "a:setFontStyle('NoSuchStyle')\n"
         "b:setFontStyle('NoSuchStyle')\n",
         "a:setFontStyle('NoSuchStyle')\n", "'NoSuchStyle'"},
        {"a style whose TrueType file is missing",
         "SetDefaultFontStyleSettings('LostTrueType', 'Data/Fonts/LostFont.ttf', 24, 0, 0, false)\n"
         "SetTTFFontStyleSettings('LostTrueType', 1, 'Book', Colorf(1, 1, 1, 1), Colorf(0, 0, 0, 1), false)\n"
         "local a, b = text(), text()\n"
         "a:setFontStyle('LostTrueType')\n"
         "b:setFontStyle('LostTrueType')\n",
         "", "LostFont.ttf"},
        {"a style whose bitmap font is missing",
         "SetDefaultFontStyleSettings('LostBitmapStyle', 'Data/Fonts/LostStyleFont.fnt', 24, 0, 0, false)\n"
         "local a = text()\n"
         "a:setFontStyle('LostBitmapStyle')\n",
         "", "LostStyleFont.fnt"},
        {"a style whose font path is no font file",
         "SetDefaultFontStyleSettings('NotAFont', 'Data/Fonts/Sans.woff', 24, 0, 0, false)\n"
         "local a = text()\n"
         "a:setFontStyle('NotAFont')\n",
         "", "Sans.woff"},
        {"a missing bitmap font",
         "local a, b = text(), text()\n"
         "a:setFont('Data/Fonts/LostBitmap.fnt')\n",
         "a:setFont('Data/Fonts/LostBitmap.fnt')\n"
         "b:setFont('Data/Fonts/LostBitmap.fnt')\n",
         "LostBitmap.fnt"},
        {"a missing sound effect", "local effect = CreateSFXTrack('Data/Sounds/LostEffect.wav')\n",
         "effect:play()\n"
         "if frames % 7 == 0 then effect:stop() end\n",
         "LostEffect.wav"},
        {"a sound effect that is no sound", "local effect = CreateSFXTrack('Data/Sounds/BrokenEffect.wav')\n",
         "effect:play()\n", "BrokenEffect.wav"},
        {"a missing music", "local music = CreateMusicTrack('Data/Sounds/LostMusic.ogg')\n",
         "if frames % 2 == 0 then music:play() else music:pause() end\n"
         "if frames % 5 == 0 then music:restart() end\n",
         "LostMusic.ogg"},
        {"a voice that is no sound", "local voice = CreateVoiceTrack('Data/Sounds/BrokenVoice.wav')\n",
         "voice:restart()\n", "BrokenVoice.wav"},
    };
    std::string setUp, eachFrame;
    for (const Case& c : cases) {
        setUp += std::string("    do\n") + c.setUp + "    each[#each + 1] = function(frames)\n" + c.eachFrame +
                 "    end\n    end\n";
    }
    const std::string script = afterTheDemoEachFrame(
        "    for i, t in ipairs(texts) do t:setText('text ' .. i .. ' at frame ' .. frames) end\n"
        "    for _, f in ipairs(each) do f(frames) end\n",
        "    local each, texts = {}, {}\n"
        "    local function text()\n"
        "        local t = CreateTextEntity()\n"
        "        t:setXY(200, 100 + 30 * #texts)\n"
        "        texts[#texts + 1] = t\n"
        "        return t\n"
        "    end\n" +
            setUp);

    GameCopy copy(gameExecutable(), installed.path());
    ASSERT_TRUE(copy.copied());
    const fs::path data = installed.path() / "Data";
    linkData(demoData(), data, {"Scripts/Init.lua", "Sounds/BrokenEffect.wav", "Sounds/BrokenVoice.wav"});
    writeStartScript(data, script);
    writeFile(data / "Sounds" / "BrokenEffect.wav", std::string(3000, 'x'));
    writeFile(data / "Sounds" / "BrokenVoice.wav", "RIFF" + std::string(3000, '\x7f'));

    EXPECT_EQ(0, run("run.txt", {}, {{"QOR_EXIT_AFTER_FRAMES", "60"}}, copy.path())) << said("run.txt");
    const std::string text = said("run.txt");
    EXPECT_NE(text.find("Frames rendered: 60"), std::string::npos) << text;
    const std::string log = gameLogOf(home.path());
    for (const Case& c : cases) EXPECT_EQ(1u, rowsHolding(log, c.named)) << c.what << "\n" << text;
    // Nothing is said again as the texts are drawn and the sounds played.
    for (const char* again : {"Can't get channel", "Can't play channel", "Can't pause channel", "Can't stop channel"})
        EXPECT_EQ(0u, rowsHolding(log, again)) << again << "\n" << text;
    expectNoSanitizerReport(text);
}

}  // namespace
