// Starquill: the game, started by the launcher in the player's folder. It takes no arguments.

#include "app/game_cycle.hpp"
#include "platform/system.hpp"

int main()
{
    // Without a display SFML's window aborts the program, which leaves a core file and tells the
    // player nothing they can act on; and nothing is written before the window is open.
    if (!canOpenDisplay()) {
        tellPlayer("starquill", noDisplayMessage());
        return 1;
    }
    return playGames();
}
