/*
 * Runs the audio system while its clock is advanced from another thread, first by the system's own
 * mixer thread and then by a device output that pulls blocks. Both tests poll the DSP clock
 * through WaitForClock, shut down whatever drives the mixing, and then check that the clock stands
 * still.
 */
#include "KitFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
void WaitForClock(AudioKitSystem& system, uint64_t frames)
{
    // The deadline keeps a clock that never moves from hanging the run: after 20 seconds the loop
    // gives up and the caller's own check of the clock fails.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (system.GetDSPClock() < frames && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

float Rolloff(AudioKitChannelHandle channel, float distance, void* user)
{
    void* owner = nullptr;
    // Goes back into the system from inside its callback. Without user data the gain is 0;
    // otherwise it is 1/distance, held at 1 for distances below 1, so distance 4 gives 0.25.
    static_cast<AudioKitSystem*>(user)->GetUserData(channel, &owner);
    return owner != nullptr ? 1.0f / std::max(1.0f, distance) : 0.0f;
}
} // namespace

// The main thread edits channels and asks for rolloff while the mixer thread mixes.
TEST(AudioKitMixerThread, MixesInBlocksWhileTheMainThreadEditsChannels)
{
    AudioKitSystem system;
    system.SetDSPBufferSize(256, 4);
    ASSERT_EQ(system.Init(8), kAudioKitOK);
    system.Set3DRolloffCallback(&Rolloff, &system);
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(system.CreateSoundFromPCM(MakeSine(2000, 0.3f, 440.0f), kAudioKitMode3D, &sound), kAudioKitOK);
    ASSERT_EQ(system.StartMixerThread(), kAudioKitOK);
    // Only its address matters, as the non-null mark that Rolloff looks for.
    int owner = 0;
    for (int i = 0; i < 200; ++i)
    {
        AudioKitChannelHandle c;
        system.PlaySound(sound, i % 3 == 0, &c);
        system.SetUserData(c, &owner);
        const AudioKitVector p{float(i % 7), 0, 0};
        system.Set3DAttributes(c, &p, nullptr);
        system.SetVolume(c, 0.5f);
        system.Update();
        if (i % 5 == 0)
            system.Stop(c);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    WaitForClock(system, 2048);
    system.StopMixerThread();
    // Read after the stop, so that no further block can land between this value and the second
    // reading below.
    const uint64_t clock = system.GetDSPClock();
    EXPECT_GE(clock, 2048u);
    EXPECT_EQ(clock % 256, 0u) << "the thread mixes whole DSP buffers";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(system.GetDSPClock(), clock) << "stopped for good";
    EXPECT_EQ(system.ReleaseSound(sound), kAudioKitOK);
    system.Close();
}

TEST(AudioKitDeviceOutput, OpensUnderTheDummyDriverPullsBlocksAndCloses)
{
    // SDL chooses its driver from this variable when audio is opened, so it has to be set before
    // Init.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioKitSystem system;
    system.SetOutput(CreateAudioKitDeviceOutput());
    system.SetDSPBufferSize(512, 4);
    ASSERT_EQ(system.Init(8), kAudioKitOK);
    EXPECT_EQ(system.Step(10), kAudioKitBadCommand) << "a pulling device is not stepped";
    EXPECT_EQ(system.StartMixerThread(), kAudioKitBadCommand);
    WaitForClock(system, 4 * 512);
    EXPECT_GE(system.GetDSPClock(), 4u * 512u);
    system.Close();
    const uint64_t clock = system.GetDSPClock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(system.GetDSPClock(), clock) << "no more pulls after closing";
}
