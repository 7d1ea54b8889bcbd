/*
 * Checks, imports, lists and installs question lists, working on whole files held in memory and
 * reporting through the two streams and the exit status. Installing narrows to one path: useDeck
 * turns a deck's name into a file, useList reads it, and useListBytes checks the bytes, backs up
 * the player's list where needed and replaces it. No state is kept between calls, so the player's
 * folder and the installed decks are looked up afresh. A Failure is empty on success and holds the
 * reason otherwise, which is why the tests for errors read `!failure.empty()`.
 */
#include "list/list_commands.hpp"

#include "content/list_check.hpp"

#include "platform/system.hpp"

#include <algorithm>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* programName = "starquill-list";

// Starts a message of this program's on `err` with its name, as "starquill-list: ".
std::ostream& withProgramName(std::ostream& err)
{
    return err << programName << ": ";
}

// Reads the file a command was given, whole, or says on `err` why it cannot.
bool readInput(const std::string& file, std::string& bytes, std::ostream& err)
{
    // Paths reach the commands as UTF-8 text, so they go through u8path here and come back through
    // u8string in messages.
    const Failure failure = readWholeFile(fs::u8path(file), bytes);
    if (!failure.empty())
        withProgramName(err) << "cannot read " << file << ": " << failure << '\n';
    return failure.empty();
}

// Checks the list in `bytes` and writes its findings, then its summary, to `out`.
ListReport checkAndReport(const std::string& fileName, std::string_view bytes, std::ostream& out)
{
    // The bytes alone are judged, and `fileName` serves only to label the findings. The report is
    // returned because callers ask different things of it: checkList whether it has problems,
    // useListBytes whether it holds a question.
    ListReport report = checkAcronymList(bytes);
    for (const Finding& finding : report.findings)
        out << formatFinding(fileName, finding) << '\n';
    out << formatSummary(report) << '\n';
    return report;
}

// Also true for a link that leads nowhere: a name taken all the same.
bool nameIsTaken(const fs::path& path)
{
    // The error_code overload keeps a failed lookup from throwing.
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Accepts "net" and "tcp-ip2", and refuses "", "-net", "net-", "Net" and anything with a dot or
// slash.
bool isDeckName(const std::string& name)
{
    // Explicit ranges keep the answer independent of the locale and of whether char is signed.
    const auto plain = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    // The test for an empty name must come first, as front() and back() have no meaning on an
    // empty string.
    return !name.empty() && plain(name.front()) && plain(name.back()) &&
        std::all_of(name.begin(), name.end(), [&](char c) { return plain(c) || c == '-'; });
}

// Deck name -> its "Asks:" line, from the SOURCES file of a decks' folder.
std::map<std::string, std::string> deckDescriptions(const fs::path& folder)
{
    std::map<std::string, std::string> asks;
    std::string bytes;
    // SOURCES is optional: without it the decks are still found, with nothing said of what they
    // ask.
    if (!readWholeFile(folder / "SOURCES", bytes).empty())
        return asks;
    std::istringstream lines(bytes);
    std::string line;
    // Carried from line to line, so an "Asks:" line belongs to the nearest "Deck:" line above it.
    // One that comes before the first "Deck:" line is ignored, and a second one for the same deck
    // replaces the first.
    std::string deck;
    while (std::getline(lines, line)) {
        // rfind with position 0 matches at the start of the line only. Both prefixes are six
        // characters long, so substr(6) turns "Deck: net" into "net".
        if (line.rfind("Deck: ", 0) == 0)
            deck = line.substr(6);
        else if (line.rfind("Asks: ", 0) == 0 && !deck.empty())
            asks[deck] = line.substr(6);
    }
    return asks;
}

std::string deckNames(const std::vector<Deck>& decks)
{
    std::string names;
    for (const Deck& deck : decks)
        names += (names.empty() ? "" : ", ") + deck.name;
    return names.empty() ? std::string("(none)") : names;
}

// What the player's list `bytes` in `list` is among the lists installed with the game, in words
// ("the deck NAME", "the game's own list"); empty when it is none of them. A portable copy's own
// list counts as none: an earlier copy's player worked on that very file, which may be the list
// the player's was copied from, and a newer copy unpacked over it replaces it.
std::string installedListDescription(const std::string& bytes, const fs::path& list,
                                     const fs::path& decksFolder, const PlayerEnvironment& environment)
{
    // A file that is the player's list itself, reached by another path, does not count: its bytes
    // would match, but there would be no second copy to rely on when the backup is skipped. When
    // identity cannot be told, the bytes decide, and a file that cannot be read is no copy.
    const auto isAnotherCopy = [&](const fs::path& file) {
        std::error_code error;
        std::string installed;
        return !fs::equivalent(file, list, error) && readWholeFile(file, installed).empty() &&
            installed == bytes;
    };
    // Decks are tried first, so a list that equals both a deck and the game's own list is
    // described as the deck.
    for (const Deck& deck : findDecks(decksFolder))
        if (isAnotherCopy(deck.file))
            return "the deck " + deck.name;
    if (environment.portableFolder.empty() && isAnotherCopy(decksFolder.parent_path() / "acronyms.txt"))
        return "the game's own list";
    return {};
}

} // namespace

std::optional<fs::path> playerListPath(const PlayerEnvironment& environment)
{
    const std::optional<fs::path> folder = playerFolder(environment);
    if (!folder)
        return std::nullopt;
    // This only builds the path. Neither the folder nor the file need exist, so callers test for
    // them.
    return *folder / "acronyms.txt";
}

int checkList(const std::string& file, const PlayerEnvironment& environment, std::ostream& out,
              std::ostream& err)
{
    std::string fileName = file;
    if (fileName.empty()) {
        const std::optional<fs::path> playersList = playerListPath(environment);
        // Asks whether the name is taken, not whether the file can be read: a player's list that
        // is unreadable or a broken link then ends in an error below, instead of another list
        // being checked in its place.
        if (playersList && nameIsTaken(*playersList)) {
            fileName = playersList->u8string();
            out << "Checking " << fileName << ", the list the installed game reads\n";
        } else {
            fileName = "acronyms.txt";
            out << "Checking acronyms.txt in this folder: the installed game has no list "
                << (playersList ? "at " + playersList->u8string() : "(" + missingPlayerFolderReason() + ")")
                << '\n';
        }
    }

    std::string bytes;
    if (!readInput(fileName, bytes, err))
        return 2;
    return hasProblems(checkAndReport(fileName, bytes, out)) ? 1 : 0;
}

int importList(const ImportRequest& request, std::ostream& out, std::ostream& err)
{
    // Refused before the export is read, so that a taken name costs no work and prints no row
    // notes.
    if (!request.output.empty() && !request.force && nameIsTaken(fs::u8path(request.output))) {
        withProgramName(err) << request.output << " exists already; --force replaces it\n";
        return 2;
    }
    std::string bytes;
    if (!readInput(request.file, bytes, err))
        return 2;

    ImportOptions options;
    options.format = guessExportFormat(request.file, bytes);
    options.header = request.header;
    options.swap = request.swap;
    const ImportResult result = importExport(bytes, options);

    // A row that was left out reads "cards.csv: row 3: ...", while one that was kept but deserves
    // a remark reads "cards.csv: row 3: note: ...".
    for (const RowNote& note : result.notes)
        err << request.file << ": row " << note.rowNumber << ": " << (note.leftOut ? "" : "note: ")
            << note.message << '\n';
    err << formatImportSummary(result, options.format) << '\n';
    if (result.questions == 0) {
        withProgramName(err) << request.file
                             << " holds no row that makes a question, so nothing is written\n";
        return 1;
    }

    if (request.output.empty()) {
        out << result.list << std::flush;
    } else {
        // The rule on existing files is passed on to the write as well, since the name may have
        // been taken after the check at the top.
        const Existing existing = request.force ? Existing::Replace : Existing::Keep;
        if (const Failure failure = writeFileWhole(fs::u8path(request.output), result.list, existing).failure;
            !failure.empty()) {
            withProgramName(err) << "cannot write " << request.output << ": " << failure << '\n';
            return 2;
        }
        // Said only when the list went to a file; in the other branch `out` carries the list
        // itself, and this line would become part of it.
        out << "Wrote " << result.questions << (result.questions == 1 ? " question" : " questions") << " to "
            << request.output << '\n';
    }
    return result.leftOut > 0 ? 1 : 0;
}

int useList(const std::string& file, const fs::path& decksFolder, const PlayerEnvironment& environment,
            std::ostream& out, std::ostream& err)
{
    std::string bytes;
    if (!readInput(file, bytes, err))
        return 2;
    return useListBytes(bytes, file, decksFolder, environment, out, err);
}

int useListBytes(const std::string& bytes, const std::string& file, const fs::path& decksFolder,
                 const PlayerEnvironment& environment, std::ostream& out, std::ostream& err)
{
    // The number of questions decides, not the findings: a list with problems is still installed
    // as long as one question in it can be used.
    if (checkAndReport(file, bytes, out).questions == 0) {
        withProgramName(err) << file << " holds no question, so the game's list stays as it is\n";
        return 1;
    }

    const std::optional<fs::path> target = playerListPath(environment);
    if (!target) {
        withProgramName(err) << missingPlayerFolderReason()
                             << ", so there is no player's folder to put the list in\n";
        return 2;
    }
    std::error_code error;
    // A folder that exists already is no error here. It has to be made before the comparison
    // below, which tells folders apart by identity and so needs them on disk.
    fs::create_directories(target->parent_path(), error);
    if (error) {
        withProgramName(err) << "cannot make the folder " << target->parent_path().u8string() << ": "
                             << error.message() << '\n';
        return 2;
    }
    // The installed game's own folder (where an XDG_DATA_HOME can make the player's folder meet it)
    // is written over by the next install: a list put there would be lost.
    if (fs::equivalent(target->parent_path(), decksFolder.parent_path(), error)) {
        withProgramName(err)
            << target->parent_path().u8string()
            << " is the installed game's folder, which the next install writes over, so the list "
               "stays as it is; "
            << howToChooseAnotherPlayerFolder() << '\n';
        return 2;
    }

    // The list there now is kept whole as the backup before the new one takes its place, so that
    // at every moment both are on disk. A list that is already in place is not backed up again,
    // nor is one that the install holds: either would replace the backup of the one before it.
    fs::path backup = *target;
    // Appending to the path gives acronyms.txt.bak; replace_extension would give acronyms.bak, and
    // `/` would name a file inside acronyms.txt.
    backup += ".bak";
    const bool hadList = nameIsTaken(*target);
    std::string listBefore;
    std::string installedBefore;
    if (hadList) {
        // A list that cannot be read cannot be backed up or compared, so it is not replaced
        // either. A broken link counts as a list here and stops at this point too.
        if (const Failure failure = readWholeFile(*target, listBefore); !failure.empty()) {
            withProgramName(err) << "cannot read " << target->u8string() << ": " << failure
                                 << ", so it stays as it is\n";
            return 2;
        }
        if (listBefore == bytes) {
            out << target->u8string() << " holds this list already; nothing changed\n";
            return 0;
        }
        installedBefore = installedListDescription(listBefore, *target, decksFolder, environment);
    }
    // Say the player's own list A is in place. Using deck X backs up A; using deck Y next finds X,
    // which the install holds, so no backup is written and acronyms.txt.bak still holds A. With no
    // list before, there is nothing to back up.
    const bool backUp = hadList && installedBefore.empty();
    if (backUp) {
        if (const Failure failure = writeFileWhole(backup, listBefore, Existing::Replace).failure;
            !failure.empty()) {
            withProgramName(err) << "cannot write " << backup.u8string() << ": " << failure
                                 << "; nothing changed\n";
            return 2;
        }
    }
    // On failure the old list is still in place. If it was backed up just above, the backup now
    // holds the same bytes, and the backup before that is gone.
    if (const Failure failure = writeFileWhole(*target, bytes, Existing::Replace).failure; !failure.empty()) {
        withProgramName(err) << "cannot write " << target->u8string() << ": " << failure
                             << "; it stays as it was\n";
        return 2;
    }
    out << "The installed game now asks from " << file << ": copied to " << target->u8string();
    // The closing words follow the same cases as `backUp`. When no backup was written in this run,
    // the name is looked up to tell an older backup from none at all.
    if (backUp)
        out << ", the list before it kept as " << backup.u8string();
    else if (hadList)
        out << ", the list before it being " << installedBefore << ", which the install keeps, so "
            << backup.u8string() << (nameIsTaken(backup) ? " stays as it was" : " was not made");
    out << '\n';
    return 0;
}

fs::path installedDecksFolder()
{
    const fs::path relative = STARQUILL_BIN_TO_DECKS;
    if (relative.is_absolute())
        return relative;
    // The ".." parts are resolved in the text alone, so "/opt/game/bin" with "../share/decks"
    // gives "/opt/game/share/decks" without following links or needing the folder to exist.
    return (programFolder() / relative).lexically_normal();
}

std::vector<Deck> findDecks(const fs::path& folder)
{
    std::vector<Deck> decks;
    const std::map<std::string, std::string> asks = deckDescriptions(folder);
    std::error_code error;
    // A folder that cannot be opened skips the loop and gives no decks, and a failure while
    // stepping ends it with the decks found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        const std::string name = file.stem().u8string();
        // An error from is_regular_file only skips that entry, because the increment that follows
        // `continue` sets `error` anew.
        if (file.extension() != ".txt" || !isDeckName(name) || !it->is_regular_file(error))
            continue;
        const auto found = asks.find(name);
        decks.push_back({name, found == asks.end() ? std::string() : found->second, file});
    }
    // Directories are read in no set order; sorting keeps the listing and the names in useDeck's
    // message the same from run to run.
    std::sort(decks.begin(), decks.end(), [](const Deck& a, const Deck& b) { return a.name < b.name; });
    return decks;
}

int listDecks(const fs::path& folder, const PlayerEnvironment& environment, std::ostream& out,
              std::ostream& err)
{
    const std::vector<Deck> decks = findDecks(folder);
    if (decks.empty()) {
        withProgramName(err) << "no decks are installed in " << folder.u8string() << '\n';
        return 2;
    }
    // The player's list, to tell which deck it is a copy of.
    std::string playerBytes;
    const std::optional<fs::path> playersList = playerListPath(environment);
    // True only when the list was read, so a list that exists but cannot be read is treated below
    // like one that is absent.
    const bool hasPlayerList = playersList && readWholeFile(*playersList, playerBytes).empty();

    std::size_t width = 0;
    // Deck names are plain ASCII by isDeckName, so their size in bytes is also their width in
    // columns.
    for (const Deck& deck : decks)
        width = std::max(width, deck.name.size());
    bool marked = false;
    int status = 0;
    for (const Deck& deck : decks) {
        std::string bytes;
        // One unreadable deck does not hide the others: the listing goes on, and status 2 is
        // returned at the end.
        if (const Failure failure = readWholeFile(deck.file, bytes); !failure.empty()) {
            withProgramName(err) << "cannot read " << deck.file.u8string() << ": " << failure << '\n';
            status = 2;
            continue;
        }
        // Compared by content, so two decks with the same bytes would both be marked.
        const bool isPlayersList = hasPlayerList && bytes == playerBytes;
        marked = marked || isPlayersList;
        const std::size_t questions = checkAcronymList(bytes).questions;
        // setw applies to the next item only, but left and right stay in force, so both are set on
        // each line. The singular carries one more trailing space than the plural, which keeps the
        // last column aligned.
        out << (isPlayersList ? "* " : "  ") << std::left << std::setw(static_cast<int>(width)) << deck.name
            << "  " << std::right << std::setw(4) << questions
            << (questions == 1 ? " question   " : " questions  ")
            << (deck.asks.empty() ? "(SOURCES does not say what it asks)" : deck.asks) << '\n';
    }
    // `marked` implies hasPlayerList, and that implies a path in playersList, so both branches
    // that dereference it have a value.
    if (marked)
        out << "* the deck the installed game asks from now, in " << playersList->u8string() << '\n';
    else if (hasPlayerList)
        out << "The installed game asks from " << playersList->u8string()
            << ", which is none of these decks\n";
    else
        out << "The installed game has no list of its own yet: its first start copies in the computing "
               "list\n";
    out << "starquill-list use --deck NAME makes one of them the game's list\n";
    return status;
}

int useDeck(const std::string& name, const fs::path& folder, const PlayerEnvironment& environment,
            std::ostream& out, std::ostream& err)
{
    // Only a name found among the folder's decks is ever made into a path.
    const std::vector<Deck> decks = findDecks(folder);
    // The match is exact, so "Net" does not find "net", and a path such as "../net" equals no
    // deck's name.
    const auto deck = std::find_if(decks.begin(), decks.end(),
                                   [&](const Deck& candidate) { return candidate.name == name; });
    if (deck == decks.end()) {
        withProgramName(err) << "no deck is named \"" << name << "\"; the decks are: " << deckNames(decks)
                             << '\n';
        return 2;
    }
    // `folder` must be the installed decks' folder itself, since useListBytes takes its parent as
    // the installed game's folder.
    return useList(deck->file.u8string(), folder, environment, out, err);
}
