#pragma once

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/System/String.hpp>
#include <SFML/System/Vector2.hpp>

#include <string>

// The translucent black behind boxes of text.
inline const sf::Color boxColour{0, 0, 0, 150};

// A text set up the way every screen sets one up: string, font and size, then fill colour,
// then its top-left position; every other property keeps the library's default.
sf::Text makeText(const sf::String& string, const sf::Font& font, unsigned characterSize,
                  sf::Color fillColour, sf::Vector2f position);

// Bytes from a file, the database or the keyboard as the characters to draw: UTF-8 when they
// are valid UTF-8, else Windows-1252, byte by byte.
sf::String toDisplayString(const std::string& bytes);

// Scales `sprite` so that its whole texture covers a window of `windowSize` exactly,
// whatever the picture's aspect ratio.
void stretchToWindow(sf::Sprite& sprite, sf::Vector2u windowSize);
