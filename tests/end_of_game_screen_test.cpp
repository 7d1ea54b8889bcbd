/*
 * Feeds queued window events to applyEndOfGameEventPass and checks the name, the flags, the window
 * and the stored rows that result. The largest test runs a table of cases, each a single pass on a
 * new screen and a new store, while the last two look at several passes in a row and at events
 * left over after a close. Every test calls startEndOfGameScreen before its first pass, since that
 * call resets the name and the submitted flag. The tests that save also set up the store first, in
 * a temporary directory of their own.
 */
#include "fake_window.hpp"
#include "sandbox.hpp"
#include "score_rows.hpp"
#include "screens/end_of_game_screen.hpp"
#include "store/high_score_store.hpp"
#include "test_games.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The end-of-game screen's rules: its texts hold strings in a font that is never loaded, so none
// of these tests needs a display.

namespace {

// Goes through the store's own reading function, so rows come back best score first and not in the
// order of saving.
Rows storedRows()
{
    return asRows(getTopScores());
}

// What the player sees and what the program keeps after one event pass.
struct After {
    // The flags are separate because they can end in different combinations. For Enter, Y, N in
    // one pass the table expects playAgain false, gameOver false and a closed window: Y has
    // already cleared gameOver when N turns the answer round and closes.
    Rows stored;
    bool nameSubmitted;
    std::string playerName;
    bool playAgain;
    bool gameOver;
    bool windowOpen;
};

// One row of the table: the events of a single pass, the state before it and the state expected
// after it. The text in what is printed on failure to tell the cases apart.
struct Case {
    const char* what;
    std::vector<sf::Event> events;
    std::int32_t score;
    bool playAgainBefore;
    After after;
};

// Turns each byte of text into one typed event and appends the events in then, so that
// typedText("ab", {enter()}) yields three events: a, b and Enter.
std::vector<sf::Event> typedText(const std::string& text, std::vector<sf::Event> then = {})
{
    std::vector<sf::Event> events;
    // The cast matters for bytes above 127: where char is signed, 0xE9 would otherwise widen to
    // 0xFFFFFFE9 instead of 0xE9.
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
    // Values as an earlier round could leave them, so the checks below prove that starting the
    // screen resets them and do not merely see a new object's defaults.
    screen.playerName = "left over";
    screen.nameSubmitted = true;
    startEndOfGameScreen(screen, font);

    EXPECT_EQ(screen.playerName, "");
    EXPECT_FALSE(screen.nameSubmitted);
    struct Expected {
        // A reference, so the checks read the screen's own text objects and not copies of them.
        const sf::Text& text;
        const char* string;
        sf::Vector2f position;
    };
    for (const Expected& e : {Expected{screen.namePromptText, "Enter your name: ", {200, 200}},
                              Expected{screen.playerNameText, "", {200, 250}},
                              Expected{screen.replayText, "Play again? (Y/N)", {500, 340}}}) {
        EXPECT_EQ(e.text.getString(), e.string);
        EXPECT_EQ(textFont(e.text), &font) << e.string;
        EXPECT_EQ(e.text.getCharacterSize(), 24u) << e.string;
        EXPECT_EQ(e.text.getFillColor(), sf::Color::White) << e.string;
        EXPECT_EQ(e.text.getPosition(), e.position) << e.string;
    }
}

TEST(EndOfGameScreen, EachPassOfTypedEventsHasItsOutcome)
{
    // clang-format off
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
        {"key presses are no text", {keyPressed(sf::Keyboard::Key::Enter), keyPressed(sf::Keyboard::Key::Y)}, 300, true,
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
    // clang-format on
    for (const Case& c : cases) {
        // Each case needs its own file. Several of them save Anonymous with 300, and in a shared
        // file the second would be refused as a duplicate and print a line, failing the checks on
        // rows and output.
        TempWorkingDirectory directory;
        CapturedStreams streams;
        initHighScoreStore();
        // Setting up the store prints its own lines. They are dropped here so that the output
        // checks at the end cover the event pass alone.
        streams.clear();

        auto game = endedGame(c.score);
        EndOfGameScreen screen;
        startEndOfGameScreen(screen, game->font);
        // The starting value is chosen per case so that a change can be seen: Enter then y starts
        // from false and must end true, Enter then n starts from true and must end false.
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
        // Saving reads the score but must leave it as it was, also when it is negative.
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

    // The first of three passes over the same screen, window and game. The name has to survive
    // between them: "Jo" is typed here and the "e" follows in the next pass.
    FakeWindow window = windowWith({typed('J'), typed('o')});
    applyEndOfGameEventPass(window, screen, *game, playAgain);
    EXPECT_TRUE(storedRows().empty()) << "nothing is saved before Enter";

    // The x comes after Enter in the same pass, when the name is already fixed, so it must not
    // turn "Joe" into "Joex".
    window.pending.assign({typed('e'), enter(), typed('x')});
    applyEndOfGameEventPass(window, screen, *game, playAgain);
    EXPECT_EQ(storedRows(), (Rows{{"Joe", 500}}));

    // Enter, backspace and a letter all arrive after the name was submitted. A second save of Joe
    // with 500 would leave the rows unchanged, as the store refuses duplicates, but it would print
    // a line, which the check for empty output catches.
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
    // The a and Enter save the row, n closes the window, and nextEvent then returns nothing, so
    // the b stays in the queue. That is the one event counted at the end.
    FakeWindow window = windowWith({typed('a'), enter(), typed('n'), typed('b')});
    applyEndOfGameEventPass(window, screen, *game, playAgain);

    EXPECT_EQ(storedRows(), (Rows{{"a", 100}}));
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(window.pending.size(), 1u) << "a closed window delivers no more events";
}
