#include "content/acronyms.hpp"

#include <cassert>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

std::string_view trim(std::string_view text)
{
    const char* first = text.data();
    const char* end = first + text.size();
    while (first != end && *first == ' ')
        ++first;
    while (end != first && end[-1] == ' ')
        --end;
    return std::string_view(first, static_cast<std::size_t>(end - first));
}

AcronymTable parseAcronyms(std::string_view bytes)
{
    AcronymTable acronyms;
    readAcronymList(
        bytes,
        [&acronyms](std::size_t, std::string_view acronymField, std::string_view fullName, std::string_view) {
            std::string acronym(acronymField);
            toUpperAscii(acronym);
            acronyms.insert_or_assign(std::move(acronym), std::string(fullName));
        },
        [](std::size_t, PassedOver, std::string_view) {});
    return acronyms;
}

AcronymTable loadAcronyms(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "Error: Unable to open file: " << path << std::endl;
        return {};
    }
    // Read whole: a read error part-way ends the reading, and what was read before it counts.
    std::string bytes;
    char chunk[1 << 16];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    return parseAcronyms(bytes);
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
