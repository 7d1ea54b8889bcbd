#pragma once

#include <string>
#include <unordered_map>

// The question table: upper-cased, trimmed acronym -> trimmed full name, both kept as raw bytes.
using AcronymTable = std::unordered_map<std::string, std::string>;
using AcronymEntry = AcronymTable::value_type;

// Reads "acronym, full name" lines from the file at `path`. Malformed lines are passed over
// silently; a file that cannot be opened gives one line on standard error and an empty table.
AcronymTable loadAcronyms(const std::string& path);

// `text` without the spaces (byte 32 only) at its start and end.
std::string trim(const std::string& text);

// Upper-cases a to z in place, as toupper does in the "C" locale; every other byte stays.
void toUpperAscii(std::string& text);

// One entry of a non-empty table, chosen with exactly one call of rand().
const AcronymEntry& pickRandomEntry(const AcronymTable& acronyms);
