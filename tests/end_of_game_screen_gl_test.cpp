/*
 * Draws the end-of-game screen into an 800 by 600 texture and judges each frame by counting white
 * pixels inside chosen rectangles. A test passes typed events through applyEndOfGameEventPass to
 * move the screen into the wanted state, then calls frame() to draw that state and copy it back as
 * an image. The fixture sets up the store before anything is drawn, because the board's rows are
 * read from it, and the tests also expect drawing to print nothing.
 */
#include "fake_window.hpp"
#include "platform/sfml_compat.hpp"
#include "sandbox.hpp"
#include "screens/end_of_game_screen.hpp"
#include "store/high_score_store.hpp"
#include "test_games.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>

#include <gtest/gtest.h>

#include <memory>

// The end-of-game screen's frames, drawn with the game's font: they need a display.

namespace {

// Frames of the screen drawn off screen with the game's font.
class EndOfGameFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        initHighScoreStore();
        streams.clear();
        ASSERT_TRUE(openFont(game->font, STARQUILL_ASSETS_DIR "/Fonts/arial.ttf"));
        startEndOfGameScreen(screen, game->font);
        ASSERT_TRUE(resizeRenderTexture(canvas, {800, 600}));
    }

    sf::Image frame()
    {
        // Red is neither the black nor the white that the tests look for, so a pixel the screen
        // leaves unpainted cannot pass as background.
        canvas.clear(sf::Color::Red);
        drawEndOfGameScreen(canvas, screen, *game);
        canvas.display();
        return canvas.getTexture().copyToImage();
    }

    // The right and bottom edges are excluded. Only pure white counts, not the blended pixels at a
    // glyph's edge, so the tests ask for none or for more than none rather than an exact number.
    static int whitePixelsIn(const sf::Image& image, unsigned left, unsigned top, unsigned right,
                             unsigned bottom)
    {
        int count = 0;
        for (unsigned y = top; y < bottom; ++y)
            for (unsigned x = left; x < right; ++x)
                if (pixelAt(image, x, y) == sf::Color::White)
                    ++count;
        return count;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    TempWorkingDirectory directory;
    CapturedStreams streams;
    std::unique_ptr<GameState> game = endedGame(300);
    EndOfGameScreen screen;
    sf::RenderTexture canvas;
};

} // namespace

TEST_F(EndOfGameFrame, NameEntryShowsThePromptAndTheNameOnBlack)
{
    FakeWindow window = windowWith({typed('A'), typed('n'), typed('n')});
    bool playAgain = true;
    applyEndOfGameEventPass(window, screen, *game, playAgain);
    const sf::Image image = frame();

    EXPECT_EQ(pixelAt(image, 10, 10), sf::Color::Black);
    EXPECT_GT(whitePixelsIn(image, 200, 200, 500, 240), 0) << "the prompt";
    EXPECT_GT(whitePixelsIn(image, 200, 250, 300, 290), 0) << "the name";
    EXPECT_EQ(whitePixelsIn(image, 0, 0, 800, 200), 0) << "no board yet";
    EXPECT_EQ(whitePixelsIn(image, 500, 340, 800, 380), 0) << "no play-again question yet";
    EXPECT_EQ(streams.err(), "");
}

TEST_F(EndOfGameFrame, TheBoardIsReadAnewForEveryFrame)
{
    FakeWindow window = windowWith({typed('A'), typed('n'), typed('n'), enter()});
    bool playAgain = true;
    applyEndOfGameEventPass(window, screen, *game, playAgain);

    const sf::Image first = frame();
    EXPECT_EQ(whitePixelsIn(first, 200, 200, 500, 240), 0) << "the prompt is gone";
    EXPECT_GT(whitePixelsIn(first, 500, 340, 800, 380), 0) << "the play-again question";
    EXPECT_GT(whitePixelsIn(first, 50, 155, 400, 190), 0) << "the saved row, in the frame of Enter";
    // Rows are 40 pixels apart, so the second one would stand in 195 to 230. It is empty while one
    // score is stored.
    EXPECT_EQ(whitePixelsIn(first, 50, 195, 400, 230), 0);

    // A row stored by anything else between two frames is on the next one.
    saveHighScore("Bob", 200);
    const sf::Image second = frame();
    EXPECT_GT(whitePixelsIn(second, 50, 195, 400, 230), 0);
    EXPECT_EQ(streams.out(), "");
    EXPECT_EQ(streams.err(), "");
}
