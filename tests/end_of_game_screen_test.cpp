#include "fake_window.hpp"
#include "screens/end_of_game_screen.hpp"
#include "store/high_score_store.hpp"
#include "sandbox.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Rows = std::vector<std::pair<std::string, std::int32_t>>;

Rows storedRows()
{
    Rows rows;
    for (const HighScoreEntry& entry : getTopScores())
        rows.emplace_back(entry.playerName, entry.score);
    return rows;
}

// A game that has just ended, as the play screen hands it over. Held on the heap: its texts
// point into its font.
std::unique_ptr<GameState> endedGame(std::int32_t score)
{
    auto game = std::make_unique<GameState>();
    game->score = score;
    game->gameOver = true;
    return game;
}

// What the player sees and what the program keeps after one event pass.
struct After {
    Rows stored;
    bool nameSubmitted;
    std::string playerName;
    bool playAgain;
    bool gameOver;
    bool windowOpen;
};

struct Case {
    const char* what;
    std::vector<sf::Event> events;
    std::int32_t score;
    bool playAgainBefore;
    After after;
};

sf::Event enter() { return typed(13); }
sf::Event backspace() { return typed(8); }

std::vector<sf::Event> typedText(const std::string& text, std::vector<sf::Event> then = {})
{
    std::vector<sf::Event> events;
    for (const char c : text)
        events.push_back(typed(static_cast<unsigned char>(c)));
    events.insert(events.end(), then.begin(), then.end());
    return events;
}

} // namespace

TEST(EndOfGameScreen, StartsWithTheNamePromptAndAnEmptyName)
{
    sf::Font font;
    EndOfGameScreen screen;
    screen.playerName = "left over";
    screen.nameSubmitted = true;
    startEndOfGameScreen(screen, font);

    EXPECT_EQ(screen.playerName, "");
    EXPECT_FALSE(screen.nameSubmitted);
    struct Expected {
        const sf::Text& text;
        const char* string;
        sf::Vector2f position;
    };
    for (const Expected& e : {Expected{screen.namePromptText, "Enter your name: ", {200, 200}},
                              Expected{screen.playerNameText, "", {200, 250}},
                              Expected{screen.replayText, "Play again? (Y/N)", {500, 340}}}) {
        EXPECT_EQ(e.text.getString(), e.string);
        EXPECT_EQ(e.text.getFont(), &font) << e.string;
        EXPECT_EQ(e.text.getCharacterSize(), 24u) << e.string;
        EXPECT_EQ(e.text.getFillColor(), sf::Color::White) << e.string;
        EXPECT_EQ(e.text.getPosition(), e.position) << e.string;
    }
}

TEST(EndOfGameScreen, EachPassOfTypedEventsHasItsOutcome)
{
    const Case cases[] = {
        {"editing, then Enter",
         typedText("Bpx", {backspace(), backspace(), typed('o'), typed('b'), enter()}), 300, true,
         {{{"Bob", 300}}, true, "Bob", true, true, true}},
        {"Enter on an empty name", {enter()}, 300, true, {{{"Anonymous", 300}}, true, "Anonymous", true, true, true}},
        {"blanks are a name", typedText("   ", {enter()}), 300, true, {{{"   ", 300}}, true, "   ", true, true, true}},
        {"backspace on an empty name", {backspace(), typed('a'), enter()}, 300, true,
         {{{"a", 300}}, true, "a", true, true, true}},
        {"backspace after Enter", typedText("ab", {enter(), backspace()}), 300, true,
         {{{"ab", 300}}, true, "ab", true, true, true}},
        {"name without Enter", typedText("ann"), 300, true, {{}, false, "ann", true, true, true}},
        {"Y and N before Enter are letters", typedText("YyNn", {enter()}), 300, true,
         {{{"YyNn", 300}}, true, "YyNn", true, true, true}},
        {"the name goes to the store as typed", typedText("O'Brien; --", {enter()}), 300, true,
         {{{"O'Brien; --", 300}}, true, "O'Brien; --", true, true, true}},
        {"a zero or negative score is saved", typedText("low", {enter()}), -200, true,
         {{{"low", -200}}, true, "low", true, true, true}},
        {"a second Enter saves nothing more", typedText("x", {enter(), enter()}), 300, true,
         {{{"x", 300}}, true, "x", true, true, true}},
        {"codes outside 32 to 126 are ignored",
         {typed(9), typed(10), typed('a'), typed(27), typed(31), typed(127), typed(0xE9), typed(0x20AC), enter()},
         300, true, {{{"a", 300}}, true, "a", true, true, true}},
        {"key presses are no text", {keyPressed(sf::Keyboard::Return), keyPressed(sf::Keyboard::Y)}, 300, true,
         {{}, false, "", true, true, true}},
        {"Enter then y plays again", {enter(), typed('y')}, 300, false,
         {{{"Anonymous", 300}}, true, "Anonymous", true, false, true}},
        {"Enter then Y plays again", {enter(), typed('Y')}, 300, false,
         {{{"Anonymous", 300}}, true, "Anonymous", true, false, true}},
        {"Enter then n leaves", {enter(), typed('n'), typed('y')}, 300, true,
         {{{"Anonymous", 300}}, true, "Anonymous", false, true, false}},
        {"Y then N in one pass leaves", {enter(), typed('Y'), typed('N')}, 300, true,
         {{{"Anonymous", 300}}, true, "Anonymous", false, false, false}},
        {"q on the board does nothing", {enter(), typed('q'), typed('Q'), typed(13), typed(8)}, 300, true,
         {{{"Anonymous", 300}}, true, "Anonymous", true, true, true}},
        {"close during name entry saves nothing", typedText("ann", {closeRequest(), enter()}), 300, false,
         {{}, false, "ann", false, true, false}},
        {"close on the board", {enter(), closeRequest(), typed('y')}, 300, false,
         {{{"Anonymous", 300}}, true, "Anonymous", false, true, false}},
    };
    for (const Case& c : cases) {
        TempWorkingDirectory directory;
        CapturedStreams streams;
        initHighScoreStore();
        streams.clear();

        auto game = endedGame(c.score);
        EndOfGameScreen screen;
        startEndOfGameScreen(screen, game->font);
        bool playAgain = c.playAgainBefore;
        FakeWindow window;
        window.pending.assign(c.events.begin(), c.events.end());

        applyEndOfGameEventPass(window, screen, *game, playAgain);

        EXPECT_EQ(storedRows(), c.after.stored) << c.what;
        EXPECT_EQ(screen.nameSubmitted, c.after.nameSubmitted) << c.what;
        EXPECT_EQ(screen.playerName, c.after.playerName) << c.what;
        EXPECT_EQ(screen.playerNameText.getString(), sf::String(c.after.playerName)) << c.what;
        EXPECT_EQ(playAgain, c.after.playAgain) << c.what;
        EXPECT_EQ(game->gameOver, c.after.gameOver) << c.what;
        EXPECT_EQ(window.isOpen(), c.after.windowOpen) << c.what;
        EXPECT_EQ(game->score, c.score) << c.what;
        // A second save of the same row would show here, as the store refuses it with a line.
        EXPECT_EQ(streams.out(), "") << c.what;
        EXPECT_EQ(streams.err(), "") << c.what;
    }
}

TEST(EndOfGameScreen, TheScoreIsSavedOnceOverLaterPassesAndTheNameNoLongerChanges)
{
    TempWorkingDirectory directory;
    CapturedStreams streams;
    initHighScoreStore();
    streams.clear();

    auto game = endedGame(500);
    EndOfGameScreen screen;
    startEndOfGameScreen(screen, game->font);
    bool playAgain = true;

    FakeWindow window = windowWith({typed('J'), typed('o')});
    applyEndOfGameEventPass(window, screen, *game, playAgain);
    EXPECT_TRUE(storedRows().empty()) << "nothing is saved before Enter";

    window.pending.assign({typed('e'), enter(), typed('x')});
    applyEndOfGameEventPass(window, screen, *game, playAgain);
    EXPECT_EQ(storedRows(), (Rows{{"Joe", 500}}));

    window.pending.assign({enter(), backspace(), typed('a'), enter()});
    applyEndOfGameEventPass(window, screen, *game, playAgain);
    EXPECT_EQ(storedRows(), (Rows{{"Joe", 500}}));
    EXPECT_EQ(screen.playerName, "Joe");
    EXPECT_EQ(streams.out(), "");
    EXPECT_TRUE(game->gameOver);
    EXPECT_TRUE(window.isOpen());
}

TEST(EndOfGameScreen, EnterAndNInOnePassSaveThenCloseLeavingLaterEventsQueued)
{
    TempWorkingDirectory directory;
    CapturedStreams streams;
    initHighScoreStore();

    auto game = endedGame(100);
    EndOfGameScreen screen;
    startEndOfGameScreen(screen, game->font);
    bool playAgain = true;
    FakeWindow window = windowWith({typed('a'), enter(), typed('n'), typed('b')});
    applyEndOfGameEventPass(window, screen, *game, playAgain);

    EXPECT_EQ(storedRows(), (Rows{{"a", 100}}));
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(window.pending.size(), 1u) << "a closed window delivers no more events";
}

namespace {

// Frames of the screen drawn off screen with the game's font.
class EndOfGameFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        initHighScoreStore();
        streams.clear();
        ASSERT_TRUE(game->font.loadFromFile(STARQUILL_ASSETS_DIR "/Fonts/arial.ttf"));
        startEndOfGameScreen(screen, game->font);
        ASSERT_TRUE(canvas.create(800, 600));
    }

    sf::Image frame()
    {
        canvas.clear(sf::Color::Red);
        drawEndOfGameScreen(canvas, screen, *game);
        canvas.display();
        return canvas.getTexture().copyToImage();
    }

    static int whitePixelsIn(const sf::Image& image, unsigned left, unsigned top, unsigned right, unsigned bottom)
    {
        int count = 0;
        for (unsigned y = top; y < bottom; ++y)
            for (unsigned x = left; x < right; ++x)
                if (image.getPixel(x, y) == sf::Color::White)
                    ++count;
        return count;
    }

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

    EXPECT_EQ(image.getPixel(10, 10), sf::Color::Black);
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
    EXPECT_EQ(whitePixelsIn(first, 50, 195, 400, 230), 0);

    // A row stored by anything else between two frames is on the next one.
    saveHighScore("Bob", 200);
    const sf::Image second = frame();
    EXPECT_GT(whitePixelsIn(second, 50, 195, 400, 230), 0);
    EXPECT_EQ(streams.out(), "");
    EXPECT_EQ(streams.err(), "");
}
