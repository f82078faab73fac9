// The engine's default allocation path (MallocWithLabel / FreeWithLabel under "Default", after the
// memory manager's set-up) against plain malloc / free, on one mixed-size workload; the run ends
// with the ratio of their times (fastest of five repetitions each).
#include "Runtime/Allocator/MemoryManager.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
// 1024 live blocks replaced round-robin: mostly small blocks, some up to 4 KiB, a few up to 64 KiB.
struct Workload
{
    static constexpr size_t kSlots = 1024;
    std::vector<size_t> sizes;
    Workload()
    {
        std::mt19937 random(2024);
        sizes.resize(1 << 16);
        for (size_t& size : sizes)
        {
            const unsigned kind = random() % 100;
            size = kind < 70 ? 16 + random() % 240 : kind < 95 ? 256 + random() % 3840 : 4096 + random() % 61440;
        }
    }
};
const Workload& GetWorkload()
{
    static Workload workload;
    return workload;
}

// The fastest repetition: the least disturbed by other work on the machine.
template <typename Allocate, typename Free>
void RunWorkload(benchmark::State& state, Allocate allocate, Free free)
{
    const Workload& workload = GetWorkload();
    std::vector<void*> slots(Workload::kSlots, nullptr);
    size_t next = 0;
    for (auto _ : state)
    {
        void*& slot = slots[next % Workload::kSlots];
        free(slot);
        slot = allocate(workload.sizes[next % workload.sizes.size()]);
        benchmark::DoNotOptimize(slot);
        ++next;
    }
    for (void* slot : slots)
        free(slot);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_EngineDefaultLabel(benchmark::State& state)
{
    RunWorkload(
        state, [](size_t size) { return MallocWithLabel(size, kMemDefault, 0, "", __LINE__); }, [](void* p) { FreeWithLabel(p, kMemDefault); });
}
BENCHMARK(BM_EngineDefaultLabel)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

void BM_SystemMalloc(benchmark::State& state)
{
    RunWorkload(state, [](size_t size) { return malloc(size); }, [](void* p) { free(p); });
}
BENCHMARK(BM_SystemMalloc)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

} // namespace

int main(int argc, char** argv)
{
    GetMemoryManager().ThreadInitialize();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double engine = reporter.Time("BM_EngineDefaultLabel");
    const double system = reporter.Time("BM_SystemMalloc");
    if (engine > 0.0 && system > 0.0)
        printf("engine default allocation / malloc time ratio: %.2f\n", engine / system);
    benchmark::Shutdown();
    return 0;
}
