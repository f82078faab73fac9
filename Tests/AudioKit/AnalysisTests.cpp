// Wave data and spectrum of the mix and of one channel.
#include "KitFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct Analysis : public ::testing::Test
{
    void SetUp() override { ASSERT_EQ(system.Init(8), kAudioKitOK); }

    AudioKitChannelHandle Play(const AudioKitPCM& pcm, float volume)
    {
        AudioKitSound* sound = nullptr;
        EXPECT_EQ(system.CreateSoundFromPCM(pcm, kAudioKitModeLoopNormal, &sound), kAudioKitOK);
        AudioKitChannelHandle channel;
        system.PlaySound(sound, false, &channel);
        system.SetVolume(channel, volume);
        return channel;
    }

    AudioKitSystem system;
};

TEST_F(Analysis, WaveDataHoldsTheLastFramesOfTheMixAndOfEachChannel)
{
    const AudioKitChannelHandle channel = Play(MakeConstant(44100, 0.5f), 0.5f);
    Play(MakeConstant(44100, 0.25f), 1.0f);
    system.Step(4096);
    std::vector<float> mix(256), own(256);
    ASSERT_EQ(system.GetWaveData(system.GetMasterChannelGroup(), mix.data(), 256, 1), kAudioKitOK);
    ASSERT_EQ(system.GetWaveData(channel, own.data(), 256, 0), kAudioKitOK);
    EXPECT_EQ(mix, std::vector<float>(256, 0.5f));
    EXPECT_EQ(own, std::vector<float>(256, 0.25f));

    // Another group keeps its output from the first time it is asked for.
    AudioKitGroup* group = nullptr;
    system.CreateChannelGroup("Other", &group);
    system.SetChannelGroup(channel, group);
    EXPECT_EQ(system.GetWaveData(group, mix.data(), 256, 0), kAudioKitOK);
    EXPECT_EQ(mix, std::vector<float>(256, 0.0f));
    system.Step(1024);
    EXPECT_EQ(system.GetWaveData(group, mix.data(), 256, 0), kAudioKitOK);
    EXPECT_EQ(mix, std::vector<float>(256, 0.25f));
    EXPECT_EQ(system.GetWaveData(reinterpret_cast<AudioKitGroup*>(&own), mix.data(), 256, 0), kAudioKitInvalidHandle);
    EXPECT_EQ(system.GetWaveData(channel, own.data(), 256, 2), kAudioKitInvalidParameter);
    EXPECT_EQ(system.GetSpectrum(channel, own.data(), 100, 0, 0), kAudioKitInvalidParameter);
}

TEST_F(Analysis, AFullScaleSineOnABandCentreAnswersOneInThatBand)
{
    // 2048 frames per analysis at 44.1 kHz: band 64 is centred on 64 × 44100 / 2048 Hz.
    const float hz = 64.0f * 44100.0f / 2048.0f;
    const AudioKitChannelHandle channel = Play(MakeSine(44100, 1.0f, hz), 1.0f);
    system.Step(8192);
    for (int window : {AudioKitSystem::kWindowRect, AudioKitSystem::kWindowHanning, AudioKitSystem::kWindowBlackmanHarris})
    {
        std::vector<float> bands(1024);
        ASSERT_EQ(system.GetSpectrum(system.GetMasterChannelGroup(), bands.data(), 1024, 0, window), kAudioKitOK);
        EXPECT_EQ(std::max_element(bands.begin(), bands.end()) - bands.begin(), 64) << window;
        EXPECT_NEAR(bands[64], 1.0f, 0.02f) << window;
        EXPECT_LT(bands[200], 0.01f) << window;
        ASSERT_EQ(system.GetSpectrum(channel, bands.data(), 1024, 0, window), kAudioKitOK);
        EXPECT_NEAR(bands[64], 1.0f, 0.02f) << window;
    }
}
} // namespace
