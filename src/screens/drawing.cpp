#include "screens/drawing.hpp"

#include "content/text_encoding.hpp"

#include "platform/sfml_compat.hpp"

#include <SFML/Graphics/Texture.hpp>

sf::Text makeText(const sf::String& string, const sf::Font& font, unsigned characterSize,
                  sf::Color fillColour, sf::Vector2f position)
{
    sf::Text text = newText(string, font, characterSize);
    text.setFillColor(fillColour);
    text.setPosition(position);
    return text;
}

sf::String toDisplayString(const std::string& bytes)
{
    const std::u32string characters = decodeForDisplay(bytes);
    return sf::String::fromUtf32(characters.begin(), characters.end());
}

void stretchToWindow(sf::Sprite& sprite, sf::Vector2u windowSize)
{
    const sf::Vector2u textureSize = spriteTexture(sprite)->getSize();
    sprite.setScale({static_cast<float>(windowSize.x) / static_cast<float>(textureSize.x),
                     static_cast<float>(windowSize.y) / static_cast<float>(textureSize.y)});
}
