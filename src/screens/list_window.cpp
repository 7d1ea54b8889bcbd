/*
 * Shows what was read from a player's file and lets the player accept or leave it. Events change
 * the window state, a view of plain texts is derived from that state for each frame, and drawing
 * works from the view alone, so the rules need neither a font nor an open window. The findings are
 * wrapped once the font is loaded and again whenever H rereads the file. Scrolling and the view
 * both rely on the same count of visible lines, which keeps the top line within range.
 */
#include "screens/list_window.hpp"

#include "content/acronyms.hpp"
#include "content/text_encoding.hpp"
#include "screens/drawing.hpp"

#include "platform/system.hpp"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

std::string count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// An export's first row as the player sees it: its first two fields, in curly quotes.
std::string firstRowText(const std::vector<std::string>& fields)
{
    // Fields "CPU", "Central Processing Unit" and "1971" give “CPU” and “Central Processing Unit”,
    // the third being ignored. A single field stands without "and", and an empty row gives an
    // empty text.
    std::string text;
    for (std::size_t i = 0; i < fields.size() && i < 2; ++i)
        text += std::string(i == 0 ? "" : " and ") + "\u201C" + displayedAsUtf8(trim(fields[i])) + "\u201D";
    return text;
}

std::string findingText(const FileFinding& finding)
{
    return displayedAsUtf8(finding.where) + displayedAsUtf8(finding.what);
}

// Moves the box by `lines` (up when negative), stopping at the first line and where the last
// line is the box's last.
void scrollFindings(ListWindow& window, long lines)
{
    // The count shown is never above the number of lines, so this unsigned subtraction cannot
    // wrap. With 30 lines and a one-line command, 10 are shown and the last top is 20; when
    // everything fits it is 0, and no scrolling happens.
    const std::size_t lastTop = window.findingLines.size() - findingLinesShown(window);
    const std::size_t distance = static_cast<std::size_t>(lines < 0 ? -lines : lines);
    window.topLine = lines < 0 ? window.topLine - std::min(window.topLine, distance)
                               : std::min(lastTop, window.topLine + distance);
}

// A wheel's turn in lines: a touchpad's fraction of a notch still moves one.
long wheelTurnInLines(float notches)
{
    // The sign turns over because a positive turn means up, towards smaller line numbers. One
    // notch gives -3 and half a notch rounds from -1.5 to -2.
    const long lines = std::lround(-notches * static_cast<float>(wheelLines));
    // A turn of 0.1 rounds from -0.3 to 0 and becomes -1 here. A turn of exactly 0 would count as
    // down, so the caller must rule it out first.
    return lines != 0 ? lines : notches > 0 ? -1 : 1;
}

} // namespace

void wrapFindings(ListWindow& window, TextWidth textWidth)
{
    // The measure comes by value so that H can pass in the window's own: it is moved out into the
    // parameter and put back here, before the lines are wrapped with it.
    window.textWidth = std::move(textWidth);
    window.findingLines.clear();
    window.commandLines.clear();
    window.topLine = 0;
    const OpenedFile& file = window.file;
    // With no measure or no findings both lists stay empty, and findingLinesShown then gives 0.
    if (!window.textWidth || file.findings.empty())
        return;
    for (std::size_t i = 0; i < file.findings.size(); ++i) {
        bool continued = false;
        for (std::string& line :
             wrapText(findingText(file.findings[i]), findingsWidth, window.textWidth, findingIndent)) {
            // The finding's index goes with each line, because the view numbers findings while the
            // box scrolls by lines. A finding wrapped to three lines yields one line with
            // `continued` false and two with it true.
            window.findingLines.push_back({std::move(line), i, continued});
            continued = true;
        }
    }
    // Wrapped even when the findings all fit; findingLinesShown and the view take it into account
    // only when they do not.
    window.commandLines =
        wrapText(displayedAsUtf8(file.command) + " lists them all", findingsWidth, window.textWidth);
}

std::size_t findingLinesShown(const ListWindow& window)
{
    if (window.findingLines.size() <= findingsBoxLines)
        return window.findingLines.size();
    // A command of 2 lines leaves 9 of the 11 for findings. One of 11 lines or more would leave
    // none or wrap the unsigned subtraction, so 1 is the floor, which also keeps a page from being
    // 0 lines.
    return window.commandLines.size() < findingsBoxLines ? findingsBoxLines - window.commandLines.size() : 1;
}

void applyListWindowEvent(ListWindow& window, const sf::Event& event)
{
    if (window.outcome != ListWindowOutcome::Showing)
        return;
    if (isCloseRequest(event)) {
        window.outcome = ListWindowOutcome::Leave;
        return;
    }
    // Worked out anew for each event, since an H earlier in the same pass may have changed how
    // many lines there are.
    const long page = static_cast<long>(findingLinesShown(window));
    if (const std::optional<sf::Keyboard::Key> key = pressedKey(event)) {
        if (*key == sf::Keyboard::Key::Up)
            scrollFindings(window, -1);
        else if (*key == sf::Keyboard::Key::Down)
            scrollFindings(window, 1);
        else if (*key == sf::Keyboard::Key::PageUp)
            scrollFindings(window, -page);
        else if (*key == sf::Keyboard::Key::PageDown)
            scrollFindings(window, page);
        // Any other key press ends here too. Enter, Escape and H take effect through the character
        // they type, which arrives as an event of its own.
        return;
    }
    if (const float notches = verticalWheelNotches(event); notches != 0) {
        scrollFindings(window, wheelTurnInLines(notches));
        return;
    }
    const std::optional<std::uint32_t> code = typedCharacter(event);
    if (!code)
        return;
    if (*code == 13 && window.file.questionCount > 0)
        window.outcome = ListWindowOutcome::Play;
    else if (*code == 27)
        window.outcome = ListWindowOutcome::Leave;
    else if ((*code == 'H' || *code == 'h') && hasFirstRowChoice(window.file)) {
        // Asks for the opposite of the current reading: a header that was left out becomes a
        // question, and a first row asked as a question becomes the header.
        readExportWithHeader(window.file, window.file.headerSkipped ? HeaderRow::Never : HeaderRow::Always);
        // Must follow every rereading: the wrapped lines carry indexes into the old findings. It
        // also takes the box back to the top.
        wrapFindings(window, std::move(window.textWidth));
    }
}

ListWindowView viewOfListWindow(const ListWindow& window)
{
    const OpenedFile& file = window.file;
    ListWindowView view;
    view.fileName = file.name;
    view.folder = "in " + file.folder;
    // A refused file gets no count, and drawListWindow takes the empty count as its sign to show
    // `readAs` in yellow.
    if (!file.refusal.empty()) {
        view.readAs = "Starquill cannot play it: " + file.refusal + ".";
        view.keys = "Escape: close; your list stays as it is";
        return view;
    }

    const std::string encoding = file.utf8 ? "" : " in Windows-1252";
    if (file.readAs == ReadAs::List)
        view.readAs = "Read as a question list" + encoding + ": an acronym, a comma and its full name a line";
    else
        view.readAs = std::string("Read as a ") + separatorName(file.format) + "-separated export" +
            encoding + ": the acronym first, then its full name";
    if (hasFirstRowChoice(file)) {
        view.firstRow = "Its first row, " + firstRowText(file.firstRow) +
            (file.headerSkipped ? ", is the header, left out: H makes it a question"
                                : ", is asked as a question: H makes it the header");
    }
    view.count = file.questionCount == 0 ? "No question in it: there is nothing to play"
                                         : count(file.questionCount, "question", "questions");
    view.summary = file.summary;

    if (!file.findings.empty())
        view.findingsHeading = "Left out or cannot be answered:";
    const std::size_t shown = findingLinesShown(window);
    // `topLine` plus the lines shown never passes the end, because wrapFindings starts at 0 and
    // scrollFindings stops at the last full box.
    for (std::size_t i = window.topLine; i < window.topLine + shown; ++i)
        view.findings.push_back(window.findingLines[i]);
    if (shown < window.findingLines.size()) {
        // Indexes start at 0, hence the 1 added. If the top line belongs to index 3 and the bottom
        // one to index 6 of 9 findings, the text is "findings 4–7 of 9"; a finding only partly in
        // the box counts as shown.
        const std::size_t first = window.findingLines[window.topLine].finding + 1;
        const std::size_t last = window.findingLines[window.topLine + shown - 1].finding + 1;
        view.place = (first == last ? "finding " + std::to_string(first)
                                    : "findings " + std::to_string(first) + "\u2013" + std::to_string(last)) +
            " of " + std::to_string(file.findings.size());
        view.scrollKeys = "Up, Down, Page Up, Page Down: scroll";
        view.command = window.commandLines;
    }

    // Follows the rule in applyListWindowEvent, where Enter does nothing without a question; the
    // two conditions have to change together.
    view.keys = file.questionCount == 0
        ? "Escape: close; your list stays as it is"
        : "Enter: play with these questions      Escape: keep your list as it is";
    return view;
}

bool loadListWindowScreen(ListWindowScreen& screen, const std::filesystem::path& dataFolder,
                          sf::Vector2u windowSize, std::string& failure)
{
    const std::filesystem::path font = dataFolder / "Fonts" / "arial.ttf";
    const std::filesystem::path background = dataFolder / "Textures" / "background.jpg";
    // An empty result from readWholeFile is taken as success, so the second test runs only on
    // bytes that were read.
    if (!readWholeFile(font, screen.fontBytes).empty() ||
        !openFontFromMemory(screen.font, screen.fontBytes)) {
        failure = "cannot load the font " + font.u8string();
        return false;
    }
    if (!readWholeFile(background, screen.backgroundBytes).empty() ||
        !screen.backgroundTexture.loadFromMemory(screen.backgroundBytes.data(),
                                                 screen.backgroundBytes.size())) {
        failure = "cannot load the picture " + background.u8string();
        return false;
    }
    // An SFML sprite refers to its texture without owning it, so the screen has to stay where it
    // is, uncopied, while the sprite is drawn.
    setSpriteTexture(screen.backgroundSprite, screen.backgroundTexture);
    stretchToWindow(screen.backgroundSprite, windowSize);
    return true;
}

namespace {

constexpr float leftEdge = 30;
// 30 + 740 = 770, which leaves the same margin of 30 on the right of the 800-wide window.
constexpr float rightEdge = leftEdge + findingsWidth;
constexpr float lineHeight = 20;
// What says how to scroll stands back from what it helps with.
const sf::Color hintColour{190, 190, 190};

// A text of one line, cut with "…" where it would reach past the right edge.
sf::Text lineText(const std::string& utf8, const sf::Font& font, unsigned size, sf::Color colour, float y)
{
    // sf::String holds whole code points, so cutting it by index below cannot split a multi-byte
    // UTF-8 character.
    const sf::String string = sf::String::fromUtf8(utf8.begin(), utf8.end());
    sf::Text text = makeText(string, font, size, colour, {leftEdge, y});
    if (rectWidth(text.getLocalBounds()) <= rightEdge - leftEdge)
        return text;
    const float ellipsis = rectWidth(makeText(L"\u2026", font, size, colour, {0, 0}).getLocalBounds());
    std::size_t fits = string.getSize();
    // The position of character `fits` is where the text before it ends. Characters are dropped
    // until that part and the "…" fit in 740 together: with an ellipsis 14 wide, the kept part may
    // reach 726. At 0 the ellipsis stands alone.
    while (fits > 0 && characterPosition(text, fits).x - leftEdge > rightEdge - leftEdge - ellipsis)
        --fits;
    text.setString(string.substring(0, fits) + sf::String(L"\u2026"));
    return text;
}

} // namespace

void drawListWindow(sf::RenderTarget& target, const ListWindowScreen& screen, const ListWindowView& view)
{
    const sf::Font& font = screen.font;
    target.clear(sf::Color::Black);
    target.draw(screen.backgroundSprite);

    target.draw(lineText(listWindowTitle, font, 32, sf::Color::Yellow, 20));
    target.draw(lineText(view.fileName, font, 24, sf::Color::White, 70));
    target.draw(lineText(view.folder, font, 14, sf::Color::White, 100));
    target.draw(
        lineText(view.readAs, font, 16, view.count.empty() ? sf::Color::Yellow : sf::Color::White, 130));
    if (!view.firstRow.empty())
        target.draw(lineText(view.firstRow, font, 16, sf::Color::Yellow, 155));
    if (!view.count.empty())
        target.draw(lineText(view.count, font, 28, sf::Color::Green, 185));
    if (!view.summary.empty())
        target.draw(lineText(view.summary, font, 15, sf::Color::White, 222));

    if (!view.findingsHeading.empty()) {
        // The box reaches 10 past the texts on both sides, from x 20 to 780, and from y 250 down
        // to 520.
        sf::RectangleShape box({rightEdge - leftEdge + 20, 270});
        box.setPosition({leftEdge - 10, 250});
        box.setFillColor(boxColour);
        target.draw(box);
        target.draw(lineText(view.findingsHeading, font, 15, sf::Color::Yellow, 255));
        if (!view.place.empty()) {
            // On the heading's right: the keys at the edge, and where the box is before them.
            sf::Text keys = lineText(view.scrollKeys, font, findingsTextSize, hintColour, 256);
            // The width is known only once the text is made, so it is made at the left edge and
            // then moved. Keys 240 wide start at 530, and the place then ends 30 before them, at
            // 500.
            const float keysLeft = rightEdge - rectWidth(keys.getLocalBounds());
            keys.setPosition({keysLeft, 256});
            target.draw(keys);
            sf::Text place = lineText(view.place, font, findingsTextSize, sf::Color::White, 256);
            place.setPosition({keysLeft - 30 - rectWidth(place.getLocalBounds()), 256});
            target.draw(place);
        }
        // Wrapped to the box already, so never cut.
        const auto wrappedLine = [&font](const std::string& utf8, sf::Color colour, sf::Vector2f position) {
            return makeText(sf::String::fromUtf8(utf8.begin(), utf8.end()), font, findingsTextSize, colour,
                            position);
        };
        float y = 278;
        for (const FindingLine& line : view.findings) {
            target.draw(wrappedLine(line.text, sf::Color::White,
                                    {leftEdge + (line.continued ? findingIndent : 0), y}));
            y += lineHeight;
        }
        // A full box of 11 lines, findings and command together, takes 220 from y 278; with this
        // gap it ends at 503, above the box's lower edge at 520.
        y += 5;
        for (const std::string& line : view.command) {
            target.draw(wrappedLine(line, sf::Color::Yellow, {leftEdge, y}));
            y += lineHeight;
        }
    }
    target.draw(lineText(view.keys, font, 20, sf::Color::Green, 545));
}

ListWindowOutcome runListWindow(ListWindow& window, const std::filesystem::path& dataFolder,
                                std::string& failure)
{
    sf::RenderWindow renderWindow(videoMode({800, 600}, 32), listWindowTitle);
    // Nothing moves: a few frames a second would do, but typing should be answered at once.
    renderWindow.setFramerateLimit(frameRateLimit());
    ListWindowScreen screen;
    if (!loadListWindowScreen(screen, dataFolder, renderWindow.getSize(), failure))
        return ListWindowOutcome::Leave;
    // Has to wait for the loaded font, whose measure decides the line breaks, and has to come
    // before the first view is made.
    wrapFindings(window, textWidthIn(screen.font, findingsTextSize));
    // The rule sets only the outcome, even for a close request, so the window is still open for
    // the last frame and is closed after the loop.
    while (renderWindow.isOpen() && window.outcome == ListWindowOutcome::Showing) {
        applyListWindowEventPass(window, renderWindow);
        drawListWindow(renderWindow, screen, viewOfListWindow(window));
        renderWindow.display();
    }
    renderWindow.close();
    // The measure holds the font, which goes with the screen.
    window.textWidth = nullptr;
    return window.outcome;
}
