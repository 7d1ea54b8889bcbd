/*
 * Runs the screen that follows a finished game in two phases divided by one flag: typed characters
 * first build a name, and once Enter confirms it the high-score board appears and waits for Y or
 * N. The loop takes a pass of events, draws, displays, and repeats until the game-over flag is
 * cleared or the window closes. The event rule neither saves nor closes by itself: it returns a
 * step, which the event pass carries out.
 */
#include "screens/end_of_game_screen.hpp"

#include "screens/drawing.hpp"
#include "screens/high_score_board.hpp"
#include "screens/text_entry.hpp"

#include <cstdint>
#include <optional>
#include <vector>

void startEndOfGameScreen(EndOfGameScreen& screen, const sf::Font& font)
{
    screen.replayText = makeText("Play again? (Y/N)", font, 24, sf::Color::White, {500, 340});
    screen.playerName.clear();
    screen.namePromptText = makeText("Enter your name: ", font, 24, sf::Color::White, {200, 200});
    screen.playerNameText = makeText("", font, 24, sf::Color::White, {200, 250});
    screen.nameSubmitted = false;
}

EndOfGameStep applyEndOfGameEvent(EndOfGameScreen& screen, GameState& game, bool& playAgain,
                                  const sf::Event& event)
{
    EndOfGameStep step;
    // Closing is no answer, so `playAgain` keeps the value the caller gave it.
    if (isCloseRequest(event)) {
        step.closeWindow = true;
        return step;
    }
    const std::optional<std::uint32_t> typed = typedCharacter(event);
    if (!typed)
        return step;

    const std::uint32_t code = *typed;
    if (!screen.nameSubmitted) {
        // Until Enter every character belongs to the name, Y and N included.
        if (applyTypedCharacter(screen.playerName, code) == TypedKey::Confirmed) {
            // Filled in before the step is returned, because the pass saves `playerName` as soon
            // as it sees `saveScore`.
            if (screen.playerName.empty())
                screen.playerName = "Anonymous";
            screen.nameSubmitted = true;
            step.saveScore = true;
        }
        screen.playerNameText.setString(toDisplayString(screen.playerName));
        return step;
    }

    switch (code) {
    case 'Y':
    case 'y':
        playAgain = true;
        // Clearing this ends the loop in runEndOfGameScreen with the window still open; N leaves
        // it set and ends the loop by closing the window.
        game.gameOver = false;
        break;
    case 'N':
    case 'n':
        playAgain = false;
        step.closeWindow = true;
        break;
    default: break;
    }
    return step;
}

void drawEndOfGameScreen(sf::RenderTarget& target, const EndOfGameScreen& screen, const GameState& game)
{
    target.clear(sf::Color::Black);
    target.draw(game.backgroundSprite);
    if (screen.nameSubmitted) {
        // Read anew every frame: the board always shows what the file holds now.
        const std::vector<HighScoreEntry> entries = getTopScores();
        drawHighScores(target, game.font, entries);
        target.draw(screen.replayText);
    } else {
        target.draw(screen.namePromptText);
        target.draw(screen.playerNameText);
    }
}

void runEndOfGameScreen(GameState& game, sf::RenderWindow& window, bool& playAgain)
{
    if (!game.gameOver || !window.isOpen())
        return;

    EndOfGameScreen screen;
    startEndOfGameScreen(screen, game.font);
    // The frame of the answer is still drawn; drawing into a closed window does nothing.
    while (game.gameOver && window.isOpen()) {
        applyEndOfGameEventPass(window, screen, game, playAgain);
        drawEndOfGameScreen(window, screen, game);
        window.display();
    }
}
