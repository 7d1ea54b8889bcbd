/*
 * Turns a path into an OpenedFile in stages: the file system is asked about it first, then its
 * bytes are read once and looked at, and the bytes that pass go either to the list check or to the
 * export import. A reason found at any stage goes into `refusal` and ends the work with no bytes
 * kept. Both readers work from `file.bytes` and never go back to the disk, which lets an export be
 * imported again under another header choice. They fill the same fields, so that a caller can show
 * a list and an export alike.
 */
#include "list/opened_file.hpp"

#include "content/list_check.hpp"
#include "content/text_encoding.hpp"

#include "platform/system.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Counts in units of 1,048,576 bytes, rounded to one decimal: 16,777,216 bytes give "16.0 MB", and
// so does a file one byte larger. The buffer holds even the largest 64-bit size.
std::string megabytes(std::uintmax_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// Why the file at `path` is not one to read, before reading it; empty when it may be read.
std::string refusalBeforeReading(const fs::path& path)
{
    // The overloads that take an error code report a failure here instead of throwing.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Asked before `error`, because a missing file may set that too and would then get the
    // system's words instead of these.
    if (status.type() == fs::file_type::not_found)
        return "there is no such file";
    if (error)
        return "it cannot be read: " + error.message();
    if (fs::is_directory(status))
        return "it is a folder, not a file";
    if (!fs::is_regular_file(status))
        return "it is no plain file (a device or a pipe, say)";
    const std::uintmax_t size = fs::file_size(path, error);
    if (error)
        return "it cannot be read: " + error.message();
    // A file of exactly the limit is still read; only one more byte refuses it.
    if (size > largestListFile)
        return "it is " + megabytes(size) + ", larger than any list: Starquill reads files of " +
            megabytes(largestListFile) + " at most";
    return {};
}

// Why the bytes read are no text to play; empty when they are.
std::string refusalOfBytes(std::string_view bytes)
{
    // Comes before the search for NUL bytes: plain English in UTF-16 has a zero in every
    // character, and would be called a picture or a program.
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
        return "it is UTF-16 text, which Starquill does not read: save it as UTF-8";
    if (bytes.find('\0') != std::string_view::npos)
        return "it is not text: a picture, a program or other binary data";
    // Moves only this function's own view, so the file's bytes keep their mark. A file of nothing
    // but a mark then counts as empty.
    skipByteOrderMark(bytes);
    if (holdsOnlyBlankLines(bytes))
        return "it is empty";
    return {};
}

std::string lineWhere(const std::string& name, std::size_t line)
{
    return name + ":" + std::to_string(line) + ": ";
}

std::string rowWhere(const std::string& name, std::size_t row)
{
    return name + ": row " + std::to_string(row) + ": ";
}

// What the game leaves out of a list, or cannot have answered. The encoding is said once for the
// whole file, and a list without a question is said by its count.
bool isLeftOutOrUnanswerable(const Finding& finding)
{
    return finding.kind != FindingKind::NoQuestion && finding.kind != FindingKind::ByteOrderMark &&
        finding.kind != FindingKind::InvalidUtf8;
}

// A relative path is resolved against the current folder. If that fails, the path is used as it
// was given.
fs::path absolutePath(const fs::path& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute;
}

std::string absoluteText(const fs::path& path)
{
    return absolutePath(path).u8string();
}

void readList(OpenedFile& file)
{
    const ListReport report = checkAcronymList(file.bytes);
    file.questions = file.bytes;
    file.questionCount = report.questions;
    file.summary = formatSummary(report);
    // Findings are only added here, which is enough because a list is read once, into a fresh
    // OpenedFile.
    for (const Finding& finding : report.findings)
        if (isLeftOutOrUnanswerable(finding))
            file.findings.push_back({lineWhere(file.name, finding.lineNumber), finding.message});
    // The absolute path lets the command work from whatever folder the shell is in.
    file.command = "starquill-list check " + quotedForShell(absoluteText(file.path));
}

// May run more than once on the same file, so each field it fills is assigned afresh from the
// import's result.
void readExport(OpenedFile& file)
{
    const ImportResult result = importExport(file.bytes, {file.format, file.header, false});
    file.questions = result.list;
    file.questionCount = result.questions;
    file.headerSkipped = result.headerSkipped;
    file.firstRow = result.firstRow;
    file.summary = formatImportSummary(result, file.format);

    // The import's words on its rows, then check's on the questions it made, by their rows.
    struct RowFinding {
        // The row is kept as a number for sorting: as text, row 10 would come before row 2.
        std::size_t row;
        FileFinding finding;
    };
    std::vector<RowFinding> found;
    for (const RowNote& note : result.notes)
        found.push_back(
            {note.rowNumber,
             {rowWhere(file.name, note.rowNumber), (note.leftOut ? "" : "note: ") + note.message}});
    bool checkFound = false;
    for (const Finding& finding : checkAcronymList(result.list).findings) {
        if (!isLeftOutOrUnanswerable(finding) || finding.lineNumber == 0 ||
            finding.lineNumber > result.questionRows.size())
            continue;
        const std::size_t row = result.questionRows[finding.lineNumber - 1];
        found.push_back({row, {rowWhere(file.name, row), finding.message}});
        checkFound = true;
    }
    // Stable, so that within one row the import's notes stay ahead of check's findings, the order
    // in which they were added.
    std::stable_sort(found.begin(), found.end(),
                     [](const RowFinding& a, const RowFinding& b) { return a.row < b.row; });
    // Drops what an earlier reading under another header choice found.
    file.findings.clear();
    for (RowFinding& rowFinding : found)
        file.findings.push_back(std::move(rowFinding.finding));

    const char* headerOption = file.header == HeaderRow::Always ? "--header "
        : file.header == HeaderRow::Never                       ? "--no-header "
                                                                : "";
    file.command =
        std::string("starquill-list import ") + headerOption + quotedForShell(absoluteText(file.path));
    // Import alone would not show check's findings, so the command goes on to check the list it
    // wrote; && stops it there if the import fails.
    if (checkFound)
        file.command += " -o list.txt && starquill-list check list.txt";
}

} // namespace

OpenedFile openListFile(const fs::path& path)
{
    OpenedFile file;
    file.path = path;
    file.name = path.filename().u8string();
    // As a path, never through text: Windows would read the text in its ANSI code page.
    file.folder = absolutePath(path).parent_path().u8string();

    file.refusal = refusalBeforeReading(path);
    if (file.refusal.empty()) {
        if (const Failure failure = readWholeFile(path, file.bytes); !failure.empty())
            file.refusal = "it cannot be read: " + failure;
        else
            file.refusal = refusalOfBytes(file.bytes);
    }
    // `readAs` stays Nothing for a refused file, which makes the two functions below pass it over.
    if (!file.refusal.empty()) {
        file.bytes.clear();
        return file;
    }

    file.utf8 = isValidUtf8(file.bytes);
    if (isExportFile(file.name, file.bytes)) {
        file.readAs = ReadAs::Export;
        // Set before readExport, which hands the format to the import; `header` is still Detect at
        // this first reading.
        file.format = guessExportFormat(file.name, file.bytes);
        readExport(file);
    } else {
        file.readAs = ReadAs::List;
        readList(file);
    }
    return file;
}

void readExportWithHeader(OpenedFile& file, HeaderRow header)
{
    if (file.readAs != ReadAs::Export)
        return;
    file.header = header;
    readExport(file);
}

bool hasFirstRowChoice(const OpenedFile& file)
{
    return file.readAs == ReadAs::Export && !file.firstRow.empty();
}
