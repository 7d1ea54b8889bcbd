#include "fake_window.hpp"
#include "sandbox.hpp"
#include "screens/main_menu.hpp"

#include <SFML/Graphics/Image.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(MainMenu, EachTypedCharacterHasItsResult)
{
    struct Case {
        sf::Uint32 code;
        int mode;
        bool closes;
    };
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
    const MenuStep step = applyMenuEvent(keyPressed(sf::Keyboard::Num1));
    EXPECT_EQ(step.chosenMode, 0);
    EXPECT_FALSE(step.closeWindow);
}

TEST(MainMenu, AChoiceEndsThePassAndLeavesLaterEventsQueued)
{
    FakeWindow window = windowWith({typed('x'), typed('2'), typed('3'), typed('a')});
    EXPECT_EQ(applyMenuEventPass(window), 2);
    ASSERT_EQ(window.pending.size(), 2u);
    EXPECT_EQ(window.pending.front().text.unicode, sf::Uint32('3'));
    EXPECT_TRUE(window.isOpen());
}

TEST(MainMenu, QuitThenAChoiceInOnePassClosesWithoutChoosing)
{
    FakeWindow window = windowWith({typed('Q'), typed('1')});
    EXPECT_EQ(applyMenuEventPass(window), 0);
    EXPECT_FALSE(window.isOpen());
}

TEST(MainMenu, CloseRequestInAPassClosesTheWindow)
{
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

// ---- Loading -------------------------------------------------------------------------------

namespace {

void copyAsset(const std::string& name)
{
    const std::filesystem::path target(name);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(std::filesystem::path(STARQUILL_ASSETS_DIR) / name, target);
}

void writePicture(const std::string& path, unsigned width, unsigned height)
{
    sf::Image picture;
    picture.create(width, height, sf::Color::Blue);
    ASSERT_TRUE(picture.saveToFile(path));
}

} // namespace

TEST(MainMenuLoading, TheBackgroundIsStretchedOverTheWholeWindow)
{
    TempWorkingDirectory directory;
    copyAsset("Fonts/gyparody hv.ttf");
    std::filesystem::create_directories("Textures");
    const struct {
        unsigned width, height;
        sf::Vector2f scale;
    } cases[] = {{400, 300, {2, 2}}, {800, 600, {1, 1}}, {400, 600, {2, 1}}, {1600, 1200, {0.5f, 0.5f}}};
    for (const auto& c : cases) {
        writePicture("Textures/background.jpg", c.width, c.height);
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
        EXPECT_EQ(c.text.getFont(), &menu.menuFont) << c.string;
    }
}

TEST(MainMenuLoading, MissingFilesFailWithTheirLineAndTheFontIsTriedFirst)
{
    const struct {
        bool font, background;
        const char* message;
    } cases[] = {
        {false, false, "Error loading font\n"},
        {false, true, "Error loading font\n"},
        {true, false, "Error loading background texture\n"},
    };
    for (const auto& c : cases) {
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
    sf::RenderWindow window(sf::VideoMode(800, 600), "Starquill!");
    window.close();
    {
        TempWorkingDirectory directory;
        copyAsset("Fonts/gyparody hv.ttf");
        copyAsset("Textures/background.jpg");
        EXPECT_EQ(runMainMenu(window), 0);
    }
    {
        TempWorkingDirectory directory;
        CapturedStreams streams;
        EXPECT_EQ(runMainMenu(window), -1);
    }
}
