#include "fake_window.hpp"
#include "sandbox.hpp"
#include "screens/drawing.hpp"
#include "screens/play_screen.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

void PrintTo(AnswerOutcome outcome, std::ostream* out)
{
    *out << (outcome == AnswerOutcome::Hit ? "Hit" : outcome == AnswerOutcome::Miss ? "Miss" : "Quit");
}

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const sf::Vector2u windowSize{800, 600};

// Two acronyms for the same words, and two that stand for other words.
const AcronymTable questions = {
    {"WWW", "World Wide Web"},
    {"W3", "World Wide Web"},
    {"CPU", "Central Processing Unit"},
    {"RAM", "Random Access Memory"},
};

// A game as loading leaves it, built without files: every ship image 200 x 200 px, so the ship is
// drawn 100 x 100 px, standing at the top-left corner, and `asked` is the current question.
std::unique_ptr<GameState> gameWith(GameMode mode, const AcronymTable& table, const std::string& asked)
{
    auto game = std::make_unique<GameState>();
    game->mode = mode;
    game->acronyms = table;
    for (sf::Texture& texture : game->spaceshipTextures) {
        if (!texture.create(200, 200))
            throw std::runtime_error("no texture: is there a display?");
    }
    game->spaceshipSprite.setTexture(game->spaceshipTextures[0], true);
    game->spaceshipSprite.setScale(0.5f, 0.5f);
    const auto entry = game->acronyms.find(asked);
    if (entry == game->acronyms.end())
        throw std::logic_error("no question " + asked);
    game->currentEntry = &*entry;
    return game;
}

AnswerOutcome answer(GameState& game, const std::string& typed, sf::Vector2u size = windowSize)
{
    game.userInput = typed;
    return submitAnswer(game, size);
}

// What a player types to answer the current question right.
std::string rightAnswer(const GameState& game)
{
    return game.mode == TermMode ? game.currentEntry->second : game.currentEntry->first;
}

const char* modeName(GameMode mode)
{
    return mode == AcronymMode ? "Acronym" : mode == TermMode ? "Term" : "Challenge";
}

} // namespace

// ---- Judging -------------------------------------------------------------------------------

TEST(PlayJudging, EachAnswerIsJudgedByTheMode)
{
    using O = AnswerOutcome;
    struct Case {
        GameMode mode;
        const char* asked;
        const char* typed;
        AnswerOutcome outcome;
    };
    const Case cases[] = {
        {AcronymMode, "WWW", "WWW", O::Hit},
        {AcronymMode, "WWW", "www", O::Hit},
        {AcronymMode, "WWW", "wWw", O::Hit},
        {AcronymMode, "WWW", "w3", O::Hit},  // another acronym for the very words shown
        {AcronymMode, "WWW", "CPU", O::Miss}, // right, but for another question
        {AcronymMode, "WWW", "", O::Miss},
        {AcronymMode, "WWW", " WWW", O::Miss},
        {AcronymMode, "WWW", "WWWW", O::Miss},
        {AcronymMode, "WWW", "World Wide Web", O::Miss},
        {AcronymMode, "WWW", "q", O::Quit},
        {AcronymMode, "WWW", "Q", O::Quit},
        {AcronymMode, "WWW", "qq", O::Miss},
        {AcronymMode, "WWW", "q ", O::Miss},
        {ChallengeMode, "CPU", "cpu", O::Hit},
        {ChallengeMode, "CPU", "ram", O::Miss},
        {ChallengeMode, "CPU", "", O::Miss},
        {ChallengeMode, "CPU", "q", O::Quit},
        {TermMode, "WWW", "World Wide Web", O::Hit},
        {TermMode, "WWW", "world wide web", O::Hit},
        {TermMode, "WWW", "WORLD WIDE WEB", O::Hit},
        {TermMode, "WWW", "World  Wide Web", O::Miss},
        {TermMode, "WWW", "WorldWide Web", O::Miss},
        {TermMode, "WWW", " World Wide Web", O::Miss},
        {TermMode, "WWW", "World Wide Web ", O::Miss},
        {TermMode, "WWW", "World Wide We", O::Miss},
        {TermMode, "WWW", "Central Processing Unit", O::Miss},
        {TermMode, "WWW", "WWW", O::Miss},
        {TermMode, "WWW", "", O::Miss},
        {TermMode, "WWW", "q", O::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(modeName(c.mode)) + " mode, asked " + c.asked + ", typed \"" + c.typed + "\"");
        auto game = gameWith(c.mode, questions, c.asked);
        EXPECT_EQ(answer(*game, c.typed), c.outcome);
        EXPECT_EQ(game->userInput, "");
        EXPECT_EQ(game->score, c.outcome == O::Hit ? 100 : c.outcome == O::Miss ? -100 : 0);
    }
}

TEST(PlayJudging, QIsAnAnswerWhenItStandsForTheWordsShown)
{
    const AcronymTable withQ = {{"Q", "Queue"}, {"QQ", "q"}, {"CPU", "Central Processing Unit"}};
    struct Case {
        GameMode mode;
        const char* asked;
        AnswerOutcome outcome;
    };
    const Case cases[] = {
        {AcronymMode, "Q", AnswerOutcome::Hit},
        {ChallengeMode, "Q", AnswerOutcome::Hit},
        {AcronymMode, "CPU", AnswerOutcome::Quit}, // "Q" is in the table, but not the answer here
        {TermMode, "QQ", AnswerOutcome::Hit},      // the words shown are "q"
        {TermMode, "Q", AnswerOutcome::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(modeName(c.mode)) + " mode, asked " + c.asked);
        auto game = gameWith(c.mode, withQ, c.asked);
        EXPECT_EQ(answer(*game, "q"), c.outcome);
    }
}

// ---- Events --------------------------------------------------------------------------------

TEST(PlayEvents, TypedCharactersBuildTheAnswerAndEnterSubmitsIt)
{
    auto game = gameWith(AcronymMode, questions, "CPU");
    FakeWindow window = windowWith({typed(8), typed('c'), typed(9), typed(127), typed(0xE9),
                                    keyPressed(sf::Keyboard::X), typed('x'), typed(8), typed('p')});
    applyPlayEventPass(*game, window, windowSize);
    EXPECT_EQ(game->userInput, "cp");

    window = windowWith({typed('u'), typed(13), typed('r')});
    applyPlayEventPass(*game, window, windowSize);
    EXPECT_EQ(game->score, 100);
    EXPECT_EQ(game->userInput, "r");
    EXPECT_TRUE(window.isOpen());
}

TEST(PlayEvents, QAndEnterQuitWithTheirLineAndLeaveTheGameAsItWas)
{
    auto game = gameWith(AcronymMode, questions, "WWW");
    game->score = 300;
    game->timeLeft = 12;
    game->feedbackText.setString("Hit!");
    game->spaceshipSprite.setPosition(10.f, 200.f);
    const AcronymEntry* asked = game->currentEntry;

    FakeWindow window = windowWith({typed('q'), typed(13), typed('w')});
    CaptureStdout();
    applyPlayEventPass(*game, window, windowSize);
    EXPECT_EQ(GetCapturedStdout(), "Quitting the game.\n");

    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(window.pending.size(), 1u);
    EXPECT_EQ(game->score, 300);
    EXPECT_EQ(game->timeLeft, 12);
    EXPECT_EQ(game->feedbackText.getString(), "Hit!");
    EXPECT_EQ(game->spaceshipSprite.getPosition(), sf::Vector2f(10.f, 200.f));
    EXPECT_EQ(game->currentEntry, asked);
    EXPECT_EQ(game->userInput, "");
    EXPECT_FALSE(game->gameOver);
}

TEST(PlayEvents, ACloseRequestClosesAtOnceAndWritesNothing)
{
    auto game = gameWith(AcronymMode, questions, "WWW");
    FakeWindow window = windowWith({typed('w'), closeRequest(), typed('w'), typed(13)});
    CaptureStdout();
    applyPlayEventPass(*game, window, windowSize);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(window.pending.size(), 2u);
    EXPECT_EQ(game->userInput, "w");
    EXPECT_EQ(game->score, 0);
    EXPECT_FALSE(game->gameOver);
}

// ---- Hits and misses -----------------------------------------------------------------------

TEST(PlayHit, AHitScoresAddsTimeAndSendsANewShipFromTheTopWithANewPrompt)
{
    for (GameMode mode : {AcronymMode, TermMode, ChallengeMode}) {
        SCOPED_TRACE(modeName(mode));
        auto game = gameWith(mode, {{"CPU", "Central Processing Unit"}}, "CPU");
        game->timeLeft = 12;
        game->spaceshipSprite.setPosition(30.f, 420.f);
        game->feedbackText.setString("Missed!");

        // The position is drawn first, then the image.
        std::srand(77);
        const unsigned positionDraw = static_cast<unsigned>(std::rand());
        const unsigned imageDraw = static_cast<unsigned>(std::rand());
        std::srand(77);
        ASSERT_EQ(answer(*game, mode == TermMode ? "central processing unit" : "cpu"), AnswerOutcome::Hit);

        EXPECT_EQ(game->feedbackText.getString(), "Hit!");
        EXPECT_EQ(game->score, 100);
        EXPECT_EQ(game->timeLeft, 17);
        EXPECT_EQ(game->spaceshipSprite.getPosition(), sf::Vector2f(static_cast<float>(positionDraw % 700u), 0.f));
        EXPECT_EQ(game->spaceshipSprite.getTexture(), &game->spaceshipTextures[imageDraw % 4u]);
        EXPECT_EQ(game->currentEntry, &*game->acronyms.find("CPU"));
        EXPECT_EQ(game->fullNameText.getString(), mode == TermMode ? "CPU" : "Central Processing Unit");
    }
}

TEST(PlayHit, EveryLaterShipLiesWhollyInsideTheWindow)
{
    auto game = gameWith(AcronymMode, questions, "CPU");
    std::srand(1);
    float least = 800.f;
    float most = -1.f;
    for (int hit = 0; hit < 3000; ++hit) {
        game->spaceshipSprite.move(0.f, 45.f);
        ASSERT_EQ(answer(*game, rightAnswer(*game)), AnswerOutcome::Hit);
        const sf::Vector2f position = game->spaceshipSprite.getPosition();
        ASSERT_GE(position.x, 0.f);
        ASSERT_LE(position.x, 699.f);
        ASSERT_EQ(position.x, std::floor(position.x));
        ASSERT_EQ(position.y, 0.f);
        least = std::min(least, position.x);
        most = std::max(most, position.x);
    }
    EXPECT_LE(least, 10.f);
    EXPECT_GE(most, 690.f);
}

TEST(PlayHit, TheShipKeepsTheSizeOfItsFirstImage)
{
    auto game = gameWith(AcronymMode, questions, "CPU");
    ASSERT_TRUE(game->spaceshipTextures[1].create(300, 120));
    ASSERT_TRUE(game->spaceshipTextures[2].create(120, 300));
    ASSERT_TRUE(game->spaceshipTextures[3].create(64, 64));
    bool shown[4] = {};
    std::srand(5);
    for (int hit = 0; hit < 200; ++hit) {
        ASSERT_EQ(answer(*game, rightAnswer(*game)), AnswerOutcome::Hit);
        shown[game->spaceshipSprite.getTexture() - &game->spaceshipTextures[0]] = true;
        ASSERT_EQ(game->spaceshipSprite.getTextureRect(), sf::IntRect(0, 0, 200, 200));
        ASSERT_EQ(game->spaceshipSprite.getGlobalBounds().width, 100.f);
        ASSERT_EQ(game->spaceshipSprite.getGlobalBounds().height, 100.f);
    }
    EXPECT_TRUE(shown[0] && shown[1] && shown[2] && shown[3]);
}

TEST(PlayHit, AWindowNoWiderThanTheShipPutsItAtTheLeftEdge)
{
    for (unsigned width : {100u, 60u, 1u, 0u}) {
        SCOPED_TRACE(width);
        auto game = gameWith(AcronymMode, questions, "CPU");
        game->spaceshipSprite.setPosition(40.f, 300.f);
        // The position is still drawn, so the image comes from the same draw as in a wide window.
        std::srand(9);
        std::rand();
        const unsigned imageDraw = static_cast<unsigned>(std::rand());
        std::srand(9);
        ASSERT_EQ(answer(*game, "cpu", {width, 600}), AnswerOutcome::Hit);
        EXPECT_EQ(game->spaceshipSprite.getPosition(), sf::Vector2f(0.f, 0.f));
        EXPECT_EQ(game->spaceshipSprite.getTexture(), &game->spaceshipTextures[imageDraw % 4u]);
    }
}

TEST(PlayMiss, AMissCostsPointsAndDropsTheShipInEveryMode)
{
    const struct {
        GameMode mode;
        const char* feedback;
    } cases[] = {
        {AcronymMode, "Missed!"},
        {TermMode, "Incorrect! Try again."},
        {ChallengeMode, "Missed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(modeName(c.mode));
        auto game = gameWith(c.mode, questions, "WWW");
        game->spaceshipSprite.setPosition(30.f, 100.f);
        game->fullNameText.setString("shown");
        const AcronymEntry* asked = game->currentEntry;

        ASSERT_EQ(answer(*game, ""), AnswerOutcome::Miss);
        EXPECT_EQ(game->feedbackText.getString(), c.feedback);
        EXPECT_EQ(game->score, -100);
        EXPECT_EQ(game->spaceshipSprite.getPosition(), sf::Vector2f(30.f, 145.f));

        ASSERT_EQ(answer(*game, "nope"), AnswerOutcome::Miss);
        EXPECT_EQ(game->score, -200);
        EXPECT_EQ(game->spaceshipSprite.getPosition(), sf::Vector2f(30.f, 190.f));
        EXPECT_EQ(game->timeLeft, 30);
        EXPECT_EQ(game->currentEntry, asked);
        EXPECT_EQ(game->fullNameText.getString(), "shown");
        EXPECT_EQ(game->spaceshipSprite.getTexture(), &game->spaceshipTextures[0]);
    }
}

// ---- Stepped time --------------------------------------------------------------------------

TEST(PlayTime, AFallStepWaitsForASixtiethOfASecondAndIsOneAFrameAtMost)
{
    const struct {
        GameMode mode;
        float step;
    } cases[] = {{AcronymMode, 0.75f}, {ChallengeMode, 1.75f}, {TermMode, 0.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(modeName(c.mode));
        auto game = gameWith(c.mode, questions, "WWW");
        EXPECT_FALSE(applyFall(*game, 0.0166666f));
        EXPECT_EQ(game->spaceshipSprite.getPosition().y, 0.f);
        EXPECT_EQ(applyFall(*game, 0.016666668f), c.mode != TermMode);
        EXPECT_EQ(game->spaceshipSprite.getPosition().y, c.step);
        EXPECT_EQ(applyFall(*game, 10.f), c.mode != TermMode);
        EXPECT_EQ(game->spaceshipSprite.getPosition().y, 2 * c.step);
    }
}

TEST(PlayTime, TheShipLandsAfterItsCountOfFallSteps)
{
    const struct {
        GameMode mode;
        int stepsShort;
        float bottomShort;
    } cases[] = {{AcronymMode, 666, 599.5f}, {ChallengeMode, 285, 598.75f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(modeName(c.mode));
        auto game = gameWith(c.mode, questions, "WWW");
        for (int step = 0; step < c.stepsShort; ++step) {
            ASSERT_TRUE(applyFall(*game, 0.02f));
            applyGameOverTest(*game, windowSize);
            ASSERT_FALSE(game->gameOver) << "after step " << step + 1;
        }
        EXPECT_EQ(game->spaceshipSprite.getPosition().y + 100.f, c.bottomShort);
        ASSERT_TRUE(applyFall(*game, 0.02f));
        applyGameOverTest(*game, windowSize);
        EXPECT_TRUE(game->gameOver);
        EXPECT_EQ(game->feedbackText.getString(), "Game Over! Final Score: 0");
    }
}

TEST(PlayTime, ElevenMissesLeaveTheShipInTermModeAndTheTwelfthLandsIt)
{
    auto game = gameWith(TermMode, questions, "WWW");
    for (int miss = 0; miss < 11; ++miss) {
        ASSERT_EQ(answer(*game, "wrong"), AnswerOutcome::Miss);
        applyGameOverTest(*game, windowSize);
        ASSERT_FALSE(game->gameOver) << "after miss " << miss + 1;
    }
    EXPECT_EQ(game->spaceshipSprite.getPosition().y + 100.f, 595.f);
    ASSERT_EQ(answer(*game, "wrong"), AnswerOutcome::Miss);
    applyGameOverTest(*game, windowSize);
    EXPECT_TRUE(game->gameOver);
    EXPECT_EQ(game->spaceshipSprite.getPosition().y + 100.f, 640.f);
    EXPECT_EQ(game->feedbackText.getString(), "Game Over! Final Score: -1200");
}

TEST(PlayTime, AShipWhoseBottomEdgeIsAtTheWindowsBottomEdgeEndsTheGame)
{
    auto game = gameWith(TermMode, questions, "WWW");
    game->spaceshipSprite.setPosition(0.f, 499.99f);
    applyGameOverTest(*game, windowSize);
    EXPECT_FALSE(game->gameOver);
    game->spaceshipSprite.setPosition(0.f, 500.f);
    applyGameOverTest(*game, windowSize);
    EXPECT_TRUE(game->gameOver);
    EXPECT_EQ(game->timeLeft, 30);
}

TEST(PlayTime, TheCountdownCountsOneSecondAFrameAtMost)
{
    auto game = gameWith(AcronymMode, questions, "WWW");
    EXPECT_FALSE(applyCountdown(*game, 0.999f));
    EXPECT_EQ(game->timeLeft, 30);
    EXPECT_TRUE(applyCountdown(*game, 1.0f));
    EXPECT_EQ(game->timeLeft, 29);
    EXPECT_TRUE(applyCountdown(*game, 7.5f));
    EXPECT_EQ(game->timeLeft, 28);
}

TEST(PlayTime, TheLastSecondShowsTimeZeroWithTheGameOverFeedback)
{
    auto game = gameWith(TermMode, questions, "WWW");
    answer(*game, "");
    refreshPlayTexts(*game);
    EXPECT_EQ(game->scoreText.getString(), "Score: -100");
    answer(*game, "");
    for (int second = 1; second <= 30; ++second) {
        ASSERT_TRUE(applyCountdown(*game, 1.0f));
        applyGameOverTest(*game, windowSize);
        refreshPlayTexts(*game);
        ASSERT_EQ(game->gameOver, second == 30) << "after second " << second;
    }
    EXPECT_EQ(game->timerText.getString(), "Time: 0");
    EXPECT_EQ(game->scoreText.getString(), "Score: -200");
    EXPECT_EQ(game->feedbackText.getString(), "Game Over! Final Score: -200");
}

TEST(PlayTime, AHitInAFrameThatCountsASecondGivesBoth)
{
    auto game = gameWith(AcronymMode, questions, "WWW");
    game->timeLeft = 12;
    ASSERT_EQ(answer(*game, "www"), AnswerOutcome::Hit);
    refreshPlayTexts(*game);
    EXPECT_EQ(game->timerText.getString(), "Time: 17");
    EXPECT_TRUE(applyCountdown(*game, 1.2f));
    refreshPlayTexts(*game);
    EXPECT_EQ(game->timerText.getString(), "Time: 16");
    EXPECT_EQ(game->scoreText.getString(), "Score: 100");
}

TEST(PlayTexts, TheInputLineShowsWhatIsTyped)
{
    auto game = gameWith(TermMode, questions, "WWW");
    FakeWindow window = windowWith({typed('3'), typed(' '), typed('~')});
    applyPlayEventPass(*game, window, windowSize);
    refreshPlayTexts(*game);
    EXPECT_EQ(game->userInputText.getString(), "Input: (Press 'q' to Quit) 3 ~");
}

// ---- Loading -------------------------------------------------------------------------------

// A working directory holding the game's files: a copy of the shipped font, plain-coloured
// pictures of known sizes and a small question list.
class PlayLoading : public testing::Test {
protected:
    TempWorkingDirectory directory;

    void SetUp() override { writeGameFiles(); }

    // Every file of a game, written anew over whatever a test left.
    static void writeGameFiles()
    {
        std::filesystem::create_directories("Textures");
        std::filesystem::create_directories("Fonts");
        std::filesystem::copy_file(std::filesystem::path(STARQUILL_ASSETS_DIR) / "Fonts" / "arial.ttf",
                                   "Fonts/arial.ttf", std::filesystem::copy_options::overwrite_existing);
        writePicture("Textures/background.jpg", 80, 60, sf::Color(200, 200, 200));
        for (int i = 1; i <= 4; ++i)
            writePicture("Textures/" + std::to_string(i) + ".png", 200, 200, sf::Color::Red);
        writeFile("acronyms.txt", "WWW, World Wide Web\nCPU, Central Processing Unit\n");
    }

    static void writePicture(const std::string& path, unsigned width, unsigned height, sf::Color colour)
    {
        sf::Image picture;
        picture.create(width, height, colour);
        ASSERT_TRUE(picture.saveToFile(path));
    }

    static void writeFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Loads a game and returns what it wrote to standard error.
    static std::string load(GameState& game, GameMode mode, bool expected, sf::Vector2u size = windowSize)
    {
        CaptureStderr();
        const bool loaded = loadGame(game, size, mode);
        std::string written = GetCapturedStderr();
        EXPECT_EQ(loaded, expected) << written;
        return written;
    }
};

namespace {

void expectText(const sf::Text& text, const sf::Font& font, const sf::String& string, sf::Color colour,
                sf::Vector2f position)
{
    EXPECT_EQ(text.getString(), string);
    EXPECT_EQ(text.getFont(), &font);
    EXPECT_EQ(text.getCharacterSize(), 24u);
    EXPECT_EQ(text.getFillColor(), colour);
    EXPECT_EQ(text.getPosition(), position);
    EXPECT_EQ(text.getOutlineThickness(), 0.f);
    EXPECT_EQ(text.getStyle(), sf::Text::Regular);
}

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
    EXPECT_EQ(game->backgroundSprite.getTexture(), &game->backgroundTexture);
    EXPECT_EQ(game->backgroundSprite.getPosition(), sf::Vector2f(0.f, 0.f));
    EXPECT_EQ(game->backgroundSprite.getScale(), sf::Vector2f(10.f, 10.f));
    for (const sf::Texture& texture : game->spaceshipTextures)
        EXPECT_EQ(texture.getSize(), sf::Vector2u(200, 200));
    EXPECT_EQ(game->spaceshipSprite.getScale(), sf::Vector2f(0.5f, 0.5f));
    EXPECT_EQ(game->spaceshipSprite.getTextureRect(), sf::IntRect(0, 0, 200, 200));
    EXPECT_EQ(game->spaceshipSprite.getPosition().y, 0.f);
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
    EXPECT_EQ(game->currentEntry, &*game->acronyms.find(game->currentEntry->first));
    EXPECT_FALSE(game->gameOver);
    EXPECT_LT(game->clock.getElapsedTime().asSeconds(), 5.f);
}

TEST_F(PlayLoading, ThePromptShowsTheWordsOrTheAcronymByModeDecodedAsUtf8)
{
    writeFile("acronyms.txt", "cafe, Caf\xC3\xA9 Cr\xC3\xA8me\n");
    for (GameMode mode : {AcronymMode, TermMode, ChallengeMode}) {
        SCOPED_TRACE(modeName(mode));
        auto game = std::make_unique<GameState>();
        load(*game, mode, true);
        const sf::String prompt = game->fullNameText.getString();
        if (mode == TermMode) {
            EXPECT_EQ(prompt, "CAFE");
        } else {
            ASSERT_EQ(prompt.getSize(), 10u);
            EXPECT_EQ(prompt[3], sf::Uint32(0xE9));
            EXPECT_EQ(prompt[7], sf::Uint32(0xE8));
            EXPECT_EQ(game->currentEntry->second, "Caf\xC3\xA9 Cr\xC3\xA8me");
        }
    }
}

TEST_F(PlayLoading, TheFirstShipComesFromTheTwoDrawsBeforeTheSeeding)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        const unsigned imageDraw = static_cast<unsigned>(std::rand());
        const unsigned positionDraw = static_cast<unsigned>(std::rand());
        std::srand(seed);
        auto game = std::make_unique<GameState>();
        load(*game, AcronymMode, true);
        EXPECT_EQ(game->spaceshipSprite.getTexture(), &game->spaceshipTextures[imageDraw % 4u]);
        // Half the drawn width kept clear: x from 0 to 749 for a ship drawn 100 px wide.
        EXPECT_EQ(game->spaceshipSprite.getPosition(), sf::Vector2f(static_cast<float>(positionDraw % 750u), 0.f));
    }
}

TEST_F(PlayLoading, TheShipKeepsTheRectangleOfTheFirstImageShown)
{
    const sf::Vector2u sizes[] = {{200, 200}, {160, 240}, {240, 120}, {100, 300}};
    for (int i = 0; i < 4; ++i)
        writePicture("Textures/" + std::to_string(i + 1) + ".png", sizes[i].x, sizes[i].y, sf::Color::Red);
    auto game = std::make_unique<GameState>();
    load(*game, AcronymMode, true);
    const sf::Vector2u first = game->spaceshipSprite.getTexture()->getSize();
    const sf::IntRect rectangle(0, 0, static_cast<int>(first.x), static_cast<int>(first.y));
    EXPECT_EQ(game->spaceshipSprite.getTextureRect(), rectangle);
    EXPECT_EQ(game->spaceshipSprite.getGlobalBounds().width, first.x / 2.f);

    bool anotherShown = false;
    for (int hit = 0; hit < 40; ++hit) {
        ASSERT_EQ(answer(*game, rightAnswer(*game)), AnswerOutcome::Hit);
        anotherShown = anotherShown || game->spaceshipSprite.getTexture()->getSize() != first;
        ASSERT_EQ(game->spaceshipSprite.getTextureRect(), rectangle);
        ASSERT_EQ(game->spaceshipSprite.getGlobalBounds().height, first.y / 2.f);
    }
    EXPECT_TRUE(anotherShown);
}

TEST_F(PlayLoading, AWindowNoWiderThanHalfTheShipPutsTheFirstShipAtTheLeftEdge)
{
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
        int shipsLoaded;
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
            writeGameFiles();
            if (unreadable)
                writeFile(c.file, "not a picture, not a font");
            else
                std::filesystem::remove(c.file);
            auto game = std::make_unique<GameState>();
            const std::string written = load(*game, AcronymMode, false);
            EXPECT_TRUE(endsWith(written, c.message)) << written;
            EXPECT_EQ(written.find("acronyms"), std::string::npos) << written;
            // The files after the failing one are not tried.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(game->spaceshipTextures[i].getSize().x != 0, i < c.shipsLoaded) << "ship " << i + 1;
        }
    }
}

TEST_F(PlayLoading, AListWithoutQuestionsRefusesTheGameBeforeAnyPicture)
{
    writeFile("acronyms.txt", "\nno comma here\nABC,\n");
    auto game = std::make_unique<GameState>();
    EXPECT_EQ(load(*game, AcronymMode, false), "Error: No acronyms loaded from acronyms.txt\n");
    EXPECT_TRUE(game->acronyms.empty());
    EXPECT_EQ(game->backgroundTexture.getSize(), sf::Vector2u(0, 0));
    EXPECT_EQ(game->currentEntry, nullptr);

    std::filesystem::remove("acronyms.txt");
    game = std::make_unique<GameState>();
    const std::string written = load(*game, TermMode, false);
    const std::size_t loaderLine = written.find("Error: Unable to open file: acronyms.txt\n");
    EXPECT_NE(loaderLine, std::string::npos) << written;
    EXPECT_TRUE(endsWith(written, "\nError: No acronyms loaded from acronyms.txt\n")) << written;
    EXPECT_EQ(game->backgroundTexture.getSize(), sf::Vector2u(0, 0));
    EXPECT_EQ(game->spaceshipTextures[0].getSize(), sf::Vector2u(0, 0));
}

// ---- Drawing -------------------------------------------------------------------------------

namespace {

void expectPixelNear(const sf::Image& picture, unsigned x, unsigned y, sf::Color expected)
{
    const sf::Color actual = picture.getPixel(x, y);
    const auto near = [](sf::Uint8 a, sf::Uint8 b) { return std::abs(int(a) - int(b)) <= 3; };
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
    ASSERT_TRUE(target.create(800, 600));

    const sf::Color background(200, 200, 200);
    const sf::Color darkened(82, 82, 82); // under black at alpha 150
    game->spaceshipSprite.setPosition(300.f, 100.f);
    refreshPlayTexts(*game);
    drawPlayScreen(target, *game);
    target.display();
    sf::Image frame = target.getTexture().copyToImage();
    expectPixelNear(frame, 350, 150, sf::Color::Red);
    expectPixelNear(frame, 450, 300, background);
    expectPixelNear(frame, 700, 590, darkened);
    expectPixelNear(frame, 20, 590, background);

    game->spaceshipSprite.setPosition(600.f, 480.f);
    drawPlayScreen(target, *game);
    target.display();
    frame = target.getTexture().copyToImage();
    expectPixelNear(frame, 650, 530, sf::Color(105, 0, 0));
    expectPixelNear(frame, 650, 470, background);
}
