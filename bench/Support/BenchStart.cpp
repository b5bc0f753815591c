/*
 * Records the main thread and sets up its allocators before the benchmark library touches its
 * arguments; an unrecognized argument ends the run with status 1.
 */
#include "bench/Support/BenchStart.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/CurrentThread.h"

void StartMemoryAsThePlayer()
{
    SetMainThreadID();
    MemoryManager::InitializeMainThread();
}

int RunBenchmarksAsThePlayer(int argc, char** argv)
{
    StartMemoryAsThePlayer();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
