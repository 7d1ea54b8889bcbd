// The window for a file given to play with, from its rules alone: what it shows for a list with
// findings, an export and an empty file, how its findings wrap and scroll, and what Enter, Escape,
// closing, H and the scrolling keys do. No display: a line's width is counted in characters.

#include "fake_window.hpp"
#include "platform/system.hpp"
#include "sandbox.hpp"
#include "screens/list_window.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A stand-in for a font: every character `pixels` wide.
TextWidth charactersOf(float pixels)
{
    return [pixels](const std::string& utf8) {
        float width = 0;
        for (const char byte : utf8)
            width += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? pixels : 0;
        return width;
    };
}

// Seven pixels a character: 105 characters a line of the box.
ListWindow windowFor(const std::string& name, const std::string& bytes)
{
    std::ofstream(std::filesystem::u8path(name), std::ios::binary) << bytes;
    ListWindow window;
    window.file = openListFile(std::filesystem::u8path(name));
    wrapFindings(window, charactersOf(7));
    return window;
}

// A list of two questions and 13 lines the game passes over.
std::string listWithFindings()
{
    std::string bytes = "CPU,Central Processing Unit\nRAM,Mémoire vive\n";
    for (int line = 3; line <= 15; ++line)
        bytes += "line " + std::to_string(line) + " without a comma\n";
    return bytes;
}

} // namespace

TEST(ListWindow, AListWithFindingsShowsTheFirstOnesAndTheCommandForAll)
{
    TempWorkingDirectory directory;
    ListWindow window = windowFor("unit3.txt", listWithFindings());
    const ListWindowView view = viewOfListWindow(window);
    EXPECT_EQ(view.fileName, "unit3.txt");
    EXPECT_EQ(view.folder, "in " + directory.path().u8string());
    EXPECT_EQ(view.readAs.rfind("Read as a question list", 0), 0u) << view.readAs;
    EXPECT_EQ(view.firstRow, "");
    EXPECT_EQ(view.count, "2 questions");
    EXPECT_EQ(view.summary, "2 questions, 13 lines passed over, 1 entry that cannot be answered");
    // 14 findings of a line each: 10 in the box, above the command.
    ASSERT_EQ(view.findings.size(), 10u);
    EXPECT_EQ(
        view.findings[0].text,
        "unit3.txt:2: \"Mémoire vive\" cannot be answered in Term Mode: \"é\" (U+00E9) cannot be typed");
    EXPECT_EQ(view.findings[1].text,
              "unit3.txt:3: no comma: a question is an acronym, a comma and its full name");
    EXPECT_EQ(view.place, "findings 1–10 of 14");
    EXPECT_EQ(view.scrollKeys, "Up, Down, Page Up, Page Down: scroll");
    EXPECT_EQ(view.command,
              std::vector<std::string>{"starquill-list check " +
                                       quotedForShell((directory.path() / "unit3.txt").u8string()) +
                                       " lists them all"});
    EXPECT_NE(view.keys.find("Enter: play"), std::string::npos);

    applyListWindowEvent(window, typed('x'));
    applyListWindowEvent(window, typed('h'));
    EXPECT_EQ(window.outcome, ListWindowOutcome::Showing);
    applyListWindowEvent(window, enter());
    EXPECT_EQ(window.outcome, ListWindowOutcome::Play);
    // Once decided, later events change nothing.
    applyListWindowEvent(window, typed(27));
    EXPECT_EQ(window.outcome, ListWindowOutcome::Play);
}

TEST(ListWindow, HMakesAKeptFirstRowTheHeaderAndEnterPlaysWhatIsShown)
{
    TempWorkingDirectory directory;
    ListWindow window =
        windowFor("Wörter.csv", "Begriff;Erklärung\r\nEUR;Euro € – “Währung”\r\nUSD;US-Dollar\r\n");
    ListWindowView view = viewOfListWindow(window);
    EXPECT_EQ(view.fileName, "Wörter.csv");
    EXPECT_EQ(view.readAs.rfind("Read as a semicolon-separated export", 0), 0u) << view.readAs;
    EXPECT_EQ(view.firstRow,
              "Its first row, “Begriff” and “Erklärung”, is asked as a question: H makes it the header");
    EXPECT_EQ(view.count, "3 questions");
    // "€", "–" and the quotes cannot be typed in Term Mode, "ä" neither.
    EXPECT_EQ(view.findingsHeading, "Left out or cannot be answered:");
    ASSERT_EQ(view.findings.size(), 2u);
    EXPECT_EQ(
        view.findings[0].text.rfind("Wörter.csv: row 1: \"Erklärung\" cannot be answered in Term Mode", 0),
        0u);
    // All of them fit: no place among them, no command.
    EXPECT_EQ(view.place, "");
    EXPECT_TRUE(view.command.empty());

    applyListWindowEvent(window, typed('H'));
    view = viewOfListWindow(window);
    EXPECT_EQ(view.firstRow,
              "Its first row, “Begriff” and “Erklärung”, is the header, left out: H makes it a question");
    EXPECT_EQ(view.count, "2 questions");
    EXPECT_EQ(view.summary,
              "2 questions from 3 rows read as semicolon-separated, the header row skipped, 0 rows left out");
    // The findings are the new reading's.
    ASSERT_EQ(view.findings.size(), 1u);
    EXPECT_EQ(view.findings[0].text.rfind("Wörter.csv: row 2: ", 0), 0u) << view.findings[0].text;
    applyListWindowEvent(window, enter());
    EXPECT_EQ(window.outcome, ListWindowOutcome::Play);
    EXPECT_EQ(window.file.questions, "EUR,Euro € – “Währung”\nUSD,US-Dollar\n");

    // A header told by its names becomes a question with H, and the header again with another H.
    ListWindow named = windowFor("cards.tsv", "Term\tDefinition\nNTP\tNetwork Time Protocol\n");
    EXPECT_EQ(viewOfListWindow(named).count, "1 question");
    applyListWindowEvent(named, typed('h'));
    EXPECT_EQ(named.file.questions, "Term,Definition\nNTP,Network Time Protocol\n");
    applyListWindowEvent(named, typed('h'));
    EXPECT_EQ(named.file.questions, "NTP,Network Time Protocol\n");
    // Notepad's "ANSI": its text shown as Windows-1252, and said to be.
    const ListWindowView latin = viewOfListWindow(windowFor("Währung.csv", "EUR;Euro \x80\nUSD;US-Dollar\n"));
    EXPECT_EQ(latin.fileName, "Währung.csv");
    EXPECT_EQ(latin.readAs.rfind("Read as a semicolon-separated export in Windows-1252: ", 0), 0u)
        << latin.readAs;
    // One finding, too long for a line, wrapped whole, its second line standing in.
    ASSERT_EQ(latin.findings.size(), 2u);
    EXPECT_EQ(latin.findings[0].text,
              "Währung.csv: row 1: \"Euro €\" cannot be answered in Term Mode: the "
              "byte 0x80 (not UTF-8, shown as U+20AC)");
    EXPECT_EQ(latin.findings[1].text, "cannot be typed");
    EXPECT_FALSE(latin.findings[0].continued);
    EXPECT_TRUE(latin.findings[1].continued);
}

TEST(ListWindow, AFileWithNoQuestionSaysSoAndOnlyEscapeOrClosingEndsIt)
{
    TempWorkingDirectory directory;
    const struct {
        const char* name;
        std::string bytes;
        std::string readAs;
        std::string count;
    } cases[] = {
        {"empty.txt", "", "Starquill cannot play it: it is empty.", ""},
        {"words.txt", "just words\n", "Read as a question list",
         "No question in it: there is nothing to play"},
        {"header.csv", "term,definition\n", "Read as a comma-separated export",
         "No question in it: there is nothing to play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const sf::Event& leaving : {typed(27), closeRequest()}) {
            ListWindow window = windowFor(c.name, c.bytes);
            const ListWindowView view = viewOfListWindow(window);
            EXPECT_EQ(view.readAs.rfind(c.readAs, 0), 0u) << view.readAs;
            EXPECT_EQ(view.count, c.count);
            EXPECT_EQ(view.keys, "Escape: close; your list stays as it is");
            applyListWindowEvent(window, enter());
            EXPECT_EQ(window.outcome, ListWindowOutcome::Showing);
            applyListWindowEvent(window, leaving);
            EXPECT_EQ(window.outcome, ListWindowOutcome::Leave);
        }
    }
}

TEST(WrapText, BreaksAtSpacesAndInsideAWordOnlyWhereItMust)
{
    // clang-format off
    const struct {
        const char* text;
        float width;  // in characters
        float indent; // of the lines after the first
        std::vector<std::string> lines;
    } cases[] = {
        {"",                     10, 0, {""}},
        {"fits on one",          11, 0, {"fits on one"}},
        {"one two three",         7, 0, {"one two", "three"}},           // the space at a break goes
        {"a  b   c",              6, 0, {"a  b", "c"}},                  // runs within a line stay
        {"  lead and trail  ",   20, 0, {"lead and trail"}},
        {"ab cdefghij",           4, 0, {"ab", "cdef", "ghij"}},         // too wide for any line
        {"Straße ÄÖÜäöü",         3, 0, {"Str", "aße", "ÄÖÜ", "äöü"}},   // between characters, not bytes
        {"x ab",                  0, 0, {"x", "a", "b"}},                // a character alone is kept
        {"first\nsecond line",   8, 0, {"first", "second", "line"}},
        {"end\n",               10, 0, {"end", ""}},
        {"aaa bb cc dd",          6, 2, {"aaa bb", "cc", "dd"}},         // a hanging indent
        {"abcdefghij",            6, 2, {"abcdef", "ghij"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapText(c.text, c.width, charactersOf(1), c.indent), c.lines);
    }
}

namespace {

// A list of one question and `findings` lines without a comma, each a finding of one line.
std::string listWithLinesPassedOver(int findings)
{
    std::string bytes = "CPU,Central Processing Unit\n";
    for (int line = 1; line <= findings; ++line)
        bytes += "no comma " + std::to_string(line) + "\n";
    return bytes;
}

sf::Event key(sf::Keyboard::Key key)
{
    return keyPressed(key);
}

} // namespace

TEST(ListWindow, UpDownPagesAndTheWheelReachEveryFindingAndStopAtTheEnds)
{
    TempWorkingDirectory directory;
    using Key = sf::Keyboard::Key;
    const sf::Event down = key(Key::Down);
    const sf::Event up = key(Key::Up);
    const sf::Event pageDown = key(Key::PageDown);
    const sf::Event pageUp = key(Key::PageUp);
    // clang-format off
    const struct {
        const char* what;
        std::vector<sf::Event> events;
        const char* place;
    } cases[] = {
        {"the first page",        {},                                           "findings 1–10 of 57"},
        {"a line down",           {down},                                       "findings 2–11 of 57"},
        {"and up again",          {down, up},                                   "findings 1–10 of 57"},
        {"never above the first", {up, pageUp, verticalWheelEvent(2)},          "findings 1–10 of 57"},
        {"a page down",           {pageDown},                                   "findings 11–20 of 57"},
        {"a page down and up",    {pageDown, pageDown, pageUp},                 "findings 11–20 of 57"},
        {"the last page",         std::vector<sf::Event>(7, pageDown),          "findings 48–57 of 57"},
        {"never past the last",   {pageDown, pageDown, pageDown, pageDown, pageDown, pageDown, down, pageDown},
                                                                                "findings 48–57 of 57"},
        {"a notch down",          {verticalWheelEvent(-1)},                     "findings 4–13 of 57"},
        {"a notch back up",       {verticalWheelEvent(-1), verticalWheelEvent(1)}, "findings 1–10 of 57"},
        {"a touchpad's fraction", {verticalWheelEvent(-0.1f)},                  "findings 2–11 of 57"},
        {"other keys",            {key(Key::Right), key(Key::End), typed('x')}, "findings 1–10 of 57"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListWindow window = windowFor("many.txt", listWithLinesPassedOver(57));
        for (const sf::Event& event : c.events)
            applyListWindowEvent(window, event);
        const ListWindowView view = viewOfListWindow(window);
        EXPECT_EQ(view.place, c.place);
        EXPECT_EQ(view.findings.size(), 10u);
        EXPECT_EQ(view.command.size(), 1u);
        EXPECT_EQ(window.outcome, ListWindowOutcome::Showing);
    }

    // The last line shown is the last finding's.
    ListWindow window = windowFor("many.txt", listWithLinesPassedOver(57));
    for (int page = 0; page < 6; ++page)
        applyListWindowEvent(window, pageDown);
    EXPECT_EQ(viewOfListWindow(window).findings.back().text,
              "many.txt:58: no comma: a question is an acronym, a comma and its full name");
    // Enter still plays once scrolled.
    applyListWindowEvent(window, enter());
    EXPECT_EQ(window.outcome, ListWindowOutcome::Play);
}

TEST(ListWindow, AFindingOfSeveralLinesIsCountedWhereverAnyOfItIsInTheBox)
{
    TempWorkingDirectory directory;
    // Windows-1252 full names whose findings take two lines each, 30 lines for 15 findings.
    std::string bytes;
    for (int row = 1; row <= 15; ++row)
        bytes += "E" + std::to_string(row) + ";Erkl\xE4rung einer sehr langen Abk\xFCrzung\r\n";
    ListWindow window = windowFor("Erkl\xC3\xA4rungen.csv", bytes);
    ASSERT_EQ(window.file.findings.size(), 15u);
    ASSERT_EQ(window.findingLines.size(), 30u);
    ListWindowView view = viewOfListWindow(window);
    EXPECT_EQ(view.place, "findings 1–5 of 15");
    EXPECT_EQ(view.findings[0].text + " " + view.findings[1].text,
              "Erklärungen.csv: row 1: \"Erklärung einer sehr langen Abkürzung\" cannot be answered in Term "
              "Mode: the byte 0xE4 (not UTF-8, shown as U+00E4) cannot be typed");
    // Two lines down, the first finding is gone and the sixth has its first line in.
    applyListWindowEvent(window, keyPressed(sf::Keyboard::Key::Down));
    applyListWindowEvent(window, keyPressed(sf::Keyboard::Key::Down));
    EXPECT_EQ(viewOfListWindow(window).place, "findings 2–6 of 15");

    // A finding taller than the box, a word of 2,000 letters in it, is broken where it must be
    // and scrolled through; the box then holds one finding alone.
    const std::string word = "é" + std::string(1999, 'x');
    ListWindow tall = windowFor("tall.txt", "CPU,Central Processing Unit\nLONG," + word + "\n");
    ASSERT_EQ(tall.file.findings.size(), 1u);
    EXPECT_EQ(viewOfListWindow(tall).place, "finding 1 of 1");
    std::string shown;
    for (const FindingLine& line : tall.findingLines)
        shown += line.text;
    EXPECT_NE(shown.find(word), std::string::npos);
    EXPECT_EQ(tall.findingLines[2].text, std::string(102, 'x')); // 720 pixels, past the indent
}

TEST(ListWindow, AnEnterAfterEscapeOrACloseInTheSameFramePlaysNothing)
{
    TempWorkingDirectory directory;
    using Key = sf::Keyboard::Key;
    // clang-format off
    const struct {
        const char* what;
        std::initializer_list<sf::Event> events;
        ListWindowOutcome outcome;
        bool headerSkipped;
    } cases[] = {
        {"Enter",                  {enter()},                                  ListWindowOutcome::Play,    false},
        {"scrolled, then Enter",   {keyPressed(Key::PageDown), enter()},       ListWindowOutcome::Play,    false},
        {"Enter, then Escape",     {enter(), typed(27)},                       ListWindowOutcome::Play,    false},
        {"Escape, then Enter",     {typed(27), enter()},                       ListWindowOutcome::Leave,   false},
        {"a close, then Enter",    {closeRequest(), enter()},                  ListWindowOutcome::Leave,   false},
        {"a close, Escape, Enter", {closeRequest(), typed(27), enter()},       ListWindowOutcome::Leave,   false},
        {"Escape, H, Enter",       {typed(27), typed('h'), enter()},           ListWindowOutcome::Leave,   false},
        {"H, then Enter",          {typed('h'), enter()},                      ListWindowOutcome::Play,    true},
        {"nothing decisive",       {typed('x'), verticalWheelEvent(-1)},       ListWindowOutcome::Showing, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListWindow window = windowFor("Wörter.csv", "Begriff;Erklärung\nEUR;Euro\nUSD;US-Dollar\n");
        FakeWindow frame = windowWith(c.events);
        applyListWindowEventPass(window, frame);
        EXPECT_EQ(window.outcome, c.outcome);
        EXPECT_EQ(window.file.headerSkipped, c.headerSkipped);
        EXPECT_TRUE(frame.pending.empty());
    }
}

namespace {

// A list of one question and findings of two lines (`twoLines` of them, full names that cannot be
// typed, too long for a line) and of one line (`oneLine` lines without a comma).
std::string listWithFindingsOfLines(int twoLines, int oneLine)
{
    std::string bytes = "CPU,Central Processing Unit\n";
    for (int i = 1; i <= twoLines; ++i)
        bytes += "A" + std::to_string(i) + ",Mémoire " + std::string(60, 'x') + "\n";
    for (int i = 1; i <= oneLine; ++i)
        bytes += "no comma " + std::to_string(i) + "\n";
    return bytes;
}

} // namespace

// The box holds findingsBoxLines lines: findings that wrap to exactly that many are shown whole,
// with nothing to scroll and no command; one line more and the command takes its place.
TEST(ListWindow, FindingsThatFillTheBoxExactlyNeedNoScrolling)
{
    TempWorkingDirectory directory;
    using Key = sf::Keyboard::Key;
    // clang-format off
    const struct {
        const char* what;
        int twoLines, oneLine;
        std::size_t lines; // findingLines, as wrapped
        std::size_t shown;
        const char* place;
    } cases[] = {
        {"11 findings of a line",          0, 11, 11, 11, ""},
        {"6 findings wrapped to 11 lines", 5,  1, 11, 11, ""},
        {"12 findings of a line",          0, 12, 12, 10, "findings 1–10 of 12"},
        {"7 findings wrapped to 12 lines", 5,  2, 12, 10, "findings 1–5 of 7"},
    };
    // clang-format on
    static_assert(findingsBoxLines == 11, "the cases fill a box of 11 lines");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListWindow window = windowFor("box.txt", listWithFindingsOfLines(c.twoLines, c.oneLine));
        ASSERT_EQ(window.findingLines.size(), c.lines);
        const ListWindowView view = viewOfListWindow(window);
        const bool scrolls = c.place[0] != '\0';
        EXPECT_EQ(view.findings.size(), c.shown);
        EXPECT_EQ(view.place, c.place);
        EXPECT_EQ(view.scrollKeys.empty(), !scrolls);
        EXPECT_EQ(view.command.empty(), !scrolls);
        if (!scrolls) {
            for (const sf::Event& event :
                 {keyPressed(Key::Down), keyPressed(Key::PageDown), verticalWheelEvent(-1)})
                applyListWindowEvent(window, event);
            EXPECT_EQ(window.topLine, 0u);
        }
    }
}
