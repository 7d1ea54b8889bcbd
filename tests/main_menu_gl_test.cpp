/*
 * Checks the loading of the main menu and its return codes by running the real loader in a
 * temporary working directory. Each test puts in that directory just the files it wants the loader
 * to find by relative path, so the directory has to exist before the load. The loaded menu is then
 * compared with a table of expected values.
 */
#include "game_files.hpp"
#include "platform/sfml_compat.hpp"
#include "sandbox.hpp"
#include "screens/main_menu.hpp"

#include <SFML/Graphics/RenderWindow.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The menu loaded from its files, and run on a real window: textures need a display.

TEST(MainMenuLoading, TheBackgroundIsStretchedOverTheWholeWindow)
{
    TempWorkingDirectory directory;
    copyAsset("Fonts/gyparody hv.ttf");
    std::filesystem::create_directories("Textures");
    // The scale is window over picture, each axis by itself: 800/400 and 600/300 give {2, 2},
    // while a 400 x 600 picture gives {2, 1}, so proportions are not kept.
    const struct {
        unsigned width, height;
        sf::Vector2f scale;
    } cases[] = {{400, 300, {2, 2}}, {800, 600, {1, 1}}, {400, 600, {2, 1}}, {1600, 1200, {0.5f, 0.5f}}};
    for (const auto& c : cases) {
        writePicture("Textures/background.jpg", c.width, c.height, sf::Color::Blue);
        MainMenu menu;
        ASSERT_TRUE(loadMainMenu(menu, {800, 600}));
        EXPECT_EQ(menu.menuBackgroundSprite.getScale(), c.scale) << c.width << " x " << c.height;
        EXPECT_EQ(menu.menuBackgroundSprite.getPosition(), sf::Vector2f(0, 0));
    }
}

TEST(MainMenuLoading, TheTextsStandWhereThePlayerLooksForThem)
{
    TempWorkingDirectory directory;
    copyAsset("Fonts/gyparody hv.ttf");
    copyAsset("Textures/background.jpg");
    MainMenu menu;
    ASSERT_TRUE(loadMainMenu(menu, {800, 600}));
    const struct {
        // A reference, so the rows read the menu loaded above and not copies of its texts.
        const sf::Text& text;
        const char* string;
        unsigned size;
        sf::Color colour;
        sf::Vector2f position;
    } cases[] = {
        {menu.titleText, "Starquill!", 50, sf::Color::Yellow, {200, 100}},
        {menu.acronymModeText, "1. Acronym Mode", 30, sf::Color::White, {300, 250}},
        {menu.termModeText, "2. Term Mode", 30, sf::Color::White, {300, 300}},
        {menu.challengeModeText, "3. Challenge Mode", 30, sf::Color::White, {300, 350}},
        {menu.quitText, "Press 'Q' to Quit", 24, sf::Color::White, {300, 400}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text.getString().toAnsiString(), c.string);
        EXPECT_EQ(c.text.getCharacterSize(), c.size) << c.string;
        EXPECT_EQ(c.text.getFillColor(), c.colour) << c.string;
        EXPECT_EQ(c.text.getPosition(), c.position) << c.string;
        // Compared by address: a text only points at its font, which must live as long as the text
        // does.
        EXPECT_EQ(textFont(c.text), &menu.menuFont) << c.string;
    }
}

TEST(MainMenuLoading, MissingFilesFailWithTheirLineAndTheFontIsTriedFirst)
{
    // With both files missing only the font's message is expected, which is what shows that the
    // font comes first.
    const struct {
        bool font, background;
        const char* message;
    } cases[] = {
        {false, false, "Error loading font\n"},
        {false, true, "Error loading font\n"},
        {true, false, "Error loading background texture\n"},
    };
    for (const auto& c : cases) {
        // A new directory on each pass, so no file of the case before is found.
        TempWorkingDirectory directory;
        if (c.font)
            copyAsset("Fonts/gyparody hv.ttf");
        if (c.background)
            copyAsset("Textures/background.jpg");
        CapturedStreams streams;
        MainMenu menu;
        EXPECT_FALSE(loadMainMenu(menu, {800, 600}));
        // The library adds its own line about the file; ours comes last, in its own words.
        const std::string err = streams.err();
        EXPECT_GE(err.size(), std::string(c.message).size());
        EXPECT_EQ(err.substr(err.size() - std::string(c.message).size()), c.message);
        EXPECT_EQ(streams.out(), "");
    }
}

TEST(MainMenuLoading, AClosedWindowStillLoadsTheFilesThenGivesZero)
{
    sf::RenderWindow window(videoMode({800, 600}), "Starquill!");
    // Closed before the menu runs, so no input is needed for the call to return.
    window.close();
    {
        TempWorkingDirectory directory;
        copyAsset("Fonts/gyparody hv.ttf");
        copyAsset("Textures/background.jpg");
        EXPECT_EQ(runMainMenu(window), 0);
    }
    {
        // Nothing is copied here: the -1 shows that loading is tried even for a closed window.
        TempWorkingDirectory directory;
        CapturedStreams streams;
        EXPECT_EQ(runMainMenu(window), -1);
    }
}
