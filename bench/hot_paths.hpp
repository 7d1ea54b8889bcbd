#pragma once

// The twins of the game's hot paths: the least the same work can cost, one call each. The timed
// benchmarks and the counted ones (starquill-bench-count) call these same functions, so a timed
// and a counted ratio compare the game with the same twin.

#include "content/acronyms.hpp"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The floor of any loader that fills a hash table: the file's lines split at the first comma and
// stored, with no trimming, no case change and no copies beyond the two fields.
AcronymTable readLinesIntoTable(const std::string& path);

// The floor of the loader as it reads now: the file's bytes in the same pieces of 64 KiB, cut into
// line views, each line split at its first comma and the two fields copied into the table as
// they stand: no trimming, no case change, no carriage return or byte-order mark looked for.
// readLinesIntoTable copies every line and both fields once more, so the loader costs less.
AcronymTable piecesIntoTable(const std::string& path);

// The floor of a pick: the same one draw of rand, reduced the same way, into an index of the
// entries built beforehand.
std::vector<const AcronymEntry*> indexOf(const AcronymTable& table);
const AcronymEntry* indexedPick(const std::vector<const AcronymEntry*>& index);

// A connection to one database file, kept open; throws when the file cannot be opened.
class Connection {
public:
    explicit Connection(const std::filesystem::path& file);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// What saveHighScore does on a connection that stays open: the duplicate check, then the
// insertion when the name does not hold that score yet. Returns false when the insertion failed.
bool saveOnConnection(sqlite3* db, const std::string& name, int score);

// Takes back the row a save has just added, so that every save meets a table of the same size.
void removeLastRow(sqlite3* db);

// A name no stored row has, so that every save is a real insertion after the duplicate check.
std::string benchName(long long iteration);

} // namespace bench
