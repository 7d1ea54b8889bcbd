// The list window's frames, drawn with the game's font: they need a display. With
// STARQUILL_SCREENSHOTS set to a folder, each frame is also saved there as a PNG file.

#include "game_files.hpp"
#include "platform/sfml_compat.hpp"
#include "sandbox.hpp"
#include "screens/list_window.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

class ListWindowFrame : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(resizeRenderTexture(canvas, {800, 600})); }

    sf::Image frame(const ListWindowScreen& screen, const ListWindow& window, const std::string& name)
    {
        canvas.clear(sf::Color::Red);
        drawListWindow(canvas, screen, viewOfListWindow(window));
        canvas.display();
        sf::Image image = canvas.getTexture().copyToImage();
        if (const char* folder = std::getenv("STARQUILL_SCREENSHOTS")) {
            EXPECT_TRUE(image.saveToFile((fs::path(folder) / (name + ".png")).string()));
        }
        return image;
    }

    // The window's findings wrapped in the screen's font, as the window wraps them.
    static ListWindow windowFor(const ListWindowScreen& screen, const std::string& name,
                                const std::string& bytes)
    {
        writeFile(name, bytes);
        ListWindow window;
        window.file = openListFile(fs::u8path(name));
        wrapFindings(window, textWidthIn(screen.font, findingsTextSize));
        return window;
    }

    // The columns right of `x` where any pixel is not black.
    static bool drawnRightOf(const sf::Image& image, unsigned x)
    {
        for (unsigned y = 0; y < image.getSize().y; ++y)
            for (unsigned column = x; column < image.getSize().x; ++column)
                if (pixelAt(image, column, y) != sf::Color::Black)
                    return true;
        return false;
    }

    static int pixelsOf(const sf::Image& image, sf::Color colour, unsigned top, unsigned bottom)
    {
        int count = 0;
        for (unsigned y = top; y < bottom; ++y)
            for (unsigned x = 0; x < image.getSize().x; ++x)
                count += pixelAt(image, x, y) == colour ? 1 : 0;
        return count;
    }

    // Pixels of white text, its smoothed edges included, which each version of SFML draws a little
    // differently: every channel at least 200.
    static int whiteTextPixels(const sf::Image& image, unsigned top, unsigned bottom)
    {
        int count = 0;
        for (unsigned y = top; y < bottom; ++y)
            for (unsigned x = 0; x < image.getSize().x; ++x) {
                const sf::Color pixel = pixelAt(image, x, y);
                count += pixel.r >= 200 && pixel.g >= 200 && pixel.b >= 200 ? 1 : 0;
            }
        return count;
    }

    TempWorkingDirectory directory;
    sf::RenderTexture canvas;
};

} // namespace

TEST_F(ListWindowFrame, EveryLineStaysInsideTheWindowOverABlackPicture)
{
    copyAsset("Fonts/arial.ttf");
    fs::create_directories("Textures");
    writePicture("Textures/background.jpg", 80, 60, sf::Color::Black);
    ListWindowScreen screen;
    std::string failure;
    ASSERT_TRUE(loadListWindowScreen(screen, directory.path(), {800, 600}, failure)) << failure;

    // Full names that the findings quote whole, a word wider than the box in each.
    const std::string word = "M" + std::string(300, 'x') + "\u00E9";
    std::string bytes;
    for (int line = 1; line <= 14; ++line)
        bytes += "A" + std::to_string(line) + "," + word + " and more\n";
    const ListWindow window = windowFor(screen, "long-lines.txt", bytes);
    std::string first;
    for (const FindingLine& line : window.findingLines) {
        // As drawn, within a pixel of the measure that wrapped it.
        const sf::FloatRect drawn = makeText(sf::String::fromUtf8(line.text.begin(), line.text.end()),
                                             screen.font, findingsTextSize, sf::Color::White, {0, 0})
                                        .getLocalBounds();
        EXPECT_LE(rectLeft(drawn) + rectWidth(drawn),
                  findingsWidth - (line.continued ? findingIndent : 0) + 1)
            << line.text;
        if (line.finding == 0)
            first += line.text;
    }
    // Its lines joined: the word whole, broken with nothing left out.
    EXPECT_NE(first.find("\"" + word), std::string::npos) << first;
    const sf::Image image = frame(screen, window, "long-lines");
    // Inside the box's right edge, and nothing red left of the clear.
    EXPECT_FALSE(drawnRightOf(image, 772));
    EXPECT_EQ(pixelsOf(image, sf::Color::Red, 0, 600), 0);
    EXPECT_GT(pixelsOf(image, sf::Color::Yellow, 15, 60), 100);  // the title
    EXPECT_GT(pixelsOf(image, sf::Color::Green, 180, 220), 100); // the count
    EXPECT_GT(pixelsOf(image, sf::Color::Green, 540, 575), 100); // the keys
}

TEST_F(ListWindowFrame, TheGamesPictureAndFontFromTheInstalledFolder)
{
    ListWindowScreen screen;
    std::string failure;
    ASSERT_TRUE(loadListWindowScreen(screen, STARQUILL_ASSETS_DIR, {800, 600}, failure)) << failure;
    std::string findings = "CPU,Central Processing Unit\nRAM,Mémoire vive\ncpu,Again\n";
    for (int line = 4; line <= 16; ++line)
        findings += "line " + std::to_string(line) + " has no comma\n";
    frame(screen, windowFor(screen, "unit3.txt", findings), "list-with-findings");

    ListWindow semicolons =
        windowFor(screen, "Wörter.csv",
                  "Begriff;Erklärung\r\nEUR;Euro € – “Waehrung”\r\nUSD;US-Dollar\r\nPI;3,14159\r\n");
    const sf::Image kept = frame(screen, semicolons, "semicolon-export-first-row-kept");
    semicolons.outcome = ListWindowOutcome::Showing;
    readExportWithHeader(semicolons.file, HeaderRow::Always);
    EXPECT_NE(frame(screen, semicolons, "semicolon-export-header").getPixelsPtr(), nullptr);
    EXPECT_GT(pixelsOf(kept, sf::Color::Yellow, 150, 175), 50); // the first row and H

    // A Windows-1252 export with 57 findings of one or two lines, a page down: where the box is
    // among them on the right of the heading, and the command in yellow below them.
    std::string latin = "Begriff;Erkl\xE4rung\r\n";
    for (int row = 2; row <= 57; ++row)
        latin += "K" + std::to_string(row) +
            (row % 3 == 0 ? ";Erkl\xE4rung der Abk\xFCrzung Nummer "
                          : ";Gr\xF6\xDF"
                            "e ") +
            std::to_string(row) + "\r\n";
    ListWindow scrolled = windowFor(screen, "Begriffe.csv", latin);
    ASSERT_EQ(scrolled.file.findings.size(), 57u);
    frame(screen, scrolled, "windows-1252-export");
    applyListWindowEvent(scrolled, keyPressedEvent(sf::Keyboard::Key::PageDown));
    const sf::Image page = frame(screen, scrolled, "windows-1252-export-scrolled");
    const std::string place = viewOfListWindow(scrolled).place;
    EXPECT_EQ(place.rfind("findings ", 0), 0u) << place;
    EXPECT_NE(place.rfind("findings 1\u2013", 0), 0u) << place;
    EXPECT_GT(whiteTextPixels(page, 255, 272) - whiteTextPixels(kept, 255, 272), 100);
    EXPECT_GT(pixelsOf(page, sf::Color::Yellow, 455, 520), 100);

    // A folder without the game's files is named in the failure.
    ListWindowScreen missing;
    EXPECT_FALSE(loadListWindowScreen(missing, directory.path(), {800, 600}, failure));
    EXPECT_NE(failure.find("arial.ttf"), std::string::npos) << failure;
}
