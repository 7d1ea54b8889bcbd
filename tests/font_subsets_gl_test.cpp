#include "content/text_encoding.hpp"
#include "game_files.hpp"
#include "platform/sfml_compat.hpp"
#include "sandbox.hpp"
#include "screens/drawing.hpp"
#include "screens/main_menu.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The page's fonts are cut down to what the game can draw with each (web/font_subsets.py, run by
// the build into STARQUILL_FONT_SUBSETS_DIR as the browser build runs it). What the game draws with
// them must be what it draws with the whole fonts, pixel for pixel: a character left out would be
// the font's empty box, and a lost table or measure would move or hint a glyph otherwise.

namespace {

const std::filesystem::path subsets = STARQUILL_FONT_SUBSETS_DIR;
const std::filesystem::path wholeFonts = std::filesystem::path(STARQUILL_ASSETS_DIR) / "Fonts";

sf::Image drawnMenu(const std::filesystem::path& font)
{
    TempWorkingDirectory directory;
    std::filesystem::create_directories("Fonts");
    std::filesystem::copy_file(font, "Fonts/gyparody hv.ttf");
    copyAsset("Textures/background.jpg");
    MainMenu menu;
    EXPECT_TRUE(loadMainMenu(menu, {800, 600}));
    sf::RenderTexture canvas;
    EXPECT_TRUE(resizeRenderTexture(canvas, {800, 600}));
    drawMainMenu(canvas, menu);
    canvas.display();
    return canvas.getTexture().copyToImage();
}

// The code points that font_subsets.py wrote as kept, one "U+XXXX" a line below its comment.
std::vector<char32_t> keptCharacters(const std::filesystem::path& list)
{
    std::vector<char32_t> characters;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("U+", 0) == 0)
            characters.push_back(static_cast<char32_t>(std::stoul(line.substr(2), nullptr, 16)));
    }
    return characters;
}

std::string codePoint(char32_t character)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

constexpr unsigned charactersARow = 16;

// `characters` in rows of charactersARow, each row one text, so that neighbours are kerned as in a
// line of the game's.
sf::Image drawnRows(const sf::Font& font, unsigned size, const std::u32string& characters)
{
    const std::size_t rows = (characters.size() + charactersARow - 1) / charactersARow;
    const unsigned rowHeight = size * 2;
    sf::RenderTexture canvas;
    EXPECT_TRUE(
        resizeRenderTexture(canvas, {charactersARow * size * 2, static_cast<unsigned>(rows) * rowHeight}));
    canvas.clear(sf::Color::Black);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::u32string line = characters.substr(row * charactersARow, charactersARow);
        canvas.draw(makeText(sf::String::fromUtf32(line.begin(), line.end()), font, size, sf::Color::White,
                             {3, static_cast<float>(row * rowHeight)}));
    }
    canvas.display();
    return canvas.getTexture().copyToImage();
}

bool sameRow(const sf::Image& a, const sf::Image& b, unsigned top, unsigned height)
{
    for (unsigned y = top; y < top + height; ++y)
        for (unsigned x = 0; x < a.getSize().x; ++x)
            if (pixelAt(a, x, y) != pixelAt(b, x, y))
                return false;
    return true;
}

} // namespace

TEST(FontSubsets, TheMenuDrawsAsWithTheWholeFont)
{
    const sf::Image whole = drawnMenu(wholeFonts / "gyparody hv.ttf");
    const sf::Image cut = drawnMenu(subsets / "gyparody hv.ttf");
    ASSERT_EQ(whole.getSize(), cut.getSize());
    int differing = 0;
    for (unsigned y = 0; y < whole.getSize().y; ++y)
        for (unsigned x = 0; x < whole.getSize().x; ++x)
            differing += pixelAt(whole, x, y) != pixelAt(cut, x, y);
    EXPECT_EQ(differing, 0) << "pixels of the menu drawn otherwise with the page's font";
}

TEST(FontSubsets, EveryCharacterThatAListCanShowDrawsAsWithTheWholeFont)
{
    // A list that is not UTF-8 shows each byte as its Windows-1252 character, as the game decodes
    // it; one in UTF-8 shows any character, of which the whole font draws those it keeps. Beyond
    // them, a character of no font here draws the same empty box.
    std::string everyByte;
    for (int byte = 0x20; byte <= 0xFF; ++byte)
        everyByte.push_back(static_cast<char>(byte));
    std::u32string characters = decodeForDisplay(everyByte);
    for (const char32_t character : keptCharacters(subsets / "arial.ttf.characters"))
        if (character != U'\n' && character != U'\t')
            characters.push_back(character);
    characters.push_back(U'\u4E00');

    sf::Font whole;
    sf::Font cut;
    ASSERT_TRUE(openFont(whole, (wholeFonts / "arial.ttf").string()));
    ASSERT_TRUE(openFont(cut, (subsets / "arial.ttf").string()));
    // Every size that the play screen, the end of the game, the board and the list window use.
    for (const unsigned size : {14u, 15u, 16u, 20u, 24u, 28u, 30u, 32u}) {
        const sf::Image drawnWhole = drawnRows(whole, size, characters);
        const sf::Image drawnCut = drawnRows(cut, size, characters);
        ASSERT_EQ(drawnWhole.getSize(), drawnCut.getSize());
        for (std::size_t row = 0; row * charactersARow < characters.size(); ++row) {
            if (sameRow(drawnWhole, drawnCut, static_cast<unsigned>(row) * size * 2, size * 2))
                continue;
            std::string names;
            for (const char32_t character : characters.substr(row * charactersARow, charactersARow))
                names += codePoint(character) + " ";
            ADD_FAILURE() << "at size " << size << ", drawn otherwise with the page's font: one of " << names;
        }
    }
}
