#include "app/game_cycle.hpp"

#include "app/window_icon.hpp"
#include "platform/sfml_compat.hpp"
#include "platform/system.hpp"
#include "screens/end_of_game_screen.hpp"
#include "screens/main_menu.hpp"
#include "screens/play_screen.hpp"
#include "store/high_score_store.hpp"

#include <SFML/Graphics/RenderWindow.hpp>

namespace {

// One game from loading to release. Returns false when the game's files could not be loaded.
bool playOneGame(sf::RenderWindow& window, GameMode mode, bool& playAgain)
{
    // Lives until the end of the end-of-game screen; the sprites and texts point into it, so it
    // stays where it was loaded. Leaving this function releases it, in reverse order of creation.
    GameState game;
    if (!loadGame(game, window.getSize(), mode))
        return false;
    runPlayLoop(game, window);
    if (game.gameOver && window.isOpen())
        runEndOfGameScreen(game, window, playAgain);
    return true;
}

int runGameCycle(sf::RenderWindow& window)
{
    bool playAgain = true;
    initHighScoreStore();
    markStartStep("store-opened");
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

int playGames()
{
    sf::RenderWindow window(videoMode({800, 600}, 32), "Starquill!");
    markStartStep("window-opened");
    setWindowIcon(window);
    return runGameCycle(window);
}
