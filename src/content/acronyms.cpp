#include "content/acronyms.hpp"

// Placeholder until the loader lands.
AcronymTable loadAcronyms(const std::string&) { return {}; }
std::string trim(const std::string& text) { return text; }
void toUpperAscii(std::string&) {}
const AcronymEntry& pickRandomEntry(const AcronymTable& acronyms) { return *acronyms.begin(); }
