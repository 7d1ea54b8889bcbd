#pragma once

#include <SFML/Window/Window.hpp>

// Gives the window the game's icon, decoded from the copy of assets/starquill.png that is built
// into the program, so that the task bar and the window switcher show it however the game was
// started. No file is read: a picture that fails to decode leaves the window with the desktop's
// generic icon, and the game goes on.
void setWindowIcon(sf::Window& window);
