/*
 * Gives each SFML call that is spelled differently in versions 2 and 3 one body for each, chosen
 * when the program is compiled. On SFML 3, blank texts and sprites are bound to one shared empty
 * font and one shared empty texture, and the functions that ask for a font or texture compare
 * addresses with these to answer nullptr, as SFML 2 does by itself. The event readers give
 * nothing, false or 0 for a kind they do not handle, so one event can be passed to each in turn.
 * The event makers build what those readers take apart.
 */
#include "platform/sfml_compat.hpp"

namespace {

#if SFML_VERSION_MAJOR >= 3
// What blank texts and sprites are bound to on SFML 3. Made on first use, not before main: a
// texture belongs to SFML's OpenGL bookkeeping from its construction on. Neither is ever loaded.
const sf::Font& noFont()
{
    // One object for the whole run: its address is what marks a text as blank, and a text keeps a
    // pointer to its font, which must not dangle.
    static const sf::Font font;
    return font;
}

// Works as noFont does; setSpriteTexture also uses the address to know a sprite that has had no
// texture yet.
const sf::Texture& noTexture()
{
    static const sf::Texture texture;
    return texture;
}
#endif

} // namespace

sf::Text blankText()
{
#if SFML_VERSION_MAJOR >= 3
    return sf::Text(noFont());
#else
    return sf::Text();
#endif
}

// The text keeps a pointer to `font`, not a copy, so the font must outlive it and stay where it
// is.
sf::Text newText(const sf::String& string, const sf::Font& font, unsigned characterSize)
{
#if SFML_VERSION_MAJOR >= 3
    return sf::Text(font, string, characterSize);
#else
    return sf::Text(string, font, characterSize);
#endif
}

const sf::Font* textFont(const sf::Text& text)
{
#if SFML_VERSION_MAJOR >= 3
    const sf::Font* font = &text.getFont();
    // Tells blank by identity, not content: a text made with some other font that was never loaded
    // still gets that font back.
    return font == &noFont() ? nullptr : font;
#else
    return text.getFont();
#endif
}

// The place is in global coordinates, with the text's own position, origin, scale and rotation
// applied.
sf::Vector2f characterPosition(const sf::Text& text, std::size_t index)
{
#if SFML_VERSION_MAJOR > 3 || (SFML_VERSION_MAJOR == 3 && SFML_VERSION_MINOR >= 1)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The push and pop around this call keep the silenced warning to this one line, so other
    // deprecated calls still show up.
    return text.findCharacterPos(index);
#pragma GCC diagnostic pop
#else
    return text.findCharacterPos(index);
#endif
}

sf::Sprite blankSprite()
{
#if SFML_VERSION_MAJOR >= 3
    // An empty texture gives the sprite an empty rectangle, which setSpriteTexture looks for.
    return sf::Sprite(noTexture());
#else
    return sf::Sprite();
#endif
}

// The sprite keeps a pointer to `texture`, which must outlive it or be replaced first.
void setSpriteTexture(sf::Sprite& sprite, const sf::Texture& texture, bool resetRect)
{
#if SFML_VERSION_MAJOR >= 3
    // SFML 3 dropped SFML 2's reset on a sprite's first texture, which the screens rely on.
    const bool firstTexture =
        &sprite.getTexture() == &noTexture() && sprite.getTextureRect() == sf::IntRect();
    // `firstTexture` has to be worked out before this call, which replaces the texture it tests. A
    // blank sprite given a 64x32 texture shows all 64x32; given a 128x128 one next, it keeps the
    // 64x32 rectangle unless `resetRect` is true. A rectangle set while the sprite was blank is
    // kept as well.
    sprite.setTexture(texture, resetRect || firstTexture);
#else
    sprite.setTexture(texture, resetRect);
#endif
}

const sf::Texture* spriteTexture(const sf::Sprite& sprite)
{
#if SFML_VERSION_MAJOR >= 3
    const sf::Texture* texture = &sprite.getTexture();
    return texture == &noTexture() ? nullptr : texture;
#else
    return sprite.getTexture();
#endif
}

// SFML goes on reading glyphs from the file after this returns, so the file must stay in place
// while the font is in use.
bool openFont(sf::Font& font, const std::string& path)
{
#if SFML_VERSION_MAJOR >= 3
    return font.openFromFile(path);
#else
    return font.loadFromFile(path);
#endif
}

// SFML keeps the pointer rather than a copy. Changing or reassigning the string afterwards can
// move its buffer and is as bad as destroying it, and a temporary must not be passed.
bool openFontFromMemory(sf::Font& font, const std::string& bytes)
{
#if SFML_VERSION_MAJOR >= 3
    return font.openFromMemory(bytes.data(), bytes.size());
#else
    return font.loadFromMemory(bytes.data(), bytes.size());
#endif
}

// False when the texture cannot be made, as with a width or height of 0 or a size beyond what the
// graphics card takes.
bool resizeTexture(sf::Texture& texture, sf::Vector2u size)
{
#if SFML_VERSION_MAJOR >= 3
    return texture.resize(size);
#else
    return texture.create(size.x, size.y);
#endif
}

bool resizeRenderTexture(sf::RenderTexture& target, sf::Vector2u size)
{
#if SFML_VERSION_MAJOR >= 3
    return target.resize(size);
#else
    return target.create(size.x, size.y);
#endif
}

void resizeImage(sf::Image& image, sf::Vector2u size, sf::Color colour)
{
#if SFML_VERSION_MAJOR >= 3
    image.resize(size, colour);
#else
    image.create(size.x, size.y, colour);
#endif
}

bool copyImage(sf::Image& target, const sf::Image& source, sf::Vector2u position)
{
#if SFML_VERSION_MAJOR >= 3
    return target.copy(source, position);
#else
    // SFML 2 copies what fits and says nothing; a source that cannot be placed copies nothing.
    const sf::Vector2u targetSize = target.getSize();
    const sf::Vector2u sourceSize = source.getSize();
    // With a target 10 pixels wide, a 4-pixel-wide source at x = 8 has two columns copied and
    // gives true; at x = 10 it gives false. An empty target refuses every position.
    if (sourceSize.x == 0 || sourceSize.y == 0 || position.x >= targetSize.x || position.y >= targetSize.y)
        return false;
    target.copy(source, position.x, position.y);
    return true;
#endif
}

sf::VideoMode videoMode(sf::Vector2u size, unsigned bitsPerPixel)
{
#if SFML_VERSION_MAJOR >= 3
    return sf::VideoMode(size, bitsPerPixel);
#else
    return sf::VideoMode(size.x, size.y, bitsPerPixel);
#endif
}

// Size and pixels come from the same image, so SFML reads exactly the four bytes per pixel that
// are there.
void setIcon(sf::Window& window, const sf::Image& icon)
{
#if SFML_VERSION_MAJOR >= 3
    window.setIcon(icon.getSize(), icon.getPixelsPtr());
#else
    window.setIcon(icon.getSize().x, icon.getSize().y, icon.getPixelsPtr());
#endif
}

// Takes one event off the queue at each call, so a caller repeats it until it gives none.
std::optional<sf::Event> nextEvent(sf::Window& window)
{
#if SFML_VERSION_MAJOR >= 3
    return window.pollEvent();
#else
    sf::Event event{};
    if (!window.pollEvent(event))
        return std::nullopt;
    return event;
#endif
}

bool isCloseRequest(const sf::Event& event)
{
#if SFML_VERSION_MAJOR >= 3
    return event.is<sf::Event::Closed>();
#else
    return event.type == sf::Event::Closed;
#endif
}

// The code is a UTF-32 one: "A" gives 65. Control keys that type arrive here too, Backspace as 8.
std::optional<std::uint32_t> typedCharacter(const sf::Event& event)
{
#if SFML_VERSION_MAJOR >= 3
    if (const auto* text = event.getIf<sf::Event::TextEntered>())
        return static_cast<std::uint32_t>(text->unicode);
    return std::nullopt;
#else
    if (event.type != sf::Event::TextEntered)
        return std::nullopt;
    return event.text.unicode;
#endif
}

// A keystroke that types a letter sends a key press and a text event, so code that reads both
// meets it twice. A key SFML does not know gives Key::Unknown, which is a value and not none.
std::optional<sf::Keyboard::Key> pressedKey(const sf::Event& event)
{
#if SFML_VERSION_MAJOR >= 3
    if (const auto* pressed = event.getIf<sf::Event::KeyPressed>())
        return pressed->code;
    return std::nullopt;
#else
    if (event.type != sf::Event::KeyPressed)
        return std::nullopt;
    return event.key.code;
#endif
}

float verticalWheelNotches(const sf::Event& event)
{
#if SFML_VERSION_MAJOR >= 3
    if (const auto* scrolled = event.getIf<sf::Event::MouseWheelScrolled>())
        return scrolled->wheel == sf::Mouse::Wheel::Vertical ? scrolled->delta : 0.0f;
    return 0.0f;
#else
    // The kind is tested first because SFML 2 keeps the details in a union: `mouseWheelScroll`
    // means something only for this kind. A turn of the horizontal wheel gives 0.
    if (event.type != sf::Event::MouseWheelScrolled ||
        event.mouseWheelScroll.wheel != sf::Mouse::VerticalWheel)
        return 0.0f;
    return event.mouseWheelScroll.delta;
#endif
}

sf::Event closeRequestEvent()
{
#if SFML_VERSION_MAJOR >= 3
    return sf::Event::Closed{};
#else
    sf::Event event{};
    event.type = sf::Event::Closed;
    return event;
#endif
}

// typedCharacter gives the same code back from this event.
sf::Event textEnteredEvent(std::uint32_t code)
{
#if SFML_VERSION_MAJOR >= 3
    return sf::Event::TextEntered{static_cast<char32_t>(code)};
#else
    sf::Event event{};
    event.type = sf::Event::TextEntered;
    event.text.unicode = code;
    return event;
#endif
}

sf::Event keyPressedEvent(sf::Keyboard::Key key)
{
#if SFML_VERSION_MAJOR >= 3
    sf::Event::KeyPressed pressed{};
    pressed.code = key;
    // Has to be set: the zero that the braces leave stands for a real key in SFML's list, not for
    // an unknown one.
    pressed.scancode = sf::Keyboard::Scancode::Unknown;
    return pressed;
#else
    sf::Event event{};
    event.type = sf::Event::KeyPressed;
    event.key.code = key;
    event.key.alt = false;
    event.key.control = false;
    event.key.shift = false;
    event.key.system = false;
    // SFML 2.6 added the physical key.
#if SFML_VERSION_MINOR >= 6
    event.key.scancode = sf::Keyboard::Scan::Unknown;
#endif
    return event;
#endif
}

sf::Event verticalWheelEvent(float notches)
{
#if SFML_VERSION_MAJOR >= 3
    sf::Event::MouseWheelScrolled scrolled{};
    // Without the vertical wheel named, verticalWheelNotches would give 0; with it, an event made
    // with -1.5 reads back as -1.5.
    scrolled.wheel = sf::Mouse::Wheel::Vertical;
    scrolled.delta = notches;
    scrolled.position = {0, 0};
    return scrolled;
#else
    sf::Event event{};
    event.type = sf::Event::MouseWheelScrolled;
    event.mouseWheelScroll.wheel = sf::Mouse::VerticalWheel;
    event.mouseWheelScroll.delta = notches;
    event.mouseWheelScroll.x = 0;
    event.mouseWheelScroll.y = 0;
    return event;
#endif
}
