// The kit's mixer against a plain loop applying the same gains and linear resampling: 64 looping
// 3D channels (22.05 kHz mono sources) mixed into 60 s of 44.1 kHz stereo, with the rolloff asked
// once per 735 frames (a 60 Hz frame).

#include "BenchRatio.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
const int kChannels = 64;
const int kRate = 44100;
const int kSourceRate = 22050;
const size_t kFrames = size_t(kRate) * 60;
// 44,100 / 60 = 735, so the 60 seconds split into exactly 3,600 blocks.
const size_t kFrameBlock = 735;

// One second of a sine at 200 + 10k Hz. The frequency is a whole number, so whole cycles fit and
// the loop joins without a jump.
std::vector<float> SourceSamples(int k)
{
    std::vector<float> s(static_cast<size_t>(kSourceRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.2f * float(std::sin(2.0 * M_PI * (200.0 + 10.0 * k) * double(i) / kSourceRate));
    return s;
}

// Gains repeat every nine channels: 1 for channel 0, 1/9 for channel 8, and 1 again for channel 9.
// Both benchmarks use this function, so a change here reaches both.
float Gain(int k)
{
    return 1.0f / float(1 + k % 9);
}

// Ignores the distance and answers by channel index alone, so the gain needs no listener or source
// positions.
float Rolloff(AudioKitChannelHandle channel, float, void*)
{
    return Gain(int(channel.index));
}

void BM_KitMixer(benchmark::State& state)
{
    AudioKitSystem system;
    system.Init(kChannels);
    system.Set3DRolloffCallback(&Rolloff, nullptr);
    for (int k = 0; k < kChannels; ++k)
    {
        AudioKitPCM pcm;
        pcm.frequency = kSourceRate;
        pcm.channels = 1;
        pcm.samples = SourceSamples(k);
        AudioKitSound* sound = nullptr;
        system.CreateSoundFromPCM(pcm, kAudioKitMode3D | kAudioKitModeLoopNormal, &sound);
        AudioKitChannelHandle c;
        system.PlaySound(sound, false, &c);
    }
    // Sounds are created and started before this loop, so only mixing is timed. Update comes
    // before each Step of 735 frames.
    for (auto _ : state)
        for (size_t done = 0; done < kFrames; done += kFrameBlock)
        {
            system.Update();
            system.Step(std::min(kFrameBlock, kFrames - done));
        }
}

// The floor: the same work as one function over plain arrays.
void BM_PlainLoop(benchmark::State& state)
{
    std::vector<std::vector<float>> sources;
    for (int k = 0; k < kChannels; ++k)
        sources.push_back(SourceSamples(k));
    // Read positions carry over between blocks and iterations, so each source continues where it
    // stopped.
    std::vector<double> position(kChannels, 0.0);
    std::vector<float> mix(1024 * 2);
    // 22,050 / 44,100 = 0.5, so every second output frame falls halfway between two source
    // samples.
    const double step = double(kSourceRate) / kRate;
    for (auto _ : state)
        for (size_t done = 0; done < kFrames;)
        {
            // Works in blocks of 1024 frames. The last one is shorter: 2,646,000 frames leave 1008
            // after 2583 full blocks.
            const size_t n = std::min<size_t>(1024, kFrames - done);
            std::fill(mix.begin(), mix.end(), 0.0f);
            for (int k = 0; k < kChannels; ++k)
            {
                const std::vector<float>& s = sources[size_t(k)];
                const float gain = Gain(k);
                double p = position[size_t(k)];
                for (size_t i = 0; i < n; ++i)
                {
                    // One subtraction is enough, because the step is far smaller than the source
                    // length.
                    if (p >= double(s.size()))
                        p -= double(s.size());
                    const size_t i0 = size_t(p);
                    // The sample after the last one is the first, which closes the loop. At p =
                    // 22049.5, i0 is 22049, i1 is 0 and f is 0.5.
                    const size_t i1 = i0 + 1 < s.size() ? i0 + 1 : 0;
                    const float f = float(p - double(i0));
                    const float v = (s[i0] + (s[i1] - s[i0]) * f) * gain;
                    // The mono value goes equally to both interleaved channels.
                    mix[i * 2] += v;
                    mix[i * 2 + 1] += v;
                    p += step;
                }
                position[size_t(k)] = p;
            }
            benchmark::DoNotOptimize(mix.data());
            done += n;
        }
}
} // namespace

BENCHMARK(BM_KitMixer)->Iterations(1)->Repetitions(3)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Iterations(1)->Repetitions(3)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    GetMemoryManager().ThreadInitialize();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double kit = reporter.Time("BM_KitMixer");
    const double plain = reporter.Time("BM_PlainLoop");
    // A ratio above 1 is the kit's cost over the bare arithmetic.
    if (kit > 0.0 && plain > 0.0)
        printf("kit mixer / plain loop time ratio: %.2f\n", kit / plain);
    benchmark::Shutdown();
    return 0;
}
