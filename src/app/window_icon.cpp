#include "app/window_icon.hpp"

#include "platform/sfml_compat.hpp"

#include <SFML/Graphics/Image.hpp>

#include <cstddef>

// The committed icon's bytes, written into a generated source at build time.
extern const unsigned char starquillIconPng[];
extern const std::size_t starquillIconPng_size;

void setWindowIcon(sf::Window& window)
{
    sf::Image icon;
    if (!icon.loadFromMemory(starquillIconPng, starquillIconPng_size))
        return;
    setIcon(window, icon);
}
