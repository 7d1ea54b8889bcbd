// Starquill's benchmarks: every hot path of the game beside the least the same work can cost.
// Run from anywhere; the game's files are copied into a scratch folder that is the working
// directory for the run, since the game opens them all by relative names.

#include "bench_support.hpp"

#include <benchmark/benchmark.h>

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        const bench::Sandbox sandbox(STARQUILL_BENCH_ASSETS_DIR);
        bench::prepareFiles(sandbox);
        benchmark::AddCustomContext("scratch folder", sandbox.root().string());

        bench::registerContentBenchmarks(sandbox);
        bench::FrameFixturesHolder frames = bench::registerFrameBenchmarks(sandbox);
        // Last, since the saves write into the stores the board frames read.
        bench::registerStoreBenchmarks(sandbox);

        benchmark::RunSpecifiedBenchmarks();
        // The registered benchmarks refer to the fixtures, so they go first.
        benchmark::ClearRegisteredBenchmarks();
        frames.reset();
    } catch (const std::exception& error) {
        std::cerr << "starquill-bench: " << error.what() << std::endl;
        benchmark::Shutdown();
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
