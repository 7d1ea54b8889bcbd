/*
 * Drives the play screen's rules step by step and checks the game state after each step. Each test
 * builds its own game with gameWith, sets the few fields it needs, then feeds it answers through
 * answer() or queued window events through applyPlayEventPass. Elapsed time is passed in as a
 * number of seconds to applyFall and applyCountdown, so no test waits on a clock. The landing and
 * time-out check and the rebuilding of the shown texts are separate calls, and tests of a whole
 * frame make them in that order after the time step. Tests that depend on random choices seed
 * std::rand first, because that generator is shared by the whole program.
 */
#include "fake_window.hpp"
#include "platform/sfml_compat.hpp"
#include "sandbox.hpp"
#include "screens/play_screen.hpp"
#include "test_games.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

// The play screen's rules, on games built without files: none of these tests needs a display.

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
    // Letter case is ignored, but spaces count: a leading, trailing or doubled space turns a right
    // answer into a miss. A quit needs "q" or "Q" alone, so "qq" and "q " are judged as wrong
    // answers and cost points.
    const Case cases[] = {
        {AcronymMode, "WWW", "WWW", O::Hit},
        {AcronymMode, "WWW", "www", O::Hit},
        {AcronymMode, "WWW", "wWw", O::Hit},
        {AcronymMode, "WWW", "w3", O::Hit},   // another acronym for the very words shown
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
        SCOPED_TRACE(std::string(modeName(c.mode)) + " mode, asked " + c.asked + ", typed \"" + c.typed +
                     "\"");
        // A fresh game for each case, so the score checked below is the effect of one answer: 100,
        // -100 or, for a quit, 0.
        auto game = gameWith(c.mode, questions, c.asked);
        EXPECT_EQ(answer(*game, c.typed), c.outcome);
        // The input is emptied whatever the outcome, a quit included, so nothing typed before
        // leaks into the next answer.
        EXPECT_EQ(game->userInput, "");
        EXPECT_EQ(game->score, c.outcome == O::Hit ? 100 : c.outcome == O::Miss ? -100 : 0);
    }
}

TEST(PlayJudging, QIsAnAnswerWhenItStandsForTheWordsShown)
{
    // The right answer is tested before the quit word. With "QQ" asked in TermMode the expected
    // words are "q", so typing q scores; with "Q" asked they are "Queue", so the same key quits.
    const AcronymTable withQ = {{"Q", "Queue"}, {"QQ", "q"}, {"CPU", "Central Processing Unit"}};
    struct Case {
        GameMode mode;
        const char* asked;
        AnswerOutcome outcome;
    };
    // clang-format off
    const Case cases[] = {
        {AcronymMode, "Q", AnswerOutcome::Hit},
        {ChallengeMode, "Q", AnswerOutcome::Hit},
        {AcronymMode, "CPU", AnswerOutcome::Quit}, // "Q" is in the table, but not the answer here
        {TermMode, "QQ", AnswerOutcome::Hit},      // the words shown are "q"
        {TermMode, "Q", AnswerOutcome::Quit},
    };
    // clang-format on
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
    // Backspace (8) on an empty answer does nothing; tab (9), 127 and 0xE9 are dropped, and a key
    // press adds no text by itself. That leaves c, then x, which the second backspace removes,
    // then p: "cp".
    FakeWindow window = windowWith({typed(8), typed('c'), typed(9), typed(127), typed(0xE9),
                                    keyPressed(sf::Keyboard::Key::X), typed('x'), typed(8), typed('p')});
    applyPlayEventPass(*game, window, windowSize);
    EXPECT_EQ(game->userInput, "cp");

    // The answer carries over from the earlier pass: "cp" plus u is submitted by Enter (13) as
    // "cpu". A hit does not end the pass, so the r behind it already begins the next answer.
    window = windowWith({typed('u'), typed(13), typed('r')});
    applyPlayEventPass(*game, window, windowSize);
    EXPECT_EQ(game->score, 100);
    EXPECT_EQ(game->userInput, "r");
    EXPECT_TRUE(window.isOpen());
}

TEST(PlayEvents, QAndEnterQuitWithTheirLineAndLeaveTheGameAsItWas)
{
    auto game = gameWith(AcronymMode, questions, "WWW");
    // These values differ from those of a new game (score 0, 30 seconds), so a quit that reset or
    // judged anything would show below.
    game->score = 300;
    game->timeLeft = 12;
    game->feedbackText.setString("Hit!");
    game->spaceshipSprite.setPosition({10.f, 200.f});
    const AcronymEntry* asked = game->currentEntry;

    FakeWindow window = windowWith({typed('q'), typed(13), typed('w')});
    // Must exist before the pass runs, since it captures only what is written during its lifetime.
    CapturedStreams streams;
    applyPlayEventPass(*game, window, windowSize);
    EXPECT_EQ(streams.out(), "Quitting the game.\n");

    EXPECT_FALSE(window.isOpen());
    // The w queued after Enter stays unread: the pass stops at the event that closes the window.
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
    // Both events behind the close request must stay in the queue. If they were handled, "ww"
    // would be submitted and the score would fall to -100.
    FakeWindow window = windowWith({typed('w'), closeRequest(), typed('w'), typed(13)});
    CapturedStreams streams;
    applyPlayEventPass(*game, window, windowSize);
    EXPECT_EQ(streams.out(), "");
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
        // With a single entry in the table the next prompt can only be CPU again, which makes the
        // new entry and its text predictable.
        auto game = gameWith(mode, {{"CPU", "Central Processing Unit"}}, "CPU");
        game->timeLeft = 12;
        game->spaceshipSprite.setPosition({30.f, 420.f});
        game->feedbackText.setString("Missed!");

        // The position is chosen first, then the image.
        std::srand(77);
        // Draws the two numbers the hit is going to use; seeding again with the same value below
        // makes the hit receive the same ones. An extra draw before or between them in the hit's
        // code would break this test.
        const unsigned positionNumber = static_cast<unsigned>(std::rand());
        const unsigned imageNumber = static_cast<unsigned>(std::rand());
        std::srand(77);
        ASSERT_EQ(answer(*game, mode == TermMode ? "central processing unit" : "cpu"), AnswerOutcome::Hit);

        EXPECT_EQ(game->feedbackText.getString(), "Hit!");
        EXPECT_EQ(game->score, 100);
        // A hit adds five seconds: 12 + 5 = 17.
        EXPECT_EQ(game->timeLeft, 17);
        // The remainder keeps the left edge between 0 and 699; a draw of 1500, for example, gives
        // 1500 % 700 = 100. The ship also goes back to the top, from 420 to 0.
        EXPECT_EQ(game->spaceshipSprite.getPosition(),
                  sf::Vector2f(static_cast<float>(positionNumber % 700u), 0.f));
        EXPECT_EQ(spriteTexture(game->spaceshipSprite), &game->spaceshipTextures[imageNumber % 4u]);
        // Compares addresses: the current entry has to point into the game's own table, not at a
        // copy.
        EXPECT_EQ(game->currentEntry, &*game->acronyms.find("CPU"));
        EXPECT_EQ(game->fullNameText.getString(), mode == TermMode ? "CPU" : "Central Processing Unit");
    }
}

TEST(PlayHit, EveryLaterShipLiesWhollyInsideTheWindow)
{
    auto game = gameWith(AcronymMode, questions, "CPU");
    std::srand(1);
    // Both start outside the allowed positions, so the first hit replaces them.
    float least = 800.f;
    float most = -1.f;
    for (int hit = 0; hit < 3000; ++hit) {
        // Moves the ship off the top, so that finding it at 0 afterwards shows that the hit put it
        // back.
        game->spaceshipSprite.move({0.f, 45.f});
        // The right answer is looked up anew for each round, because a hit may change the prompt.
        ASSERT_EQ(answer(*game, rightAnswer(*game)), AnswerOutcome::Hit);
        const sf::Vector2f position = game->spaceshipSprite.getPosition();
        ASSERT_GE(position.x, 0.f);
        ASSERT_LE(position.x, 699.f);
        ASSERT_EQ(position.x, std::floor(position.x));
        ASSERT_EQ(position.y, 0.f);
        least = std::min(least, position.x);
        most = std::max(most, position.x);
    }
    // Guards against positions crowding in one part of the window. With 3000 draws over 700
    // positions, about 47 are expected from 0 to 10, and the fixed seed keeps the result
    // repeatable.
    EXPECT_LE(least, 10.f);
    EXPECT_GE(most, 690.f);
}

TEST(PlayHit, AWindowNoWiderThanTheShipPutsItAtTheLeftEdge)
{
    // For these widths, the width less the ship's 100 is zero or, in unsigned arithmetic, wraps
    // round to a huge number. Neither can serve as the range of a remainder, so the left edge is
    // expected instead.
    for (unsigned width : {100u, 60u, 1u, 0u}) {
        SCOPED_TRACE(width);
        auto game = gameWith(AcronymMode, questions, "CPU");
        game->spaceshipSprite.setPosition({40.f, 300.f});
        // The position is still chosen, so the image comes from the same number as in a wide window.
        std::srand(9);
        // Throws away the number that goes to the position; the next one picks the image.
        std::rand();
        const unsigned imageNumber = static_cast<unsigned>(std::rand());
        std::srand(9);
        ASSERT_EQ(answer(*game, "cpu", {width, 600}), AnswerOutcome::Hit);
        EXPECT_EQ(game->spaceshipSprite.getPosition(), sf::Vector2f(0.f, 0.f));
        EXPECT_EQ(spriteTexture(game->spaceshipSprite), &game->spaceshipTextures[imageNumber % 4u]);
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
        game->spaceshipSprite.setPosition({30.f, 100.f});
        // A marker no prompt would produce: if it is still there after the misses, the prompt was
        // not drawn again.
        game->fullNameText.setString("shown");
        const AcronymEntry* asked = game->currentEntry;

        // Enter on an empty answer counts as a full miss: -100 points and a drop of 45, from 100
        // to 145.
        ASSERT_EQ(answer(*game, ""), AnswerOutcome::Miss);
        EXPECT_EQ(game->feedbackText.getString(), c.feedback);
        EXPECT_EQ(game->score, -100);
        EXPECT_EQ(game->spaceshipSprite.getPosition(), sf::Vector2f(30.f, 145.f));

        ASSERT_EQ(answer(*game, "nope"), AnswerOutcome::Miss);
        EXPECT_EQ(game->score, -200);
        EXPECT_EQ(game->spaceshipSprite.getPosition(), sf::Vector2f(30.f, 190.f));
        // A miss costs no time, and it keeps the question and the ship's image, unlike a hit.
        EXPECT_EQ(game->timeLeft, 30);
        EXPECT_EQ(game->currentEntry, asked);
        EXPECT_EQ(game->fullNameText.getString(), "shown");
        EXPECT_EQ(spriteTexture(game->spaceshipSprite), &game->spaceshipTextures[0]);
    }
}

// ---- Stepped time --------------------------------------------------------------------------

TEST(PlayTime, AFallStepWaitsForASixtiethOfASecondAndIsOneAFrameAtMost)
{
    // The distance of one fall step per mode. In TermMode time does not move the ship at all;
    // there it sinks through misses.
    const struct {
        GameMode mode;
        float step;
    } cases[] = {{AcronymMode, 0.75f}, {ChallengeMode, 1.75f}, {TermMode, 0.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(modeName(c.mode));
        auto game = gameWith(c.mode, questions, "WWW");
        // Just under 1/60 of a second, so no step is due. The value two lines on is the float
        // nearest to 1/60, which shows that the bound itself is enough.
        EXPECT_FALSE(applyFall(*game, 0.0166666f));
        EXPECT_EQ(game->spaceshipSprite.getPosition().y, 0.f);
        EXPECT_EQ(applyFall(*game, 0.016666668f), c.mode != TermMode);
        EXPECT_EQ(game->spaceshipSprite.getPosition().y, c.step);
        // Ten seconds still give one step, not 600, so a long stall cannot drop the ship to the
        // ground at once.
        EXPECT_EQ(applyFall(*game, 10.f), c.mode != TermMode);
        EXPECT_EQ(game->spaceshipSprite.getPosition().y, 2 * c.step);
    }
}

TEST(PlayTime, TheShipLandsAfterItsCountOfFallSteps)
{
    // The ship is 100 high in a window of 600, so it lands once it has fallen 500. In AcronymMode
    // 666 steps of 0.75 make 499.5 and the next makes 500.25; in ChallengeMode 285 steps of 1.75
    // make 498.75 and the next 500.5. Both step sizes are exact in binary, so the sums can be
    // compared for equality.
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
    // 11 misses of 45 make 495, and with the ship's height 595, still short of 600; the twelfth
    // brings the bottom edge to 640.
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
    // The bottom edge is at 599.99 here and at exactly 600 below: touching the window's edge is
    // already a landing.
    game->spaceshipSprite.setPosition({0.f, 499.99f});
    applyGameOverTest(*game, windowSize);
    EXPECT_FALSE(game->gameOver);
    game->spaceshipSprite.setPosition({0.f, 500.f});
    applyGameOverTest(*game, windowSize);
    EXPECT_TRUE(game->gameOver);
    // The time left is untouched, so it was the landing that ended the game, not the countdown.
    EXPECT_EQ(game->timeLeft, 30);
}

TEST(PlayTime, TheCountdownCountsOneSecondAFrameAtMost)
{
    auto game = gameWith(AcronymMode, questions, "WWW");
    EXPECT_FALSE(applyCountdown(*game, 0.999f));
    EXPECT_EQ(game->timeLeft, 30);
    EXPECT_TRUE(applyCountdown(*game, 1.0f));
    EXPECT_EQ(game->timeLeft, 29);
    // Seven and a half seconds take off one second, not seven; the surplus is not made up, just as
    // with the fall steps.
    EXPECT_TRUE(applyCountdown(*game, 7.5f));
    EXPECT_EQ(game->timeLeft, 28);
}

TEST(PlayTime, TheLastSecondShowsTimeZeroWithTheGameOverFeedback)
{
    // TermMode keeps the ship from falling with time, and two misses lower it by just 90, so the
    // countdown alone can end this game.
    auto game = gameWith(TermMode, questions, "WWW");
    answer(*game, "");
    refreshPlayTexts(*game);
    EXPECT_EQ(game->scoreText.getString(), "Score: -100");
    answer(*game, "");
    for (int second = 1; second <= 30; ++second) {
        ASSERT_TRUE(applyCountdown(*game, 1.0f));
        // The order matters: the second is taken off first, then the end is tested, then the texts
        // are rebuilt. So the frame that reaches zero already shows "Time: 0" together with the
        // final score.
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
    // Refreshed between the two steps to show both effects: the hit raises 12 to 17, then the
    // counted second lowers it to 16.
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
    // A space is kept as part of the answer, as the names typed in TermMode need it. The tilde
    // (126) is the last printable ASCII character; 127, the next code, is dropped.
    FakeWindow window = windowWith({typed('3'), typed(' '), typed('~')});
    applyPlayEventPass(*game, window, windowSize);
    refreshPlayTexts(*game);
    EXPECT_EQ(game->userInputText.getString(), "Input: (Press 'q' to Quit) 3 ~");
}
