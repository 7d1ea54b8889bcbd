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

namespace {

// Adds each question line read to the table; a later line with the same acronym replaces the
// earlier one's full name. Lines passed over add nothing, and line numbers play no part.
struct QuestionAdder {
    AcronymTable& acronyms;

    void operator()(std::size_t, std::string_view acronymField, std::string_view fullName,
                    std::string_view) const
    {
        std::string acronym(acronymField);
        toUpperAscii(acronym);
        acronyms.insert_or_assign(std::move(acronym), std::string(fullName));
    }
    void operator()(std::size_t, PassedOver, std::string_view) const { }
};

} // namespace

AcronymTable parseAcronyms(std::string_view bytes)
{
    AcronymTable acronyms;
    const QuestionAdder add{acronyms};
    readAcronymList(bytes, add, add);
    return acronyms;
}

AcronymTable loadAcronyms(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "Error: Unable to open file: " << path << std::endl;
        return {};
    }

    // Lines are parsed as soon as their line feed has been read, so that even a long list passes
    // through the cache once and is never held whole. A read error part-way ends the reading, and
    // the lines read before it count.
    AcronymTable acronyms;
    const QuestionAdder add{acronyms};
    std::string pending; // lines read up to a line feed not read yet
    bool atStart = true;
    const auto readComplete = [&](std::string_view lines) {
        if (atStart)
            skipByteOrderMark(lines);
        atStart = false;
        readAcronymLines(lines, add, add);
    };
    char chunk[1 << 16];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        pending.append(chunk, static_cast<std::size_t>(file.gcount()));
        const std::string::size_type lastLineFeed = pending.rfind('\n');
        if (lastLineFeed == std::string::npos)
            continue;
        readComplete(std::string_view(pending.data(), lastLineFeed + 1));
        pending.erase(0, lastLineFeed + 1);
    }
    readComplete(pending);
    return acronyms;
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
