/*
 * Tunes the allocator first, then runs the benchmarks that the command line selects; an argument
 * the library does not recognize ends the run with status 1.
 */
#include <benchmark/benchmark.h>

#include "platform/allocator.h"

int main(int argc, char** argv) {
    zev::TuneAllocator();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
