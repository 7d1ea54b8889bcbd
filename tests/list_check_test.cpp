/*
 * Runs checkAcronymList over small lists held in memory and compares its findings, in order, and
 * its three counts with a table of expected results. Each table row is a whole list, so line
 * numbers start again at 1 in every row. Further tests hold the question count against what
 * parseAcronyms loads, run the check over acronyms.txt in the assets folder, and pin the exact
 * wording of formatFinding and formatSummary.
 */
#include "content/list_check.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Compared with the report's finding at the same index, so order counts. A lineNumber of 0 belongs
// to a finding about the whole list, such as NoQuestion. `says` is searched for as a substring, so
// an empty one accepts any message.
struct ExpectedFinding {
    std::size_t lineNumber;
    FindingKind kind;
    std::string says; // a part of the message that matters to the player
};

// `questions` counts entries after repeats are merged. `passedOver` counts lines that give no
// entry, but neither blank nor replaced lines. `unanswerable` counts entries, not findings: one
// that fails in both modes has two findings and adds 1.
struct CheckCase {
    const char* what;
    std::string listBytes;
    std::vector<ExpectedFinding> findings;
    std::size_t questions;
    std::size_t passedOver;
    std::size_t unanswerable;
};

// The UTF-8 byte-order mark, U+FEFF, as its three bytes.
const std::string bom = "\xEF\xBB\xBF";

} // namespace

TEST(ListCheck, TellsWhyEachLineIsNoAnswerableQuestion)
{
    using K = FindingKind;
    const std::vector<CheckCase> cases = {
        {"a clean list has no finding", "DNS,Domain Name System\r\n ip , Internet Protocol \n", {}, 2, 0, 0},
        {"blank lines, also of spaces, tabs and carriage returns, are no finding",
         "\n   \n\t \n \r \r\nIP,Internet Protocol\n\n",
         {},
         1,
         0,
         0},
        {"a line without a comma",
         "IP,Internet Protocol\nDomain Name System\n",
         {{2, K::NoComma, "no comma"}},
         1,
         1,
         0},
        {"nothing after the first comma",
         "IP,Internet Protocol\nDNS,\r\n",
         {{2, K::NothingAfterComma, "nothing after the first comma"}},
         1,
         1,
         0},
        {"an acronym of spaces, or none",
         "  ,Orphan\n,Another\nIP,Internet Protocol\n",
         {{1, K::EmptyAcronym, "no acronym"}, {2, K::EmptyAcronym, "no acronym"}},
         1,
         2,
         0},
        {"a full name of spaces",
         "DNS,   \nIP,Internet Protocol\n",
         {{1, K::EmptyFullName, "only spaces"}},
         1,
         1,
         0},
        {"a repeated acronym names the line it replaces, whatever its case",
         "dns,Old Name\nIP,Internet Protocol\n DNS ,Domain Name System\nDns,Newest\n",
         {{3, K::RepeatedAcronym, "replaces line 1"}, {4, K::RepeatedAcronym, "replaces line 3"}},
         2,
         0,
         0},
        {"a tab in a full name cannot be typed in Term Mode",
         "TAB,Tab\tKey\n",
         {{1, K::Unanswerable, "Term Mode: a tab (U+0009)"}},
         1,
         0,
         1},
        {"an accented acronym cannot be typed in the acronym modes",
         "CAF\xC3\x89,Cafe Internet\n",
         {{1, K::Unanswerable, "Acronym Mode and Challenge Mode: \"\xC3\x89\" (U+00C9)"}},
         1,
         0,
         1},
        {"an untypeable acronym is answerable through another of the same words",
         "\xC2\xB5P,Micro Processor\nUP,Micro Processor\n",
         {},
         2,
         0,
         0},
        {"both modes of one entry, counted once",
         "\xC2\xB5,Micro \xC2\xB5nit\n",
         {{1, K::Unanswerable, "Acronym Mode"}, {1, K::Unanswerable, "Term Mode: \"\xC2\xB5\" (U+00B5)"}},
         1,
         0,
         1},
        {"upper-casing reaches z: zip and ZIP are one acronym",
         "zip,Zip Archive\nZIP,Zone Improvement Plan\n",
         {{2, K::RepeatedAcronym, "acronym \"ZIP\" again: this line replaces line 1"}},
         1,
         0,
         0},
        {"DEL in a full name cannot be typed in Term Mode",
         "DEL,Del\x7F"
         "ete Key\n",
         {{1, K::Unanswerable, "Term Mode: the control character U+007F"}},
         1,
         0,
         1},
        {"a replaced line is not judged for answers",
         "X,Tab\there\nX,No Tab\n",
         {{2, K::RepeatedAcronym, "replaces line 1"}},
         1,
         0,
         0},
        {"Latin-1 text is not UTF-8, and its byte cannot be typed",
         "ECOLE,\xE9"
         "cole\n",
         {{1, K::InvalidUtf8, "byte 0xE9 at column 7"}, {1, K::Unanswerable, "Term Mode: the byte 0xE9"}},
         1,
         0,
         1},
        {"a lone continuation byte, the first past ASCII, is not UTF-8",
         "PAD,\x80\n",
         {{1, K::InvalidUtf8, "byte 0x80 at column 5"}, {1, K::Unanswerable, "Term Mode: the byte 0x80"}},
         1,
         0,
         1},
        {"invalid UTF-8 on a line passed over",
         "caf\xE9\n",
         {{1, K::InvalidUtf8, "byte 0xE9 at column 4"}, {1, K::NoComma, "no comma"}, {0, K::NoQuestion, ""}},
         0,
         1,
         0},
        {"a byte-order mark is noted, and allowed",
         bom + "IP,Internet Protocol\n",
         {{1, K::ByteOrderMark, "byte-order mark"}},
         1,
         0,
         0},
        {"an empty list has no question", "", {{0, K::NoQuestion, "no question"}}, 0, 0, 0},
        {"a list of nothing but broken lines has no question",
         "a\n,b\n",
         {{1, K::NoComma, ""}, {2, K::EmptyAcronym, ""}, {0, K::NoQuestion, "no question"}},
         0,
         2,
         0},
    };

    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ListReport report = checkAcronymList(c.listBytes);

        // Stops this test on a different count, as the loop below indexes the report by the
        // expected findings and would read past the end of a shorter one.
        ASSERT_EQ(report.findings.size(), c.findings.size());
        for (std::size_t i = 0; i < c.findings.size(); ++i) {
            // Puts the actual message beside any mismatch below.
            SCOPED_TRACE(report.findings[i].message);
            EXPECT_EQ(report.findings[i].lineNumber, c.findings[i].lineNumber);
            EXPECT_EQ(report.findings[i].kind, c.findings[i].kind);
            EXPECT_NE(report.findings[i].message.find(c.findings[i].says), std::string::npos);
        }
        EXPECT_EQ(report.questions, c.questions);
        EXPECT_EQ(report.passedOver, c.passedOver);
        EXPECT_EQ(report.unanswerable, c.unanswerable);
        // A byte-order mark alone is a remark, not a problem. Every other row with a finding must
        // make hasProblems true, also where all its lines gave questions.
        const bool onlyNotes =
            c.findings.empty() || (c.findings.size() == 1 && c.findings[0].kind == K::ByteOrderMark);
        EXPECT_EQ(hasProblems(report), !onlyNotes);
    }
}

TEST(ListCheck, CountsQuestionsAsTheGameLoadsThem)
{
    // Holds the spots where two readers could disagree: a repeat in another case, an acronym of
    // bytes that are not UTF-8, an empty acronym and a line without a comma. Only agreement is
    // tested, so the number itself is not written down.
    const std::string bytes = "a,1\nb,2\nA,3\n\xFF\xFE,4\n,5\nc\n";
    EXPECT_EQ(checkAcronymList(bytes).questions, parseAcronyms(bytes).size());
}

TEST(ListCheck, TheShippedListHasNoFinding)
{
    // Binary mode hands the check the bytes as they are on disk, line ends included.
    std::ifstream file(STARQUILL_ASSETS_DIR "/acronyms.txt", std::ios::binary);
    ASSERT_TRUE(file);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};

    const ListReport report = checkAcronymList(bytes);

    // One failure for each finding, in file:line form, so a single run shows every line to mend.
    for (const Finding& finding : report.findings)
        ADD_FAILURE() << formatFinding("acronyms.txt", finding);
    // A lower bound, so that entries can be added without touching the test, while a list cut
    // short still fails.
    EXPECT_GE(report.questions, 150u);
}

TEST(ListCheck, FindingsAndSummaryReadAsEditorsAndPlayersExpect)
{
    const ListReport report = checkAcronymList("IP,Internet Protocol\nnope\n");
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(formatFinding("my list.txt", report.findings[0]),
              "my list.txt:2: no comma: a question is an acronym, a comma and its full name");
    EXPECT_EQ(formatSummary(report), "1 question, 1 line passed over, 0 entries that cannot be answered");
    // A finding with line number 0 is printed without a number, just the file name and the
    // message. at(0) throws if there is no finding, where an index would read past the end.
    EXPECT_EQ(formatFinding("empty.txt", checkAcronymList("").findings.at(0)),
              "empty.txt: no question in this list: the game refuses to start a game with it");
}
