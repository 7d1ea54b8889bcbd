#pragma once

#include "list/opened_file.hpp"
#include "platform/sfml_compat.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Window/Event.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The window that the launcher opens before the game when it is given a file to play with: it
// shows what was read from the file and how, and Enter makes those questions the player's list.

inline const char* const listWindowTitle = "Starquill: your own questions";

enum class ListWindowOutcome {
    Showing,
    Play,  // Enter, with at least one question: the questions shown become the player's list
    Leave, // Escape, or the window closed: nothing changes
};

struct ListWindow {
    OpenedFile file;
    ListWindowOutcome outcome = ListWindowOutcome::Showing;
};

// The rule for one event: Enter (13) plays when there is a question and does nothing otherwise;
// Escape (27) and a close request leave; H or h makes an export's first row the header when it was
// a question, and a question when it was the header, reading the kept bytes again as import's
// --header and --no-header do.
void applyListWindowEvent(ListWindow& window, const sf::Event& event);

// How many of the findings the window has room for; the rest are counted.
inline constexpr std::size_t findingsShown = 10;

// What the window shows, each text in UTF-8, whatever the file's encoding; empty texts are not
// drawn.
struct ListWindowView {
    std::string fileName;
    std::string folder;
    std::string readAs;   // how the file was read, or why it cannot be played
    std::string firstRow; // an export's first row, and what H does with it
    std::string count;    // how many questions
    std::string summary;  // check's or import's last line
    std::string findingsHeading;
    std::vector<std::string> findings; // the first findingsShown of them
    std::string more;                  // "and K more: COMMAND lists them all"
    std::string keys;
};

ListWindowView viewOfListWindow(const ListWindow& window);

// The window's font and picture: the game's Fonts/arial.ttf and menu background, read from the
// installed game's folder. The font's bytes stay with it for as long as it is used.
struct ListWindowScreen {
    std::string fontBytes;
    sf::Font font;
    std::string backgroundBytes;
    sf::Texture backgroundTexture;
    sf::Sprite backgroundSprite = blankSprite();
};

// Loads them from `dataFolder`; on failure says which file in `failure` and returns false.
bool loadListWindowScreen(ListWindowScreen& screen, const std::filesystem::path& dataFolder,
                          sf::Vector2u windowSize, std::string& failure);

// Draws `view` over the background, each line cut to the window's width with "…".
void drawListWindow(sf::RenderTarget& target, const ListWindowScreen& screen, const ListWindowView& view);

// Opens the window, 800 x 600 as the game's, and shows it until Enter or Escape or its closing.
// Returns Leave at once when the font or picture cannot be loaded, with the reason in `failure`.
ListWindowOutcome runListWindow(ListWindow& window, const std::filesystem::path& dataFolder,
                                std::string& failure);
