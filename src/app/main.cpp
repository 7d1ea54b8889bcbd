// Starquill: the game, started by the launcher in the player's folder. It takes no arguments.

#include "app/game_cycle.hpp"

int main()
{
    return playGames();
}
