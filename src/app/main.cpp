// Starquill: the window, the one-time database set-up and the cycle
// main menu -> game -> end-of-game screen -> main menu.

#include "screens/end_of_game_screen.hpp"
#include "screens/main_menu.hpp"
#include "screens/play_screen.hpp"
#include "store/high_score_store.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/VideoMode.hpp>

#include <memory>

namespace {

// One game from loading to release. Returns false when the game's files could not be loaded.
bool playOneGame(sf::RenderWindow& window, GameMode mode, bool& playAgain)
{
    // On the heap: the sprites and texts point into the state, so it must never move, and a
    // loaded game is too large to sit comfortably on the stack.
    auto game = std::make_unique<GameState>();
    if (!loadGame(*game, window.getSize(), mode))
        return false;
    runPlayLoop(*game, window);
    if (game->gameOver && window.isOpen())
        runEndOfGameScreen(*game, window, playAgain);
    return true;
}

int runGameCycle(sf::RenderWindow& window)
{
    bool playAgain = true;
    initHighScoreStore();
    do {
        const int choice = runMainMenu(window);
        if (choice == 0)
            return 0;
        if (choice < 0)
            return -1;
        if (!playOneGame(window, static_cast<GameMode>(choice), playAgain))
            return -1;
    } while (playAgain);
    return 0;
}

} // namespace

int main()
{
    sf::RenderWindow window(sf::VideoMode(800, 600, 32), "Starquill!");
    return runGameCycle(window);
}
