#pragma once

#include "list/opened_file.hpp"
#include "platform/sfml_compat.hpp"
#include "screens/drawing.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Window/Event.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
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

// The box of findings: as wide as the window's texts, and as many lines as it has room for.
inline constexpr float findingsWidth = 740;
inline constexpr unsigned findingsTextSize = 14;
inline constexpr std::size_t findingsBoxLines = 11;
// How many lines a notch of the mouse wheel scrolls, as most programs do.
inline constexpr int wheelLines = 3;

// How far a finding's later lines stand in from its first, so that each finding's start shows.
inline constexpr float findingIndent = 20;

// One line of a finding as the box shows it, and which finding it is of.
struct FindingLine {
    std::string text; // UTF-8
    std::size_t finding = 0;
    bool continued = false; // a later line of it, drawn findingIndent in
};

struct ListWindow {
    OpenedFile file;
    ListWindowOutcome outcome = ListWindowOutcome::Showing;
    // How wide the box draws a line: kept to wrap the findings again when H reads them anew.
    TextWidth textWidth;
    std::vector<FindingLine> findingLines; // every finding, wrapped to the box
    std::vector<std::string> commandLines; // "COMMAND lists them all", wrapped to the box
    std::size_t topLine = 0;               // the first of findingLines in the box
};

// Wraps the window's findings and its command with `textWidth` (the font's measure at
// findingsTextSize, or a test's), keeps the measure, and shows the findings from the first.
void wrapFindings(ListWindow& window, TextWidth textWidth);

// How many of findingLines the box shows at once: all of them when they fit, else what leaves
// room for the command below them (one line at least).
std::size_t findingLinesShown(const ListWindow& window);

// The rule for one event: Enter (13) plays when there is a question and does nothing otherwise;
// Escape (27) and a close request leave; H or h makes an export's first row the header when it was
// a question, and a question when it was the header, reading the kept bytes again as import's
// --header and --no-header do. Up and Down scroll the findings by a line, Page Up and Page Down
// by a boxful, the wheel by wheelLines a notch, never past the first or the last. Once the window
// is left or played, every later event changes nothing.
void applyListWindowEvent(ListWindow& window, const sf::Event& event);

// One pass over the pending events of `window` (an sf::Window, or anything that nextEvent polls),
// as one frame takes them: every one goes through the rule, so an Enter after an Escape or a
// close in the same pass plays nothing.
template <typename Window>
void applyListWindowEventPass(ListWindow& listWindow, Window& window)
{
    while (const std::optional<sf::Event> event = nextEvent(window))
        applyListWindowEvent(listWindow, *event);
}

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
    // Only when the findings do not all fit in the box: where the box is among them
    // ("findings 11–20 of 57"), the keys that scroll it, and the command, in lines.
    std::string place;
    std::string scrollKeys;
    std::vector<FindingLine> findings; // the lines that the box shows
    std::vector<std::string> command;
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

// Draws `view` over the background: the findings and the command as they were wrapped, every
// other text in one line, cut to the window's width with "…".
void drawListWindow(sf::RenderTarget& target, const ListWindowScreen& screen, const ListWindowView& view);

// Opens the window, 800 x 600 as the game's, wraps the findings in its font, and shows it until
// Enter or Escape or its closing. Returns Leave at once when the font or picture cannot be loaded,
// with the reason in `failure`.
ListWindowOutcome runListWindow(ListWindow& window, const std::filesystem::path& dataFolder,
                                std::string& failure);
