/*
 * Feeds importExport with exported tables held in memory and compares the list text it makes and
 * its notes on rows with expected ones. The list is then read back through parseAcronyms or
 * checkAcronymList, so that import and game must agree on what a question is. Other tests cover
 * how guessExportFormat and isExportFile judge a file by its name and first line, and
 * pseudo-random bytes check that no unreadable line is ever written.
 */
#include "content/acronyms.hpp"
#include "content/list_check.hpp"
#include "content/list_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Compared by index, so order counts. leftOut is false for a row that was changed or remarked on
// but not dropped for that reason. One row can have both kinds: a repeated header with a
// byte-order mark gets a note for the mark and another for being left out.
struct ExpectedNote {
    std::size_t rowNumber;
    bool leftOut;
    std::string says; // a part of the message that matters to the player
};

// `list` is the complete expected text, each question ending in a line feed, and is empty when no
// row makes a question.
struct ImportCase {
    const char* what;
    std::string exportBytes;
    ImportOptions options;
    std::string list;
    std::vector<ExpectedNote> notes;
};

// The defaults look for a header and take the acronym from the first column. With `swap` the full
// name comes first.
ImportOptions csv(HeaderRow header = HeaderRow::Detect, bool swap = false)
{
    return {ExportFormat::Csv, header, swap};
}

ImportOptions tsv(HeaderRow header = HeaderRow::Detect, bool swap = false)
{
    return {ExportFormat::Tsv, header, swap};
}

} // namespace

// With Detect the first row is a header only if both its fields name a column: "Term,Definition"
// is skipped, while "Word,Microsoft Word" stays a question. A later row equal to the header is
// left out only when the first row was skipped as one; otherwise it is a question like any other.
TEST(ListImport, TurnsExportsIntoListsAndSaysWhichRowsItLeftOut)
{
    // Row numbers count blank rows and the header, but a line break inside quotes starts no new
    // row. In "A,Alpha\r \nB,\n" the lone \r ends row 1, the space is row 2, and B is row 3. A
    // quoted line break becomes one space together with the spaces around it. Byte-order marks are
    // removed until none is left: EF EF BB BF BB BF loses its inner mark, the rest closes up to EF
    // BB BF, and that goes too.
    const std::vector<ImportCase> cases = {
        {"a flash-card app's tab-separated export: header, CRLF, a comma in a full name, a tags column",
         "Term\tDefinition\tTags\r\nNTP\tNetwork Time Protocol\tnet\r\nCSV\tComma, Separated, "
         "Values\tformats\r\n",
         tsv(),
         "NTP,Network Time Protocol\nCSV,Comma, Separated, Values\n",
         {{2, false, "fields after the second"}}},
        {"CSV quoting: commas, doubled quotes and a line break inside quotes, tabs and spaces kept apart",
         "front,back\n"
         "\"TLS\",\"Transport Layer Security, formerly \"\"SSL\"\"\"\n"
         "\"SMTP\",\"Simple Mail  \r\n  Transfer Protocol\"\n"
         "  ip  ,\tInternet Protocol \n",
         csv(),
         "TLS,Transport Layer Security, formerly \"SSL\"\nSMTP,Simple Mail Transfer Protocol\nip,\tInternet "
         "Protocol\n",
         {{3, false, "line break in the full name"}}},
        {"a first row that is a question is no header",
         "CPU,Central Processing Unit\nRAM,Random Access Memory",
         csv(),
         "CPU,Central Processing Unit\nRAM,Random Access Memory\n",
         {}},
        {"a first row where only one field names a column is no header",
         "Word,Microsoft Word\nXLS,Excel Spreadsheet\n",
         csv(),
         "Word,Microsoft Word\nXLS,Excel Spreadsheet\n",
         {}},
        {"--no-header keeps a first row of column names as a question",
         "Term,Definition\nCPU,Central Processing Unit\n",
         csv(HeaderRow::Never),
         "Term,Definition\nCPU,Central Processing Unit\n",
         {}},
        {"--header skips a first row whatever it holds",
         "Acr,Long\nCPU,Central Processing Unit\n",
         csv(HeaderRow::Always),
         "CPU,Central Processing Unit\n",
         {}},
        {"swapped columns, with a byte-order mark before the header",
         "\xEF\xBB\xBF"
         "Definition\tTerm\nNetwork Time Protocol\tNTP\n",
         tsv(HeaderRow::Detect, true),
         "NTP,Network Time Protocol\n",
         {}},
        {"rows ended by a lone carriage return, the last one too, a blank one counted",
         "CPU,Central Processing Unit\r\r\"A,B\",x\rRAM,Random Access Memory\r",
         csv(),
         "CPU,Central Processing Unit\nRAM,Random Access Memory\n",
         {{3, true, "holds a comma"}}},
        {"a byte-order mark past the start is no acronym, and is noted on its row",
         "\n\xEF\xBB\xBF\tP",
         tsv(HeaderRow::Never),
         "",
         {{2, false, "byte-order mark"}, {2, true, "acronym is empty"}}},
        {"two exports joined: the second one's mark leaves its first acronym as typed, and only its row is "
         "noted",
         "NTP\tNetwork Time Protocol\n\xEF\xBB\xBF"
         "DNS\tDomain Name System\nRAM\tRandom Access Memory\n",
         tsv(),
         "NTP,Network Time Protocol\nDNS,Domain Name System\nRAM,Random Access Memory\n",
         {{2, false, "byte-order mark"}}},
        {"two exports with headers joined: the second one's header row, mark and all, is left out",
         "\xEF\xBB\xBFTerm\tDefinition\nNTP\tNetwork Time Protocol\n"
         "\xEF\xBB\xBFTerm\tDefinition\nDNS\tDomain Name System\n",
         tsv(),
         "NTP,Network Time Protocol\nDNS,Domain Name System\n",
         {{3, false, "byte-order mark"}, {3, true, "the header row again"}}},
        {"--header: a later row equal to the skipped first one is left out as well",
         "Acr,Long\nCPU,Central Processing Unit\nAcr,Long\n",
         csv(HeaderRow::Always),
         "CPU,Central Processing Unit\n",
         {{3, true, "the header row again"}}},
        {"a later row that shares only its first field with the header is a question",
         "Term\tDefinition\nNTP\tNetwork Time Protocol\nTerm\tTrusted Execution Region Module\n",
         tsv(),
         "NTP,Network Time Protocol\nTerm,Trusted Execution Region Module\n",
         {}},
        {"a row that looks like a header, when the first row was none, is a question",
         "CPU,Central Processing Unit\nTerm,Definition\n",
         csv(),
         "CPU,Central Processing Unit\nTerm,Definition\n",
         {}},
        {"rows ended by a lone carriage return, the last one by a line feed",
         "A,Alpha\rB,Bravo\rC,Charlie\n",
         csv(),
         "A,Alpha\nB,Bravo\nC,Charlie\n",
         {}},
        {"a mark that forms once an inner one is taken out goes too, inside quotes as well",
         "IP,\"Internet \xEF\xEF\xBB\xBF\xBB\xBFProtocol\"\n",
         csv(),
         "IP,Internet Protocol\n",
         {{1, false, "byte-order mark"}}},
        {"quotes in a tab-separated export, around a tab and a line feed",
         "\"DNS\"\t\"Domain\tName\nSystem\"\n",
         tsv(),
         "DNS,Domain\tName System\n",
         {{1, false, "line break in the full name"}}},
        {"rows that make no question, numbered as a spreadsheet numbers them",
         "term,definition\n"                        // 1: header
         "\"A,B\",Alpha Bravo\n"                    // 2: a comma in the acronym
         "\n"                                       // 3: blank, passed over without a word
         "  ,No Acronym\r\n"                        // 4
         "DNS,   \r\n"                              // 5
         ",,\n"                                     // 6: no text at all, passed over without a word
         "Lonely\n"                                 // 7: one field
         "\"MTU\",\"Maximum\nTransmission Unit\"\n" // 8: one row, over two lines
         "mtu,Again\n"                              // 9: the same acronym in another case
         "OK,Still Read\n",                         // 10
         csv(),
         "MTU,Maximum Transmission Unit\nOK,Still Read\n",
         {{2, true, "\"A,B\" holds a comma"},
          {4, true, "acronym is empty"},
          {5, true, "full name is empty"},
          {7, true, "only one field"},
          {8, false, "line break in the full name"},
          {9, true, "is on row 8 already"}}},
        {"nothing but a header and blank rows", "Term\tDefinition\r\n\r\n\t\r\n", tsv(), "", {}},
        {"a carriage return, spaces and a line feed end two lines, not one pair",
         "A,Alpha\r \nB,\n",
         csv(),
         "A,Alpha\n",
         {{3, true, "the full name is empty"}}},
        {"a line of tabs and spaces is blank in a comma-separated export too",
         "\t \t\r\nTerm,Definition\r\n \t\r\nDNS,\r\n",
         csv(),
         "",
         {{4, true, "the full name is empty"}}},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportResult result = importExport(c.exportBytes, c.options);
        EXPECT_EQ(result.list, c.list);
        // Ends the test on a different count, because the loop below indexes result.notes by the
        // expected notes.
        ASSERT_EQ(result.notes.size(), c.notes.size());
        std::size_t leftOut = 0;
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            EXPECT_EQ(result.notes[i].rowNumber, c.notes[i].rowNumber) << result.notes[i].message;
            EXPECT_EQ(result.notes[i].leftOut, c.notes[i].leftOut) << result.notes[i].message;
            EXPECT_NE(result.notes[i].message.find(c.notes[i].says), std::string::npos)
                << result.notes[i].message;
            // Only notes that drop a row count. The case numbered like a spreadsheet has six
            // notes, of which row 8 keeps its question, so leftOut must be 5. Blank rows are
            // dropped without a note and are not counted.
            leftOut += c.notes[i].leftOut ? 1u : 0u;
        }
        EXPECT_EQ(result.leftOut, leftOut);
        // The game reads back exactly the questions imported, one a line, none lost or merged.
        const AcronymTable table = parseAcronyms(result.list);
        // parseAcronyms merges acronyms that differ only in case, so the table would be smaller
        // than the count if the import had let a repeat through.
        EXPECT_EQ(table.size(), result.questions);
        // One line feed for each question, the last included. A line break left in a full name
        // would make this count too high.
        EXPECT_EQ(static_cast<std::size_t>(std::count(result.list.begin(), result.list.end(), '\n')),
                  result.questions);
    }
}

// A .tsv or .tab ending settles on tabs whatever the text holds. A .csv ending leaves comma or
// semicolon, whichever comes first outside quotes, so "PI;3,14159" is semicolon-separated. Under
// other names a tab outside quotes on the first line with text wins, even after a comma, and then
// the same rule applies. A quote in the middle of a field, as in 3.5" disk, opens no quoting, and
// a byte-order mark at the start is passed over.
TEST(ListImport, TellsTheSeparatorByNameThenFirstLineOutsideQuotes)
{
    const auto tab = ExportFormat::Tsv;
    const auto comma = ExportFormat::Csv;
    const auto semicolon = ExportFormat::SemicolonCsv;
    // clang-format off
    const struct {
        // Only the ending matters, in either case of letters.
        const char* fileName;
        const char* bytes;
        ExportFormat separator;
        // False just where the separator is a comma and the name does not end in .csv, for such a
        // file looks the same as a question list.
        bool isExport; // rather than a question list
    } cases[] = {
        {"cards.tsv",    "a,b\n",                                  tab,       true},
        {"CARDS.TAB",    "a;b\n",                                  tab,       true},
        {"sheet.CSV",    "a\tb\n",                                 comma,     true},
        {"export.txt",   "a\tb\nc,d\n",                            tab,       true},
        {"export.txt",   "a,b\nc\td\n",                            comma,     false},
        {"export",       "",                                       comma,     false},
        // A spreadsheet where the decimal mark is a comma: its "CSV" is semicolon-separated.
        {"Wörter.csv",   "Begriff;Erklärung\nEUR;Euro € – “Währung”\n", semicolon, true},
        {"zahlen.csv",   "PI;3,14159\n",                           semicolon, true},
        {"sheet.csv",    "CPU,Central Processing Unit; the chip\n", comma,     true},
        {"quoted.csv",   "\"A,B\";\"x, y\"\nC;d\n",                  semicolon, true},
        {"quoted.csv",   "\"A;B\",\"x; y\"\n",                       comma,     true},
        {"doubled.csv",  "\"say \"\"a,b\"\"\";c\n",                   semicolon, true},
        {"inch.csv",     "3.5\" disk;Diskette\n",                   semicolon, true},
        {"break.csv",    "\"two\nlines,\";x\n",                      semicolon, true},
        {"marked.csv",   "\xEF\xBB\xBF;Term\n",                      semicolon, true},
        {"blank.csv",    "\r\n  \r\nA;B\n",                           semicolon, true},
        // A tab-separated export under another name, as flash-card apps save "plain text".
        {"deck.txt",     "NTP\tNetwork Time Protocol, RFC 5905\n",  tab,       true},
        {"deck.txt",     "\"a\tb\",c\n",                             comma,     false},
        {"deck.txt",     "a,\"b\",\"c\td\"\n",                         comma,     false},
        {"deck.txt",     "a;\"b\tc\"\n",                              semicolon, true},
        // A first line of a tab alone is blank, as check and the game read it; a tab on the first
        // line with text counts wherever it stands.
        {"unit3.txt",    "\t\nA,Alpha\nB,Beta\n",                    comma,     false},
        {"unit3.txt",    " \t \r\n\tA\tAlpha\n",                     tab,       true},
        {"unit3.txt",    "CPU,Central Processing Unit\n",          comma,     false},
        {"unit3.txt",    "Begriff;Erklärung\n",                    semicolon, true},
        {"unit3.txt",    "A;B,Alpha Beta\n",                       semicolon, true},
        {"unit3.txt",    "ABC,Alpha; Beta\n",                      comma,     false},
        {"words",        "just words\n",                           comma,     false},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Several rows share a file name, so the trace needs the bytes as well to tell them apart.
        SCOPED_TRACE(std::string(c.fileName) + ": " + c.bytes);
        EXPECT_EQ(guessExportFormat(c.fileName, c.bytes), c.separator);
        EXPECT_EQ(isExportFile(c.fileName, c.bytes), c.isExport);
    }
}

TEST(ListImport, ASemicolonExportGivesItsQuestionsAndTheirRows)
{
    // As a German spreadsheet saves it: no header that the import knows, commas in the text.
    const std::string bytes = "Begriff;Erklärung\r\nEUR;Euro € – “Währung”\r\n\"A,B\";x\r\nPI;3,14159\r\n";
    // Detect does not know these German column names, so the first row comes out as a question.
    const ImportResult result = importExport(bytes, {ExportFormat::SemicolonCsv, HeaderRow::Detect, false});
    // The first comma of each line is now the separator. "PI;3,14159" becomes "PI,3,14159", which
    // the game splits into PI and "3,14159", so the decimal comma survives.
    EXPECT_EQ(result.list, "Begriff,Erklärung\nEUR,Euro € – “Währung”\nPI,3,14159\n");
    // The source row of each question, in list order. Row 3 is missing because its acronym "A,B"
    // holds a comma.
    EXPECT_EQ(result.questionRows, (std::vector<std::size_t>{1, 2, 4}));
    // The first row's fields are handed back even though it was not taken for a header.
    EXPECT_EQ(result.firstRow, (std::vector<std::string>{"Begriff", "Erklärung"}));
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(result.notes[0].rowNumber, 3u);
    EXPECT_EQ(formatImportSummary(result, ExportFormat::SemicolonCsv),
              "3 questions from 4 rows read as semicolon-separated, 1 row left out");

    // The same bytes with the header forced: 2 questions, 1 header and 1 row left out make up the
    // 4 rows.
    const ImportResult withHeader =
        importExport(bytes, {ExportFormat::SemicolonCsv, HeaderRow::Always, false});
    EXPECT_EQ(withHeader.list, "EUR,Euro € – “Währung”\nPI,3,14159\n");
    // Skipping the row does not empty firstRow, so a caller can still show what was skipped.
    EXPECT_EQ(withHeader.firstRow, result.firstRow);
    EXPECT_EQ(formatImportSummary(withHeader, ExportFormat::SemicolonCsv),
              "2 questions from 4 rows read as semicolon-separated, the header row skipped, 1 row left out");
}

TEST(ListImport, WritesOnlyLinesTheGameReadsAsQuestionsWhateverTheBytes)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        // Bytes of every value, with more of the delimiters, quotes and line ends than chance gives.
        std::string bytes;
        unsigned state = seed;
        for (int i = 0; i < 4000; ++i) {
            // Unsigned arithmetic wraps around, so a seed gives the same bytes on every run and a
            // failure can be repeated from the seed in the trace. Seed 1 gives 1103527590 as its
            // first state, and from it the draw 198.
            state = state * 1103515245u + 12345u;
            const unsigned draw = (state >> 16) & 0xFF;
            const char special[] = {',', '\t', '"', '\n', '\r', ' '};
            // Draws below 60 pick from the six special bytes, ten draws for each, which makes them
            // about 23 in 100. Draw 7 gives 7 % 6 = 1, a tab; draw 198 stands for itself, byte
            // 0xC6.
            bytes += draw < 60 ? special[draw % 6] : static_cast<char>(draw);
        }
        // The same bytes are read under each format, as a wrong guess or a forced format could do.
        for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Tsv, ExportFormat::SemicolonCsv}) {
            const ImportResult result = importExport(bytes, {format, HeaderRow::Detect, false});
            const ListReport report = checkAcronymList(result.list);
            // The check must find as many questions as the import claims, so none is merged with
            // another or lost on the way.
            EXPECT_EQ(report.questions, result.questions);
            // A line passed over would be one the import wrote but the game cannot use. Findings
            // about UTF-8 or untypeable characters are not tested here, since such bytes may pass
            // into the list.
            EXPECT_EQ(report.passedOver, 0u);
            // Each question must have its source row, or a caller pairing the two by position
            // would point at the wrong row.
            EXPECT_EQ(result.questionRows.size(), result.questions);
        }
    }
}
