// Prints the question the game draws from the list at argv[1] as "ACRONYM,Full Name": the same
// table and the same pick as the play screen's, so that with rand() fixed (fixed_rand) it is the
// question the game shows.

#include "content/acronyms.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: starquill-drawn-question LIST\n";
        return 2;
    }
    const AcronymTable table = loadAcronyms(argv[1]);
    if (table.empty())
        return 1;
    const AcronymEntry& entry = pickRandomEntry(table);
    std::cout << entry.first << ',' << entry.second << '\n';
    return 0;
}
