#include "content/list_import.hpp"

#include "content/acronyms.hpp"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& byte : lower) {
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<char>(byte - 'A' + 'a');
    }
    return lower;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && lowerAscii(text.substr(text.size() - suffix.size())) == suffix;
}

bool isLineBreak(char byte)
{
    return byte == '\n' || byte == '\r';
}

// A field's text on one line: each line break, with the spaces around it, becomes one space, and
// spaces at both ends go, as the game trims them. `joined` tells whether there was a break.
std::string oneLine(std::string_view field, bool& joined)
{
    joined = false;
    std::string text;
    text.reserve(field.size());
    std::size_t at = 0;
    while (at < field.size()) {
        if (!isLineBreak(field[at])) {
            text += field[at++];
            continue;
        }
        joined = true;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        while (at < field.size() && (isLineBreak(field[at]) || field[at] == ' '))
            ++at;
        text += ' ';
    }
    return std::string(trim(text));
}

// Takes every byte-order mark out of `field`, also one that only forms once an inner one has gone,
// and tells whether there was one. A mark past the export's first bytes (where two exports were
// joined, say) is no text: left in, it would make an acronym nobody can type, or, at the start of
// the list, one that the game skips with the mark.
bool dropByteOrderMarks(std::string& field)
{
    if (field.find(byteOrderMark) == std::string::npos)
        return false;
    std::string kept;
    kept.reserve(field.size());
    for (const char byte : field) {
        kept += byte;
        if (kept.size() >= byteOrderMark.size() &&
            std::string_view(kept).substr(kept.size() - byteOrderMark.size()) == byteOrderMark)
            kept.resize(kept.size() - byteOrderMark.size());
    }
    field = std::move(kept);
    return true;
}

// Only the space is trimmed from unquoted fields, as the game trims; libcsv's default would also
// take tabs, which are the delimiter of a tab-separated file and part of a field in any other.
int isSpace(unsigned char byte)
{
    return byte == ' ' ? 1 : 0;
}

struct Importer {
    const ImportOptions& options;
    ImportResult result;
    std::vector<std::string> fields;
    bool firstRow = true;
    int lastTerminator = -1;
    bool extraColumnsNoted = false;
    bool byteOrderMarkInRow = false;
    bool carriageReturnBeforeLineFeed = false; // of the line feed that ends the bytes parsed now
    // The header row, once the first row was taken as one: exports joined end to end bring theirs
    // along, and those are no questions either.
    std::optional<std::vector<std::string>> header;
    std::unordered_map<std::string, std::size_t> rowOfAcronym; // upper-cased acronym -> its row

    void note(bool leftOut, std::string message)
    {
        result.notes.push_back({result.rows, leftOut, std::move(message)});
        if (leftOut)
            ++result.leftOut;
    }

    // Called at every line end outside a quoted field, so that blank lines count as rows, as a
    // spreadsheet numbers them; the line feed of a CRLF pair ends no row of its own. libcsv passes
    // over the spaces of a line that holds nothing else, so only the byte before the line feed
    // tells a CRLF pair from a CR, spaces and an LF, which end two lines.
    void endRow(int terminator)
    {
        const bool crlf = fields.empty() && terminator == CSV_LF && lastTerminator == CSV_CR &&
            carriageReturnBeforeLineFeed;
        lastTerminator = terminator;
        if (crlf)
            return;
        ++result.rows;
        std::vector<std::string> row = std::move(fields);
        fields.clear();
        if (std::exchange(byteOrderMarkInRow, false))
            note(false, "a byte-order mark after the start of the export is left out");
        if (std::all_of(row.begin(), row.end(), [](const std::string& field) { return isBlankLine(field); }))
            return;

        const bool first = std::exchange(firstRow, false);
        if (first)
            result.firstRow = row;
        if (first && options.header != HeaderRow::Never) {
            const bool namesColumns = row.size() >= 2 && isColumnName(row[0]) && isColumnName(row[1]);
            if (options.header == HeaderRow::Always || namesColumns) {
                result.headerSkipped = true;
                header = std::move(row);
                return;
            }
        }
        if (header && row == *header) {
            note(true, "the header row again");
            return;
        }
        takeRow(row);
    }

    void takeRow(const std::vector<std::string>& row)
    {
        if (row.size() < 2) {
            note(true, "only one field, so no question and answer");
            return;
        }
        bool acronymJoined = false;
        bool fullNameJoined = false;
        const std::string acronym = oneLine(row[options.swap ? 1 : 0], acronymJoined);
        const std::string fullName = oneLine(row[options.swap ? 0 : 1], fullNameJoined);
        if (acronym.empty()) {
            note(true, "the acronym is empty");
            return;
        }
        if (fullName.empty()) {
            note(true, "the full name is empty");
            return;
        }
        if (acronym.find(',') != std::string::npos) {
            note(true,
                 "the acronym \"" + acronym + "\" holds a comma, which a list cannot hold in an acronym");
            return;
        }
        std::string key = acronym;
        toUpperAscii(key);
        const auto [earlier, isNew] = rowOfAcronym.try_emplace(std::move(key), result.rows);
        if (!isNew) {
            note(true,
                 "the acronym \"" + acronym + "\" is on row " + std::to_string(earlier->second) +
                     " already, and the game would ask only one of them");
            return;
        }

        if (acronymJoined)
            note(false, "a line break in the acronym is joined into one space");
        if (fullNameJoined)
            note(false, "a line break in the full name is joined into one space");
        // Exports often carry a third column, such as tags, on every row: said once is enough.
        const bool extra = std::any_of(row.begin() + 2, row.end(),
                                       [](const std::string& field) { return !trim(field).empty(); });
        if (extra && !extraColumnsNoted) {
            extraColumnsNoted = true;
            note(false, "the fields after the second are left out, on this row and every later one");
        }

        result.list += acronym;
        result.list += ',';
        result.list += fullName;
        result.list += '\n';
        result.questionRows.push_back(result.rows);
        ++result.questions;
    }
};

void onField(void* data, std::size_t size, void* importer)
{
    auto& self = *static_cast<Importer*>(importer);
    std::string& field = self.fields.emplace_back(static_cast<const char*>(data), size);
    if (dropByteOrderMarks(field))
        self.byteOrderMarkInRow = true;
}

void onRowEnd(int terminator, void* importer)
{
    static_cast<Importer*>(importer)->endRow(terminator);
}

} // namespace

namespace {

// What the first line of an export that holds more than spaces holds outside double-quoted
// fields. A quote opens a field only at its start, as libcsv reads one, so that a stray quote in
// the middle of a field (3.5" disk) hides no separator.
struct FirstLine {
    bool tab = false;
    char firstCommaOrSemicolon = 0; // 0 when it holds neither
};

FirstLine readFirstLine(std::string_view bytes)
{
    skipByteOrderMark(bytes);
    FirstLine line;
    bool hasText = false;
    bool fieldStart = true;
    bool quoted = false;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char byte = bytes[at];
        if (quoted) {
            if (byte == '"' && at + 1 < bytes.size() && bytes[at + 1] == '"')
                ++at;
            else if (byte == '"')
                quoted = false;
            continue;
        }
        if (isLineBreak(byte)) {
            if (hasText)
                break;
            // A blank line's tabs separate nothing.
            line = {};
            fieldStart = true;
            continue;
        }
        if (byte == ' ')
            continue;
        hasText = hasText || byte != '\t';
        if (byte == '\t' || byte == ',' || byte == ';') {
            line.tab = line.tab || byte == '\t';
            if (byte != '\t' && line.firstCommaOrSemicolon == 0)
                line.firstCommaOrSemicolon = byte;
            fieldStart = true;
            continue;
        }
        quoted = byte == '"' && fieldStart;
        fieldStart = false;
    }
    return line;
}

bool hasTabSeparatedName(std::string_view fileName)
{
    return endsWith(fileName, ".tsv") || endsWith(fileName, ".tab");
}

} // namespace

const char* separatorName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Csv: return "comma";
    case ExportFormat::Tsv: return "tab";
    case ExportFormat::SemicolonCsv: return "semicolon";
    }
    return "comma";
}

ExportFormat guessExportFormat(std::string_view fileName, std::string_view bytes)
{
    if (hasTabSeparatedName(fileName))
        return ExportFormat::Tsv;
    const FirstLine line = readFirstLine(bytes);
    if (line.tab && !endsWith(fileName, ".csv"))
        return ExportFormat::Tsv;
    return line.firstCommaOrSemicolon == ';' ? ExportFormat::SemicolonCsv : ExportFormat::Csv;
}

bool isExportFile(std::string_view fileName, std::string_view bytes)
{
    if (hasTabSeparatedName(fileName) || endsWith(fileName, ".csv"))
        return true;
    const FirstLine line = readFirstLine(bytes);
    return line.tab || line.firstCommaOrSemicolon == ';';
}

std::string formatImportSummary(const ImportResult& result, ExportFormat format)
{
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(result.questions, "question", "questions") + " from " + count(result.rows, "row", "rows") +
        " read as " + separatorName(format) + "-separated" +
        (result.headerSkipped ? ", the header row skipped" : "") + ", " +
        count(result.leftOut, "row", "rows") + " left out";
}

bool isColumnName(std::string_view field)
{
    static constexpr std::array<std::string_view, 12> names = {
        "term",       "acronym",   "abbreviation", "front", "question", "word",
        "definition", "full name", "meaning",      "back",  "answer",   "expansion",
    };
    const std::string name = lowerAscii(trim(field));
    return std::find(names.begin(), names.end(), name) != names.end();
}

ImportResult importExport(std::string_view bytes, const ImportOptions& options)
{
    skipByteOrderMark(bytes);

    csv_parser parser{};
    if (csv_init(&parser, CSV_REPALL_NL) != 0)
        throw std::bad_alloc();
    csv_set_space_func(&parser, isSpace);
    // libcsv grows a field's buffer by this many bytes at a time, 128 unless told: a field of a
    // megabyte would be copied thousands of times over. No field is longer than the export, so a
    // sixteenth of it keeps the growth to a few steps without holding much memory in reserve.
    csv_set_blk_size(&parser, std::max<std::size_t>(bytes.size() / 16, 4096));
    if (options.format == ExportFormat::Tsv)
        csv_set_delim(&parser, CSV_TAB);
    else if (options.format == ExportFormat::SemicolonCsv)
        csv_set_delim(&parser, ';');

    Importer importer{options, {}, {}, true, -1, false, false, false, {}, {}};
    // Parsed a line at a time, up to and with its line feed, so that a row that a line feed ends
    // knows the byte before it. Without the strict option libcsv takes any bytes; it stops early
    // only when a field needs more memory than it can have.
    bool complete = true;
    for (std::size_t start = 0; complete && start < bytes.size();) {
        const std::size_t lineFeed = bytes.find('\n', start);
        const std::size_t end = lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1;
        importer.carriageReturnBeforeLineFeed =
            lineFeed != std::string_view::npos && lineFeed > 0 && bytes[lineFeed - 1] == '\r';
        complete = csv_parse(&parser, bytes.data() + start, end - start, onField, onRowEnd, &importer) ==
            end - start;
        start = end;
    }
    if (complete)
        csv_fini(&parser, onField, onRowEnd, &importer);
    csv_free(&parser);
    if (!complete)
        throw std::bad_alloc();
    return std::move(importer.result);
}
