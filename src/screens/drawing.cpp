#include "screens/drawing.hpp"

#include "content/text_encoding.hpp"

#include "platform/sfml_compat.hpp"

#include <SFML/Graphics/Texture.hpp>

#include <algorithm>
#include <string_view>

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

TextWidth textWidthIn(const sf::Font& font, unsigned characterSize)
{
    return [&font, characterSize](const std::string& utf8) {
        const sf::FloatRect bounds = makeText(sf::String::fromUtf8(utf8.begin(), utf8.end()), font,
                                              characterSize, sf::Color::White, {0, 0})
                                         .getLocalBounds();
        return rectLeft(bounds) + rectWidth(bounds);
    };
}

namespace {

// Where each character of `word` after its first begins, then its end: the places a word too wide
// for a line may be broken at, never inside a character's UTF-8 bytes.
std::vector<std::size_t> characterEnds(std::string_view word)
{
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i < word.size(); ++i)
        if ((static_cast<unsigned char>(word[i]) & 0xC0) != 0x80)
            ends.push_back(i);
    ends.push_back(word.size());
    return ends;
}

// The lines of one text as they are made: the first is `width` wide, every later one `indent`
// less.
struct Wrapping {
    float width;
    float indent;
    const TextWidth& widthOf;
    std::vector<std::string> lines;

    bool fits(const std::string& line) const
    {
        return widthOf(line) <= (lines.empty() ? width : width - indent);
    }

    // Breaks `word` into lines, each as long as fits and at least one character, and returns what
    // is left, which fits.
    std::string breakWord(std::string word)
    {
        while (!fits(word)) {
            const std::vector<std::size_t> ends = characterEnds(word);
            // The longest start that fits, by halves: a long word's line is measured for every try.
            std::size_t low = 0; // ends[low] is kept even when one character alone is too wide
            std::size_t high = ends.size() - 1;
            while (low < high) {
                const std::size_t middle = (low + high + 1) / 2;
                if (fits(word.substr(0, ends[middle])))
                    low = middle;
                else
                    high = middle - 1;
            }
            lines.push_back(word.substr(0, ends[low]));
            word.erase(0, ends[low]);
        }
        return word;
    }

    void addParagraph(std::string_view paragraph)
    {
        const std::size_t linesBefore = lines.size();
        std::string line;
        std::size_t at = 0;
        while (true) {
            const std::size_t wordStart = paragraph.find_first_not_of(' ', at);
            if (wordStart == std::string_view::npos)
                break;
            const std::size_t wordEnd = std::min(paragraph.find(' ', wordStart), paragraph.size());
            if (!line.empty()) {
                std::string longer = line;
                longer.append(paragraph.substr(at, wordEnd - at));
                at = wordEnd;
                if (fits(longer)) {
                    line = std::move(longer);
                    continue;
                }
                lines.push_back(std::move(line));
            }
            line = breakWord(std::string(paragraph.substr(wordStart, wordEnd - wordStart)));
            at = wordEnd;
        }
        // Empty after a character too wide for a line alone, which has a line of its own.
        if (!line.empty() || lines.size() == linesBefore)
            lines.push_back(std::move(line));
    }
};

} // namespace

std::vector<std::string> wrapText(const std::string& utf8, float width, const TextWidth& widthOf,
                                  float indent)
{
    Wrapping wrapping{width, indent, widthOf, {}};
    const std::string_view text = utf8;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        wrapping.addParagraph(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return std::move(wrapping.lines);
        start = end + 1;
    }
}
