#include "screens/play_screen.hpp"

#include "screens/drawing.hpp"
#include "screens/text_entry.hpp"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

namespace {

// 1/60 s, as the single-precision value the fall clock is compared with.
constexpr float fallStepSeconds = 0.016666668f;
constexpr float missDrop = 45.f;
constexpr std::int32_t answerPoints = 100;
constexpr std::int32_t hitBonusSeconds = 5;

// One call of rand(), reduced by an unsigned remainder.
std::uint32_t randomBelow(std::uint32_t bound)
{
    return static_cast<std::uint32_t>(std::rand()) % bound;
}

// A left edge for the ship in a window `windowWidth` wide, leaving `keptClear` pixels at the right.
// The number is taken even when there is no room, so that the image and the question chosen after
// it come from the same places in the sequence whatever the window's size; the ship then stands
// at the left edge.
float randomLeftEdge(unsigned windowWidth, std::uint32_t keptClear)
{
    const auto r = static_cast<std::uint32_t>(std::rand());
    if (windowWidth <= keptClear)
        return 0.f;
    return static_cast<float>(r % (windowWidth - keptClear));
}

float shipWidth(const GameState& state)
{
    return rectWidth(state.spaceshipSprite.getGlobalBounds());
}

// Acronym and Challenge ask for the acronym of the words shown; Term asks for the words.
const std::string& promptOf(const AcronymEntry& entry, GameMode mode)
{
    return mode == TermMode ? entry.first : entry.second;
}

void askNewQuestion(GameState& state)
{
    state.currentEntry = &pickRandomEntry(state.acronyms);
    state.fullNameText.setString(toDisplayString(promptOf(*state.currentEntry, state.mode)));
}

float fallPerStep(GameMode mode)
{
    switch (mode) {
    case AcronymMode: return 0.75f;
    case ChallengeMode: return 1.75f;
    case TermMode: break;
    }
    return 0.f;
}

// `userInput` is already upper-cased. An acronym counts when it stands for the very words shown:
// the asked one, or another key of the table with the same full name. Any other entry's acronym
// would be a right answer to a different question.
bool isAccepted(const GameState& state)
{
    const std::string& askedName = state.currentEntry->second;
    if (state.mode == TermMode) {
        std::string expected = askedName;
        toUpperAscii(expected);
        return state.userInput == expected;
    }
    const auto found = state.acronyms.find(state.userInput);
    return found != state.acronyms.end() && found->second == askedName;
}

void applyHit(GameState& state, sf::Vector2u windowSize)
{
    state.feedbackText.setString("Hit!");
    state.score += answerPoints;
    state.timeLeft += hitBonusSeconds;
    const auto fullWidth = static_cast<std::uint32_t>(shipWidth(state));
    state.spaceshipSprite.setPosition({randomLeftEdge(windowSize.x, fullWidth), 0.f});
    // The rectangle stays that of the first image, so the ship keeps its size all game.
    setSpriteTexture(state.spaceshipSprite, state.spaceshipTextures[randomBelow(4)], false);
    askNewQuestion(state);
}

void applyMiss(GameState& state)
{
    state.feedbackText.setString(state.mode == TermMode ? "Incorrect! Try again." : "Missed!");
    state.score -= answerPoints;
    state.spaceshipSprite.move({0.f, missDrop});
}

} // namespace

bool loadGame(GameState& state, sf::Vector2u windowSize, GameMode mode)
{
    state.mode = mode;
    state.acronyms = loadAcronyms("acronyms.txt");
    if (state.acronyms.empty()) {
        // Without a single question there is nothing to ask, so the game is refused.
        std::cerr << "Error: No acronyms loaded from acronyms.txt" << std::endl;
        state.acronyms.clear();
        return false;
    }

    if (!state.backgroundTexture.loadFromFile("Textures/background.jpg")) {
        std::cerr << "Error loading background texture\n";
        return false;
    }
    setSpriteTexture(state.backgroundSprite, state.backgroundTexture, true);
    state.backgroundSprite.setPosition({0.f, 0.f});
    stretchToWindow(state.backgroundSprite, windowSize);

    for (std::size_t i = 0; i < state.spaceshipTextures.size(); ++i) {
        const std::string path = "Textures/" + std::to_string(i + 1) + ".png";
        if (!state.spaceshipTextures[i].loadFromFile(path)) {
            std::cerr << "Error loading spaceship texture " << i + 1 << " from " << path << "\n";
            return false;
        }
    }

    setSpriteTexture(state.spaceshipSprite, state.spaceshipTextures[randomBelow(4)], true);
    state.spaceshipSprite.setScale({0.5f, 0.5f});
    // Only half the drawn width is kept clear here, so the first ship may jut out on the right.
    const auto halfWidth = static_cast<std::uint32_t>(0.5f * shipWidth(state));
    state.spaceshipSprite.setPosition({randomLeftEdge(windowSize.x, halfWidth), 0.f});

    if (!openFont(state.font, "Fonts/arial.ttf")) {
        std::cerr << "Error loading font\n";
        return false;
    }

    state.userInput.clear();
    state.userInputText = makeText("", state.font, 24, sf::Color::White, {50.f, 550.f});
    state.fullNameText = makeText("", state.font, 24, sf::Color::White, {50.f, 520.f});
    state.combinedBox.setSize({700.f, 120.f});
    state.combinedBox.setFillColor(boxColour);
    state.combinedBox.setPosition({40.f, 480.f});
    state.feedbackText = makeText("", state.font, 24, sf::Color::Green, {50.f, 485.f});
    state.score = 0;
    state.timeLeft = 30;
    state.timerText = makeText("Time: 30", state.font, 24, sf::Color::White, {50.f, 10.f});
    state.scoreText = makeText("Score: 0", state.font, 24, sf::Color::White, {650.f, 10.f});

    // Seeded after the first ship's numbers: the first game after start-up always opens with the
    // same ship at the same place, and later games go on from the previous seed.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    askNewQuestion(state);

    state.clock.restart();
    state.spaceshipClock.restart();
    state.gameOver = false;
    return true;
}

AnswerOutcome submitAnswer(GameState& state, sf::Vector2u windowSize)
{
    toUpperAscii(state.userInput);
    AnswerOutcome outcome = AnswerOutcome::Miss;
    if (isAccepted(state))
        outcome = AnswerOutcome::Hit;
    else if (state.userInput == "Q")
        outcome = AnswerOutcome::Quit;

    if (outcome == AnswerOutcome::Hit)
        applyHit(state, windowSize);
    else if (outcome == AnswerOutcome::Miss)
        applyMiss(state);
    state.userInput.clear();
    return outcome;
}

bool applyPlayEvent(GameState& state, const sf::Event& event, sf::Vector2u windowSize)
{
    if (isCloseRequest(event))
        return true;
    const std::optional<std::uint32_t> code = typedCharacter(event);
    if (!code)
        return false;
    if (applyTypedCharacter(state.userInput, *code) != TypedKey::Confirmed)
        return false;
    if (submitAnswer(state, windowSize) != AnswerOutcome::Quit)
        return false;
    std::cout << "Quitting the game.\n";
    return true;
}

bool applyCountdown(GameState& state, float clockSeconds)
{
    // One second a frame at most: time beyond it is dropped when the clock restarts.
    if (clockSeconds < 1.0f)
        return false;
    --state.timeLeft;
    return true;
}

bool applyFall(GameState& state, float spaceshipClockSeconds)
{
    const float step = fallPerStep(state.mode);
    if (step == 0.f || spaceshipClockSeconds < fallStepSeconds)
        return false;
    state.spaceshipSprite.move({0.f, step});
    return true;
}

void applyGameOverTest(GameState& state, sf::Vector2u windowSize)
{
    const float shipBottom =
        state.spaceshipSprite.getPosition().y + rectHeight(state.spaceshipSprite.getGlobalBounds());
    const bool timeUp = state.timeLeft < 1;
    const bool landed = shipBottom >= static_cast<float>(windowSize.y);
    if (!timeUp && !landed)
        return;
    state.feedbackText.setString("Game Over! Final Score: " + std::to_string(state.score));
    state.gameOver = true;
}

void refreshPlayTexts(GameState& state)
{
    state.timerText.setString("Time: " + std::to_string(state.timeLeft));
    state.scoreText.setString("Score: " + std::to_string(state.score));
    state.userInputText.setString(toDisplayString("Input: (Press 'q' to Quit) " + state.userInput));
}

void applyPlayFrame(GameState& state, sf::Vector2u windowSize)
{
    if (applyCountdown(state, state.clock.getElapsedTime().asSeconds()))
        state.clock.restart();
    if (applyFall(state, state.spaceshipClock.getElapsedTime().asSeconds()))
        state.spaceshipClock.restart();
    applyGameOverTest(state, windowSize);
    refreshPlayTexts(state);
}

void drawPlayScreen(sf::RenderTarget& target, const GameState& state)
{
    target.clear(sf::Color::Black);
    target.draw(state.backgroundSprite);
    // The ship and the feedback go under the translucent box; prompt and input line over it.
    target.draw(state.spaceshipSprite);
    target.draw(state.feedbackText);
    target.draw(state.combinedBox);
    target.draw(state.fullNameText);
    target.draw(state.userInputText);
    target.draw(state.timerText);
    target.draw(state.scoreText);
}

void runPlayLoop(GameState& state, sf::RenderWindow& window)
{
    while (window.isOpen() && !state.gameOver) {
        // Read before the events: a window closed during the pass reports no size.
        const sf::Vector2u windowSize = window.getSize();
        applyPlayEventPass(state, window, windowSize);
        applyPlayFrame(state, windowSize);
        drawPlayScreen(window, state);
        window.display();
    }
}
