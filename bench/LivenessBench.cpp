// The liveness walk from the statics over 200,000 managed objects reachable from one static field,
// against a full collection of the same heap by the runtime's collector (the floor: the collector
// marks the same objects, and more). The collection is the runtime's own mono_gc_collect, reached
// through System.GC.Collect: called straight from an embedding thread it aborts in stopping the
// world, as the thread is not in managed-code state. Prints the walk's time as a ratio to the
// collection's.
#include "Runtime/Mono/IlvarLiveness.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include "bench/BenchRatio.h"
#include "bench/BenchScriptingRuntime.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kObjects = 200000;

struct BenchRuntime
{
    BenchRuntime()
    {
        MonoManager* manager = StartBenchScriptingRuntime();
        ScriptingClassPtr graph = manager->FindClass("IlvarBench", "LivenessGraph");
        if (graph == nullptr)
        {
            fprintf(stderr, "IlvarBench.LivenessGraph is missing\n");
            exit(1);
        }
        int count = kObjects;
        void* arguments[1] = {&count};
        CallStaticMethod(graph, "Build", arguments);
    }
};

BenchRuntime& Runtime()
{
    static BenchRuntime runtime;
    return runtime;
}

void CountReported(ScriptingObjectPtr*, int count, void* total)
{
    *static_cast<long*>(total) += count;
}

// The floor: the collector's full collection of the same heap.
void BM_FullCollection(benchmark::State& state)
{
    Runtime();
    for (auto _ : state)
        CollectAllGarbage();
}

void BM_LivenessWalk(benchmark::State& state)
{
    Runtime();
    long reported = 0;
    for (auto _ : state)
    {
        reported = 0;
        LivenessState* liveness = LivenessCalculationBegin(nullptr, kObjects, &CountReported, &reported);
        LivenessCalculationFromStatics(liveness);
        LivenessCalculationEnd(liveness);
    }
    state.counters["reported"] = double(reported);
}

BENCHMARK(BM_FullCollection)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_LivenessWalk)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.Time("BM_FullCollection");
    const double walk = reporter.Time("BM_LivenessWalk");
    if (floor > 0.0 && walk > 0.0)
        printf("liveness walk / full collection time ratio: %.2f\n", walk / floor);
    benchmark::Shutdown();
    return 0;
}
