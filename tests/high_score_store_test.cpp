/*
 * Runs the high-score store on real SQLite files and checks the rows it keeps and the lines it
 * prints. The tests drive it through initHighScoreStore, saveHighScore and getTopScores, while
 * Database opens highscores.db separately, to prepare unusual files beforehand or to read the
 * result without the store's help. Tests of ordinary saving start with the table in place; tests
 * of start-up and of damaged or foreign files start from an empty directory, so they can put
 * something there first. Clearing the captured streams between steps keeps one call's lines out of
 * the next check.
 */
#include "sandbox.hpp"
#include "score_rows.hpp"
#include "store/high_score_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Reads the file the way another program would, on a connection of the test's own.
class Database {
public:
    // The relative name resolves in the current directory, which is the test's temporary one.
    // SQLite creates the file if there is none, and the tests that prepare a file before start-up
    // rely on this.
    Database() { sqlite3_open("highscores.db", &db_); }
    // This also covers a failed open: SQLite normally hands out a handle even then, and closing a
    // null one does nothing.
    ~Database() { sqlite3_close(db_); }
    // A copy would hold the same handle, and both destructors would close it.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The first column of every row of `query`, as text; an empty list when it cannot run.
    std::vector<std::string> column(const char* query)
    {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, query, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                // The byte count is asked for after the text, so it is the length of the UTF-8
                // form and keeps zero bytes inside a value. An SQL NULL gives a null pointer and
                // length 0, and so becomes an empty string.
                const unsigned char* text = sqlite3_column_text(statement, 0);
                values.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text),
                                    static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
            }
        }
        // Finalizing a null statement does nothing, so a failed prepare needs no branch of its
        // own. A statement left open would make sqlite3_close refuse to close the connection.
        sqlite3_finalize(statement);
        return values;
    }
    bool execute(const char* statement)
    {
        return sqlite3_exec(db_, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3* handle() { return db_; }

private:
    sqlite3* db_ = nullptr;
};

std::string schemaOfHighScores()
{
    Database db;
    const std::vector<std::string> sql =
        db.column("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'HighScores';");
    // SQLite lists a table in sqlite_master only once it exists, so an empty result means that
    // there is no such table.
    return sql.empty() ? std::string() : sql.front();
}

// Reads the table directly because getTopScores sorts by score and stops at ten rows. The ids grow
// with each insert, so ordering by id gives the order of saving.
Rows allRowsInInsertionOrder()
{
    Database db;
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT player_name, score FROM HighScores ORDER BY id;", -1,
                           &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                              sqlite3_column_int(statement, 1));
    }
    sqlite3_finalize(statement);
    return rows;
}

std::string fileBytes(const char* path)
{
    // Binary mode and the unformatted iterators keep every byte, including zeros, blanks and line
    // ends, as the comparison with the original contents requires.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each test runs in an empty directory of its own, with the store's lines captured.
class HighScoreStore : public ::testing::Test {
protected:
    TempWorkingDirectory directory;
    CapturedStreams streams;
};

// Same, with the table already set up and the start-up lines dropped.
class HighScoreStoreWithTable : public HighScoreStore {
protected:
    void SetUp() override
    {
        initHighScoreStore();
        streams.clear();
    }
};

} // namespace

TEST_F(HighScoreStore, StartUpCreatesTheFileAndLaterStartsKeepItsRows)
{
    // The file does not exist yet, so this call has to create it. The second call below meets a
    // table with two rows and must print the same lines while leaving the rows alone.
    initHighScoreStore();
    EXPECT_EQ(streams.out(), "Opened database successfully\nTable created successfully\n");
    EXPECT_EQ(streams.err(), "");
    EXPECT_TRUE(std::filesystem::is_regular_file("highscores.db"));

    saveHighScore("ann", 300);
    saveHighScore("bob", 200);
    streams.clear();

    initHighScoreStore();
    EXPECT_EQ(streams.out(), "Opened database successfully\nTable created successfully\n");
    EXPECT_EQ(streams.err(), "");
    EXPECT_EQ(allRowsInInsertionOrder(), (Rows{{"ann", 300}, {"bob", 200}}));
}

TEST_F(HighScoreStore, TheTableIsDefinedWithItsOwnLayoutInTheSchema)
{
    initHighScoreStore();
    // The library keeps the statement from the table's name to its closing parenthesis, behind
    // "CREATE TABLE "; the blanks and line feeds in between are kept as they were written.
    EXPECT_EQ(schemaOfHighScores(),
              "CREATE TABLE HighScores (\n"
              "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
              "            player_name TEXT NOT NULL,\n"
              "            score INTEGER NOT NULL,\n"
              "            date_time TIMESTAMP DEFAULT CURRENT_TIMESTAMP\n"
              "        )");

    Database db;
    // Names only two columns, so that the id and the time have to come from the table's own
    // defaults.
    ASSERT_TRUE(db.execute("INSERT INTO HighScores (player_name, score) VALUES ('x', 1);"));
    EXPECT_EQ(db.column("SELECT id FROM HighScores;"), std::vector<std::string>{"1"});
    // The insertion time is the database's own, "YYYY-MM-DD HH:MM:SS".
    const std::vector<std::string> times = db.column("SELECT date_time FROM HighScores;");
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times.front().size(), 19u);
}

namespace {

// Where recordStatement puts the SQL it sees. The callback is a plain function, so the list
// reaches it through this pointer, which is null except while a test is recording.
std::vector<std::string>* tracedStatements = nullptr;

// For a statement event SQLite passes the SQL text as the last argument. It is copied into the
// list here, and parameters are not filled in.
int recordStatement(unsigned, void*, void*, void* text)
{
    if (tracedStatements != nullptr)
        tracedStatements->emplace_back(static_cast<const char*>(text));
    return 0;
}

// Has the signature SQLite expects of an extension's entry point. SQLite calls it for each
// connection as it opens, which lets the test trace a connection that the store opens internally.
int traceEveryNewConnection(sqlite3* db, char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, recordStatement, nullptr);
    return SQLITE_OK;
}

using AutoExtension = void (*)();

} // namespace

TEST_F(HighScoreStore, TheCreationStatementReachesTheLibraryAsWritten)
{
    std::vector<std::string> statements;
    tracedStatements = &statements;
    // sqlite3_auto_extension takes a pointer to a function without parameters, hence the cast.
    // SQLite calls it with the three arguments of its real signature.
    const auto extension = reinterpret_cast<AutoExtension>(&traceEveryNewConnection);
    // Has to come before the store opens its connection, since automatic extensions run only at
    // opening. The registration holds for the whole process, so it is cancelled afterwards, and
    // the pointer is reset before the local list goes away.
    sqlite3_auto_extension(extension);
    initHighScoreStore();
    sqlite3_cancel_auto_extension(extension);
    tracedStatements = nullptr;

    // The library runs the text up to the semicolon; the line feed and four blanks after it hold
    // no statement and are skipped. The board's index on the score follows.
    EXPECT_EQ(statements,
              (std::vector<std::string>{
                  "\n"
                  "        CREATE TABLE IF NOT EXISTS HighScores (\n"
                  "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                  "            player_name TEXT NOT NULL,\n"
                  "            score INTEGER NOT NULL,\n"
                  "            date_time TIMESTAMP DEFAULT CURRENT_TIMESTAMP\n"
                  "        );",
                  "CREATE INDEX IF NOT EXISTS HighScoresByScore ON HighScores(score DESC);"}));
}

TEST_F(HighScoreStore, TheBoardsIndexKeepsEqualScoresInTheOrderTheyWereStored)
{
    // A file made before the index existed: the table alone, its rows stored in this order.
    {
        // The inner block closes this connection before the store opens the file.
        Database db;
        ASSERT_TRUE(db.execute("CREATE TABLE HighScores (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "player_name TEXT NOT NULL, score INTEGER NOT NULL, "
                               "date_time TIMESTAMP DEFAULT CURRENT_TIMESTAMP);"));
        for (const char* row : {"('a', 100)", "('b', 300)", "('c', 100)", "('d', 300)", "('e', 100)"})
            ASSERT_TRUE(db.execute(
                (std::string("INSERT INTO HighScores (player_name, score) VALUES ") + row + ";").c_str()));
    }
    // Taken while the table has no index, as the order that the board must still show once there
    // is one.
    const auto before = getTopScores();
    initHighScoreStore();
    Database db;
    // Indexes that SQLite makes by itself have no SQL text, so the last condition leaves those
    // made by a CREATE INDEX statement.
    EXPECT_EQ(db.column("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'HighScores' "
                        "AND sql IS NOT NULL;"),
              std::vector<std::string>{"HighScoresByScore"});
    const auto after = getTopScores();
    ASSERT_EQ(after.size(), 5u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].playerName, before[i].playerName) << "row " << i;
        EXPECT_EQ(after[i].score, before[i].score) << "row " << i;
    }
    // The two rows with 300 come first as b, d, then the three with 100 as a, c, e. Within equal
    // scores an SQLite index runs in row id order, which here is the order of insertion.
    EXPECT_EQ(after[0].playerName + after[1].playerName + after[2].playerName + after[3].playerName +
                  after[4].playerName,
              "bdace");
}

TEST_F(HighScoreStoreWithTable, TheSameNameWithTheSameScoreIsStoredOnce)
{
    saveHighScore("Anonymous", 300);
    EXPECT_EQ(streams.out(), "");
    saveHighScore("Anonymous", 300);
    EXPECT_EQ(streams.out(), "Score already exists for player: Anonymous with score: 300\n");
    streams.clear();
    // The same check with a negative score: the first call adds a row beside the one with 300, and
    // the second is refused.
    saveHighScore("Anonymous", -50);
    saveHighScore("Anonymous", -50);
    EXPECT_EQ(streams.out(), "Score already exists for player: Anonymous with score: -50\n");
    EXPECT_EQ(streams.err(), "");
    EXPECT_EQ(allRowsInInsertionOrder(), (Rows{{"Anonymous", 300}, {"Anonymous", -50}}));
}

TEST_F(HighScoreStoreWithTable, CaseAndScoreMakeDifferentRows)
{
    // Four saves that each differ from the others in letter case, in score or by a trailing blank,
    // so none of them counts as a duplicate.
    saveHighScore("ann", 300);
    saveHighScore("ANN", 300);
    saveHighScore("ann", 400);
    saveHighScore("ann ", 300);
    EXPECT_EQ(streams.out(), "");
    EXPECT_EQ(streams.err(), "");
    EXPECT_EQ(allRowsInInsertionOrder(), (Rows{{"ann", 300}, {"ANN", 300}, {"ann", 400}, {"ann ", 300}}));
}

TEST_F(HighScoreStoreWithTable, ZeroAndNegativeScoresAreStoredAndSortBelowPositiveOnes)
{
    saveHighScore("zero", 0);
    saveHighScore("minus", -200);
    saveHighScore("plus", 100);
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int,
    // and the minus sign is applied only after the literal has been read.
    saveHighScore("lowest", -2147483647 - 1);
    EXPECT_EQ(asRows(getTopScores()),
              (Rows{{"plus", 100}, {"zero", 0}, {"minus", -200}, {"lowest", -2147483647 - 1}}));
    EXPECT_EQ(streams.err(), "");
}

TEST_F(HighScoreStoreWithTable, NamesAreDataByteForByte)
{
    // clang-format off
    const std::vector<std::string> names = {
        "O'Brien", "it's", "\"quoted\"", "a;b", "x'); DROP TABLE HighScores; --", "' OR '1'='1",
        "Zo\xC3\xAB", "  ", "%_*?",
    };
    // clang-format on
    std::int32_t score = 1000;
    // Scores fall by 10 from 1000 to 920 over the nine names, so the board's order equals the
    // order of saving, and nine rows stay within its limit of ten.
    Rows expected;
    for (const std::string& name : names) {
        saveHighScore(name, score);
        expected.emplace_back(name, score);
        score -= 10;
    }
    EXPECT_EQ(streams.err(), "");
    EXPECT_EQ(asRows(getTopScores()), expected);

    // The duplicate check compares them as data as well.
    saveHighScore("O'Brien", 1000);
    EXPECT_EQ(streams.out(), "Score already exists for player: O'Brien with score: 1000\n");
    EXPECT_EQ(allRowsInInsertionOrder().size(), names.size());
}

TEST_F(HighScoreStoreWithTable, TheTopListHoldsAtMostTheTenBestInOrder)
{
    // An empty table gives an empty list and no message. A failed read gives an empty list too,
    // but with a line on the error stream, so both have to be checked.
    EXPECT_TRUE(getTopScores().empty());
    EXPECT_EQ(streams.out(), "");
    EXPECT_EQ(streams.err(), "");

    saveHighScore("c", 50);
    saveHighScore("a", 300);
    saveHighScore("b", -20);
    EXPECT_EQ(asRows(getTopScores()), (Rows{{"a", 300}, {"c", 50}, {"b", -20}}));

    // clang-format off
    for (const auto& [name, score] : Rows{{"d", 700}, {"e", 10}, {"f", 900}, {"g", 400}, {"h", -300},
                                          {"i", 100}, {"j", 600}, {"k", 800}, {"l", 200}})
        saveHighScore(name, score);
    // Twelve rows are stored by now. The two lowest, b with -20 and h with -300, drop out, and e
    // with 10 takes the tenth place.
    EXPECT_EQ(asRows(getTopScores()), (Rows{{"f", 900}, {"k", 800}, {"d", 700}, {"j", 600}, {"g", 400},
                                            {"a", 300}, {"l", 200}, {"i", 100}, {"c", 50}, {"e", 10}}));
    // clang-format on
    EXPECT_EQ(streams.err(), "");
}

TEST_F(HighScoreStore, AFolderInPlaceOfTheFileIsReportedAndLeftAlone)
{
    std::filesystem::create_directory("highscores.db");

    initHighScoreStore();
    EXPECT_EQ(streams.out(), "");
    // No creation statement is tried after a failed open, so there is no "SQL error: " line.
    EXPECT_EQ(streams.err(), "Can't open database: unable to open database file\n");
    streams.clear();

    // Saving and reading each report the failure on their own, with their own prefix, and neither
    // throws.
    saveHighScore("ann", 300);
    EXPECT_EQ(streams.err(), "Error inserting score into database: unable to open database file\n");
    streams.clear();

    EXPECT_TRUE(getTopScores().empty());
    EXPECT_EQ(streams.err(), "Error querying top scores: unable to open database file\n");
    EXPECT_EQ(streams.out(), "");

    EXPECT_TRUE(std::filesystem::is_directory("highscores.db"));
    EXPECT_TRUE(std::filesystem::is_empty("highscores.db"));
}

TEST_F(HighScoreStore, AFileThatIsNoDatabaseIsReportedAndLeftByteForByte)
{
    const char notADatabase[] = "my notes\n\0\x01\xFFSQLite format 2\0 not quite";
    // The explicit length keeps the zero bytes inside the text, where a plain conversion would
    // stop at the first. The minus 1 leaves out the terminator that the compiler adds.
    const std::string contents(notADatabase, sizeof notADatabase - 1);
    {
        std::ofstream file("highscores.db", std::ios::binary);
        file << contents;
    }

    initHighScoreStore();
    // SQLite does not look at the contents when it opens a file, only when the first statement
    // needs them. That is why the open is reported as a success and the error follows from the
    // creation statement.
    EXPECT_EQ(streams.out(), "Opened database successfully\n");
    EXPECT_EQ(streams.err(), "SQL error: file is not a database\n");
    streams.clear();

    saveHighScore("ann", 300);
    EXPECT_EQ(streams.err(), "Error inserting score into database: file is not a database\n");
    streams.clear();

    EXPECT_TRUE(getTopScores().empty());
    EXPECT_EQ(streams.err(), "Error querying top scores: file is not a database\n");
    EXPECT_EQ(streams.out(), "");

    EXPECT_EQ(fileBytes("highscores.db"), contents);
    // Counts the directory's entries, so a journal or other side file left by the failed calls
    // would make it more than 1.
    const auto filesLeft =
        std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
    EXPECT_EQ(filesLeft, 1) << "nothing but the file itself";
}

TEST_F(HighScoreStore, ATableOfOtherColumnsIsReportedAndLeftAsItWas)
{
    // Written without the semicolon because sqlite_master keeps the statement without it, which
    // allows the direct comparison further down.
    const std::string foreignSchema = "CREATE TABLE HighScores (who TEXT, points INTEGER)";
    {
        Database db;
        ASSERT_TRUE(db.execute((foreignSchema + ";").c_str()));
        ASSERT_TRUE(db.execute("INSERT INTO HighScores VALUES ('eve', 42);"));
    }

    // The creation statement leaves an existing table alone, whatever its columns.
    initHighScoreStore();
    EXPECT_EQ(streams.out(), "Opened database successfully\nTable created successfully\n");
    EXPECT_EQ(streams.err(), "");
    streams.clear();

    saveHighScore("ann", 300);
    EXPECT_EQ(streams.err(),
              "Error inserting score into database: table HighScores has no column named player_name\n");
    streams.clear();

    EXPECT_TRUE(getTopScores().empty());
    EXPECT_EQ(streams.err(), "Error querying top scores: no such column: player_name\n");

    EXPECT_EQ(schemaOfHighScores(), foreignSchema);
    Database db;
    EXPECT_EQ(db.column("SELECT who || ':' || points FROM HighScores;"), std::vector<std::string>{"eve:42"});
    // The table has no score column, so the store's index on it cannot be made. Start-up has
    // printed no error about that, and this check shows that no index is left behind.
    EXPECT_EQ(db.column("SELECT name FROM sqlite_master WHERE type = 'index';"), std::vector<std::string>{});
}

TEST_F(HighScoreStoreWithTable, AScoreSavedWhileAnotherProgramHoldsTheFileForASecondArrives)
{
    saveHighScore("early", 10);

    // Two signals keep the threads in step: locked tells the test that the other thread has tried
    // to take the lock, and startTheSecond tells that thread to begin its last second of holding
    // it.
    std::promise<void> locked;
    std::promise<void> startTheSecond;
    // The future can only be moved, so it is moved into the lambda, while the promise is captured
    // by reference and outlives the thread.
    std::thread otherProgram([&locked, release = startTheSecond.get_future()]() mutable {
        Database db;
        // An exclusive transaction keeps other connections from reading as well as from writing,
        // which the board's read below depends on.
        const bool holding = db.execute("BEGIN EXCLUSIVE;");
        // Signalled even when the lock was not obtained, since the test would otherwise wait here
        // for ever.
        locked.set_value();
        if (!holding)
            return;
        release.wait();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        db.execute("COMMIT;");
    });
    locked.get_future().wait();

    // The board does not wait: its read reports the lock.
    EXPECT_TRUE(getTopScores().empty());
    EXPECT_EQ(streams.err(), "Error querying top scores: database is locked\n");
    streams.clear();

    // Sent only after the board has been read, so that read is certain to fall while the lock is
    // held. The save then starts with about a second of locking ahead of it and has to wait that
    // long instead of giving up.
    startTheSecond.set_value();
    saveHighScore("ann", 300);
    // The thread has to be joined before its object is destroyed, or the program would terminate.
    // Its connection is closed by then, so the final read cannot meet the lock.
    otherProgram.join();

    EXPECT_EQ(streams.err(), "");
    EXPECT_EQ(allRowsInInsertionOrder(), (Rows{{"early", 10}, {"ann", 300}}));
}
