/*
 * Loads whole games from files in a temporary directory and checks what the player would see: the
 * first state, the prompts, the ship, the error messages and the drawn pixels. A fixture writes a
 * full set of small files before each test, and a test then changes or removes some of them before
 * it calls load, which runs loadGame and hands back what went to standard error. Games live on the
 * heap and are never copied, because their sprites and texts point at textures and fonts in the
 * same object.
 */
#include "game_files.hpp"
#include "platform/sfml_compat.hpp"
#include "sandbox.hpp"
#include "screens/drawing.hpp"
#include "screens/play_screen.hpp"
#include "test_games.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// The play screen with real pictures and fonts: loading a game from its files, ships of images of
// other sizes, and its frames. Textures need OpenGL, and so a display.

TEST(PlayHit, TheShipKeepsTheSizeOfItsFirstImage)
{
    auto game = gameWith(AcronymMode, questions, "CPU");
    // Three images get sizes unlike the first one's, so a ship that took its rectangle from the
    // image shown would change size.
    ASSERT_TRUE(resizeTexture(game->spaceshipTextures[1], {300, 120}));
    ASSERT_TRUE(resizeTexture(game->spaceshipTextures[2], {120, 300}));
    ASSERT_TRUE(resizeTexture(game->spaceshipTextures[3], {64, 64}));
    bool shown[4] = {};
    std::srand(5);
    // Enough hits for each of the four images to turn up at least once.
    for (int hit = 0; hit < 200; ++hit) {
        ASSERT_EQ(answer(*game, rightAnswer(*game)), AnswerOutcome::Hit);
        // The distance from the first texture is the image's index, which holds because the sprite
        // points into the game's own array.
        shown[spriteTexture(game->spaceshipSprite) - &game->spaceshipTextures[0]] = true;
        // The rectangle stays 200 x 200 and is drawn at half scale, so the ship is 100 px wide and
        // high even with the 64 x 64 image.
        ASSERT_EQ(game->spaceshipSprite.getTextureRect(), sf::IntRect({0, 0}, {200, 200}));
        ASSERT_EQ(rectWidth(game->spaceshipSprite.getGlobalBounds()), 100.f);
        ASSERT_EQ(rectHeight(game->spaceshipSprite.getGlobalBounds()), 100.f);
    }
    EXPECT_TRUE(shown[0] && shown[1] && shown[2] && shown[3]);
}

// ---- Loading -------------------------------------------------------------------------------

// A working directory holding the game's files: a copy of the shipped font, plain-coloured
// pictures of known sizes and a small question list.
class PlayLoading : public testing::Test {
protected:
    // Built before SetUp and destroyed after the test, so every relative path below leads into it.
    TempWorkingDirectory directory;

    void SetUp() override { writeGameFiles(); }

    // Every file of a game, written anew over whatever a test left.
    static void writeGameFiles()
    {
        copyAsset("Fonts/arial.ttf");
        std::filesystem::create_directories("Textures");
        // A tenth of the window each way, hence the background scale of 10 in the tests. The light
        // grey shows whether something dark lies over it.
        writePicture("Textures/background.jpg", 80, 60, sf::Color(200, 200, 200));
        // The files are numbered from 1 and the textures from 0: Textures/1.png ends up in
        // spaceshipTextures[0].
        for (int i = 1; i <= 4; ++i)
            writePicture("Textures/" + std::to_string(i) + ".png", 200, 200, sf::Color::Red);
        writeFile("acronyms.txt", "WWW, World Wide Web\nCPU, Central Processing Unit\n");
    }

    // Loads a game and returns what it wrote to standard error.
    static std::string load(GameState& game, GameMode mode, bool expected, sf::Vector2u size = windowSize)
    {
        // Must be in place before the load, or the messages would go to the real standard error.
        CapturedStreams streams;
        const bool loaded = loadGame(game, size, mode);
        std::string written = streams.err();
        EXPECT_EQ(loaded, expected) << written;
        return written;
    }
};

namespace {

// Checks one text in full; the size of 24 and the plain style are the same for all five. The font
// is compared by address, as the text must use the font of its own game.
void expectText(const sf::Text& text, const sf::Font& font, const sf::String& string, sf::Color colour,
                sf::Vector2f position)
{
    EXPECT_EQ(text.getString(), string);
    EXPECT_EQ(textFont(text), &font);
    EXPECT_EQ(text.getCharacterSize(), 24u);
    EXPECT_EQ(text.getFillColor(), colour);
    EXPECT_EQ(text.getPosition(), position);
    EXPECT_EQ(text.getOutlineThickness(), 0.f);
    EXPECT_EQ(text.getStyle(), sf::Text::Regular);
}

// The sizes are compared first, since the subtraction would wrap round for a text shorter than the
// end sought. Only the end is of interest where other lines may stand before the game's own
// message.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST_F(PlayLoading, AGameBeginsAsTheTableOfItsMembersSays)
{
    auto game = std::make_unique<GameState>();
    EXPECT_EQ(load(*game, AcronymMode, true), "");

    EXPECT_EQ(game->mode, AcronymMode);
    EXPECT_EQ(game->acronyms.size(), 2u);
    EXPECT_EQ(spriteTexture(game->backgroundSprite), &game->backgroundTexture);
    EXPECT_EQ(game->backgroundSprite.getPosition(), sf::Vector2f(0.f, 0.f));
    EXPECT_EQ(game->backgroundSprite.getScale(), sf::Vector2f(10.f, 10.f));
    for (const sf::Texture& texture : game->spaceshipTextures)
        EXPECT_EQ(texture.getSize(), sf::Vector2u(200, 200));
    EXPECT_EQ(game->spaceshipSprite.getScale(), sf::Vector2f(0.5f, 0.5f));
    EXPECT_EQ(game->spaceshipSprite.getTextureRect(), sf::IntRect({0, 0}, {200, 200}));
    EXPECT_EQ(game->spaceshipSprite.getPosition().y, 0.f);
    // The limit is 800 less half the drawn width: 800 - 100 / 2 = 750.
    EXPECT_LT(game->spaceshipSprite.getPosition().x, 750.f);

    EXPECT_EQ(game->userInput, "");
    expectText(game->userInputText, game->font, "", sf::Color::White, {50.f, 550.f});
    expectText(game->fullNameText, game->font, toDisplayString(game->currentEntry->second), sf::Color::White,
               {50.f, 520.f});
    expectText(game->feedbackText, game->font, "", sf::Color::Green, {50.f, 485.f});
    expectText(game->timerText, game->font, "Time: 30", sf::Color::White, {50.f, 10.f});
    expectText(game->scoreText, game->font, "Score: 0", sf::Color::White, {650.f, 10.f});
    EXPECT_EQ(game->combinedBox.getSize(), sf::Vector2f(700.f, 120.f));
    EXPECT_EQ(game->combinedBox.getFillColor(), sf::Color(0, 0, 0, 150));
    EXPECT_EQ(game->combinedBox.getOutlineThickness(), 0.f);
    EXPECT_EQ(game->combinedBox.getPosition(), sf::Vector2f(40.f, 480.f));

    EXPECT_EQ(game->score, 0);
    EXPECT_EQ(game->timeLeft, 30);
    ASSERT_NE(game->currentEntry, nullptr);
    // The entry is a pointer to the element in the game's own map, not a copy, so it is good only
    // while that element stays in the map.
    EXPECT_EQ(game->currentEntry, &*game->acronyms.find(game->currentEntry->first));
    EXPECT_FALSE(game->gameOver);
    // The clock has to start with the game; five seconds leave room for a slow machine.
    EXPECT_LT(game->clock.getElapsedTime().asSeconds(), 5.f);
}

TEST_F(PlayLoading, ThePromptShowsTheWordsOrTheAcronymByModeDecodedAsUtf8)
{
    // The acronym is written small in the file and shown as "CAFE" in Term Mode: loading makes it
    // upper case.
    writeFile("acronyms.txt", "cafe, Caf\xC3\xA9 Cr\xC3\xA8me\n");
    for (GameMode mode : {AcronymMode, TermMode, ChallengeMode}) {
        SCOPED_TRACE(modeName(mode));
        auto game = std::make_unique<GameState>();
        load(*game, mode, true);
        const sf::String prompt = game->fullNameText.getString();
        if (mode == TermMode) {
            EXPECT_EQ(prompt, "CAFE");
        } else {
            // Ten characters from twelve bytes: each accented letter takes two bytes in UTF-8 but
            // is one character on the screen, at places 3 and 7. The stored entry keeps its bytes;
            // only the prompt is decoded.
            ASSERT_EQ(prompt.getSize(), 10u);
            EXPECT_EQ(std::uint32_t(prompt[3]), std::uint32_t(0xE9));
            EXPECT_EQ(std::uint32_t(prompt[7]), std::uint32_t(0xE8));
            EXPECT_EQ(game->currentEntry->second, "Caf\xC3\xA9 Cr\xC3\xA8me");
        }
    }
}

TEST_F(PlayLoading, APromptFromNotepadsAnsiShowsItsQuotesAndEuroSign)
{
    // Windows-1252, as Notepad saves "ANSI": 0x92 is the right single quote, 0x80 the euro sign.
    writeFile("acronyms.txt", "DC,Director\x92s Cut\nEUR,\x80 Euro\n");
    auto game = std::make_unique<GameState>();
    load(*game, AcronymMode, true);
    // Which of the two entries comes first is left to chance, so the expected prompt follows the
    // entry chosen.
    const std::u32string expected =
        game->currentEntry->first == "DC" ? U"Director\u2019s Cut" : U"\u20AC Euro";
    const sf::String prompt = game->fullNameText.getString();
    EXPECT_EQ(std::u32string(prompt.begin(), prompt.end()), expected);
}

TEST_F(PlayLoading, TheFirstShipComesFromTheTwoRandomNumbersBeforeTheSeeding)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        // The two numbers are drawn here first, then the same seed is set again so that the load
        // draws them too. The order matters: the first picks the image, the second the place.
        // Another call of rand ahead of them in the load would shift both.
        std::srand(seed);
        const unsigned imageNumber = static_cast<unsigned>(std::rand());
        const unsigned positionNumber = static_cast<unsigned>(std::rand());
        std::srand(seed);
        auto game = std::make_unique<GameState>();
        load(*game, AcronymMode, true);
        EXPECT_EQ(spriteTexture(game->spaceshipSprite), &game->spaceshipTextures[imageNumber % 4u]);
        // Half the drawn width kept clear: x from 0 to 749 for a ship drawn 100 px wide.
        EXPECT_EQ(game->spaceshipSprite.getPosition(),
                  sf::Vector2f(static_cast<float>(positionNumber % 750u), 0.f));
    }
}

TEST_F(PlayLoading, TheShipKeepsTheRectangleOfTheFirstImageShown)
{
    // The sizes differ from one another, so the rectangle tells which image it was taken from.
    const sf::Vector2u sizes[] = {{200, 200}, {160, 240}, {240, 120}, {100, 300}};
    for (int i = 0; i < 4; ++i)
        writePicture("Textures/" + std::to_string(i + 1) + ".png", sizes[i].x, sizes[i].y, sf::Color::Red);
    auto game = std::make_unique<GameState>();
    load(*game, AcronymMode, true);
    const sf::Vector2u first = spriteTexture(game->spaceshipSprite)->getSize();
    const sf::IntRect rectangle({0, 0}, {static_cast<int>(first.x), static_cast<int>(first.y)});
    EXPECT_EQ(game->spaceshipSprite.getTextureRect(), rectangle);
    EXPECT_EQ(rectWidth(game->spaceshipSprite.getGlobalBounds()), static_cast<float>(first.x) / 2.f);

    bool anotherShown = false;
    // The image is picked at random on each hit; the flag makes sure that another size was really
    // shown, without which the test would prove nothing.
    for (int hit = 0; hit < 40; ++hit) {
        ASSERT_EQ(answer(*game, rightAnswer(*game)), AnswerOutcome::Hit);
        anotherShown = anotherShown || spriteTexture(game->spaceshipSprite)->getSize() != first;
        ASSERT_EQ(game->spaceshipSprite.getTextureRect(), rectangle);
        ASSERT_EQ(rectHeight(game->spaceshipSprite.getGlobalBounds()), static_cast<float>(first.y) / 2.f);
    }
    EXPECT_TRUE(anotherShown);
}

TEST_F(PlayLoading, AWindowNoWiderThanHalfTheShipPutsTheFirstShipAtTheLeftEdge)
{
    // With 50 px kept clear, these widths leave 0, -30 and -50 places for the ship. A remainder by
    // 0 is undefined and an unsigned difference would wrap to a huge number, so such widths need a
    // case of their own.
    for (unsigned width : {50u, 20u, 0u}) {
        SCOPED_TRACE(width);
        auto game = std::make_unique<GameState>();
        load(*game, ChallengeMode, true, {width, 600});
        EXPECT_EQ(game->spaceshipSprite.getPosition(), sf::Vector2f(0.f, 0.f));
    }
}

TEST_F(PlayLoading, AMissingOrUnreadableFileStopsTheLoadWithItsMessage)
{
    const struct {
        const char* file;
        const char* message;
        // How many ship images are in place when the load stops: the order is background, images 1
        // to 4, font, so a failure at 3.png leaves two.
        std::size_t shipsLoaded;
    } cases[] = {
        {"Textures/background.jpg", "Error loading background texture\n", 0},
        {"Textures/1.png", "Error loading spaceship texture 1 from Textures/1.png\n", 0},
        {"Textures/3.png", "Error loading spaceship texture 3 from Textures/3.png\n", 2},
        {"Textures/4.png", "Error loading spaceship texture 4 from Textures/4.png\n", 3},
        {"Fonts/arial.ttf", "Error loading font\n", 4},
    };
    for (const auto& c : cases) {
        for (bool unreadable : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (unreadable ? " unreadable" : " missing"));
            // Brings back the file that the pass before removed or spoiled, so only one file is
            // bad at a time.
            writeGameFiles();
            if (unreadable)
                writeFile(c.file, "not a picture, not a font");
            else
                std::filesystem::remove(c.file);
            auto game = std::make_unique<GameState>();
            const std::string written = load(*game, AcronymMode, false);
            EXPECT_TRUE(endsWith(written, c.message)) << written;
            // The question list is good in every case, so no message may speak of it.
            EXPECT_EQ(written.find("acronyms"), std::string::npos) << written;
            // The files after the failing one are not tried.
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_EQ(game->spaceshipTextures[i].getSize().x != 0, i < c.shipsLoaded) << "ship " << i + 1;
        }
    }
}

TEST_F(PlayLoading, AListWithoutQuestionsRefusesTheGameBeforeAnyPicture)
{
    // Three lines that give no question: a blank one, one without a comma and one with an empty
    // full name.
    writeFile("acronyms.txt", "\nno comma here\nABC,\n");
    auto game = std::make_unique<GameState>();
    EXPECT_EQ(load(*game, AcronymMode, false), "Error: No acronyms loaded from acronyms.txt\n");
    EXPECT_TRUE(game->acronyms.empty());
    // A size of 0 x 0 means the texture was never loaded: the list is read before any picture.
    EXPECT_EQ(game->backgroundTexture.getSize(), sf::Vector2u(0, 0));
    EXPECT_EQ(game->currentEntry, nullptr);

    std::filesystem::remove("acronyms.txt");
    game = std::make_unique<GameState>();
    const std::string written = load(*game, TermMode, false);
    const std::size_t loaderLine = written.find("Error: Unable to open file: acronyms.txt\n");
    EXPECT_NE(loaderLine, std::string::npos) << written;
    // The line break in front makes sure the message stands on a line of its own, after the
    // loader's line about the file.
    EXPECT_TRUE(endsWith(written, "\nError: No acronyms loaded from acronyms.txt\n")) << written;
    EXPECT_EQ(game->backgroundTexture.getSize(), sf::Vector2u(0, 0));
    EXPECT_EQ(game->spaceshipTextures[0].getSize(), sf::Vector2u(0, 0));
}

// ---- Drawing -------------------------------------------------------------------------------

namespace {

// Allows 3 steps of difference in each colour channel, as the background goes through lossy JPEG
// and blending rounds. The values are turned into int for the message, where they would otherwise
// print as characters.
void expectPixelNear(const sf::Image& picture, unsigned x, unsigned y, sf::Color expected)
{
    const sf::Color actual = pixelAt(picture, x, y);
    const auto near = [](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) <= 3; };
    EXPECT_TRUE(near(actual.r, expected.r) && near(actual.g, expected.g) && near(actual.b, expected.b))
        << "pixel (" << x << ", " << y << ") is (" << int(actual.r) << ", " << int(actual.g) << ", "
        << int(actual.b) << ")";
}

} // namespace

TEST_F(PlayLoading, TheShipIsDrawnOverTheBackgroundAndUnderTheBox)
{
    auto game = std::make_unique<GameState>();
    load(*game, AcronymMode, true);
    sf::RenderTexture target;
    ASSERT_TRUE(resizeRenderTexture(target, {800, 600}));

    const sf::Color background(200, 200, 200);
    // Alpha 150 lets 105/255 of what lies below through: 200 * 105 / 255 is about 82.
    const sf::Color darkened(82, 82, 82); // under black at alpha 150
    game->spaceshipSprite.setPosition({300.f, 100.f});
    refreshPlayTexts(*game);
    drawPlayScreen(target, *game);
    // Finishes the drawing: the target's texture is not up to date until display has been called.
    target.display();
    sf::Image frame = target.getTexture().copyToImage();
    // The ship covers x 300 to 400 and y 100 to 200, and this is its middle. The box covers x 40
    // to 740 from y 480 down, so (700, 590) lies in it, clear of the texts, and (20, 590) to its
    // left.
    expectPixelNear(frame, 350, 150, sf::Color::Red);
    expectPixelNear(frame, 450, 300, background);
    expectPixelNear(frame, 700, 590, darkened);
    expectPixelNear(frame, 20, 590, background);

    // Now the ship lies wholly behind the box. Its red comes through as 255 * 105 / 255 = 105;
    // drawn over the box it would be the full 255.
    game->spaceshipSprite.setPosition({600.f, 480.f});
    drawPlayScreen(target, *game);
    target.display();
    // The image is a copy of the pixels at one moment, so it has to be taken again after the
    // second drawing.
    frame = target.getTexture().copyToImage();
    expectPixelNear(frame, 650, 530, sf::Color(105, 0, 0));
    expectPixelNear(frame, 650, 470, background);
}
