// A three-key particle curve evaluated a million times through its baked two-segment form
// (MinMaxCurve::Evaluate) against the same curve through the keyframe curve (AnimationCurve with
// its segment cache, times the scalar), at the normalized ages of a million particles in no order.

#include "BenchRatio.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Rand.h"
#include "Runtime/Particles/ParticleSystemCurves.h"

#include <cstdio>
#include <vector>

namespace
{
const int kEvaluations = 1000000;
// Set on the baked curve through SetScalar and multiplied in by hand for the keyframe curve, so
// both loops add up the same quantity.
const float kScalar = 2.5f;

// Keys at 0, 0.35 and 1 give two segments, as many as the baked form covers.
const Keyframe kKeys[3] = {Keyframe(0.0f, 0.0f, 0.0f, 3.0f), Keyframe(0.35f, 1.0f, 0.5f, 0.5f), Keyframe(1.0f, 0.2f, -1.0f, 0.0f)};

// The fixed seed gives both benchmarks the same ages. Their random order keeps jumping between the
// segments, so a cached segment is often the wrong one.
std::vector<float> MakeAges()
{
    std::vector<float> ages(kEvaluations);
    Rand random(4920);
    for (float& age : ages)
        age = random.GetFloat();
    return ages;
}

void BM_BakedMinMaxCurve(benchmark::State& state)
{
    const std::vector<float> ages = MakeAges();
    MinMaxCurve curve;
    curve.GetMaxCurve().SetKeys(kKeys, 3);
    curve.SetMinMaxState(kMMCCurve);
    curve.SetScalar(kScalar);
    // A curve that did not bake would not measure the form under test. After SkipWithError the
    // timed loop below runs no iterations.
    if (!curve.IsBaked())
        state.SkipWithError("the curve did not bake");
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float age : ages)
            sum += curve.Evaluate(age, 0.5f);
        // Using the sum keeps the compiler from dropping the evaluations as dead code.
        benchmark::DoNotOptimize(sum);
    }
}

void BM_AnimationCurve(benchmark::State& state)
{
    const std::vector<float> ages = MakeAges();
    AnimationCurve curve;
    curve.SetKeys(kKeys, 3);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float age : ages)
            sum += kScalar * curve.Evaluate(age);
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(BM_BakedMinMaxCurve)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_AnimationCurve)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    // Comes first in main, so that the memory manager is set up for this thread before the
    // benchmarks build their curves.
    GetMemoryManager().ThreadInitialize();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double baked = reporter.Time("BM_BakedMinMaxCurve");
    const double keyframe = reporter.Time("BM_AnimationCurve");
    if (baked > 0.0 && keyframe > 0.0)
        printf("baked / keyframe curve evaluation time ratio: %.2f\n", baked / keyframe);
    benchmark::Shutdown();
    return 0;
}
