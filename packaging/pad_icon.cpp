// Pads a picture with transparent pixels into a square, centred, for the icon theme's square
// size folders. Usage: starquill-pad-icon INPUT OUTPUT

#include "platform/sfml_compat.hpp"

#include <SFML/Graphics/Image.hpp>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    sf::Image picture;
    if (!picture.loadFromFile(argv[1]))
        return 1;
    const sf::Vector2u size = picture.getSize();
    const unsigned side = std::max(size.x, size.y);
    sf::Image square;
    resizeImage(square, {side, side}, sf::Color::Transparent);
    if (!copyImage(square, picture, {(side - size.x) / 2, (side - size.y) / 2}))
        return 1;
    return square.saveToFile(argv[2]) ? 0 : 1;
}
