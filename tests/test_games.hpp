#pragma once

// Games built for the tests of the play and end-of-game screens, without files or a display.

#include "content/acronyms.hpp"
#include "screens/game_mode.hpp"
#include "screens/play_screen.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <SFML/System/Vector2.hpp>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

inline void PrintTo(AnswerOutcome outcome, std::ostream* out)
{
    *out << (outcome == AnswerOutcome::Hit ? "Hit" : outcome == AnswerOutcome::Miss ? "Miss" : "Quit");
}

inline const sf::Vector2u windowSize{800, 600};

// Two acronyms for the same words, and two that stand for other words.
inline const AcronymTable questions = {
    {"WWW", "World Wide Web"},
    {"W3", "World Wide Web"},
    {"CPU", "Central Processing Unit"},
    {"RAM", "Random Access Memory"},
};

// A game as loading leaves it, built without files: the ship shows the first image through a
// rectangle of 200 x 200 px, so it is drawn 100 x 100 px, standing at the top-left corner, and
// `asked` is the current question. The images themselves stay empty: the rules only tell them
// apart, and an empty texture needs no display. Held on the heap, as the sprite points into it.
inline std::unique_ptr<GameState> gameWith(GameMode mode, const AcronymTable& table, const std::string& asked)
{
    auto game = std::make_unique<GameState>();
    game->mode = mode;
    game->acronyms = table;
    setSpriteTexture(game->spaceshipSprite, game->spaceshipTextures[0]);
    game->spaceshipSprite.setTextureRect(sf::IntRect({0, 0}, {200, 200}));
    game->spaceshipSprite.setScale({0.5f, 0.5f});
    const auto entry = game->acronyms.find(asked);
    if (entry == game->acronyms.end())
        throw std::logic_error("no question " + asked);
    game->currentEntry = &*entry;
    return game;
}

// A game that has just ended, as the play screen hands it over to the end-of-game screen.
inline std::unique_ptr<GameState> endedGame(std::int32_t score)
{
    auto game = std::make_unique<GameState>();
    game->score = score;
    game->gameOver = true;
    return game;
}

inline AnswerOutcome answer(GameState& game, const std::string& typed, sf::Vector2u size = windowSize)
{
    game.userInput = typed;
    return submitAnswer(game, size);
}

// What a player types to answer the current question right.
inline std::string rightAnswer(const GameState& game)
{
    return game.mode == TermMode ? game.currentEntry->second : game.currentEntry->first;
}

inline const char* modeName(GameMode mode)
{
    return mode == AcronymMode ? "Acronym" : mode == TermMode ? "Term" : "Challenge";
}
