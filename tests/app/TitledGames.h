#pragma once
// Small games of titles of their own (tests/CMakeLists.txt builds them as the README's steps make
// a game: the game's entry function with another title, on the demo's Data/).
#include <string>
#include <vector>

namespace QORTest {

struct TitledGame {
    std::string title;
    std::string executable;
};

extern const std::vector<TitledGame> kTitledGames;

// The game of that title (its executable empty when there is none).
inline TitledGame titledGame(const std::string& title) {
    for (const TitledGame& game : kTitledGames)
        if (game.title == title) return game;
    return {title, {}};
}

}  // namespace QORTest
