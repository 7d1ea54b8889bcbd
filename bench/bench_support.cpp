#include "bench_support.hpp"

#include "store/high_score_store.hpp"

#include <SFML/Window/Context.hpp>

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace fs = std::filesystem;

// File by file into new paths: the Windows build's standard library takes any two files of one
// drive for the same file (their identities are all 0 there), and fs::copy of a folder into an
// existing one then stops with "File exists".
void copyAssets(const fs::path& assetsDir, const fs::path& target)
{
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(assetsDir)) {
        const fs::path copy = target / entry.path().lexically_relative(assetsDir);
        if (entry.is_directory())
            fs::create_directories(copy);
        else
            fs::copy_file(entry.path(), copy);
    }
}

Sandbox::Sandbox(const fs::path& assetsDir) : directory_("starquill-bench")
{
    copyAssets(assetsDir, root());
}

fs::path Sandbox::listPath(int lines) const
{
    return root() / "lists" / ("acronyms-" + std::to_string(lines) + ".txt");
}

fs::path Sandbox::storeDir(int rows) const
{
    return root() / "stores" / std::to_string(rows);
}

fs::path Sandbox::unindexedStoreDir(int rows) const
{
    return root() / "stores" / (std::to_string(rows) + "-unindexed");
}

WorkingDirectory::WorkingDirectory(const fs::path& dir) : formerDir_(fs::current_path())
{
    fs::current_path(dir);
}

WorkingDirectory::~WorkingDirectory()
{
    std::error_code ignored;
    fs::current_path(formerDir_, ignored);
}

void repeated(benchmark::internal::Benchmark* b)
{
    b->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
}

void waitForGl()
{
    // Looked up rather than linked, so the program needs no GL library of its own.
    static const sf::GlFunctionPointer glFinish = sf::Context::getFunction("glFinish");
    if (glFinish != nullptr)
        glFinish();
}

namespace {

// One word for each initial, so that a generated acronym stands for a plausible full name.
const std::array<const char*, 26> words{
    "Adaptive", "Binary",   "Cached", "Data",    "Embedded", "File",     "Graphics", "Host",  "Input",
    "Job",      "Kernel",   "Logic",  "Memory",  "Network",  "Output",   "Protocol", "Query", "Register",
    "System",   "Transfer", "Unit",   "Virtual", "Wireless", "Exchange", "Yield",    "Zone"};

// Line `index` of a generated list: a unique acronym of three or more letters and its words.
// One line in eight is written by a careless hand (lower case, spaces around the fields), so the
// loader's trimming and upper-casing run as they would on an edited file.
std::string listLine(int index)
{
    std::string letters;
    for (int n = index, digits = 0; n > 0 || digits < 3; n /= 26, ++digits)
        letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
    std::string fullName;
    for (const char letter : letters) {
        if (!fullName.empty())
            fullName += ' ';
        fullName += words[static_cast<std::size_t>(letter - 'A')];
    }
    if (index % 8 == 7) {
        for (char& letter : letters)
            letter = static_cast<char>(letter - 'A' + 'a');
        return "  " + letters + " ,  " + fullName + "  ";
    }
    return letters + "," + fullName;
}

} // namespace

void writeList(const fs::path& path, int lines)
{
    std::ofstream file(path, std::ios::binary);
    for (int i = 0; i < lines; ++i)
        file << listLine(i) << '\n';
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

namespace {

void execute(sqlite3* db, const char* statement)
{
    char* error = nullptr;
    if (sqlite3_exec(db, statement, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(std::string("SQL failed: ") + statement + ": " + message);
    }
}

} // namespace

void writeStore(const fs::path& dir, int rows)
{
    fs::create_directories(dir);
    const WorkingDirectory inDir(dir);
    {
        // The start-up's status lines would only clutter the benchmark's output.
        const CapturedStreams discarded;
        initHighScoreStore();
    }

    sqlite3* db = nullptr;
    if (sqlite3_open("highscores.db", &db) != SQLITE_OK)
        throw std::runtime_error("cannot open the store in " + dir.string());
    execute(db, "BEGIN;");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO HighScores (player_name, score) VALUES (?, ?);", -1, &insert,
                       nullptr);
    std::mt19937 random(static_cast<std::mt19937::result_type>(rows));
    std::uniform_int_distribution<int> player(1, rows / 4 + 1);
    std::uniform_int_distribution<int> hundreds(-5, 300);
    for (int i = 0; i < rows; ++i) {
        const std::string name = "Player" + std::to_string(player(random));
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, 100 * hundreds(random));
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw std::runtime_error(std::string("cannot fill the store: ") + sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    execute(db, "COMMIT;");
    sqlite3_close(db);
}

namespace {

// Plain DROP INDEX, so that a start-up which did not create the index stops the run instead of
// measuring two copies of the same layout. VACUUM leaves the file as one that never had it.
void dropScoreIndex(const fs::path& dir)
{
    sqlite3* db = nullptr;
    if (sqlite3_open((dir / "highscores.db").u8string().c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open the store in " + dir.string());
    execute(db, "DROP INDEX HighScoresByScore;");
    execute(db, "VACUUM;");
    sqlite3_close(db);
}

} // namespace

void prepareFiles(const Sandbox& sandbox)
{
    std::cerr << "Preparing files in " << sandbox.root().string() << std::endl;
    fs::create_directories(sandbox.listPath(0).parent_path());
    for (const int lines : listSizes)
        writeList(sandbox.listPath(lines), lines);
    for (const int lines : pickTableSizes)
        if (!fs::exists(sandbox.listPath(lines)))
            writeList(sandbox.listPath(lines), lines);

    for (const int rows : storedRowCounts) {
        writeStore(sandbox.storeDir(rows), rows);
        fs::create_directories(sandbox.unindexedStoreDir(rows));
        fs::copy_file(sandbox.storeDir(rows) / "highscores.db",
                      sandbox.unindexedStoreDir(rows) / "highscores.db");
        dropScoreIndex(sandbox.unindexedStoreDir(rows));
    }
    // What the index costs on disk, at the largest table.
    const int most = storedRowCounts.back();
    const auto kibibytes = [](const fs::path& dir) {
        return std::to_string(fs::file_size(dir / "highscores.db") / 1024) + " KiB";
    };
    benchmark::AddCustomContext("highscores.db of " + std::to_string(most) + " rows",
                                kibibytes(sandbox.storeDir(most)) + ", without the score index " +
                                    kibibytes(sandbox.unindexedStoreDir(most)));
    std::cerr << "Files ready" << std::endl;
}

} // namespace bench
