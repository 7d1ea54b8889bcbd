#pragma once

#include "content/list_import.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A file given to the launcher to play with (opened from a file manager, or dropped on the game's
// icon): read once, whole, with the list tool's own check and import, so that what the player is
// shown is what is played, whatever becomes of the file afterwards.

// Larger than any list or export a player has (a 10,000-row export of long definitions is a few
// megabytes): a bigger file is refused by its size, before it is read.
inline constexpr std::uintmax_t largestListFile = 16 * 1024 * 1024;

// How a file was read. A question list is played as it is; an export is imported first.
enum class ReadAs { Nothing, List, Export };

// One thing that check or import says about a line or a row, in their words: `where` is
// "NAME:LINE: " or "NAME: row N: " (UTF-8), `what` the message, which quotes the file's own text as
// it stands there (so it is in the file's encoding).
struct FileFinding {
    std::string where;
    std::string what;
};

struct OpenedFile {
    std::filesystem::path path;
    std::string name;    // the file's name without its folder, UTF-8
    std::string folder;  // UTF-8
    std::string refusal; // why the file cannot be read as a list or an export; empty when it was
    ReadAs readAs = ReadAs::Nothing;
    ExportFormat format = ExportFormat::Csv; // of an export
    HeaderRow header = HeaderRow::Detect;    // of an export: as import's --header or --no-header
    bool headerSkipped = false;              // of an export: its first row named the columns
    std::vector<std::string> firstRow;       // of an export: its first row with text, as read
    bool utf8 = true;                        // the file is UTF-8 (else shown as Windows-1252)
    std::string bytes;                       // the file as it was read, once
    std::string questions;                   // the list that is played: the file, or the import's
    std::size_t questionCount = 0;
    std::string summary;               // check's or import's last line
    std::vector<FileFinding> findings; // what is left out or cannot be answered, by line or row
    std::string command;               // the starquill-list command that lists them all, for a shell
};

// Reads the file at `path` and decides, by isExportFile, whether it is a list or an export. Refused,
// with nothing read or kept: a missing file, a folder or anything else that is no plain file, one
// larger than largestListFile, one that cannot be read, an empty one, and one that is no text (it
// holds a NUL byte, as pictures and programs do; UTF-16 text is named as such).
OpenedFile openListFile(const std::filesystem::path& path);

// Reads an export again from the bytes kept, with its first row taken as `header` says; nothing
// for a list.
void readExportWithHeader(OpenedFile& file, HeaderRow header);

// True when the export's first row may be told to be the header or a question (the window's H).
bool hasFirstRowChoice(const OpenedFile& file);
