/*
 * Feeds made-up events to the menu's two levels of input handling. applyMenuEvent turns one event
 * into a MenuStep, and applyMenuEventPass takes events from a window's queue, closes the window
 * when a step asks for it and returns the chosen mode, with 0 for no choice.
 */
#include "fake_window.hpp"
#include "platform/sfml_compat.hpp"
#include "screens/main_menu.hpp"

#include <gtest/gtest.h>

// The menu's choices, from events alone: none of these tests needs a display.

TEST(MainMenu, EachTypedCharacterHasItsResult)
{
    struct Case {
        std::uint32_t code;
        int mode;
        bool closes;
    };
    // Both cases of the letter Q close, and a closing step carries mode 0.
    const Case cases[] = {
        {'1', 1, false}, {'2', 2, false}, {'3', 3, false}, {'Q', 0, true}, {'q', 0, true},
        {'0', 0, false}, {'4', 0, false}, {'x', 0, false}, {13, 0, false}, {27, 0, false},
    };
    for (const Case& c : cases) {
        const MenuStep step = applyMenuEvent(typed(c.code));
        EXPECT_EQ(step.chosenMode, c.mode) << "code " << c.code;
        EXPECT_EQ(step.closeWindow, c.closes) << "code " << c.code;
    }
}

TEST(MainMenu, CloseRequestClosesAndOtherEventsAreIgnored)
{
    EXPECT_TRUE(applyMenuEvent(closeRequest()).closeWindow);
    // A key press is no choice: only the typed character counts.
    const MenuStep step = applyMenuEvent(keyPressed(sf::Keyboard::Key::Num1));
    EXPECT_EQ(step.chosenMode, 0);
    EXPECT_FALSE(step.closeWindow);
}

TEST(MainMenu, AChoiceEndsThePassAndLeavesLaterEventsQueued)
{
    // 'x' is passed over and '2' ends the pass, so '3' and 'a' are the two events still pending.
    FakeWindow window = windowWith({typed('x'), typed('2'), typed('3'), typed('a')});
    EXPECT_EQ(applyMenuEventPass(window), 2);
    ASSERT_EQ(window.pending.size(), 2u);
    EXPECT_EQ(typedCharacter(window.pending.front()), std::uint32_t('3'));
    EXPECT_TRUE(window.isOpen());
}

TEST(MainMenu, QuitThenAChoiceInOnePassClosesWithoutChoosing)
{
    // The window closes at 'Q', and the '1' behind it must not start a game: the pass gives 0, not
    // 1.
    FakeWindow window = windowWith({typed('Q'), typed('1')});
    EXPECT_EQ(applyMenuEventPass(window), 0);
    EXPECT_FALSE(window.isOpen());
}

TEST(MainMenu, CloseRequestInAPassClosesTheWindow)
{
    // The '5' chooses nothing, so the pass goes on and reaches the close request.
    FakeWindow window = windowWith({typed('5'), closeRequest(), typed('1')});
    EXPECT_EQ(applyMenuEventPass(window), 0);
    EXPECT_FALSE(window.isOpen());
}

TEST(MainMenu, AnEmptyPassChoosesNothing)
{
    FakeWindow window;
    EXPECT_EQ(applyMenuEventPass(window), 0);
    EXPECT_TRUE(window.isOpen());
}
