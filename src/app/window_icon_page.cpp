#include "app/window_icon.hpp"

// In a page the game's window is a canvas, which has no icon of its own: the browser's tab shows
// the page's (web/index.html's), so the program carries no copy of the picture.
void setWindowIcon(sf::Window&) { }
