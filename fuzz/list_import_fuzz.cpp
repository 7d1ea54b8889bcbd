// Feeds arbitrary bytes to the import of starquill-list, in the format, header mode and column
// order that the input's first byte chooses, and checks what its users rely on: the list it writes
// holds exactly the questions it counts, every line of it a question as the game reads it, and its
// counts and notes agree with each other and with the rows of the export.

#include "content/acronyms.hpp"
#include "content/list_import.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void broken(const char* promise, const ImportOptions& options)
{
    std::fprintf(stderr, "Broken promise: %s (%s-separated, header mode %d%s)\n", promise,
                 separatorName(options.format), static_cast<int>(options.header),
                 options.swap ? ", swapped" : "");
    std::abort();
}

// The lines of an export, as the file's own line numbers count them: a CR, an LF or a CRLF pair
// ends one, and a last line without an end counts when it holds more than spaces, which the import
// passes over.
std::size_t linesOf(std::string_view bytes)
{
    skipByteOrderMark(bytes);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\n' || (bytes[at] == '\r' && (at + 1 == bytes.size() || bytes[at + 1] != '\n')))
            ++lines;
    }
    const std::size_t lastEnd = bytes.find_last_of("\r\n");
    const std::string_view last = lastEnd == std::string_view::npos ? bytes : bytes.substr(lastEnd + 1);
    return lines + (last.find_first_not_of(' ') == std::string_view::npos ? 0 : 1);
}

void checkImport(std::string_view bytes, const ImportOptions& options)
{
    const ImportResult result = importExport(bytes, options);

    // The game skips a byte-order mark at the start of the list and merges repeated acronyms:
    // either would leave it fewer questions than the import said it wrote.
    if (parseAcronyms(result.list).size() != result.questions)
        broken("the game reads other questions from the list than the import counts", options);
    std::size_t lines = 0;
    bool passedOver = false;
    readAcronymLines(
        result.list, [&](std::size_t, std::string_view, std::string_view, std::string_view) { ++lines; },
        [&](std::size_t, PassedOver, std::string_view) { passedOver = true; });
    const auto lineFeeds = static_cast<std::size_t>(std::count(result.list.begin(), result.list.end(), '\n'));
    if (passedOver || lines != result.questions || lineFeeds != result.questions ||
        (!result.list.empty() && result.list.back() != '\n'))
        broken("the list holds a line that is no question, or not one a line", options);

    // Rows end at line breaks outside quotes, and a CRLF pair ends one.
    const auto lineBreaks = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n') +
                                                     std::count(bytes.begin(), bytes.end(), '\r'));
    if (result.rows > lineBreaks + 1)
        broken("more rows than the export has lines", options);
    if (bytes.find('"') == std::string_view::npos && result.rows != linesOf(bytes))
        broken("the rows of an export without quotes are not its lines", options);
    if (result.questions + result.leftOut + (result.headerSkipped ? 1 : 0) > result.rows)
        broken("questions, rows left out and the header add up to more than the rows", options);
    if (options.header == HeaderRow::Never && result.headerSkipped)
        broken("a header skipped where there is none", options);

    std::size_t leftOut = 0;
    std::size_t previousRow = 1;
    for (const RowNote& note : result.notes) {
        if (note.rowNumber < previousRow || note.rowNumber > result.rows || note.message.empty())
            broken("a note names no row of the export, out of order, or says nothing", options);
        previousRow = note.rowNumber;
        leftOut += note.leftOut ? 1 : 0;
    }
    if (leftOut != result.leftOut)
        broken("the rows left out are not those the notes name", options);

    // Each question's row is a row of the export, in the order of the list's lines.
    if (result.questionRows.size() != result.questions ||
        !std::is_sorted(result.questionRows.begin(), result.questionRows.end()) ||
        std::adjacent_find(result.questionRows.begin(), result.questionRows.end()) !=
            result.questionRows.end() ||
        (!result.questionRows.empty() &&
         (result.questionRows.front() < 1 || result.questionRows.back() > result.rows)))
        broken("a question's row is no row of the export, or not one a question", options);
}

} // namespace

// The input's first byte chooses one of the 18 ways to import, so that each input costs one import
// rather than all of them and a short run covers more exports; the rest of the input is the export.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned mode = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Whatever the bytes, the separator is told, and a .tsv is tab-separated.
    if (guessExportFormat("cards.tsv", bytes) != ExportFormat::Tsv || !isExportFile("sheet.csv", bytes))
        std::abort();
    guessExportFormat("cards.csv", bytes);
    isExportFile("cards.txt", bytes);
    constexpr ExportFormat formats[] = {ExportFormat::Csv, ExportFormat::Tsv, ExportFormat::SemicolonCsv};
    constexpr HeaderRow headers[] = {HeaderRow::Detect, HeaderRow::Always, HeaderRow::Never};
    checkImport(bytes, {formats[mode % 3], headers[mode / 3 % 3], mode / 9 % 2 == 1});
    return 0;
}
