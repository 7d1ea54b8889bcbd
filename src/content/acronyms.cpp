#include "content/acronyms.hpp"

#include <cassert>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {

// Editors on some systems save text with a UTF-8 byte-order mark; left in place it would become
// part of the first acronym and make that question impossible to answer.
const std::string byteOrderMark = "\xEF\xBB\xBF";

} // namespace

AcronymTable loadAcronyms(const std::string& path)
{
    AcronymTable acronyms;

    std::ifstream file(path);
    if (!file) {
        std::cerr << "Error: Unable to open file: " << path << std::endl;
        return acronyms;
    }

    std::string line;
    bool firstLine = true;
    while (std::getline(file, line)) {
        if (firstLine) {
            firstLine = false;
            if (line.compare(0, byteOrderMark.size(), byteOrderMark) == 0) {
                line.erase(0, byteOrderMark.size());
            }
        }
        // Streams on Linux hand over the carriage return of a CRLF line end; it belongs to the
        // line end, also on a last line that has no line feed after it.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }

        const std::string::size_type comma = line.find(',');
        if (comma == std::string::npos) {
            continue;
        }
        std::string acronym = trim(line.substr(0, comma));
        std::string fullName = trim(line.substr(comma + 1));
        // A field of nothing but spaces has no question or answer in it.
        if (acronym.empty() || fullName.empty()) {
            continue;
        }
        toUpperAscii(acronym);
        acronyms.insert_or_assign(std::move(acronym), std::move(fullName));
    }
    return acronyms;
}

std::string trim(const std::string& text)
{
    const std::string::size_type first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    const std::string::size_type last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

void toUpperAscii(std::string& text)
{
    // Done by hand rather than with toupper so that no locale can ever widen it beyond a to z.
    for (char& byte : text) {
        if (byte >= 'a' && byte <= 'z') {
            byte = static_cast<char>(byte - 'a' + 'A');
        }
    }
}

const AcronymEntry& pickRandomEntry(const AcronymTable& acronyms)
{
    assert(!acronyms.empty() && "the play screen never asks from an empty table");
    const unsigned int draw = static_cast<unsigned int>(std::rand());
    const std::size_t index = draw % acronyms.size();
    return *std::next(acronyms.begin(), static_cast<AcronymTable::difference_type>(index));
}
