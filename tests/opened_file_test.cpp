// A file given to the launcher to play with: what is refused and why, how a list and an export are
// told apart and read, and that what is played is what was read, on temporary folders.

#include "list/list_commands.hpp"
#include "list/opened_file.hpp"
#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The path is made absolute first because a bare name such as "unit3.txt" has an empty parent,
// which is no folder to create. Binary mode keeps every \r and \n as given, and the unnamed stream
// closes at the end of its statement, so the file is complete when the function returns.
void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(fs::absolute(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the raw bytes, with no change of line ends. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Joins the two parts of each finding with nothing between them: the colons and spaces in the
// expected lines come from the findings themselves.
std::vector<std::string> findingLines(const OpenedFile& file)
{
    std::vector<std::string> lines;
    for (const FileFinding& finding : file.findings)
        lines.push_back(finding.where + finding.what);
    return lines;
}

} // namespace

TEST(OpenedFile, BadInputIsRefusedWithAClearWordAndNothingKept)
{
    TempWorkingDirectory directory;
    writeFile("empty.txt", "");
    // A UTF-8 byte order mark and then only blanks: it has bytes, yet counts as empty.
    writeFile("blank.csv", "\xEF\xBB\xBF \r\n\t\n");
    // The length is given because the bytes hold NULs, at which a plain C string would end.
    writeFile("picture.txt", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    // The literal is split after \x7F because a hex escape takes in every hex digit that follows,
    // and the E would be one. A good question comes after the eight binary bytes, and still the
    // file is refused.
    writeFile("program.txt",
              std::string("\x7F"
                          "ELF\x02\x01\x01\0",
                          8) +
                  "CPU,Central Processing Unit\n");
    // The mark FF FE means the low byte comes first, FE FF in the next file the high byte. Both
    // files are full of NULs, so UTF-16 has to be recognised before the NULs make them "not text".
    writeFile("notepad-unicode.txt",
              std::string("\xFF\xFE"
                          "C\0P\0U\0,\0",
                          10));
    writeFile("big-endian.txt",
              std::string("\xFE\xFF"
                          "\0C\0P\0U\0,",
                          10));
    // A NUL far past the first bytes, where a sniff of the start would not look.
    std::string late(100000, ' ');
    // The question line is 28 bytes long and replaces 28 spaces, so the NUL added below lies at
    // offset 100000.
    late.replace(0, 28, "CPU,Central Processing Unit\n");
    writeFile("late-nul.txt", late + std::string(1, '\0') + "\n");
    fs::create_directory("folder.csv");
    // Only its size is looked at: it is never read.
    std::ofstream("huge.csv", std::ios::binary).close();
    // One byte over the limit. Rounded to one decimal it reads 16.0 MB, the same as the limit in
    // the message.
    fs::resize_file("huge.csv", largestListFile + 1);
    writeFile("secret.txt", "CPU,Central Processing Unit\n");
    // Taking the rights away does not stop every user from reading, so the next line tries it out
    // instead of assuming it.
    fs::permissions("secret.txt", fs::perms::none);
    const bool canStillRead = std::ifstream("secret.txt").is_open(); // as root

    const struct {
        const char* file;
        std::string says;
    } cases[] = {
        {"empty.txt", "it is empty"},
        {"blank.csv", "it is empty"},
        {"picture.txt", "it is not text"},
        {"program.txt", "it is not text"},
        {"notepad-unicode.txt", "it is UTF-16 text"},
        {"big-endian.txt", "it is UTF-16 text"},
        {"late-nul.txt", "it is not text"},
        {"folder.csv", "it is a folder"},
        {"huge.csv", "it is 16.0 MB, larger than any list: Starquill reads files of 16.0 MB at most"},
        {"missing.csv", "there is no such file"},
        {"secret.txt", "it cannot be read: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.file == std::string("secret.txt") && canStillRead)
            continue; // this user may read any file
        const OpenedFile file = openListFile(c.file);
        // rfind from position 0 is a test of the beginning only: what follows the expected words,
        // such as the system's reason for secret.txt, may vary.
        EXPECT_EQ(file.refusal.rfind(c.says, 0), 0u) << file.refusal;
        EXPECT_EQ(file.readAs, ReadAs::Nothing);
        EXPECT_EQ(file.questionCount, 0u);
        // Holds also for late-nul.txt, whose NUL is found only by reading far into the file: a
        // refusal leaves no bytes behind.
        EXPECT_EQ(file.bytes, "");
        EXPECT_EQ(file.name, c.file);
    }
    fs::permissions("secret.txt", fs::perms::owner_all);
}

TEST(OpenedFile, AFileOfTheLargestSizeIsRead)
{
    TempWorkingDirectory directory;
    // One question, and blank lines up to the very size.
    std::string bytes = "CPU,Central Processing Unit\n";
    // Padded with spaces to exactly the limit, which is still accepted. With huge.csv, one byte
    // larger and refused, this fixes the limit as inclusive.
    bytes.resize(static_cast<std::size_t>(largestListFile), ' ');
    writeFile("largest.txt", bytes);
    const OpenedFile file = openListFile("largest.txt");
    EXPECT_EQ(file.refusal, "");
    EXPECT_EQ(file.readAs, ReadAs::List);
    EXPECT_EQ(file.questionCount, 1u);
    EXPECT_EQ(file.bytes.size(), largestListFile);
}

// A list or an export is told by the first line that is not blank, whatever the file's name ends in
// but .csv, .tsv and .tab.
TEST(OpenedFile, AListAndAnExportAreToldByTheirFirstLineWithText)
{
    TempWorkingDirectory directory;
    // A tab between two fields makes an export, a comma in a .txt file a list. A line of only tabs
    // and spaces is blank and decides nothing, so "\t\n" before "A,Alpha" does not turn the list
    // into an export.
    const struct {
        const char* name;
        const char* bytes;
        ReadAs readAs;
        ExportFormat format;
        std::size_t questions;
    } cases[] = {
        {"deck.txt", "NTP\tNetwork Time Protocol\nDNS\tDomain Name System\n", ReadAs::Export,
         ExportFormat::Tsv, 2},
        {"deck", "\n\nNTP\tNetwork Time Protocol\n", ReadAs::Export, ExportFormat::Tsv, 1},
        {"unit3.txt", "\t\nA,Alpha\nB,Beta\n", ReadAs::List, ExportFormat::Csv, 2},
        {"unit3.txt", " \t \r\n\t\r\nA,Alpha\n", ReadAs::List, ExportFormat::Csv, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        writeFile(c.name, c.bytes);
        const OpenedFile file = openListFile(c.name);
        EXPECT_EQ(file.readAs, c.readAs);
        EXPECT_EQ(file.format, c.format);
        EXPECT_EQ(file.questionCount, c.questions);
    }
}

TEST(OpenedFile, AListIsCheckedAndAnExportImportedInTheirOwnWords)
{
    TempWorkingDirectory directory;
    writeFile("unit3.txt", "CPU,Central Processing Unit\nno comma here\nRAM,Mémoire vive\ncpu,Again\n");
    // Four rows: the header, two questions, and MTU without a full name. The third column is on
    // every row but is reported once, at row 2.
    writeFile("networking.tsv",
              "Term\tDefinition\tTags\nNTP\tNetwork Time Protocol\tnet\n"
              "DNS\tSystème de noms de domaine\tnet\nMTU\t\tnet\n");
    writeFile(fs::u8path("Wörter.csv"), "Begriff;Erklärung\r\nEUR;Euro € – “Waehrung”\r\n");

    const OpenedFile list = openListFile("unit3.txt");
    EXPECT_EQ(list.refusal, "");
    EXPECT_EQ(list.readAs, ReadAs::List);
    // A list is kept byte for byte, its faulty lines included. An export's questions are written
    // anew as "acronym,full name" lines, as the networking file below shows.
    EXPECT_EQ(list.questions, list.bytes);
    EXPECT_EQ(list.questionCount, 2u);
    EXPECT_EQ(list.summary, "2 questions, 1 line passed over, 1 entry that cannot be answered");
    EXPECT_EQ(
        findingLines(list),
        (std::vector<std::string>{
            "unit3.txt:2: no comma: a question is an acronym, a comma and its full name",
            "unit3.txt:3: \"Mémoire vive\" cannot be answered in Term Mode: \"é\" (U+00E9) cannot be typed",
            "unit3.txt:4: acronym \"CPU\" again: this line replaces line 1, whose question the game never "
            "asks",
        }));
    EXPECT_NE(list.command.find("starquill-list check "), std::string::npos) << list.command;
    EXPECT_NE(list.command.find("unit3.txt"), std::string::npos) << list.command;

    const OpenedFile tsv = openListFile("networking.tsv");
    EXPECT_EQ(tsv.readAs, ReadAs::Export);
    EXPECT_EQ(tsv.format, ExportFormat::Tsv);
    EXPECT_TRUE(tsv.headerSkipped);
    EXPECT_EQ(tsv.questions, "NTP,Network Time Protocol\nDNS,Système de noms de domaine\n");
    EXPECT_EQ(tsv.summary,
              "2 questions from 4 rows read as tab-separated, the header row skipped, 1 row left out");
    EXPECT_EQ(
        findingLines(tsv),
        (std::vector<std::string>{
            "networking.tsv: row 2: note: the fields after the second are left out, on this row and every "
            "later one",
            "networking.tsv: row 3: \"Système de noms de domaine\" cannot be answered in Term Mode: \"è\" "
            "(U+00E8) cannot be typed",
            "networking.tsv: row 4: the full name is empty",
        }));
    // The import alone does not name what cannot be answered: check of its list does.
    EXPECT_NE(tsv.command.find(" -o list.txt && starquill-list check list.txt"), std::string::npos)
        << tsv.command;

    // Not const, unlike the others: readExportWithHeader changes the opened file in place.
    OpenedFile semicolons = openListFile(fs::u8path("Wörter.csv"));
    EXPECT_EQ(semicolons.name, "Wörter.csv");
    EXPECT_EQ(semicolons.format, ExportFormat::SemicolonCsv);
    EXPECT_FALSE(semicolons.headerSkipped);
    EXPECT_EQ(semicolons.firstRow, (std::vector<std::string>{"Begriff", "Erklärung"}));
    // "Begriff;Erklärung" is not taken for a header unasked, so it counts as a question beside
    // EUR.
    EXPECT_EQ(semicolons.questionCount, 2u);
    EXPECT_TRUE(hasFirstRowChoice(semicolons));
    // The choice can be made over and over on the same object: Always leaves one question and
    // Never, below, brings the first row back for two. The command follows the choice too.
    readExportWithHeader(semicolons, HeaderRow::Always);
    EXPECT_EQ(semicolons.questions, "EUR,Euro € – “Waehrung”\n");
    EXPECT_NE(semicolons.command.find("starquill-list import --header "), std::string::npos)
        << semicolons.command;
    EXPECT_TRUE(semicolons.headerSkipped);
    readExportWithHeader(semicolons, HeaderRow::Never);
    EXPECT_EQ(semicolons.questionCount, 2u);
    EXPECT_FALSE(hasFirstRowChoice(list));

    // A big export is well inside the limit.
    std::string rows = "term,definition\n";
    // Each full name holds a comma inside quotes, so the row has to be split by the CSV rules. The
    // file has 10001 rows, and the header is the one not counted.
    for (int row = 0; row < 10000; ++row)
        rows +=
            "A" + std::to_string(row) + ",\"Full name number " + std::to_string(row) + ", with a comma\"\n";
    writeFile("big.csv", rows);
    EXPECT_EQ(openListFile("big.csv").questionCount, 10000u);
}

TEST(OpenedFile, WhatIsPlayedIsWhatWasReadWhereverItLies)
{
    TempWorkingDirectory directory;
    // The player's folder is worked out from these values, all inside the temporary directory, so
    // the test leaves the real player's list alone.
    const PlayerEnvironment environment{"", (directory.path() / "home").string(),
                                        (directory.path() / "home" / "AppData" / "Roaming").string(), ""};
    const fs::path player = playerFolder(environment).value();
    const fs::path decks = directory.path() / "share" / "decks";
    writeFile(decks / "countries.txt", "FR,France\nDE,Germany\n");
    writeFile(decks.parent_path() / "acronyms.txt", "CPU,Central Processing Unit\n");
    const std::string own = "MTU,Maximum Transmission Unit\n";
    writeFile(player / "acronyms.txt", own);
    std::ostringstream out;
    std::ostringstream err;
    // Hands over the questions and the name but no path, so what is played cannot come from a
    // second reading of the file.
    const auto play = [&](const OpenedFile& file) {
        return useListBytes(file.questions, file.name, decks, environment, out, err);
    };

    // A name and a folder in any language, in Windows-1252, and gone before Enter.
    const fs::path exported = fs::u8path("Zoë/Wörter.csv");
    // 0x80 is the euro sign in Windows-1252 and no valid UTF-8 on its own, which is why utf8 is
    // false below. The byte goes into the player's list unconverted; only the semicolons become
    // commas.
    writeFile(exported, "EUR;Euro \x80\r\nUSD;US-Dollar\r\n");
    const OpenedFile latin = openListFile(exported);
    EXPECT_FALSE(latin.utf8);
    // The path given was relative, but the folder is kept as an absolute one.
    EXPECT_EQ(latin.folder, (directory.path() / fs::u8path("Zoë")).u8string());
    fs::remove(exported);
    EXPECT_EQ(play(latin), 0) << err.str();
    EXPECT_EQ(readFile(player / "acronyms.txt"), "EUR,Euro \x80\nUSD,US-Dollar\n");
    EXPECT_EQ(readFile(player / "acronyms.txt.bak"), own);

    // The player's own list opened with itself: no backup of itself.
    const OpenedFile itself = openListFile(player / "acronyms.txt");
    EXPECT_EQ(itself.readAs, ReadAs::List);
    // Were the list backed up here, its copy would overwrite the backup and the MTU list, saved
    // one step earlier, would be lost.
    EXPECT_EQ(play(itself), 0);
    EXPECT_EQ(readFile(player / "acronyms.txt.bak"), own);

    // A deck opened directly, and then a list changed after it was read: backed up as use has it
    // (a deck is not), and the bytes read are what is played.
    EXPECT_EQ(play(openListFile(decks / "countries.txt")), 0);
    EXPECT_EQ(readFile(player / "acronyms.txt.bak"), "EUR,Euro \x80\nUSD,US-Dollar\n");
    writeFile("unit3.txt", "CPU,Central Processing Unit\n");
    const OpenedFile changing = openListFile("unit3.txt");
    // The new text has no comma and so no question: had the file been read again, the list checked
    // below would differ.
    writeFile("unit3.txt", "changed\n");
    EXPECT_EQ(play(changing), 0);
    EXPECT_EQ(readFile(player / "acronyms.txt"), "CPU,Central Processing Unit\n");
    // The list replaced this time was the countries deck, which is not backed up, so the backup
    // still holds the EUR list from the step before.
    EXPECT_EQ(readFile(player / "acronyms.txt.bak"), "EUR,Euro \x80\nUSD,US-Dollar\n");
}
