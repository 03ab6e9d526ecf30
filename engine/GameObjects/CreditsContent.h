#pragma once
// The game's credits screen content: the maker's and the game's logos (and the collector's
// edition badge), then seventeen sections of people read from the game's credits data file,
// their titles from the string table, and the closing line.
#include <string>
#include <utility>
#include <vector>

namespace QOREngine {

class Credits;

namespace CreditsContent {

// Where the people come from: rows of <section key> = "<name>" (";" starts a comment line).
extern const char* const kPeoplePath;  // "Data/Text/Credits.txt"
// The sections in their fixed order.
const std::vector<std::string>& sectionKeys();

// The (section key, name) rows of the text, in order; malformed lines are skipped with a warning.
std::vector<std::pair<std::string, std::string>> parsePeople(const std::string& text);

}  // namespace CreditsContent

// What the script function CreateCredits returns: a new credits object, filled, under the
// "game" root until the scripts attach it elsewhere.
Credits* CreateCredits();

}  // namespace QOREngine
