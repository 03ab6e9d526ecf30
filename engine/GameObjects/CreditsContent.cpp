/*
 * Builds the credits from two logos, a fixed order of section keys and a text file that assigns
 * names to those keys. The parser returns flat pairs of key and name, and CreateCredits groups
 * them by going through the pairs once per section. The order of sections in the file therefore
 * does not matter, the order of names within a section does, and a name under a key outside the
 * fixed list is not shown. If the file cannot be opened, an error is logged and the titles still
 * appear without names.
 */
#include "GameObjects/CreditsContent.h"

#include "Core/Log/Log.h"
#include "GameObjects/Credits.h"
#include "GameObjects/SpriteEntity.h"
#include "Main/ScriptBridge.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"
#include "StringManager/StringManager.h"

namespace QOREngine {
namespace CreditsContent {

const char* const kPeoplePath = "Data/Text/Credits.txt";

const std::vector<std::string>& sectionKeys() {
    // The list is built on the first call and stays valid during the destruction of other statics.
    static const auto* keys = new std::vector<std::string>{  // never destroyed
        "CREDITS_EXECUTIVE_PRODUCER",    "CREDITS_MANAGER",           "CREDITS_PRODUCERS",
        "CREDITS_GAME_DESIGN",           "CREDITS_HEAD_OF_PROGRAMMING", "CREDITS_LEAD_PROGRAMMERS",
        "CREDITS_PROGRAMMING",           "CREDITS_ARTISTS",           "CREDITS_3D_AND_ANIMATIONS",
        "CREDITS_QUALITY_ASSURANCE",     "CREDITS_MUSIC_SOUND",       "CREDITS_NARRATIVE_MANAGER",
        "CREDITS_LEAD_NARRATIVE_DESIGN", "CREDITS_NARRATIVE_DESIGN",  "CREDITS_STRATEGY_GUIDE_EDITOR",
        "CREDITS_STRATEGY_GUIDE_CREATOR", "CREDITS_BETA_EDITOR"};
    return *keys;
}

std::vector<std::pair<std::string, std::string>> parsePeople(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> rows;
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Steps over the line break. After a last line without one, start passes the end of the
        // text and the loop stops.
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';') continue;
        const size_t equals = line.find('=');
        // The search starts at the equals sign, so a quote inside the key is not taken for the
        // opening one.
        const size_t open = line.find('"', equals == std::string::npos ? 0 : equals);
        // The last quote on the line closes the name, so quotes inside it survive: K = "A "B" C"
        // gives A "B" C. A lone quote is found as both open and close and the line is refused,
        // while "" passes as an empty name.
        const size_t close = open == std::string::npos ? std::string::npos : line.rfind('"');
        if (equals == std::string::npos || open == std::string::npos || close <= open) {
            QOR_LOG_WARNING("Credits people, line %d: expected KEY = \"Name\"; skipped.", number);
            continue;
        }
        std::string key = line.substr(first, equals - first);
        // For an empty key find_last_not_of returns npos, and npos + 1 wraps to 0, so the erase
        // leaves the key empty.
        key.erase(key.find_last_not_of(" \t") + 1);
        rows.emplace_back(key, line.substr(open + 1, close - open - 1));
    }
    return rows;
}

}  // namespace CreditsContent

Credits* CreateCredits() {
    const bool collectorsEdition = ScriptBridge::globalIsTrue("IS_COLLECTORS_EDITION");
    SpriteEntity* makerLogo = CreateSpriteEntityInstant("Data/Textures/Logo/QORLogoMini.png");
    makerLogo->setScale(Vector2<float>(1.f, 1.f));
    SpriteEntity* gameLogo = CreateSpriteEntityInstant("Data/Textures/Logo/game_logo.png");
    gameLogo->setScale(Vector2<float>(0.8f, 0.8f));

    Credits* credits = new Credits();
    credits->addEntity(makerLogo);
    credits->addEntity(gameLogo);
    if (collectorsEdition) {
        SpriteEntity* badge = CreateSpriteEntityInstant("Data/Textures/Logo/CE.png");
        badge->setScale(Vector2<float>(0.35f, 0.35f));
        // The badge hangs on the game logo and is not a row, so the credits give it no place of
        // its own in the list.
        badge->attachTo(gameLogo);
        badge->setPosition(Vector2<float>(0.f, 100.f));
    }

    Ptr<Font> font = INSTANCE(ResourceManager)->getFont("Data/Fonts/Options.fnt");
    credits->setPersonFont(font.get());
    credits->setSectionFont(font.get());
    credits->setPersonColor(Colorf(1.f, 1.f, 1.f, 1.f));
    credits->setSectionColor(Colorf(1.f, 1.f, 1.f, 1.f));
    credits->setPersonIndent(0.f);
    credits->setSectionIndent(35.f);
    credits->setPersonTextHeight(30.f);
    credits->setSectionTextHeight(40.f);

    std::vector<std::pair<std::string, std::string>> people;
    Ptr<DataStream> stream = INSTANCE(ResourceManager)->openDataStream(CreditsContent::kPeoplePath);
    if (stream && stream->isOpened()) people = CreditsContent::parsePeople(stream->readAsText());
    else QOR_LOG_ERROR("Credits: the people file '%s' is missing.", CreditsContent::kPeoplePath);

    StringManager* strings = INSTANCE(StringManager);
    // A text of only a line break serves as a spacer before the first title; another one precedes
    // the closing line.
    credits->addPerson("\n");
    for (const std::string& key : CreditsContent::sectionKeys()) {
        // The title is added even when no name has this key.
        credits->addSection(strings->getString(key));
        for (const auto& row : people)
            if (row.first == key) credits->addPerson(row.second);
    }
    credits->addPerson("\n");
    credits->addPerson(strings->getString("CREDITS_ALL_RIGHT_RESERVED"));
    return credits;
}

}  // namespace QOREngine
