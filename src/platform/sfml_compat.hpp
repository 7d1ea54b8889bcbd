#pragma once

// The few things the game, its tests and its tools do with SFML whose spelling differs between
// SFML 2 (2.5 and 2.6) and SFML 3, as plain functions of the project's own. Everything else calls
// these, so the version test stands here and in sfml_compat.cpp alone; each difference says which
// version brought it. What is drawn and how the records behave is the same on every version.

#include <SFML/Config.hpp>
#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/System/String.hpp>
#include <SFML/System/Vector2.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <SFML/Window/Mouse.hpp>
#include <SFML/Window/VideoMode.hpp>
#include <SFML/Window/Window.hpp>

#include <cstdint>
#include <optional>
#include <string>

// Texts and sprites

// A text that shows nothing, for a record's member until the record is loaded. SFML 3 has no
// text without a font: there it is bound to an empty font of its own that nothing ever loads.
sf::Text blankText();

// A text of `string` in `font` at `characterSize` pixels. SFML 3 takes the font first.
sf::Text newText(const sf::String& string, const sf::Font& font, unsigned characterSize);

// The font `text` is drawn in, or nullptr for a blank one. SFML 3 returns a reference.
const sf::Font* textFont(const sf::Text& text);

// Where the character at `index` of `text` begins (at its end for the text's length). SFML 3.1
// deprecates the call for its shaped glyphs; it still gives the same place.
sf::Vector2f characterPosition(const sf::Text& text, std::size_t index);

// A sprite that shows nothing, for a record's member until the record is loaded. SFML 3 has no
// sprite without a texture: there it is bound to an empty texture of its own.
sf::Sprite blankSprite();

// Points `sprite` at `texture`. The texture rectangle is set to the whole texture when `resetRect`
// is true, and also on the first texture a blank sprite gets (SFML 2's rule, kept on SFML 3).
void setSpriteTexture(sf::Sprite& sprite, const sf::Texture& texture, bool resetRect = false);

// The texture `sprite` shows, or nullptr for a blank one. SFML 3 returns a reference.
const sf::Texture* spriteTexture(const sf::Sprite& sprite);

// Fonts, textures and pictures

// Reads a font file. SFML 3 renamed loadFromFile to openFromFile.
bool openFont(sf::Font& font, const std::string& path);

// Reads a font from `bytes`, which must outlive the font: a file read through the system module,
// whose names keep every letter on every system. SFML 3 renamed loadFromMemory to openFromMemory.
bool openFontFromMemory(sf::Font& font, const std::string& bytes);

// Gives `texture` fresh, undefined pixels of `size`. SFML 3 renamed create to resize.
bool resizeTexture(sf::Texture& texture, sf::Vector2u size);

// Gives `target` a drawing surface of `size`. SFML 3 renamed create to resize.
bool resizeRenderTexture(sf::RenderTexture& target, sf::Vector2u size);

// Makes `image` a picture of `size` in one colour. SFML 3 renamed create to resize.
void resizeImage(sf::Image& image, sf::Vector2u size, sf::Color colour);

// Copies all of `source` into `target` with its top-left corner at `position`, alpha replaced.
// SFML 3 takes a vector and says whether anything was copied.
bool copyImage(sf::Image& target, const sf::Image& source, sf::Vector2u position);

// One pixel of a picture. SFML 3 takes a vector.
inline sf::Color pixelAt(const sf::Image& image, unsigned x, unsigned y)
{
#if SFML_VERSION_MAJOR >= 3
    return image.getPixel({x, y});
#else
    return image.getPixel(x, y);
#endif
}

inline void setPixelAt(sf::Image& image, unsigned x, unsigned y, sf::Color colour)
{
#if SFML_VERSION_MAJOR >= 3
    image.setPixel({x, y}, colour);
#else
    image.setPixel(x, y, colour);
#endif
}

// Rectangles: SFML 3 holds a position and a size where SFML 2 held left, top, width and height.

template <typename T>
T rectLeft(const sf::Rect<T>& rect)
{
#if SFML_VERSION_MAJOR >= 3
    return rect.position.x;
#else
    return rect.left;
#endif
}

template <typename T>
T rectTop(const sf::Rect<T>& rect)
{
#if SFML_VERSION_MAJOR >= 3
    return rect.position.y;
#else
    return rect.top;
#endif
}

template <typename T>
T rectWidth(const sf::Rect<T>& rect)
{
#if SFML_VERSION_MAJOR >= 3
    return rect.size.x;
#else
    return rect.width;
#endif
}

template <typename T>
T rectHeight(const sf::Rect<T>& rect)
{
#if SFML_VERSION_MAJOR >= 3
    return rect.size.y;
#else
    return rect.height;
#endif
}

// Windows

// A windowed mode of `size` pixels at `bitsPerPixel`. SFML 3 takes the size as a vector.
sf::VideoMode videoMode(sf::Vector2u size, unsigned bitsPerPixel = 32);

// Shows `icon` as the window's icon. SFML 3 takes the size as a vector.
void setIcon(sf::Window& window, const sf::Image& icon);

// Events: the game reads close requests and typed characters; the list window also reads the
// keys and the wheel that scroll its findings.

// The window's next pending event, or none. SFML 3 returns it; SFML 2 fills one in.
std::optional<sf::Event> nextEvent(sf::Window& window);

// Whether `event` asks for the window to close. SFML 3 tells an event's kind by its type.
bool isCloseRequest(const sf::Event& event);

// The character code of a text-entered event, or none for every other event. SFML 3 gives
// char32_t where SFML 2 gave sf::Uint32; both hold the same codes.
std::optional<std::uint32_t> typedCharacter(const sf::Event& event);

// The key of a key-pressed event, or none for every other event. SFML 3 tells an event's kind by
// its type.
std::optional<sf::Keyboard::Key> pressedKey(const sf::Event& event);

// How far the vertical mouse wheel turned, in notches (a fraction of one from a touchpad),
// positive away from the player, for a wheel event; 0 for every other event. SFML 2 also sends
// every turn as the older MouseWheelMoved event, which is passed over so that a turn counts once;
// SFML 3 has only the one.
float verticalWheelNotches(const sf::Event& event);

// Events as the window delivers them, for the tests and benchmarks that feed the screens.
sf::Event closeRequestEvent();
sf::Event textEnteredEvent(std::uint32_t code);
// A key press with no modifier held and no known physical key.
sf::Event keyPressedEvent(sf::Keyboard::Key key);
// A turn of the vertical wheel by `notches`, with the pointer at the window's top-left corner.
sf::Event verticalWheelEvent(float notches);
