#include "platform/sfml_compat.hpp"
#include "screens/high_score_board.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Text.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// The board's picture, drawn with the game's font into a render texture: it needs a display.

namespace {

// The colour under the board in these tests, and that colour seen through a box of
// (0, 0, 0, 150): each channel keeps 105/255 of itself.
const sf::Color ground{40, 120, 200};
const sf::Color groundInBox{16, 49, 82};

bool near(sf::Color a, sf::Color b)
{
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 &&
        std::abs(a.a - b.a) <= 1;
}

struct Area {
    unsigned left, top, right, bottom; // right and bottom excluded
};

// The board drawn on a plain 800 x 600 ground with the game's own font.
class BoardPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(openFont(font, STARQUILL_ASSETS_DIR "/Fonts/arial.ttf"));
        ASSERT_TRUE(resizeRenderTexture(canvas, {800, 600}));
    }

    sf::Image draw(const std::vector<HighScoreEntry>& entries)
    {
        canvas.clear(ground);
        drawHighScores(canvas, font, entries);
        canvas.display();
        return canvas.getTexture().copyToImage();
    }

    // How many pixels of `area` differ from `background`: the ink of whatever stands there.
    static int inkIn(const sf::Image& image, Area area, sf::Color background)
    {
        int ink = 0;
        for (unsigned y = area.top; y < area.bottom; ++y)
            for (unsigned x = area.left; x < area.right; ++x)
                if (!near(pixelAt(image, x, y), background))
                    ++ink;
        return ink;
    }

    // The leftmost column of `area` that holds ink, or area.right when there is none.
    static unsigned firstInkColumn(const sf::Image& image, Area area, sf::Color background)
    {
        for (unsigned x = area.left; x < area.right; ++x)
            for (unsigned y = area.top; y < area.bottom; ++y)
                if (!near(pixelAt(image, x, y), background))
                    return x;
        return area.right;
    }

    // The topmost row of `area` that holds ink, or area.bottom when there is none.
    static unsigned firstInkRow(const sf::Image& image, Area area, sf::Color background)
    {
        for (unsigned y = area.top; y < area.bottom; ++y)
            for (unsigned x = area.left; x < area.right; ++x)
                if (!near(pixelAt(image, x, y), background))
                    return y;
        return area.bottom;
    }

    static Area rowNameArea(unsigned i) { return {50, 155 + 40 * i, 225, 190 + 40 * i}; }
    static Area rowScoreArea(unsigned i) { return {225, 155 + 40 * i, 400, 190 + 40 * i}; }

    sf::Font font;
    sf::RenderTexture canvas;
};

} // namespace

TEST_F(BoardPicture, AnEmptyListDrawsTitleBoxesAndHeadersButNoRows)
{
    const sf::Image image = draw({});

    // Both boxes are the ground seen through translucent black, edge to edge, and nothing
    // stands outside them but the title.
    for (const sf::Vector2u inside : {sf::Vector2u{50, 100}, sf::Vector2u{399, 139}, sf::Vector2u{50, 150},
                                      sf::Vector2u{60, 545}, sf::Vector2u{399, 549}, sf::Vector2u{390, 300}})
        EXPECT_TRUE(near(pixelAt(image, inside.x, inside.y), groundInBox)) << inside.x << "," << inside.y;
    for (const sf::Vector2u outside :
         {sf::Vector2u{49, 120}, sf::Vector2u{400, 120}, sf::Vector2u{200, 140}, sf::Vector2u{200, 145},
          sf::Vector2u{200, 550}, sf::Vector2u{400, 300}})
        EXPECT_TRUE(near(pixelAt(image, outside.x, outside.y), ground)) << outside.x << "," << outside.y;

    // The title in yellow above the boxes, the headers in white inside the top one.
    const Area titleArea{85, 50, 400, 100};
    EXPECT_GT(inkIn(image, titleArea, ground), 0);
    bool yellowSeen = false;
    for (unsigned y = titleArea.top; y < titleArea.bottom; ++y)
        for (unsigned x = titleArea.left; x < titleArea.right; ++x)
            yellowSeen = yellowSeen || pixelAt(image, x, y) == sf::Color::Yellow;
    EXPECT_TRUE(yellowSeen);
    EXPECT_GE(firstInkColumn(image, {50, 100, 220, 140}, groundInBox), 85u);
    EXPECT_LT(firstInkColumn(image, {50, 100, 220, 140}, groundInBox), 90u);
    EXPECT_GE(firstInkColumn(image, {220, 100, 400, 140}, groundInBox), 225u);
    EXPECT_LT(firstInkColumn(image, {220, 100, 400, 140}, groundInBox), 230u);
    EXPECT_EQ(inkIn(image, {50, 100, 400, 108}, groundInBox), 0) << "headers start at y = 110";

    EXPECT_EQ(inkIn(image, {50, 150, 400, 550}, groundInBox), 0);
}

TEST_F(BoardPicture, OneEntryFillsTheFirstRowOnly)
{
    const sf::Image image = draw({{"Ann", 300}});

    EXPECT_GT(inkIn(image, rowNameArea(0), groundInBox), 0);
    EXPECT_GE(firstInkColumn(image, rowNameArea(0), groundInBox), 60u);
    EXPECT_LT(firstInkColumn(image, rowNameArea(0), groundInBox), 65u);
    EXPECT_GE(firstInkColumn(image, rowScoreArea(0), groundInBox), 225u);
    EXPECT_LT(firstInkColumn(image, rowScoreArea(0), groundInBox), 230u);
    EXPECT_EQ(inkIn(image, {50, 150, 400, 157}, groundInBox), 0) << "the row starts at y = 155";
    EXPECT_EQ(inkIn(image, {50, 195, 400, 550}, groundInBox), 0);
}

TEST_F(BoardPicture, TenEntriesFillTenRowsFortyPixelsApartDownToTheBoxBottom)
{
    std::vector<HighScoreEntry> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back({"P", 1000 - 100 * i});
    const sf::Image image = draw(entries);

    // Every label and score begins with a digit, so their ink starts at the same height in
    // each row: the first row's, 40 pixels further down for each row after it.
    const unsigned firstRowTop = firstInkRow(image, rowNameArea(0), groundInBox);
    for (unsigned i = 0; i < 10; ++i) {
        EXPECT_EQ(firstInkRow(image, rowNameArea(i), groundInBox), firstRowTop + 40 * i) << "row " << i;
        EXPECT_EQ(firstInkRow(image, rowScoreArea(i), groundInBox), firstRowTop + 40 * i) << "row " << i;
    }
    EXPECT_GE(firstInkColumn(image, rowNameArea(9), groundInBox), 60u);
    EXPECT_LT(firstInkColumn(image, rowNameArea(9), groundInBox), 65u);
    EXPECT_TRUE(near(pixelAt(image, 200, 550), ground)) << "nothing below the box";
}

TEST_F(BoardPicture, RowsShowTheNameDecodedAsUtf8AndTheScoreInDecimal)
{
    // Each row must look exactly like a text of the expected string at the row's place.
    struct Case {
        HighScoreEntry entry;
        sf::String label;
        sf::String score;
    };
    const Case cases[] = {
        {{"Zo\xC3\xAB", 0}, sf::String(L"1. Zo\u00EB"), "0"},
        {{" Ann", -200}, "1.  Ann", "-200"},
        {{"Bob", 2147483647}, "1. Bob", "2147483647"},
    };
    for (const Case& c : cases) {
        const sf::Image board = draw({c.entry});

        canvas.clear(ground);
        sf::RectangleShape box({350, 400});
        box.setFillColor({0, 0, 0, 150});
        box.setPosition({50, 150});
        canvas.draw(box);
        sf::Text label = newText(c.label, font, 24);
        label.setPosition({60, 155});
        canvas.draw(label);
        sf::Text score = newText(c.score, font, 24);
        score.setPosition({225, 155});
        canvas.draw(score);
        canvas.display();
        const sf::Image expected = canvas.getTexture().copyToImage();

        int differing = 0;
        for (unsigned y = 150; y < 550; ++y)
            for (unsigned x = 0; x < 800; ++x)
                if (pixelAt(board, x, y) != pixelAt(expected, x, y))
                    ++differing;
        EXPECT_EQ(differing, 0) << "score " << c.entry.score;
    }
}
