#pragma once

#include "platform/sfml_compat.hpp"
#include "screens/play_screen.hpp"
#include "store/high_score_store.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Window/Event.hpp>

#include <optional>
#include <string>

// The end-of-game screen's own state: the name being typed and, once it is confirmed, the board.
struct EndOfGameScreen {
    sf::Text replayText = blankText();
    std::string playerName;
    sf::Text namePromptText = blankText();
    sf::Text playerNameText = blankText();
    bool nameSubmitted = false;
};

// What one event asks of the screen beyond its own state.
struct EndOfGameStep {
    bool saveScore = false;   // the name was just confirmed: store `playerName` with the score
    bool closeWindow = false; // "N" or a close request
};

// Creates the screen's texts in the game's font.
void startEndOfGameScreen(EndOfGameScreen& screen, const sf::Font& font);

// The screen's rule for one event: name entry until Enter, then Y/y (play again) or N/n (leave).
EndOfGameStep applyEndOfGameEvent(EndOfGameScreen& screen, GameState& game, bool& playAgain,
                                  const sf::Event& event);

// One pass over the pending events of `window` (an sf::Window, or anything that nextEvent polls
// and that closes like one). A confirmed name is saved at once, before the events after it are
// taken; a closed window delivers no more events, which ends the pass.
template <typename Window>
void applyEndOfGameEventPass(Window& window, EndOfGameScreen& screen, GameState& game, bool& playAgain)
{
    while (const std::optional<sf::Event> event = nextEvent(window)) {
        const EndOfGameStep step = applyEndOfGameEvent(screen, game, playAgain, *event);
        if (step.saveScore)
            saveHighScore(screen.playerName, game.score);
        if (step.closeWindow)
            window.close();
    }
}

// One frame: the game's background, then the name prompt or the board read from the store.
void drawEndOfGameScreen(sf::RenderTarget& target, const EndOfGameScreen& screen, const GameState& game);

// Asks for a name, saves the score and shows the board until the player answers Y or N or the
// window is closed. Returns at once unless the game is over and the window is open.
void runEndOfGameScreen(GameState& game, sf::RenderWindow& window, bool& playAgain);
