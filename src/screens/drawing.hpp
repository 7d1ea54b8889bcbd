#pragma once

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/System/String.hpp>
#include <SFML/System/Vector2.hpp>

#include <functional>
#include <string>
#include <vector>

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

// How wide a line of UTF-8 text is drawn, in pixels: textWidthIn's measure of a font, or any
// stand-in that the rules' tests give.
using TextWidth = std::function<float(const std::string& utf8)>;

// The measure of `font` at `characterSize`: from a line's left edge to the right edge of what it
// draws.
TextWidth textWidthIn(const sf::Font& font, unsigned characterSize);

// `utf8` in lines that `widthOf` finds no wider than `width`, every line after the first `indent`
// narrower, for a hanging indent. Broken at spaces: the spaces at a break, at the start and at the
// end go, and each run within a line stays as it is. A word wider than a whole line is broken
// between its characters where it must be. A line feed starts a new line. At least one line,
// empty for an empty text.
std::vector<std::string> wrapText(const std::string& utf8, float width, const TextWidth& widthOf,
                                  float indent = 0);
