#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// The question table: upper-cased, trimmed acronym -> trimmed full name, both kept as raw bytes.
using AcronymTable = std::unordered_map<std::string, std::string>;
using AcronymEntry = AcronymTable::value_type;

// Editors on some systems save text with a UTF-8 byte-order mark; left in place it would become
// part of the first acronym and make that question impossible to answer, so it is skipped.
inline constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Why a line that is not empty is no question.
enum class PassedOver {
    NoComma,           // nothing splits it into acronym and full name
    NothingAfterComma, // the first comma ends the line
    EmptyAcronym,      // only spaces, or nothing, before the first comma
    EmptyFullName,     // only spaces after the first comma
};

// `text` without the spaces (byte 32 only) at its start and end.
std::string_view trim(std::string_view text);

// The one rule of what a blank line is, for every reader of lists and exports (the game, check,
// import, the choice of list or export, the refusal of an empty file): a line that holds nothing
// but spaces, tabs and carriage returns, none of which anyone sees. A blank line is no question and
// is passed over without a word.
inline bool isBlankLine(std::string_view line)
{
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Whether `text` holds only blank lines, whatever ends them.
inline bool holdsOnlyBlankLines(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

inline bool startsWithByteOrderMark(std::string_view bytes)
{
    return bytes.substr(0, byteOrderMark.size()) == byteOrderMark;
}

// Drops a byte-order mark from the start of `bytes`, the start of a list.
inline void skipByteOrderMark(std::string_view& bytes)
{
    if (startsWithByteOrderMark(bytes))
        bytes.remove_prefix(byteOrderMark.size());
}

// Reads lines of a question list held in `bytes`, in the file's order, numbered from 1. Lines end
// at a line feed; a carriage return before it (or at the very end) belongs to the line end.
//   onQuestion(lineNumber, acronym, fullName, line): a question line, both fields trimmed of
//     spaces and never empty; the acronym is not yet upper-cased.
//   onPassedOver(lineNumber, reason, line): any other line that is not blank, as it stands.
// Blank lines (isBlankLine) call neither.
template <typename OnQuestion, typename OnPassedOver>
void readAcronymLines(std::string_view bytes, OnQuestion&& onQuestion, OnPassedOver&& onPassedOver)
{
    // Views are cut by position, without substr's range checks: every position used here was
    // found inside the view it cuts.
    for (std::size_t lineNumber = 1; !bytes.empty(); ++lineNumber) {
        const std::size_t lineFeed = bytes.find('\n');
        const std::size_t lineEnd = lineFeed == std::string_view::npos ? bytes.size() : lineFeed;
        std::string_view line(bytes.data(), lineEnd);
        bytes.remove_prefix(lineFeed == std::string_view::npos ? lineEnd : lineEnd + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (isBlankLine(line))
            continue;

        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) {
            onPassedOver(lineNumber, PassedOver::NoComma, line);
            continue;
        }
        if (comma + 1 == line.size()) {
            onPassedOver(lineNumber, PassedOver::NothingAfterComma, line);
            continue;
        }
        const std::string_view acronym = trim(std::string_view(line.data(), comma));
        const std::string_view fullName =
            trim(std::string_view(line.data() + comma + 1, line.size() - comma - 1));
        if (acronym.empty())
            onPassedOver(lineNumber, PassedOver::EmptyAcronym, line);
        else if (fullName.empty())
            onPassedOver(lineNumber, PassedOver::EmptyFullName, line);
        else
            onQuestion(lineNumber, acronym, fullName, line);
    }
}

// Reads a whole question list held in `bytes`, as readAcronymLines does, after skipping a
// byte-order mark at its very start.
template <typename OnQuestion, typename OnPassedOver>
void readAcronymList(std::string_view bytes, OnQuestion&& onQuestion, OnPassedOver&& onPassedOver)
{
    skipByteOrderMark(bytes);
    readAcronymLines(bytes, std::forward<OnQuestion>(onQuestion), std::forward<OnPassedOver>(onPassedOver));
}

// The table of the list in `bytes`: every question line, its acronym upper-cased; a later line
// with the same acronym replaces the earlier one. Lines that are no question are passed over.
AcronymTable parseAcronyms(std::string_view bytes);

// The table of the list in the file at `path`, the same as parseAcronyms gives for its bytes.
// A file that cannot be opened gives one line on standard error and an empty table.
AcronymTable loadAcronyms(const std::string& path);

// Upper-cases a to z in place, as toupper does in the "C" locale; every other byte stays.
void toUpperAscii(std::string& text);

// One entry of a non-empty table, chosen with exactly one call of rand().
const AcronymEntry& pickRandomEntry(const AcronymTable& acronyms);
