/*
 * Offers the play modes and reports the player's choice as a number. Font, picture and texts are
 * loaded once per call, then the loop takes the pending events, draws and displays. The event rule
 * only describes what an event asks for; the event pass returns the mode or closes the window
 * accordingly.
 */
#include "screens/main_menu.hpp"

#include "screens/drawing.hpp"
#include "screens/game_mode.hpp"

#include "platform/system.hpp"

#include <cstdint>
#include <iostream>
#include <optional>

bool loadMainMenu(MainMenu& menu, sf::Vector2u windowSize)
{
    if (!openFont(menu.menuFont, "Fonts/gyparody hv.ttf")) {
        std::cerr << "Error loading font\n";
        return false;
    }
    markStartStep("menu-font-opened");
    // A relative path, looked up from the process's working directory, unlike the list window's
    // files, which come from a given data folder.
    if (!menu.menuBackgroundTexture.loadFromFile("Textures/background.jpg")) {
        std::cerr << "Error loading background texture\n";
        return false;
    }
    markStartStep("menu-background-loaded");
    // The texture is loaded by now, so the sprite can take it before being stretched to the
    // window.
    setSpriteTexture(menu.menuBackgroundSprite, menu.menuBackgroundTexture);
    stretchToWindow(menu.menuBackgroundSprite, windowSize);

    menu.titleText = makeText("Starquill!", menu.menuFont, 50, sf::Color::Yellow, {200, 100});
    menu.acronymModeText = makeText("1. Acronym Mode", menu.menuFont, 30, sf::Color::White, {300, 250});
    menu.termModeText = makeText("2. Term Mode", menu.menuFont, 30, sf::Color::White, {300, 300});
    menu.challengeModeText = makeText("3. Challenge Mode", menu.menuFont, 30, sf::Color::White, {300, 350});
    menu.quitText = makeText("Press 'Q' to Quit", menu.menuFont, 24, sf::Color::White, {300, 400});
    return true;
}

MenuStep applyMenuEvent(const sf::Event& event)
{
    MenuStep step;
    if (isCloseRequest(event)) {
        step.closeWindow = true;
    } else if (const std::optional<std::uint32_t> code = typedCharacter(event)) {
        // Tests the typed character rather than the key, so the keyboard layout does not matter.
        // Other characters leave the step empty, and the menu stays.
        switch (*code) {
        case '1': step.chosenMode = AcronymMode; break;
        case '2': step.chosenMode = TermMode; break;
        case '3': step.chosenMode = ChallengeMode; break;
        case 'Q':
        case 'q': step.closeWindow = true; break;
        default: break;
        }
    }
    return step;
}

void drawMainMenu(sf::RenderTarget& target, const MainMenu& menu)
{
    target.clear(sf::Color::Black);
    target.draw(menu.menuBackgroundSprite);
    target.draw(menu.titleText);
    target.draw(menu.acronymModeText);
    target.draw(menu.termModeText);
    target.draw(menu.challengeModeText);
    target.draw(menu.quitText);
}

int runMainMenu(sf::RenderWindow& window)
{
    MainMenu menu;
    if (!loadMainMenu(menu, window.getSize()))
        return -1;

    while (window.isOpen()) {
        // A chosen mode returns before another frame is drawn and leaves the window open for the
        // caller.
        if (const int mode = applyMenuEventPass(window); mode != 0)
            return mode;
        drawMainMenu(window, menu);
        window.display();
    }
    // Reached only once the window has closed; 0 cannot be mistaken for a mode, as those start at
    // 1.
    return 0;
}
