#include "app/window_icon.hpp"

// The page's icon is a file of its own (icon.png, and the manifest's), and a canvas has none: the
// picture is neither built into the browser's program nor decoded at its start.
void setWindowIcon(sf::Window&) { }
