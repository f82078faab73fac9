// Cached curve evaluation against the uncached Hermite form: 100,000 evaluations at slowly advancing
// times on a 64-key curve, the way clips and particles sample.

#include "BenchRatio.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationCurve.h"

#include <cstdio>
#include <vector>

namespace
{
const int kKeyCount = 64;
const int kEvaluations = 100000;

// Builds the same curve for both benchmarks from index arithmetic alone. The keys sit one unit
// apart at times 0 to 63, and the modulus makes the values jump about: keys 0 to 3 get 0, 4, 8 and
// 1.
AnimationCurve MakeCurve()
{
    std::vector<Keyframe> keys;
    for (int i = 0; i < kKeyCount; ++i)
        keys.push_back(Keyframe(float(i), float((i * 37) % 11), float(i % 5) - 2.0f, float(i % 3) - 1.0f));
    AnimationCurve curve;
    curve.SetKeys(keys.data(), int(keys.size()));
    return curve;
}

// About 1,600 evaluations per segment over the whole key range.
const float kStep = float(kKeyCount - 1) / float(kEvaluations);

void BM_Evaluate(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve();
    for (auto _ : state)
    {
        float sum = 0.0f;
        // Time restarts at 0 in each iteration, so the iterations all make the same sweep. The
        // step is 63 / 100,000 = 0.00063, which carries time slowly from the first key to about
        // the last.
        float t = 0.0f;
        for (int i = 0; i < kEvaluations; ++i, t += kStep)
            sum += curve.Evaluate(t);
        // Marks the sum as used; without this the optimiser could drop the evaluations.
        benchmark::DoNotOptimize(sum);
    }
}

void BM_EvaluateUncached(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve();
    for (auto _ : state)
    {
        float sum = 0.0f;
        float t = 0.0f;
        for (int i = 0; i < kEvaluations; ++i, t += kStep)
            sum += curve.EvaluateUncached(t);
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(BM_Evaluate)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_EvaluateUncached)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    GetMemoryManager().ThreadInitialize();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Times are looked up by name, so these strings must follow the function names if those
    // change.
    const double cached = reporter.Time("BM_Evaluate");
    const double uncached = reporter.Time("BM_EvaluateUncached");
    if (cached > 0.0 && uncached > 0.0)
        printf("cached / uncached evaluation time ratio: %.2f\n", cached / uncached);
    benchmark::Shutdown();
    return 0;
}
