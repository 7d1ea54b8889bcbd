#include "screens/drawing.hpp"

#include "content/text_encoding.hpp"

#include "platform/sfml_compat.hpp"

#include <SFML/Graphics/Texture.hpp>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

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
    // The pen's way along the line as a text lays it out, glyph advances and kerning, each
    // character's and pair's looked up once: the findings of a big export are measured a few
    // hundred thousand times, and neither a text's vertices nor the font's own lookups are needed.
    std::unordered_map<char32_t, float> advances;
    std::unordered_map<std::uint64_t, float> kernings;
    return [&font, characterSize, advances, kernings](const std::string& utf8) mutable {
        const auto advance = [&](char32_t character) {
            const auto [known, added] = advances.try_emplace(character, 0.0f);
            if (added) {
                known->second = character == U'\t' ? 4 * font.getGlyph(U' ', characterSize, false).advance
                                                   : font.getGlyph(character, characterSize, false).advance;
            }
            return known->second;
        };
        const auto kerning = [&](char32_t first, char32_t second) {
            const auto [known, added] = kernings.try_emplace((std::uint64_t{first} << 32) | second, 0.0f);
            if (added)
                known->second = font.getKerning(first, second, characterSize);
            return known->second;
        };
        const sf::String string = sf::String::fromUtf8(utf8.begin(), utf8.end());
        float width = 0;
        char32_t previous = 0;
        for (const char32_t character : string) {
            width += (previous != 0 ? kerning(previous, character) : 0.0f) + advance(character);
            previous = character;
        }
        return width;
    };
}

namespace {

// The end of the longest start of `text` that `fits`, among `ends` (ascending, the longer the
// wider): a binary search, as each try measures a line anew. npos when none fits.
template <typename Fits>
std::size_t longestFitting(const std::vector<std::size_t>& ends, const Fits& fits)
{
    std::size_t low = 0;
    std::size_t high = ends.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (fits(ends[middle]))
            low = middle + 1;
        else
            high = middle;
    }
    return low == 0 ? std::string_view::npos : ends[low - 1];
}

// Lays one paragraph (a text without a line feed) out in lines after those in `lines`: each line
// ends at a word's end, as many words as fit, or inside a word that does not fit a line alone.
void wrapParagraph(std::string_view paragraph, float width, const TextWidth& widthOf, float indent,
                   std::vector<std::string>& lines)
{
    const auto fitsFrom = [&](std::size_t start) {
        return [&, start](std::size_t end) {
            return widthOf(std::string(paragraph.substr(start, end - start))) <=
                (lines.empty() ? width : width - indent);
        };
    };
    std::size_t start = paragraph.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        lines.emplace_back();
        return;
    }
    while (start != std::string_view::npos) {
        // Where each word from `start` on ends, the last one's included.
        std::vector<std::size_t> wordEnds;
        for (std::size_t at = start; at != std::string_view::npos;
             at = paragraph.find_first_not_of(' ', at)) {
            at = std::min(paragraph.find(' ', at), paragraph.size());
            wordEnds.push_back(at);
        }
        std::size_t end = longestFitting(wordEnds, fitsFrom(start));
        if (end == std::string_view::npos) {
            // Its first word is too wide for a line: as many of its characters as fit, one at least.
            std::vector<std::size_t> characterEnds;
            for (std::size_t at = start + 1; at <= wordEnds.front(); ++at)
                if (at == wordEnds.front() || (static_cast<unsigned char>(paragraph[at]) & 0xC0) != 0x80)
                    characterEnds.push_back(at);
            end = longestFitting(characterEnds, fitsFrom(start));
            if (end == std::string_view::npos)
                end = characterEnds.front();
            lines.emplace_back(paragraph.substr(start, end - start));
            start = end < wordEnds.front() ? end : paragraph.find_first_not_of(' ', end);
            continue;
        }
        lines.emplace_back(paragraph.substr(start, end - start));
        start = paragraph.find_first_not_of(' ', end);
    }
}

} // namespace

std::vector<std::string> wrapText(const std::string& utf8, float width, const TextWidth& widthOf,
                                  float indent)
{
    std::vector<std::string> lines;
    const std::string_view text = utf8;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        wrapParagraph(text.substr(start, end == std::string_view::npos ? end : end - start), width, widthOf,
                      indent, lines);
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}
