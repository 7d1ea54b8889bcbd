/*
 * Two groups of free functions share this code: loaders that turn a comma-separated file into a
 * table, from which an index of entries is built and drawn from, and score statements run on a
 * caller's SQLite handle. Connection owns such a handle, while the score functions only borrow it.
 * removeLastRow undoes an insertion by saveOnConnection, so it belongs directly after one.
 */
#include "hot_paths.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace bench {

namespace {

const char* const countSameScoreQuery =
    "SELECT COUNT(*) FROM HighScores WHERE player_name = ? AND score = ?;";
const char* const insertScoreStatement = "INSERT INTO HighScores (player_name, score) VALUES (?, ?);";
// On an empty table MAX(id) is NULL, which equals no id, so nothing is deleted and the statement
// still succeeds.
const char* const removeLastRowStatement =
    "DELETE FROM HighScores WHERE id = (SELECT MAX(id) FROM HighScores);";

} // namespace

AcronymTable readLinesIntoTable(const std::string& path)
{
    AcronymTable table;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const std::string::size_type comma = line.find(',');
        // A line without a comma is dropped; "AB,c,d" gives key "AB" and value "c,d", and a
        // repeated key keeps its last value.
        if (comma != std::string::npos)
            table.insert_or_assign(line.substr(0, comma), line.substr(comma + 1));
    }
    return table;
}

AcronymTable piecesIntoTable(const std::string& path)
{
    AcronymTable table;
    const auto split = [&table](std::string_view lines) {
        while (!lines.empty()) {
            const std::size_t lineFeed = lines.find('\n');
            const std::size_t lineEnd = lineFeed == std::string_view::npos ? lines.size() : lineFeed;
            const std::string_view line = lines.substr(0, lineEnd);
            lines.remove_prefix(lineFeed == std::string_view::npos ? lineEnd : lineEnd + 1);
            const std::size_t comma = line.find(',');
            if (comma != std::string_view::npos)
                table.insert_or_assign(std::string(line.substr(0, comma)),
                                       std::string(line.substr(comma + 1)));
        }
    };
    std::ifstream file(path, std::ios::binary);
    std::string pending;
    char chunk[1 << 16];
    // The last, shorter read fails but still delivers bytes, so gcount keeps the loop going for
    // them.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        pending.append(chunk, static_cast<std::size_t>(file.gcount()));
        const std::string::size_type lastLineFeed = pending.rfind('\n');
        if (lastLineFeed == std::string::npos)
            continue;
        // Only whole lines are split: with "AB,c\nDE" pending, "AB,c\n" goes in and "DE" waits for
        // the next piece. The views point into pending, so the erase must follow.
        split(std::string_view(pending.data(), lastLineFeed + 1));
        pending.erase(0, lastLineFeed + 1);
    }
    // Stores a last line that has no line feed.
    split(pending);
    return table;
}

// The pointers refer to the table's own entries, so the table must outlive the index.
std::vector<const AcronymEntry*> indexOf(const AcronymTable& table)
{
    std::vector<const AcronymEntry*> index;
    for (const AcronymEntry& entry : table)
        index.push_back(&entry);
    return index;
}

// The index must not be empty, since its size is the divisor.
const AcronymEntry* indexedPick(const std::vector<const AcronymEntry*>& index)
{
    const unsigned int draw = static_cast<unsigned int>(std::rand());
    return index[draw % index.size()];
}

Connection::Connection(const std::filesystem::path& file)
{
    if (sqlite3_open(file.u8string().c_str(), &db_) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.string());
}

Connection::~Connection()
{
    // Statements on this handle must be finalized before this, or SQLite refuses to close it.
    sqlite3_close(db_);
}

bool saveOnConnection(sqlite3* db, const std::string& name, int score)
{
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, countSameScoreQuery, -1, &count, nullptr);
    sqlite3_bind_text(count, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(count, 2, score);
    const bool found = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) > 0;
    sqlite3_finalize(count);
    // A duplicate counts as success though no row was added, so removeLastRow would then delete an
    // older row.
    if (found)
        return true;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, insertScoreStatement, -1, &insert, nullptr);
    sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, score);
    const bool inserted = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_finalize(insert);
    return inserted;
}

void removeLastRow(sqlite3* db)
{
    if (sqlite3_exec(db, removeLastRowStatement, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

std::string benchName(long long iteration)
{
    return "Bench" + std::to_string(iteration);
}

} // namespace bench
