// The high-score store: every call opens "highscores.db", works and closes it again. Beside each
// call stand the same statements on a connection that stays open, which is what the work itself
// costs once the opening (and the reading of the schema that comes with it) is taken away.

#include "bench_support.hpp"
#include "hot_paths.hpp"

#include "store/high_score_store.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace {

const char* const topScoresQuery = "SELECT player_name, score FROM HighScores ORDER BY score DESC LIMIT 10;";

std::vector<HighScoreEntry> readTopRows(sqlite3_stmt* query)
{
    std::vector<HighScoreEntry> entries;
    while (sqlite3_step(query) == SQLITE_ROW) {
        HighScoreEntry entry;
        entry.playerName.assign(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)),
                                static_cast<std::size_t>(sqlite3_column_bytes(query, 0)));
        entry.score = sqlite3_column_int(query, 1);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void topScores(benchmark::State& state, std::filesystem::path dir)
{
    const WorkingDirectory inDir(dir);
    for (auto _ : state) {
        std::vector<HighScoreEntry> entries = getTopScores();
        benchmark::DoNotOptimize(entries.data());
    }
}

// The same query, prepared and finalized on every call as the store does, on a kept connection.
void topScoresOpenConnection(benchmark::State& state, std::filesystem::path dir)
{
    const Connection db(dir / "highscores.db");
    for (auto _ : state) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db.get(), topScoresQuery, -1, &query, nullptr);
        std::vector<HighScoreEntry> entries = readTopRows(query);
        sqlite3_finalize(query);
        benchmark::DoNotOptimize(entries.data());
    }
}

// Only the query's run: connection and prepared statement both kept.
void topScoresKeptStatement(benchmark::State& state, std::filesystem::path dir)
{
    const Connection db(dir / "highscores.db");
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db.get(), topScoresQuery, -1, &query, nullptr);
    for (auto _ : state) {
        std::vector<HighScoreEntry> entries = readTopRows(query);
        sqlite3_reset(query);
        benchmark::DoNotOptimize(entries.data());
    }
    sqlite3_finalize(query);
}

void save(benchmark::State& state, std::filesystem::path dir)
{
    const WorkingDirectory inDir(dir);
    std::int64_t iteration = 0;
    for (auto _ : state) {
        saveHighScore(benchName(iteration), 1200);
        state.PauseTiming();
        {
            const Connection db("highscores.db");
            removeLastRow(db.get());
        }
        ++iteration;
        state.ResumeTiming();
    }
}

// The twin of a save (hot_paths.hpp): the same statements on a connection kept open.
void saveOpenConnection(benchmark::State& state, std::filesystem::path dir)
{
    const Connection db(dir / "highscores.db");
    std::int64_t iteration = 0;
    for (auto _ : state) {
        if (!saveOnConnection(db.get(), benchName(iteration), 1200))
            state.SkipWithError(sqlite3_errmsg(db.get()));
        state.PauseTiming();
        removeLastRow(db.get());
        ++iteration;
        state.ResumeTiming();
    }
}

// The board's list as "name score" lines, to compare two stores by.
std::vector<std::string> topTen(const std::filesystem::path& dir)
{
    const WorkingDirectory inDir(dir);
    std::vector<std::string> lines;
    for (const HighScoreEntry& entry : getTopScores())
        lines.push_back(entry.playerName + " " + std::to_string(entry.score));
    return lines;
}

// Disk waits count, so wall-clock time is what is reported.
template <typename Function>
benchmark::internal::Benchmark* registerStore(const std::string& name, Function function,
                                              const std::filesystem::path& dir)
{
    return benchmark::RegisterBenchmark(name.c_str(), function, dir)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

} // namespace

void registerStoreBenchmarks(const Sandbox& sandbox)
{
    for (const int rows : storedRowCounts) {
        const std::string size = std::to_string(rows);
        registerStore("store/getTopScores/" + size, topScores, sandbox.storeDir(rows));
        registerStore("store/topScoresOpenConnection/" + size, topScoresOpenConnection,
                      sandbox.storeDir(rows));
        registerStore("store/topScoresKeptStatement/" + size, topScoresKeptStatement, sandbox.storeDir(rows));
        registerStore("store/getTopScores/" + size + "/withoutScoreIndex", topScores,
                      sandbox.unindexedStoreDir(rows));
    }
    for (const int rows : {storedRowCounts.front(), storedRowCounts.back()}) {
        const std::string size = std::to_string(rows);
        registerStore("store/saveHighScore/" + size, save, sandbox.storeDir(rows))->Apply(repeated);
        registerStore("store/saveOpenConnection/" + size, saveOpenConnection, sandbox.storeDir(rows))
            ->Apply(repeated);
    }
    const int most = storedRowCounts.back();
    registerStore("store/saveHighScore/" + std::to_string(most) + "/withoutScoreIndex", save,
                  sandbox.unindexedStoreDir(most))
        ->Apply(repeated);

    // The index must not change what the board shows, ties included.
    bool sameTopTen = true;
    for (const int rows : storedRowCounts)
        sameTopTen = sameTopTen && topTen(sandbox.storeDir(rows)) == topTen(sandbox.unindexedStoreDir(rows));
    benchmark::AddCustomContext("top ten with and without score index",
                                sameTopTen ? "identical" : "DIFFERENT");
}

} // namespace bench
