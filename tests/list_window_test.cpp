// The window for a file given to play with, from its rules alone: what it shows for a list with
// findings, an export and an empty file, and what Enter, Escape, closing and H do. No display.

#include "fake_window.hpp"
#include "platform/system.hpp"
#include "sandbox.hpp"
#include "screens/list_window.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

ListWindow windowFor(const std::string& name, const std::string& bytes)
{
    std::ofstream(std::filesystem::u8path(name), std::ios::binary) << bytes;
    return {openListFile(std::filesystem::u8path(name)), ListWindowOutcome::Showing};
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
    ASSERT_EQ(view.findings.size(), findingsShown);
    EXPECT_EQ(
        view.findings[0],
        "unit3.txt:2: \"Mémoire vive\" cannot be answered in Term Mode: \"é\" (U+00E9) cannot be typed");
    EXPECT_EQ(view.findings[1], "unit3.txt:3: no comma: a question is an acronym, a comma and its full name");
    EXPECT_EQ(view.more,
              "and 4 more: starquill-list check " +
                  quotedForShell((directory.path() / "unit3.txt").u8string()) + " lists them all");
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
    EXPECT_EQ(view.findings[0].rfind("Wörter.csv: row 1: \"Erklärung\" cannot be answered in Term Mode", 0),
              0u);
    EXPECT_EQ(view.more, "");

    applyListWindowEvent(window, typed('H'));
    view = viewOfListWindow(window);
    EXPECT_EQ(view.firstRow,
              "Its first row, “Begriff” and “Erklärung”, is the header, left out: H makes it a question");
    EXPECT_EQ(view.count, "2 questions");
    EXPECT_EQ(view.summary,
              "2 questions from 3 rows read as semicolon-separated, the header row skipped, 0 rows left out");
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
    ASSERT_EQ(latin.findings.size(), 1u);
    EXPECT_EQ(latin.findings[0],
              "Währung.csv: row 1: \"Euro €\" cannot be answered in Term Mode: the byte 0x80 (not "
              "UTF-8, shown as U+20AC) cannot be typed");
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
