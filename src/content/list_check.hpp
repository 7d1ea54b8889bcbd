#pragma once

#include "content/acronyms.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What a check of a question list found on one line. Notes are allowed and say so; every other
// kind means the line is not a question the game can ask and have answered.
enum class FindingKind {
    NoComma,
    NothingAfterComma,
    EmptyAcronym,
    EmptyFullName,
    RepeatedAcronym, // a later line with the same acronym replaces this one's question
    Unanswerable,    // the answer of a mode holds a character that cannot be typed
    InvalidUtf8,     // the game shows such a line's text byte by byte, as Windows-1252
    NoQuestion,      // the whole list: the game refuses to start a game with it
    ByteOrderMark,   // a note: the game skips it
};

struct Finding {
    std::size_t lineNumber = 0; // 0 for a finding about the whole list
    FindingKind kind = FindingKind::NoComma;
    std::string message; // what is wrong, in words, without the file and line
};

struct ListReport {
    std::vector<Finding> findings; // in the order of the lines
    std::size_t questions = 0;     // entries of the table the game reads from this list
    std::size_t passedOver = 0;    // lines that are not empty and no question
    std::size_t unanswerable = 0;  // entries that cannot be answered in at least one mode
};

// Checks the list in `bytes` by the rules the game reads it with (readAcronymList).
ListReport checkAcronymList(std::string_view bytes);

// True when the report holds anything but notes.
bool hasProblems(const ListReport& report);

// "FILE:LINE: message", or "FILE: message" for a finding about the whole list.
std::string formatFinding(const std::string& fileName, const Finding& finding);

// "N questions, N lines passed over, N entries that cannot be answered".
std::string formatSummary(const ListReport& report);
