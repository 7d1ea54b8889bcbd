#pragma once

#include "content/acronyms.hpp"
#include "platform/sfml_compat.hpp"
#include "screens/game_mode.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/System/Clock.hpp>
#include <SFML/Window/Event.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// Everything that belongs to one game. Members are declared in the order loadGame creates them,
// so destroying a GameState releases them in reverse; sprites and texts point into the textures
// and the font, so a loaded GameState must stay where it was loaded.
struct GameState {
    GameMode mode = AcronymMode;
    AcronymTable acronyms;
    sf::Texture backgroundTexture;
    sf::Sprite backgroundSprite = blankSprite();
    std::array<sf::Texture, 4> spaceshipTextures;
    sf::Sprite spaceshipSprite = blankSprite();
    sf::Font font;
    std::string userInput;
    sf::Text userInputText = blankText();
    sf::Text fullNameText = blankText();
    sf::RectangleShape combinedBox;
    sf::Text feedbackText = blankText();
    std::int32_t score = 0;
    std::int32_t timeLeft = 30;
    sf::Text timerText = blankText();
    sf::Text scoreText = blankText();
    const AcronymEntry* currentEntry = nullptr;
    sf::Clock clock;
    sf::Clock spaceshipClock;
    bool gameOver = false;
};

// What judging one answer came to.
enum class AnswerOutcome { Hit, Miss, Quit };

// Builds a fresh game of `mode` for a window of `windowSize`. On failure writes one line to
// standard error and returns false; the caller then just destroys `state`.
bool loadGame(GameState& state, sf::Vector2u windowSize, GameMode mode);

// Enter: upper-cases and judges `userInput`, applies a hit or a miss, empties `userInput`.
// A Quit leaves everything but `userInput` as it was; the caller closes the window.
AnswerOutcome submitAnswer(GameState& state, sf::Vector2u windowSize);

// The play screen's rule for one event: typed characters edit `userInput`, Enter submits it.
// Returns true when the window is to be closed (a close request, or the answer "Q", whose line
// it writes to standard output).
bool applyPlayEvent(GameState& state, const sf::Event& event, sf::Vector2u windowSize);

// One pass over the pending events of `window` (an sf::Window, or anything that nextEvent polls
// and that closes like one), in their order of arrival. A closed window delivers nothing more,
// so a close ends the pass and leaves later events unread.
template <typename Window>
void applyPlayEventPass(GameState& state, Window& window, sf::Vector2u windowSize)
{
    while (const std::optional<sf::Event> event = nextEvent(window)) {
        if (applyPlayEvent(state, *event, windowSize))
            window.close();
    }
}

// The frame's countdown, given the seconds on `clock`; returns true when a second was counted
// and the clock is to be restarted.
bool applyCountdown(GameState& state, float clockSeconds);

// The frame's fall step, given the seconds on `spaceshipClock`; returns true when a step was
// taken and the clock is to be restarted.
bool applyFall(GameState& state, float spaceshipClockSeconds);

// Sets `gameOver` and the final feedback when the time is up or the ship has reached the bottom.
void applyGameOverTest(GameState& state, sf::Vector2u windowSize);

// Rewrites the time, score and input-line strings from the state.
void refreshPlayTexts(GameState& state);

// What every frame does after its event pass: the countdown and the fall on the game's own
// clocks (restarting each one that was counted), the game-over test and the texts.
void applyPlayFrame(GameState& state, sf::Vector2u windowSize);

void drawPlayScreen(sf::RenderTarget& target, const GameState& state);

// Plays frames until the game is over or the window is no longer open.
void runPlayLoop(GameState& state, sf::RenderWindow& window);
