#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Turns the export of a flash-card app or a spreadsheet into a question list the game reads.

// Tab-separated exports (of flash-card apps), comma-separated ones (of spreadsheets) and the
// semicolon-separated "CSV" that spreadsheets write wherever the decimal mark is a comma. All are
// read with RFC 4180's quoting: a field in double quotes may hold the delimiter, line breaks and
// doubled quotes.
enum class ExportFormat { Csv, Tsv, SemicolonCsv };

// "tab", "comma" or "semicolon", as in "read as tab-separated".
const char* separatorName(ExportFormat format);

// Whether the first row names the columns instead of holding a question.
enum class HeaderRow {
    Detect, // a header when both of its first two fields are column names (see isColumnName)
    Always,
    Never,
};

struct ImportOptions {
    ExportFormat format = ExportFormat::Csv;
    HeaderRow header = HeaderRow::Detect;
    bool swap = false; // the full name stands in the first column, the acronym in the second
};

// What the import says about one row: a note when the row still became a question, otherwise
// the reason it was left out.
struct RowNote {
    std::size_t rowNumber = 0; // counted from 1 as a spreadsheet does: header and blank rows too
    bool leftOut = false;
    std::string message;
};

struct ImportResult {
    std::string list;          // "ACRONYM,Full name" lines, each ended by a line feed
    std::size_t questions = 0; // lines of `list`, each a question of its own
    std::size_t rows = 0;      // rows of the export, counted as rowNumber is
    std::size_t leftOut = 0;   // rows that did not become a question
    bool headerSkipped = false;
    std::vector<RowNote> notes;            // in the order of the rows
    std::vector<std::size_t> questionRows; // the row of each line of `list`
    std::vector<std::string> firstRow;     // the fields of the first row with text, header or not
};

// The separator a file's name and its first line with text (by isBlankLine's rule) suggest. Only
// what stands outside double-quoted fields counts, and a byte-order mark at the start is skipped:
// - ".tsv" and ".tab" are tab-separated, whatever they hold;
// - any other name but ".csv" is tab-separated when that line holds a tab;
// - otherwise the first comma or semicolon on that line is the separator (so a ".csv" with
//   semicolons and no comma is semicolon-separated, and "PI;3,14" is too);
// - a line with none of them is comma-separated.
ExportFormat guessExportFormat(std::string_view fileName, std::string_view bytes);

// Whether a file is an export rather than a question list, by the same first line: a name that ends
// in ".csv", ".tsv" or ".tab" is an export; any other file is one when that line holds a tab, or a
// semicolon before any comma (a list's line is an acronym, a comma and its full name).
bool isExportFile(std::string_view fileName, std::string_view bytes);

// The import's last line: "4 questions from 6 rows read as tab-separated, the header row skipped,
// 1 row left out".
std::string formatImportSummary(const ImportResult& result, ExportFormat format);

// True for the names flash-card apps and spreadsheets give their two columns, in any letter case
// and with spaces around them: "term", "acronym", "abbreviation", "front", "question", "word",
// "definition", "full name", "meaning", "back", "answer", "expansion".
bool isColumnName(std::string_view field);

// Imports the export in `bytes`. Fields are trimmed of spaces; a line break inside a field becomes
// one space (noted); fields after the second are left out (noted at the first row where they hold
// text). A row is
// left out when it has only one field, an empty acronym or full name, an acronym holding a comma
// (the list's separator) or the acronym of an earlier row (the game would ask only one of them),
// and when the first row was taken as a header, a later row equal to it (that of a second export
// joined to the first) is left out too.
// Rows with no text at all are passed over without a word, as blank lines are. A byte-order mark
// at the start is skipped; one anywhere else is taken out of its field (noted). Read back through
// parseAcronyms, `list` holds exactly the questions imported.
ImportResult importExport(std::string_view bytes, const ImportOptions& options);
