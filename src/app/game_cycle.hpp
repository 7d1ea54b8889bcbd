#pragma once

// The game itself: its window, the one-time database set-up and the cycle
// main menu -> game -> end-of-game screen -> main menu, played in the working folder, which holds
// the questions, pictures, fonts and scores. Returns the program's exit status: 0 when the player
// quits, -1 when the game's files could not be loaded.
int playGames();
