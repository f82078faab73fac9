// 60 s of 44.1 kHz stereo through a script's OnAudioFilterRead (the block copied to the script's
// array and back, one managed call per 1024-frame block, the mixing thread attached for each block)
// against the same mix through a native unit that copies its block: the ratio of the two times.
#include "BenchRatio.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Transform/Transform.h"

#include "bench/BenchScriptingRuntime.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace
{
// Compares the cost of passing mixed audio through a script's filter with that of a native unit
// doing a plain copy. The script side builds one engine scene with a looping source and a filter
// behaviour on the same game object; the native side sets up an audio system directly and routes a
// similar tone through a copying unit. Both are then stepped through the same number of blocks on
// a separate thread, and the ratio of their times is printed at the end.
const size_t kFrames = size_t(44100) * 60;

std::vector<unsigned char> ToneWav()
{
    std::vector<unsigned char> w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                    0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a'};
    const uint32_t bytes = 44100 * 2;
    // Appends the size with the low byte first: 88,200 is 0x15888 and becomes 88 58 01 00.
    for (int i = 0; i < 4; ++i)
        w.push_back(static_cast<unsigned char>(bytes >> (8 * i)));
    for (uint32_t i = 0; i < 44100; ++i)
    {
        // At 0.0627 radians per sample the tone is about 440 Hz at 44,100 samples a second, with a
        // peak near a quarter of full scale.
        const int16_t v = int16_t(8000.0 * std::sin(double(i) * 0.0627));
        // Converting to unsigned first makes the split work on the bit pattern: -2 is 0xFFFE and
        // is stored as FE, then FF.
        w.push_back(static_cast<unsigned char>(uint16_t(v)));
        w.push_back(static_cast<unsigned char>(uint16_t(v) >> 8));
    }
    return w;
}

struct Scene
{
    AudioManager* manager = nullptr;
    Scene()
    {
        // The audio classes are registered before the scripting runtime starts, and the first
        // audio object is created only after both.
        AddModuleClassRegistration(&RegisterAudioClasses);
        MonoManager* scripts = StartBenchScriptingRuntime();
        manager = static_cast<AudioManager*>(Object::CreateByClassID(ClassID(AudioManager)));
        SetManagerSlot(ManagerContext::kAudioManager, manager);
        manager->CompleteLoad(0);
        AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
        clip->Reset();
        const std::vector<unsigned char> wav = ToneWav();
        clip->m_AudioData.assign(wav.begin(), wav.end());
        clip->m_3D = false;
        clip->CompleteLoad(0);
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->CompleteLoad(4);
        AddComponent(*gameObject, ClassID(Transform));
        gameObject->Activate();
        AudioSource* source = static_cast<AudioSource*>(AddComponent(*gameObject, ClassID(AudioSource)));
        // Playback is left to the explicit Play further down, when the filter behaviour is already
        // on the game object.
        source->m_PlayOnAwake = false;
        source->SetAudioClip(clip);
        // The clip lasts one second and the mix sixty, so without looping most of the run would
        // process silence.
        source->SetLoop(true);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::CreateByClassID(ClassID(MonoBehaviour)));
        behaviour->Reset();
        gameObject->AddComponentInternal(behaviour);
        behaviour->SetScript(PPtr<MonoScript>(CreateScriptForClass(scripts->FindClass("IlvarBench", "CopyingFilter"))));
        behaviour->Reset();
        behaviour->ApplyContextDefaults();
        behaviour->CompleteLoad(4);
        source->Play();
        manager->Update();
    }
};

Scene& TheScene()
{
    // Constructed on the first call, ahead of the timed loop; later repetitions go on mixing the
    // same playing source.
    static Scene scene;
    return scene;
}

int CopyBlock(AudioKitDSPState*, float* in, float* out, unsigned length, int inChannels, int)
{
    // length counts frames, so the size also needs the channels: 1,024 stereo frames are 8,192
    // bytes. The output channel count is ignored, which relies on it equalling the input's.
    std::memcpy(out, in, size_t(length) * size_t(inChannels) * sizeof(float));
    return 0;
}

// Mixes on a thread of its own, as the mixer thread does.
void MixOnAThread(AudioKitSystem& system)
{
    std::thread mixer([&] {
        // Rounds up to whole blocks: 2,646,000 frames take 2,584 steps, 16 frames more than a
        // minute. Starting the thread falls inside the timing of both benchmarks alike.
        for (size_t done = 0; done < kFrames; done += 1024)
            system.Step(1024);
    });
    mixer.join();
}

void BM_ScriptFilter(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
        MixOnAThread(*scene.manager->GetSystem());
}

void BM_NativeCopyingUnit(benchmark::State& state)
{
    AudioKitSystem system;
    system.Init(8);
    AudioKitPCM pcm;
    pcm.frequency = 44100;
    pcm.channels = 1;
    // The same sine as the WAV data, divided by 32,768 to give float samples, so the peak is again
    // about 0.24.
    for (int i = 0; i < 44100; ++i)
        pcm.samples.push_back(float(8000.0 * std::sin(double(i) * 0.0627) / 32768.0));
    AudioKitSound* sound = nullptr;
    system.CreateSoundFromPCM(pcm, kAudioKitModeLoopNormal, &sound);
    AudioKitGroup* group = nullptr;
    system.CreateChannelGroup("Wet Group", &group);
    AudioKitDSPDescription copy;
    copy.read = &CopyBlock;
    AudioKitDSP* unit = nullptr;
    system.CreateDSP(copy, &unit);
    system.AddGroupDSP(group, unit);
    AudioKitChannelHandle channel;
    system.PlaySound(sound, false, &channel);
    // No step runs between starting the sound and moving it to the group, so every mixed block of
    // it belongs to the group that holds the copying unit.
    system.SetChannelGroup(channel, group);
    for (auto _ : state)
        MixOnAThread(system);
}
} // namespace

BENCHMARK(BM_ScriptFilter)->Iterations(1)->Repetitions(3)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeCopyingUnit)->Iterations(1)->Repetitions(3)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double script = reporter.Time("BM_ScriptFilter");
    const double native = reporter.Time("BM_NativeCopyingUnit");
    // Both times must be above zero, which also rules out a division by zero.
    if (script > 0.0 && native > 0.0)
        printf("script filter / native copying unit time ratio: %.2f\n", script / native);
    benchmark::Shutdown();
    return 0;
}
