// The question list: reading it (done at the start of every game) and picking from it (done for
// the first question and after every right answer), each beside what the same work needs at least.

#include "bench_support.hpp"
#include "hot_paths.hpp"

#include "content/acronyms.hpp"
#include "content/list_check.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

namespace {

// What was read is released outside the timing: the game keeps its table until the game ends,
// so freeing it belongs to no load.
template <typename T>
void releaseUntimed(benchmark::State& state, std::unique_ptr<T>& owner)
{
    state.PauseTiming();
    owner.reset();
    state.ResumeTiming();
}

// The floor of any loader: the file's lines read into strings, nothing more.
void readLines(benchmark::State& state, std::string path)
{
    for (auto _ : state) {
        auto lines = std::make_unique<std::vector<std::string>>();
        std::ifstream file(path);
        std::string line;
        while (std::getline(file, line))
            lines->push_back(line);
        benchmark::DoNotOptimize(lines->data());
        releaseUntimed(state, lines);
    }
}

// The floor of any loader that fills a hash table (hot_paths.hpp).
void linesIntoTable(benchmark::State& state, std::string path)
{
    for (auto _ : state) {
        auto table = std::make_unique<AcronymTable>(readLinesIntoTable(path));
        benchmark::DoNotOptimize(table->size());
        releaseUntimed(state, table);
    }
}

// The floor of the loader as it reads now, in pieces of 64 KiB (hot_paths.hpp).
void piecesIntoTableOnly(benchmark::State& state, std::string path)
{
    for (auto _ : state) {
        auto table = std::make_unique<AcronymTable>(piecesIntoTable(path));
        benchmark::DoNotOptimize(table->size());
        releaseUntimed(state, table);
    }
}

void load(benchmark::State& state, std::string path)
{
    for (auto _ : state) {
        auto table = std::make_unique<AcronymTable>(loadAcronyms(path));
        benchmark::DoNotOptimize(table->size());
        releaseUntimed(state, table);
    }
}

// What `starquill-list check` does with a list: the file read whole, then every line judged by
// the game's own parser, with the table the game would build.
void check(benchmark::State& state, std::string path)
{
    for (auto _ : state) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        auto report = std::make_unique<ListReport>(checkAcronymList(bytes.str()));
        benchmark::DoNotOptimize(report->questions);
        releaseUntimed(state, report);
    }
}

void pick(benchmark::State& state, std::string path)
{
    const AcronymTable table = loadAcronyms(path);
    std::srand(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(&pickRandomEntry(table));
    state.counters["entries"] = static_cast<double>(table.size());
}

// The floor of a pick (hot_paths.hpp).
void pickIndexed(benchmark::State& state, std::string path)
{
    const AcronymTable table = loadAcronyms(path);
    const std::vector<const AcronymEntry*> index = indexOf(table);
    std::srand(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(indexedPick(index));
    state.counters["entries"] = static_cast<double>(table.size());
}

// Few iterations for the million-line file: one pass takes seconds.
void sizeRuns(benchmark::internal::Benchmark* b, int lines)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (lines >= 1'000'000)
        b->Iterations(2);
}

} // namespace

void registerContentBenchmarks(const Sandbox& sandbox)
{
    for (const int lines : listSizes) {
        const std::string path = sandbox.listPath(lines).string();
        const std::string size = std::to_string(lines);
        sizeRuns(benchmark::RegisterBenchmark(("list/readLines/" + size).c_str(), readLines, path), lines);
        sizeRuns(
            benchmark::RegisterBenchmark(("list/readLinesIntoTable/" + size).c_str(), linesIntoTable, path),
            lines);
        sizeRuns(
            benchmark::RegisterBenchmark(("list/piecesIntoTable/" + size).c_str(), piecesIntoTableOnly, path),
            lines);
        sizeRuns(benchmark::RegisterBenchmark(("list/loadAcronyms/" + size).c_str(), load, path), lines);
        sizeRuns(benchmark::RegisterBenchmark(("list/check/" + size).c_str(), check, path), lines);
    }
    // The list the game ships with, as every game reads it.
    benchmark::RegisterBenchmark("list/loadAcronyms/shipped", load, std::string("acronyms.txt"))
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();

    for (const int entries : pickTableSizes) {
        const std::string path = sandbox.listPath(entries).string();
        const std::string size = std::to_string(entries);
        benchmark::RegisterBenchmark(("pick/pickRandomEntry/" + size).c_str(), pick, path)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("pick/indexedPick/" + size).c_str(), pickIndexed, path)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
}

} // namespace bench
