#pragma once

#include "platform/sfml_compat.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Window/Event.hpp>

#include <optional>

// Everything the main menu shows, loaded anew on every call of runMainMenu. Members are
// declared in the order they are created, so they are released in reverse.
struct MainMenu {
    sf::Font menuFont;
    sf::Texture menuBackgroundTexture;
    sf::Sprite menuBackgroundSprite = blankSprite();
    sf::Text titleText = blankText();
    sf::Text acronymModeText = blankText();
    sf::Text termModeText = blankText();
    sf::Text challengeModeText = blankText();
    sf::Text quitText = blankText();
};

// What one event asks of the menu: a mode to return (1, 2 or 3; 0 for none) or to close the window.
struct MenuStep {
    int chosenMode = 0;
    bool closeWindow = false;
};

// Loads the menu's font and background and lays out its texts for a window of `windowSize`.
// On failure writes one line to standard error and returns false.
bool loadMainMenu(MainMenu& menu, sf::Vector2u windowSize);

// The menu's rule for one event: "1", "2", "3" choose a mode, "Q"/"q" and a close request close.
MenuStep applyMenuEvent(const sf::Event& event);

// One pass over the pending events of `window` (an sf::Window, or anything that nextEvent polls
// and that closes like one). Returns the chosen mode as soon as one is typed, leaving later
// events queued; otherwise 0, after closing the window when an event asked for it.
template <typename Window>
int applyMenuEventPass(Window& window)
{
    while (const std::optional<sf::Event> event = nextEvent(window)) {
        const MenuStep step = applyMenuEvent(*event);
        if (step.chosenMode != 0)
            return step.chosenMode;
        if (step.closeWindow)
            window.close();
    }
    return 0;
}

void drawMainMenu(sf::RenderTarget& target, const MainMenu& menu);

// Shows the menu until a mode is typed (returns 1, 2 or 3) or the window is closed (returns 0).
// Returns -1 when the menu's font or background picture cannot be loaded.
int runMainMenu(sf::RenderWindow& window);
