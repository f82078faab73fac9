// A 300-curve streamed clip played forward at 30 Hz through EvaluateClip, against a plain loop that
// evaluates the same cubic segments from a pre-decoded key table (one cursor per curve).

#include "BenchRatio.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/vorrant/animation/ClipEvaluation.h"
#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
const UInt32 kCurves = 300;
const float kLength = 10.0f;
const float kFrameStep = 0.1f;   // a frame every 0.1 s re-keys a third of the curves
const float kPlayStep = 1.0f / 30.0f;

// Copies the bits instead of converting the value, because the stream holds coefficients and times
// as raw float patterns beside plain integers.
UInt32 Word(float value)
{
    UInt32 word;
    std::memcpy(&word, &value, 4);
    return word;
}

// One cubic piece that starts at time t; its value is ((a * x + b) * x + c) * x + d, where x is
// the time since t.
struct Segment
{
    float t, a, b, c, d;
};

// The stream and, per curve, its segments in time order.
struct Fixture
{
    std::vector<UInt32> words;
    std::vector<std::vector<Segment>> segments{kCurves};

    Fixture()
    {
        int frame = 0;
        // Keys run about one frame step past kLength, so playback stays inside the keyed range.
        for (float t = 0.0f; t <= kLength + kFrameStep; t += kFrameStep, ++frame)
        {
            std::vector<UInt32> keys;
            for (UInt32 c = 0; c < kCurves; ++c)
            {
                // Frame 0 keys every curve, so no segment list is empty. Later frames key the
                // curves where (c + frame) is divisible by 3: frame 1 takes curves 2, 5, 8 and so
                // on, which gives each curve a new segment every 0.3 s.
                if (frame != 0 && (c + UInt32(frame)) % 3 != 0)
                    continue;
                const Segment s{t, 0.01f * float(c % 7), -0.2f, 1.0f + float(c % 5), float(c) * 0.1f};
                segments[c].push_back(s);
                keys.insert(keys.end(), {c, Word(s.a), Word(s.b), Word(s.c), Word(s.d)});
            }
            // A frame is its time, its key count, then five words per key: curve index and four
            // coefficients. Frame 0 takes 2 + 300 * 5 = 1502 words, a later one 502.
            words.push_back(Word(t));
            words.push_back(UInt32(keys.size() / 5));
            words.insert(words.end(), keys.begin(), keys.end());
        }
    }
};

const Fixture& GetFixture()
{
    static const Fixture fixture;
    return fixture;
}

void BM_EvaluateClip(benchmark::State& state)
{
    const Fixture& fixture = GetFixture();
    // The clip, its binding, the evaluation memory and the output are all allocated from here, so
    // this must outlive the timed loop.
    memory::ChainedAllocator allocator(0x1000);
    Clip* clip = CreateBlobRecord<Clip>(allocator, 4);
    UInt32* data = CreateBlobArray<UInt32>(allocator, fixture.words.size(), 4);
    std::copy(fixture.words.begin(), fixture.words.end(), data);
    clip->m_StreamedClip.data.m_Count = UInt32(fixture.words.size());
    clip->m_StreamedClip.data.m_Data.Set(data);
    clip->m_StreamedClip.curveCount = kCurves;
    ValueArrayConstant* binding = CreateBlobRecord<ValueArrayConstant>(allocator, 4);
    ValueConstant* values = CreateBlobArray<ValueConstant>(allocator, kCurves, 4);
    for (UInt32 i = 0; i < kCurves; ++i)
        values[i] = ValueConstant{i, 0, kFloatType, i};
    binding->m_ValueArray.m_Count = kCurves;
    binding->m_ValueArray.m_Data.Set(values);
    clip->m_Binding.Set(binding);
    // Created once the clip is filled in and before timing starts; the same memory then serves
    // every frame and every pass.
    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    for (auto _ : state)
    {
        float sum = 0.0f;
        // Each pass starts over, as a looping clip does.
        for (float t = 0.0f; t < kLength; t += kPlayStep)
        {
            EvaluateClip(*clip, ClipInput{t}, *memory, *output);
            sum += output->m_Values->m_FloatValues.Get()[kCurves - 1];
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_DecodedTable(benchmark::State& state)
{
    const Fixture& fixture = GetFixture();
    std::vector<float> out(kCurves);
    std::vector<size_t> cursors(kCurves);
    for (auto _ : state)
    {
        float sum = 0.0f;
        // The cursors only move forward, so they must return to the first segment when time
        // restarts at 0.
        std::fill(cursors.begin(), cursors.end(), 0);
        for (float t = 0.0f; t < kLength; t += kPlayStep)
        {
            for (UInt32 c = 0; c < kCurves; ++c)
            {
                const std::vector<Segment>& list = fixture.segments[c];
                size_t& at = cursors[c];
                // Moves on while the next segment starts before t, and stops at the last one.
                // Curve 2 has segments at about 0, 0.1 and 0.4 s, so t = 0.2 selects the second
                // with x = 0.1.
                while (at + 1 < list.size() && list[at + 1].t < t)
                    ++at;
                const Segment& s = list[at];
                const float x = t - s.t;
                out[c] = ((s.a * x + s.b) * x + s.c) * x + s.d;
            }
            sum += out[kCurves - 1];
        }
        benchmark::DoNotOptimize(sum);
        // The sum reads just the last curve; exposing the buffer keeps the other curves' results
        // from being optimised away.
        benchmark::DoNotOptimize(out.data());
    }
}
} // namespace

// The statistic must be called "min", since RatioReporter stores no other aggregate.
BENCHMARK(BM_EvaluateClip)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DecodedTable)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    GetMemoryManager().ThreadInitialize();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double clip = reporter.Time("BM_EvaluateClip");
    const double table = reporter.Time("BM_DecodedTable");
    // Time gives 0 for a benchmark left out by a filter, so the ratio is printed just when both
    // ran.
    if (clip > 0.0 && table > 0.0)
        printf("EvaluateClip / decoded key table time ratio: %.2f\n", clip / table);
    benchmark::Shutdown();
    return 0;
}
