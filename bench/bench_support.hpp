#pragma once

// What the benchmark program's parts share: the scratch folder the game's relative paths are
// resolved in, the files made for the measurements, and the way a drawn frame is waited for.

#include "sandbox.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// Sizes of the generated question lists and of the stored score tables.
inline const std::vector<int> listSizes{1'000, 100'000, 1'000'000};
inline const std::vector<int> pickTableSizes{100, 100'000};
inline const std::vector<int> storedRowCounts{10, 1'000, 10'000, 100'000};

// A fresh folder under the system's temporary folder holding copies of the game's run-time files
// (acronyms.txt, Textures/, Fonts/). It is the working directory for the whole run, since the game
// opens every file by a relative name; it is removed with everything in it on destruction.
class Sandbox {
public:
    explicit Sandbox(const std::filesystem::path& assetsDir);

    const std::filesystem::path& root() const { return directory_.path(); }
    // A generated question list of `lines` lines, below root().
    std::filesystem::path listPath(int lines) const;
    // A folder holding only a "highscores.db" of `rows` rows, made by the game's own start-up and
    // so laid out as the game lays it out now, with the score index.
    std::filesystem::path storeDir(int rows) const;
    // The same rows as storeDir(rows) without the score index: a file made before the game
    // created one, and not yet opened by a start-up that would add it.
    std::filesystem::path unindexedStoreDir(int rows) const;

private:
    TempWorkingDirectory directory_;
};

// Copies the game's run-time files from `assetsDir` into the folder `target`.
void copyAssets(const std::filesystem::path& assetsDir, const std::filesystem::path& target);

// A generated question list of `lines` lines, unique acronyms of three or more letters and their
// words, one line in eight written by a careless hand (lower case, spaces around the fields).
void writeList(const std::filesystem::path& path, int lines);

// A "highscores.db" of `rows` rows in `dir`: the game's own start-up creates the file, its table
// and the score index; the rows are then added in one transaction, as games of many players would
// have left them (scores in steps of 100).
void writeStore(const std::filesystem::path& dir, int rows);

// Writes the generated lists and score databases into the sandbox; says on stderr what it does,
// since the largest take a few seconds.
void prepareFiles(const Sandbox& sandbox);

// Makes `dir` the working directory until destroyed, so that "highscores.db" means its file.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path formerDir_;
};

// Ends a frame drawn into `target` (a render texture): displays it, then waits until the GL
// driver has really drawn every queued command. Without the wait a software rasteriser would
// only have queued the work, and the frame would seem nearly free.
template <typename Target>
void finishFrame(Target& target);

// The wait itself: glFinish in the context active on this thread.
void waitForGl();

template <typename Target>
void finishFrame(Target& target)
{
    target.display();
    (void)target.setActive(true);
    waitForGl();
}

// For the figures that other programs on the machine disturb most (frames drawn by a software
// rasteriser on every core, writes that wait for the disk): three runs, reported as their
// mean, median, spread and coefficient of variation instead of one figure.
void repeated(benchmark::internal::Benchmark* b);

// Each area's benchmarks, registered with Google Benchmark; they run in registration order.
void registerContentBenchmarks(const Sandbox& sandbox);
void registerStoreBenchmarks(const Sandbox& sandbox);

// Frames need the game's pictures and fonts loaded into a GL context that outlives the run: the
// returned holder owns them, and is released after the benchmarks have run and been cleared.
struct FrameFixtures;
struct FrameFixturesDeleter {
    void operator()(FrameFixtures* fixtures) const;
};
using FrameFixturesHolder = std::unique_ptr<FrameFixtures, FrameFixturesDeleter>;
FrameFixturesHolder registerFrameBenchmarks(const Sandbox& sandbox);

} // namespace bench
