/*
 * Checks how question lists are read and how a question is drawn from them. The format tests write
 * exact bytes to a file in a temporary directory, load it, and hold the table against an expected
 * one, against parseAcronyms on the same bytes, or both. The pick tests seed the shared rand()
 * sequence themselves, so nothing else may draw from it between seeding and checking. The last
 * test loads the shipped list and matches its non-empty lines one by one with the loaded table.
 */
#include "content/acronyms.hpp"
#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets its own working directory for its question files, removed afterwards.
class AcronymLoader : public ::testing::Test {
protected:
    std::string writeFile(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = directory.path() / name;
        // Binary mode keeps platforms that translate line ends from altering the bytes under test.
        // The stream closes on return, so the file is complete before it is loaded.
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path.string();
    }

    TempWorkingDirectory directory;
};

struct FormatCase {
    const char* what;
    std::string fileBytes;
    AcronymTable expected;
};

} // namespace

TEST_F(AcronymLoader, ReadsTheQuestionFormat)
{
    // Joined to the following text with + because a hex escape takes in every hex digit after it:
    // in one literal, the C of "CPU" or "C,D" would become part of the last escape.
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<FormatCase> cases = {
        {"spaces around both fields go, a lower-case acronym is upper-cased",
         "  cpu  ,   Central Processing Unit  \n",
         {{"CPU", "Central Processing Unit"}}},
        {"upper-casing reaches z", "zip,Zip Archive\n", {{"ZIP", "Zip Archive"}}},
        {"the full name keeps its letter case",
         "Ram,random ACCESS memory\n",
         {{"RAM", "random ACCESS memory"}}},
        {"only a to z are upper-cased; digits and other bytes stay",
         "p2p,Peer to Peer\ncaf\xC3\xA9,Caf\xC3\xA9 Internet\n",
         {{"P2P", "Peer to Peer"}, {"CAF\xC3\xA9", "Caf\xC3\xA9 Internet"}}},
        {"tabs are not trimmed",
         "\tGPU ,\tGraphics Processing Unit\t\n",
         {{"\tGPU", "\tGraphics Processing Unit\t"}}},
        {"a second comma belongs to the full name",
         "CSV,Comma, Separated, Values,\n",
         {{"CSV", "Comma, Separated, Values,"}}},
        {"CRLF line ends leave no carriage return behind",
         "RAM,Random Access Memory\r\nROM , Read Only Memory \r\n",
         {{"RAM", "Random Access Memory"}, {"ROM", "Read Only Memory"}}},
        {"a carriage return inside a line is kept", "A\rB,C\rD\r\n", {{"A\rB", "C\rD"}}},
        {"the later line wins, whatever the acronym's case and spaces",
         "Ssd,Old Name\n ssd ,Solid State Drive\nUSB,Universal Serial Bus\n",
         {{"SSD", "Solid State Drive"}, {"USB", "Universal Serial Bus"}}},
        {"empty lines and lines without a comma are passed over",
         "\n\nno comma here\n   \nUSB,Universal Serial Bus\n\r\n\n",
         {{"USB", "Universal Serial Bus"}}},
        {"a line ending right after its comma is passed over",
         "HDD,\nSSD,Solid State Drive\nDNS,\r\n",
         {{"SSD", "Solid State Drive"}}},
        {"a line with no acronym before its comma is passed over",
         ",Orphan Name\n   ,Another Orphan\nIP,Internet Protocol\n",
         {{"IP", "Internet Protocol"}}},
        {"a full name of only spaces is passed over",
         "HDD,     \nTCP,   \r\nIP,Internet Protocol\n",
         {{"IP", "Internet Protocol"}}},
        {"a byte-order mark at the very start is skipped",
         bom + "CPU,Central Processing Unit\r\n",
         {{"CPU", "Central Processing Unit"}}},
        {"a byte-order mark further on is part of the line",
         "A,B\n" + bom + "C,D\n",
         {{"A", "B"}, {bom + "C", "D"}}},
        {"a file holding only a byte-order mark has no entry", bom, {}},
        {"a last line without a line feed is read", "A,Alpha\nB,Bravo", {{"A", "Alpha"}, {"B", "Bravo"}}},
        {"a last line ending in a carriage return alone loses it", "A,Alpha\r", {{"A", "Alpha"}}},
        {"an empty file has no entry", "", {}},
    };

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FormatCase& c = cases[i];
        SCOPED_TRACE(c.what);
        // The index gives each case a file of its own, so no case can read bytes left by an
        // earlier one.
        const std::string path = writeFile("case" + std::to_string(i) + ".txt", c.fileBytes);

        CapturedStreams streams;
        const AcronymTable table = loadAcronyms(path);

        EXPECT_EQ(table, c.expected);
        EXPECT_EQ(streams.err(), "") << "a readable file is loaded without a message";
        EXPECT_EQ(parseAcronyms(c.fileBytes), c.expected) << "the file's bytes parse as the file loads";
    }
}

TEST_F(AcronymLoader, ALongFileReadsAsItsBytesParse)
{
    // The file is read in pieces: lines that straddle them must join, and only the file's first
    // byte-order mark is skipped, not one that starts a line where a piece happens to begin.
    const std::string bom = "\xEF\xBB\xBF";
    std::string bytes = bom;
    for (int i = 0; bytes.size() < 65536 - 40; ++i)
        bytes += "a" + std::to_string(i) + " , Name number " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    // The loop above stops at 65496 bytes or more, and its lines are at most 26 bytes long, so at
    // most 65521 are in use and the unsigned subtraction cannot wrap. The x's and the line feed
    // bring the total to exactly 65536, which puts the next mark at offset 65536.
    bytes += std::string(65535 - bytes.size(), 'x') + "\n"; // a line passed over, up to the piece's end
    bytes += bom + "B,After the piece's end\n";
    // Each name is one byte longer than the last, so line ends fall at irregular offsets. The
    // first line, "c0,", has an empty name and is passed over.
    for (int i = 0; bytes.size() < 300'000; ++i)
        bytes += "c" + std::to_string(i) + "," + std::string(static_cast<std::size_t>(i % 5000), 'w') + "\n";
    bytes += "LAST,No final line feed";

    const AcronymTable table = loadAcronyms(writeFile("long.txt", bytes));

    // Equality alone would miss a mistake shared by both readers, so three keys are checked by
    // name: A0 needs the first mark skipped, the marked B needs the second one kept, and LAST
    // needs the unfinished line read.
    EXPECT_EQ(table, parseAcronyms(bytes));
    EXPECT_EQ(table.count("A0"), 1u);
    EXPECT_EQ(table.count(bom + "B"), 1u);
    EXPECT_EQ(table.count("LAST"), 1u);
}

TEST_F(AcronymLoader, MissingFileIsReportedAndGivesAnEmptyTable)
{
    // The path is only composed, never written to, so the open fails in the test's fresh
    // directory.
    const std::string path = (directory.path() / "acronyms.txt").string();

    CapturedStreams streams;
    const AcronymTable table = loadAcronyms(path);

    EXPECT_TRUE(table.empty());
    EXPECT_EQ(streams.err(), "Error: Unable to open file: " + path + "\n");
}

TEST(AcronymPick, OneEntryTableAlwaysGivesThatEntry)
{
    const AcronymTable table = {{"CPU", "Central Processing Unit"}};
    std::srand(7);
    for (int i = 0; i < 100; ++i) {
        // Addresses are compared, so a copy with equal text would fail.
        EXPECT_EQ(&pickRandomEntry(table), &*table.begin());
    }
}

TEST(AcronymPick, DrawsOnceAndStepsFromTheFirstEntry)
{
    const AcronymTable table = {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"},
                                {"E", "5"}, {"F", "6"}, {"G", "7"}};
    for (unsigned int seed = 1; seed <= 50; ++seed) {
        std::srand(seed);
        // Both numbers are noted first; seeding again with the same value replays them, so the
        // pick should receive `draw`. A draw of 10 over 7 entries, for instance, leaves 3 and
        // selects the entry three steps after the first.
        const unsigned int draw = static_cast<unsigned int>(std::rand());
        const int drawAfter = std::rand();

        std::srand(seed);
        const AcronymEntry& picked = pickRandomEntry(table);

        // The entry itself, not a copy: the play screen keeps referring to it.
        const auto expected =
            std::next(table.begin(), static_cast<AcronymTable::difference_type>(draw % table.size()));
        EXPECT_EQ(&picked, &*expected) << "seed " << seed;
        // Had the pick taken no number, this call would return `draw`; had it taken two, the
        // number after `drawAfter`.
        EXPECT_EQ(std::rand(), drawAfter) << "one pick takes exactly one number, seed " << seed;
    }
}

TEST(AcronymPick, EveryEntryIsReachable)
{
    AcronymTable table;
    for (char letter = 'A'; letter <= 'M'; ++letter) {
        table.emplace(std::string(1, letter), "Name");
    }
    // A fixed seed makes the result repeatable with a given rand(). Over 13 entries, 5000 picks
    // average about 385 each.
    std::srand(2024);
    std::set<std::string> seen;
    for (int i = 0; i < 5000; ++i) {
        seen.insert(pickRandomEntry(table).first);
    }
    // Only keys of the table can get into `seen`, so equal sizes mean that none was left out.
    EXPECT_EQ(seen.size(), table.size());
}

// The question list the game ships with: every line must become a question a player can answer.
TEST(ShippedAcronymList, EveryLineIsAQuestion)
{
    const std::string path = std::string(STARQUILL_ASSETS_DIR) + "/acronyms.txt";
    // Read as bytes so that a carriage return stays visible: it would remain at the end of the
    // line and fail the pattern below.
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Must stop the test here, as back() on an empty string is undefined.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n') << "the last line ends with a line feed";

    CapturedStreams streams;
    const AcronymTable table = loadAcronyms(path);
    EXPECT_EQ(streams.err(), "");

    // Letters, digits and single spaces only: Term mode compares byte for byte, and a hyphen, a
    // slash or a doubled space would be a guess for the player.
    const std::regex questionLine("[A-Z0-9]+,[A-Za-z0-9]+( [A-Za-z0-9]+)*");
    std::set<std::string> acronymsSeen;
    std::size_t lines = 0;
    std::istringstream lineStream(bytes);
    std::string line;
    while (std::getline(lineStream, line)) {
        if (line.empty()) {
            continue;
        }
        ++lines;
        SCOPED_TRACE(line);
        // Stops at the first bad line, since the split below relies on a comma: without one, find
        // gives npos, and npos + 1 wraps to 0.
        ASSERT_TRUE(std::regex_match(line, questionLine));
        const std::string acronym = line.substr(0, line.find(','));
        const std::string fullName = line.substr(line.find(',') + 1);
        // The loader lets a later line replace an earlier one with the same acronym, so repeats
        // are caught on the raw lines.
        EXPECT_TRUE(acronymsSeen.insert(acronym).second) << "repeated acronym " << acronym;
        const auto entry = table.find(acronym);
        // Ends the test before a missing entry would be dereferenced.
        ASSERT_NE(entry, table.end());
        EXPECT_EQ(entry->second, fullName);
    }

    // Blank lines were left out of the count because the loader skips them too.
    EXPECT_EQ(table.size(), lines) << "no line of the list is passed over";
    EXPECT_GE(table.size(), 150u);
}
