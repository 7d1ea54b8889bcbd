#include "store/high_score_store.hpp"

#include "platform/system.hpp"

#include <sqlite3.h>

#include <iostream>

namespace {

const char* const databaseFileName = "highscores.db";

// Other programs read the table's definition back from the file's schema, so this text is kept
// exactly as it has always been written, blanks and line feeds included.
const char* const createTableStatement = R"(
        CREATE TABLE IF NOT EXISTS HighScores (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            player_name TEXT NOT NULL,
            score INTEGER NOT NULL,
            date_time TIMESTAMP DEFAULT CURRENT_TIMESTAMP
        );
    )";

// The board reads the ten best in every frame it shows; without an index that is a scan of every
// row ever stored. Walked forward, a descending index yields equal scores in the same order as
// that scan did, so the board shows the same rows. On a HighScores table of other columns the
// statement fails and changes nothing; it is not reported, as the game works the same without it.
const char* const createScoreIndexStatement =
    "CREATE INDEX IF NOT EXISTS HighScoresByScore ON HighScores(score DESC);";

const char* const countSameScoreQuery =
    "SELECT COUNT(*) FROM HighScores WHERE player_name = ? AND score = ?;";
const char* const insertScoreStatement = "INSERT INTO HighScores (player_name, score) VALUES (?, ?);";
const char* const topScoresQuery = "SELECT player_name, score FROM HighScores ORDER BY score DESC LIMIT 10;";

// A player confirming a name should not lose the score because another program holds the file
// for a moment; the board, read every frame, must not wait.
constexpr int saveBusyTimeoutMilliseconds = 2000;

// Opens the database file by its relative name. The library hands back a connection even when
// the open fails (except when out of memory), and that one must be closed as well.
sqlite3* openDatabase(int& result)
{
    sqlite3* db = nullptr;
    result = sqlite3_open(databaseFileName, &db);
    // The mode is the platform's own constant, never text from outside.
    const std::string journalMode = databaseJournalMode();
    if (result == SQLITE_OK && !journalMode.empty())
        sqlite3_exec(db, ("PRAGMA journal_mode=" + journalMode + ";").c_str(), nullptr, nullptr, nullptr);
    return db;
}

void bindNameAndScore(sqlite3_stmt* statement, const std::string& name, std::int32_t score)
{
    sqlite3_bind_text(statement, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 2, score);
}

// True when the table already holds a row of this name with this score. A query that cannot be
// prepared or run counts as no such row, so the insertion is still tried.
bool scoreAlreadyStored(sqlite3* db, const std::string& name, std::int32_t score)
{
    sqlite3_stmt* query = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, countSameScoreQuery, -1, &query, nullptr) == SQLITE_OK) {
        bindNameAndScore(query, name, score);
        found = sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int(query, 0) > 0;
    }
    sqlite3_finalize(query);
    return found;
}

// Returns false on failure; the connection's error message then tells why.
bool insertScore(sqlite3* db, const std::string& name, std::int32_t score)
{
    sqlite3_stmt* statement = nullptr;
    bool inserted = false;
    if (sqlite3_prepare_v2(db, insertScoreStatement, -1, &statement, nullptr) == SQLITE_OK) {
        bindNameAndScore(statement, name, score);
        inserted = sqlite3_step(statement) == SQLITE_DONE;
    }
    // The message is read before finalizing, which may reset it.
    if (!inserted)
        std::cerr << "Error inserting score into database: " << sqlite3_errmsg(db) << std::endl;
    sqlite3_finalize(statement);
    return inserted;
}

} // namespace

void initHighScoreStore()
{
    int openResult = SQLITE_OK;
    sqlite3* db = openDatabase(openResult);
    if (openResult != SQLITE_OK) {
        std::cerr << "Can't open database: " << sqlite3_errmsg(db) << "\n";
    } else {
        std::cout << "Opened database successfully\n";
        char* errorText = nullptr;
        if (sqlite3_exec(db, createTableStatement, nullptr, nullptr, &errorText) != SQLITE_OK) {
            std::cerr << "SQL error: " << (errorText != nullptr ? errorText : sqlite3_errmsg(db)) << "\n";
            sqlite3_free(errorText);
        } else {
            std::cout << "Table created successfully\n";
            sqlite3_exec(db, createScoreIndexStatement, nullptr, nullptr, nullptr);
        }
    }
    // No score is at stake here, and the game's first frame waits for this: the new table reaches
    // the browser's storage with its next copy of the player's folder (or is made again).
    sqlite3_close(db);
}

void saveHighScore(const std::string& name, std::int32_t score)
{
    // A failed open needs no check of its own: the statements on that connection fail and
    // report it.
    int openResult = SQLITE_OK;
    sqlite3* db = openDatabase(openResult);
    if (db != nullptr)
        sqlite3_busy_timeout(db, saveBusyTimeoutMilliseconds);

    if (scoreAlreadyStored(db, name, score)) {
        std::cout << "Score already exists for player: " << name << " with score: " << score << std::endl;
    } else {
        insertScore(db, name, score);
    }
    sqlite3_close(db);
    keepPlayerDatabase();
}

std::vector<HighScoreEntry> getTopScores()
{
    int openResult = SQLITE_OK;
    sqlite3* db = openDatabase(openResult);
    std::vector<HighScoreEntry> entries;

    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, topScoresQuery, -1, &query, nullptr) != SQLITE_OK) {
        std::cerr << "Error querying top scores: " << sqlite3_errmsg(db) << std::endl;
    } else {
        // A failure part way through leaves the rows read so far; it is not reported.
        while (sqlite3_step(query) == SQLITE_ROW) {
            const unsigned char* nameText = sqlite3_column_text(query, 0);
            const int nameBytes = sqlite3_column_bytes(query, 0);
            HighScoreEntry entry;
            if (nameText != nullptr)
                entry.playerName.assign(reinterpret_cast<const char*>(nameText),
                                        static_cast<std::size_t>(nameBytes));
            entry.score = sqlite3_column_int(query, 1);
            entries.push_back(std::move(entry));
        }
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return entries;
}
