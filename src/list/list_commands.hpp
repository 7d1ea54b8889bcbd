#pragma once

#include "content/list_import.hpp"
#include "platform/system.hpp"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The commands of starquill-list. Each takes its paths and the streams to write to and returns the
// program's exit status: 0 when all is well, 1 when the list or the export has findings (or, for
// `use`, holds no question), 2 when a file cannot be read or written.

// The question list the installed game reads, as its launcher decides: acronyms.txt in the
// player's folder (playerFolder); nothing when the environment names none.
std::optional<std::filesystem::path> playerListPath(const PlayerEnvironment& environment);

// Checks the list in `file`, or with an empty `file` the installed game's list when there is one
// and else acronyms.txt in the working directory. Writes one "FILE:LINE: what is wrong" line a
// finding and then the summary to `out`; a file that cannot be read gives one line on `err`.
int checkList(const std::string& file, const PlayerEnvironment& environment, std::ostream& out,
              std::ostream& err);

struct ImportRequest {
    std::string file;   // the export
    std::string output; // the list to write; empty for `out`
    HeaderRow header = HeaderRow::Detect;
    bool swap = false;
    bool force = false; // replace an existing `output`
};

// Imports an export (tab-, comma- or semicolon-separated, as guessExportFormat tells) into a list. The rows
// it leaves out, its notes and a summary go to `err`, so that the list itself can go to `out`. An existing
// output is kept unless `force` is set; the list is written beside it first and then renamed into place, so
// that no half-written list is ever left. Exit status 1 when rows were left out (the list of the others is
// written all the same) or no row made a question (nothing written).
int importList(const ImportRequest& request, std::ostream& out, std::ostream& err);

// Makes the list in `file` the installed game's list, after printing the check's findings: the
// player's folder is made when missing, and the list found there is kept as acronyms.txt.bak
// (replacing an older one) before the new one is renamed into place. A list that holds no question
// changes nothing (status 1); nor does one that is the player's list already.
// `decksFolder` holds the installed decks (installedDecksFolder()), and the folder above it is the
// installed game's, which holds the game's own list and is never the player's. A list found in
// the player's folder that is byte for byte one of those decks or the game's own list is not
// backed up, since the install keeps it: the backup keeps the list before it, which may be the
// player's. (A portable copy's own list is backed up: an earlier copy's player may have edited it.)
int useList(const std::string& file, const std::filesystem::path& decksFolder,
            const PlayerEnvironment& environment, std::ostream& out, std::ostream& err);

// useList with the list's bytes, read already and named `file` in the messages: what is put in
// place is those bytes, whatever the file holds by now.
int useListBytes(const std::string& bytes, const std::string& file, const std::filesystem::path& decksFolder,
                 const PlayerEnvironment& environment, std::ostream& out, std::ostream& err);

// The decks installed with the game: lists of codes and names, one `NAME.txt` a deck in one
// folder, with SOURCES beside them, whose "Deck:" and "Asks:" lines say what each asks.
struct Deck {
    std::string name;
    std::string asks; // one line; empty when SOURCES does not say
    std::filesystem::path file;
};

// The installed decks' folder, found from this program's own place (as the game's launcher finds
// the game's files), so that a moved prefix still works.
std::filesystem::path installedDecksFolder();

// The decks in `folder`, by name; none when it cannot be read. A deck's name is a plain word of
// small letters, digits and inner hyphens.
std::vector<Deck> findDecks(const std::filesystem::path& folder);

// Lists the decks in `folder`: name, number of questions and what it asks, marking the one the
// installed game reads now. Status 2 when the folder holds no deck.
int listDecks(const std::filesystem::path& folder, const PlayerEnvironment& environment, std::ostream& out,
              std::ostream& err);

// useList with the deck `name` of the installed decks' `folder`. A name that is no deck there (paths
// included) is refused with status 2 and the names of the decks there are.
int useDeck(const std::string& name, const std::filesystem::path& folder,
            const PlayerEnvironment& environment, std::ostream& out, std::ostream& err);
