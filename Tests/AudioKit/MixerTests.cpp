/*
 * Checks the mixer by arithmetic: sounds of known level are mixed for a chosen number of frames,
 * and the captured stereo output is compared with the expected gains and frame positions. The
 * tests advance the mix with Step and collect it with TakeCapture, which also empties it, so a
 * test drops the earlier capture when it wants one phase alone. Channel handles carry an index and
 * a generation, so a handle whose channel has ended is told apart from a new one in the same slot.
 * Further tests cover voices that end or carry extreme values, and the WAV file output.
 */
#include "KitFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>

namespace
{
// A system ready to play, with capture already on. Its helpers report failures with EXPECT,
// because the fatal ASSERT forms cannot be used in a constructor or in a function that returns a
// value.
struct Kit
{
    AudioKitSystem system;
    explicit Kit(std::unique_ptr<AudioKitOutput> output = nullptr, int channels = 100)
    {
        // The output has to be in place before Init, which reports kAudioKitOutputInit when it
        // cannot be opened.
        if (output)
            system.SetOutput(std::move(output));
        EXPECT_EQ(system.Init(channels), kAudioKitOK);
        system.SetCapture(true);
    }
    AudioKitSound* Sound(const AudioKitPCM& pcm, uint32_t mode = kAudioKitModeLoopOff)
    {
        AudioKitSound* s = nullptr;
        EXPECT_EQ(system.CreateSoundFromPCM(pcm, mode, &s), kAudioKitOK);
        return s;
    }
    // A lower priority number is more important: when the channels run out, a sound at 5 takes the
    // place of one at 200.
    AudioKitChannelHandle Play(AudioKitSound* s, bool paused = false, int priority = 128)
    {
        AudioKitChannelHandle c;
        EXPECT_EQ(system.PlaySound(s, paused, &c, priority), kAudioKitOK);
        return c;
    }
};

size_t g_Allocs = 0;
// Allocates with malloc, so the plain realloc and free installed beside it can handle its blocks.
void* CountingAlloc(size_t n)
{
    ++g_Allocs;
    return std::malloc(n);
}
} // namespace

// Codes off either end of the known ones, 9999 and -1, get the same fallback text instead of a
// null pointer.
TEST(AudioKitResults, KnownCodesHaveTextsAndOthersAreUnknown)
{
    EXPECT_STREQ(AudioKitErrorString(kAudioKitInvalidHandle), "An invalid object handle was used.");
    EXPECT_STREQ(AudioKitErrorString(kAudioKitInvalidParameter), "An invalid parameter was passed to this function.");
    EXPECT_STREQ(AudioKitErrorString(9999), "Unknown error.");
    EXPECT_STREQ(AudioKitErrorString(-1), "Unknown error.");
}

TEST(AudioKitMixer, SampleMemoryGoesThroughTheInstalledCallbacks)
{
    // The callbacks serve every system in the process, so they are installed before the Kit below
    // exists.
    ASSERT_EQ(AudioKitMemoryInitialize({&CountingAlloc, &std::realloc, &std::free}), kAudioKitOK);
    {
        // The Kit lives in a block of its own, so it is destroyed before the callbacks are
        // exchanged again.
        Kit kit;
        // Read after the system is up, so the growth checked below comes from making the sound and
        // not from Init.
        const size_t before = g_Allocs;
        kit.Sound(MakeConstant(1000, 0.1f));
        EXPECT_GT(g_Allocs, before);
    }
    EXPECT_EQ(AudioKitMemoryInitialize({nullptr, nullptr, nullptr}), kAudioKitInvalidParameter);
    // Puts the standard functions back, since the tests that run later in this process share them.
    AudioKitMemoryInitialize({&std::malloc, &std::realloc, &std::free});
}

// Follows a level of 0.5 through each gain in turn: the channel's, its group's and the master's.
TEST(AudioKitMixer, GainsOfChannelAndGroupsMultiplyInTheMix)
{
    Kit kit;
    AudioKitSound* s = kit.Sound(MakeConstant(4096, 0.5f));
    AudioKitChannelHandle c = kit.Play(s, true);
    kit.system.Step(256);
    EXPECT_EQ(Rms(kit.system.TakeCapture()), 0.0f) << "channels start paused when asked";

    kit.system.SetVolume(c, 0.8f);
    kit.system.SetPaused(c, false);
    kit.system.Step(256);
    // 0.5 times the channel's 0.8 is 0.4.
    EXPECT_NEAR(Rms(kit.system.TakeCapture()), 0.4f, 1e-6f);

    AudioKitGroup* g = nullptr;
    ASSERT_EQ(kit.system.CreateChannelGroup("MainMix", &g), kAudioKitOK);
    kit.system.SetChannelGroup(c, g);
    kit.system.SetGroupVolume(g, 0.5f);
    kit.system.SetGroupVolume(kit.system.GetMasterChannelGroup(), 0.5f);
    kit.system.Step(256); // the master's volume glides to its new value over these frames
    kit.system.TakeCapture();
    kit.system.Step(256);
    // The two group volumes of 0.5 bring 0.4 down to 0.1. The block before it was dropped because
    // the master was still gliding.
    EXPECT_NEAR(Rms(kit.system.TakeCapture()), 0.1f, 1e-6f);
    // Four steps of 256 frames: the clock also runs while the channel is paused.
    EXPECT_EQ(kit.system.GetDSPClock(), 1024u);
    // The group already feeds the master, so putting the master under it would close a loop.
    EXPECT_EQ(kit.system.AddGroup(g, kit.system.GetMasterChannelGroup()), kAudioKitInvalidParameter);
}

// With two channels, a third sound has to steal one or be refused. However a channel is lost, its
// old handle answers kAudioKitInvalidHandle.
TEST(AudioKitMixer, EndedStoppedAndStolenChannelsAnswerInvalidHandle)
{
    Kit kit(nullptr, 2);
    AudioKitSound* shortSound = kit.Sound(MakeConstant(100, 0.1f));
    AudioKitChannelHandle ends = kit.Play(shortSound);
    // Mixes exactly the sound's 100 frames. The channel still counts as playing then and is ended
    // by the next frame.
    kit.system.Step(100);
    bool playing = true;
    EXPECT_EQ(kit.system.IsPlaying(ends, &playing), kAudioKitOK);
    kit.system.Step(1);
    EXPECT_EQ(kit.system.IsPlaying(ends, &playing), kAudioKitInvalidHandle);
    // The flag is written even though the call reports an invalid handle.
    EXPECT_FALSE(playing);

    AudioKitSound* s = kit.Sound(MakeConstant(100000, 0.1f));
    AudioKitChannelHandle important = kit.Play(s, false, 10);
    AudioKitChannelHandle minor = kit.Play(s, false, 200);
    EXPECT_EQ(important.index, ends.index) << "the ended channel's slot is reused";
    // The slot is the same but the generation is not, so the old handle cannot change the volume
    // of the new sound.
    EXPECT_NE(important.generation, ends.generation);
    EXPECT_EQ(kit.system.SetVolume(ends, 1.0f), kAudioKitInvalidHandle);

    AudioKitChannelHandle c;
    // Both channels are busy, at priorities 10 and 200, so a sound at 5 takes the one at 200.
    EXPECT_EQ(kit.system.PlaySound(s, false, &c, 5), kAudioKitOK);
    EXPECT_EQ(kit.system.IsPlaying(minor, nullptr), kAudioKitInvalidHandle) << "least important channel stolen";
    EXPECT_EQ(kit.system.IsPlaying(important, nullptr), kAudioKitOK);
    // The channels now hold 10 and 5, both more important than 250, so nothing may be stolen.
    EXPECT_EQ(kit.system.PlaySound(s, false, &c, 250), kAudioKitChannelAlloc) << "nothing less important to steal";
    // The handle held a live channel until the failed call, which must clear it.
    EXPECT_FALSE(c);

    EXPECT_EQ(kit.system.Stop(important), kAudioKitOK);
    EXPECT_EQ(kit.system.Stop(important), kAudioKitInvalidHandle);
    EXPECT_EQ(kit.system.ReleaseSound(s), kAudioKitOK);
    EXPECT_EQ(kit.system.IsPlaying(c, nullptr), kAudioKitInvalidHandle) << "releasing a sound ends its channels";
    EXPECT_EQ(kit.system.ReleaseSound(s), kAudioKitInvalidHandle);
}

// The delay is given in output frames, and the end is exclusive: from 300 to 700 the frames 300 to
// 699 sound, and 700 is silent.
TEST(AudioKitMixer, DelayedStartAndEndLandOnTheirSamples)
{
    Kit kit;
    AudioKitSound* s = kit.Sound(MakeConstant(10000, 0.5f));
    AudioKitChannelHandle c = kit.Play(s, true);
    // Set while the channel is paused and before a Step, so no frame can sound ahead of the delay.
    kit.system.SetDelay(c, 300, 700);
    kit.system.SetPaused(c, false);
    kit.system.Step(1000);
    const std::vector<float> mix = kit.system.TakeCapture();
    ASSERT_EQ(mix.size(), 2000u);
    // Frames on both sides of each boundary are read, so a shift by a single frame shows. These
    // look at the left channel, the next loop at the right.
    for (size_t frame : {0u, 299u, 700u, 999u})
        EXPECT_EQ(mix[frame * 2], 0.0f) << frame;
    for (size_t frame : {300u, 500u, 699u})
        EXPECT_EQ(mix[frame * 2 + 1], 0.5f) << frame;
    EXPECT_EQ(kit.system.IsPlaying(c, nullptr), kAudioKitInvalidHandle);
}

// The channel's life gives away its speed: each part steps to about the frame where the sound
// should run out and asks whether it still plays.
TEST(AudioKitMixer, PitchResamplesAndLoopingWraps)
{
    Kit kit;
    // At 22050 Hz in a 44100 Hz mix the position advances half a frame per output frame.
    AudioKitSound* s = kit.Sound(MakeConstant(100, 0.25f, 22050));
    AudioKitChannelHandle c = kit.Play(s);
    kit.system.Step(199); // half-rate sound: 100 frames last 200 output frames
    EXPECT_EQ(kit.system.IsPlaying(c, nullptr), kAudioKitOK);
    kit.system.Step(2);
    EXPECT_EQ(kit.system.IsPlaying(c, nullptr), kAudioKitInvalidHandle);

    c = kit.Play(s);
    EXPECT_EQ(kit.system.SetPitch(c, std::nanf("")), kAudioKitInvalidParameter);
    // Pitch 2 cancels the half rate, so the 100 frames last 100 output frames and the channel is
    // gone after 101.
    EXPECT_EQ(kit.system.SetPitch(c, 2.0f), kAudioKitOK);
    kit.system.Step(101);
    EXPECT_EQ(kit.system.IsPlaying(c, nullptr), kAudioKitInvalidHandle);

    c = kit.Play(s);
    kit.system.SetLoop(c, true);
    // A negative pitch plays backwards, here one frame per output frame, so the position leaves
    // through the start at once and has to wrap to the end.
    kit.system.SetPitch(c, -2.0f);
    kit.system.TakeCapture();
    kit.system.Step(5000);
    EXPECT_EQ(kit.system.IsPlaying(c, nullptr), kAudioKitOK);
    // The 5000 frames take about fifty passes. A single silent frame at a wrap would lower the
    // result by about 0.000025, well outside the tolerance.
    EXPECT_NEAR(Rms(kit.system.TakeCapture()), 0.25f, 1e-6f);
}

// The callback is run by Update and its answer kept for the mixing that follows, so moving a
// channel changes nothing until the next Update.
TEST(AudioKitMixer, RolloffIsAskedInUpdateAndScalesThe3DChannels)
{
    Kit kit;
    struct Asked
    {
        int calls = 0;
        AudioKitChannelHandle channel;
    } asked;
    // A lambda without captures can be passed as a plain function pointer, so the counters reach
    // it through the user pointer.
    kit.system.Set3DRolloffCallback(
        [](AudioKitChannelHandle channel, float distance, void* user) {
            auto* a = static_cast<Asked*>(user);
            ++a->calls;
            a->channel = channel;
            return 1.0f / std::max(1.0f, distance);
        },
        &asked);
    AudioKitSound* s = kit.Sound(MakeConstant(100000, 0.5f), kAudioKitMode3D | kAudioKitModeLoopNormal);
    AudioKitSound* flat = kit.Sound(MakeConstant(100000, 0.5f), kAudioKitMode2D);
    AudioKitChannelHandle c = kit.Play(s);
    AudioKitChannelHandle c2d = kit.Play(flat, true);
    kit.system.Set3DListenerAttributes({1, 0, 0}, {}, {0, 0, 1}, {0, 1, 0});
    // Two units straight ahead of the listener at (1, 0, 0): the callback answers 1/2, and both
    // ears get the same level.
    const AudioKitVector at{1, 0, 2};
    kit.system.Set3DAttributes(c, &at, nullptr);
    kit.system.Step(64);
    EXPECT_EQ(asked.calls, 0) << "never asked while mixing";
    kit.system.TakeCapture();

    kit.system.Update();
    // One call for the 3D channel and none for the paused 2D one.
    EXPECT_EQ(asked.calls, 1);
    EXPECT_EQ(asked.channel, c);
    kit.system.Step(64);
    EXPECT_NEAR(Rms(kit.system.TakeCapture()), 0.25f, 1e-6f) << "distance 2 halves the amplitude";

    // Taken out of 3D, the channel is no longer asked about and loses the earlier factor: its
    // level returns from 0.25 to 0.5.
    kit.system.SetMode3D(c, false);
    kit.system.Update();
    EXPECT_EQ(asked.calls, 1);
    kit.system.Step(64);
    EXPECT_NEAR(Rms(kit.system.TakeCapture()), 0.5f, 1e-6f);
    (void)c2d;
}

// Each case is one placement with the pan it should give, from -1 at the left to 1 at the right.
// No rolloff callback is installed, so the two output levels depend on pan alone.
TEST(AudioKitMixer, A3DChannelIsPannedByItsPlaceAroundTheListener)
{
    // Listener at (1, 0, 0), up +y; left-handed coordinates, so facing +z its right is +x.
    struct Case
    {
        const char* what;
        AudioKitVector forward, at;
        float level, ownPan, spread;
        bool is3D;
        float pan; // expected
    };
    // One unit ahead and one to the right is 45 degrees, whose sine, about 0.707, is the pan.
    const float diagonal = std::sqrt(0.5f);
    // The level blends the channel's own pan with the one from its place: at 0.5, -0.5 and 1 give
    // 0.25. The spread scales the placed pan by 1 - spread / 180, so 180 gives 0 and 360 turns 1
    // into -1. Height does not count, and at the listener's own place the pan is 0 whatever the
    // channel's own.
    const Case cases[] = {
        {"right of the listener", {0, 0, 1}, {3, 0, 0}, 1, 0, 0, true, 1},
        {"left of the listener", {0, 0, 1}, {-1, 0, 0}, 1, 0, 0, true, -1},
        {"ahead and to the right", {0, 0, 1}, {2, 0, 1}, 1, 0, 0, true, diagonal},
        {"straight ahead", {0, 0, 1}, {1, 5, 3}, 1, 0, 0, true, 0},
        {"at the listener", {0, 0, 1}, {1, 0, 0}, 1, 0.5f, 0, true, 0},
        {"listener turned round", {0, 0, -1}, {3, 0, 0}, 1, 0, 0, true, -1},
        {"level 0 keeps its own pan", {0, 0, 1}, {3, 0, 0}, 0, -0.5f, 0, true, -0.5f},
        {"level 0.5 blends", {0, 0, 1}, {3, 0, 0}, 0.5f, -0.5f, 0, true, 0.25f},
        {"level above 1 is 1", {0, 0, 1}, {3, 0, 0}, 7, -0.5f, 0, true, 1},
        {"spread 180 centres", {0, 0, 1}, {3, 0, 0}, 1, 0, 180, true, 0},
        {"spread 360 mirrors", {0, 0, 1}, {3, 0, 0}, 1, 0, 360, true, -1},
        {"spread above 360 is 360", {0, 0, 1}, {3, 0, 0}, 1, 0, 1000, true, -1},
        {"a 2D channel keeps its own pan", {0, 0, 1}, {3, 0, 0}, 1, -0.5f, 0, false, -0.5f},
    };
    AudioKitPCM stereo = MakeConstant(2048, 0.5f);
    // Read as stereo, the 2048 samples are 1024 frames with 0.5 on both sides, so the mono
    // expectations hold for it too.
    stereo.channels = 2;
    for (const bool mono : {true, false})
        for (const Case& k : cases)
        {
            SCOPED_TRACE(std::string(k.what) + (mono ? " (mono)" : " (stereo)"));
            Kit kit;
            AudioKitSound* s = kit.Sound(mono ? MakeConstant(1024, 0.5f) : stereo, kAudioKitMode3D);
            AudioKitChannelHandle c = kit.Play(s, true);
            kit.system.Set3DListenerAttributes({1, 0, 0}, {}, k.forward, {0, 1, 0});
            kit.system.Set3DAttributes(c, &k.at, nullptr);
            kit.system.SetMode3D(c, k.is3D);
            kit.system.SetPan(c, k.ownPan);
            ASSERT_EQ(kit.system.Set3DPanLevel(c, k.level), kAudioKitOK);
            ASSERT_EQ(kit.system.Set3DSpread(c, k.spread), kAudioKitOK);
            kit.system.SetPaused(c, false);
            kit.system.Step(64);
            const std::vector<float> mix = kit.system.TakeCapture();
            ASSERT_GE(mix.size(), 2u);
            // Panning turns down the far side and leaves the near one at full level: a pan of 0.25
            // gives 0.375 on the left and 0.5 on the right.
            EXPECT_NEAR(mix[0], 0.5f * std::min(1.0f, 1.0f - k.pan), 1e-5f) << "left";
            EXPECT_NEAR(mix[1], 0.5f * std::min(1.0f, 1.0f + k.pan), 1e-5f) << "right";
        }

    Kit kit;
    AudioKitChannelHandle c = kit.Play(kit.Sound(MakeConstant(64, 0.5f), kAudioKitMode3D));
    EXPECT_EQ(kit.system.Set3DPanLevel(c, std::numeric_limits<float>::quiet_NaN()), kAudioKitInvalidParameter);
    EXPECT_EQ(kit.system.Set3DSpread(c, std::numeric_limits<float>::infinity()), kAudioKitInvalidParameter);
    kit.system.Stop(c);
    // The value is a valid one, so the error can come from the stopped channel alone.
    EXPECT_EQ(kit.system.Set3DPanLevel(c, 1.0f), kAudioKitInvalidHandle);
    EXPECT_EQ(kit.system.Set3DSpread(c, 0.0f), kAudioKitInvalidHandle);
}

// Reads and writes that do not fit the sound are refused whole, and a named call can be made to
// fail once.
TEST(AudioKitMixer, SampleAccessIsBoundedAndFailuresCanBeInjected)
{
    Kit kit;
    AudioKitSound* s = kit.Sound(MakeConstant(10, 0.0f));
    std::vector<float> buf(10, 0.75f);
    // Frames 2 to 9 just fit into the ten; the next call starts one later and would end one past
    // them.
    EXPECT_EQ(kit.system.WriteSoundFrames(s, 2, 8, buf.data()), kAudioKitOK);
    EXPECT_EQ(kit.system.WriteSoundFrames(s, 3, 8, buf.data()), kAudioKitInvalidParameter);
    // A start beyond the end is refused even when no frames are asked for.
    EXPECT_EQ(kit.system.ReadSoundFrames(s, 11, 0, buf.data()), kAudioKitInvalidParameter);
    // So large a count would overflow if it were turned into bytes before being checked.
    EXPECT_EQ(kit.system.ReadSoundFrames(s, 0, SIZE_MAX, buf.data()), kAudioKitInvalidParameter);
    std::vector<float> back(10, -1.0f);
    EXPECT_EQ(kit.system.ReadSoundFrames(s, 0, 10, back.data()), kAudioKitOK);
    // Frame 1 keeps its old value and frame 2 has the new one, so the write began where it was
    // told to.
    EXPECT_EQ(back[1], 0.0f);
    EXPECT_EQ(back[2], 0.75f);

    // The three failures are armed together, and each waits for the call of its own name;
    // CreateSound also covers creation from PCM.
    for (const char* op : {"CreateSound", "PlaySound", "CreateChannelGroup"})
        kit.system.InjectFailure(op, kAudioKitMemory);
    AudioKitSound* none = nullptr;
    EXPECT_EQ(kit.system.CreateSoundFromPCM(MakeConstant(4, 0.0f), 0, &none), kAudioKitMemory);
    AudioKitChannelHandle c;
    EXPECT_EQ(kit.system.PlaySound(s, false, &c), kAudioKitMemory);
    AudioKitGroup* g;
    EXPECT_EQ(kit.system.CreateChannelGroup("x", &g), kAudioKitMemory);
    EXPECT_EQ(kit.system.PlaySound(s, false, &c), kAudioKitOK) << "an injected failure answers once";

    AudioKitSystem fresh;
    fresh.InjectFailure("Init", kAudioKitOutputInit);
    EXPECT_EQ(fresh.Init(100), kAudioKitOutputInit);
    // The failed Init leaves the system unusable but not spoilt: a second Init succeeds.
    EXPECT_EQ(fresh.Step(10), kAudioKitUninitialized);
    EXPECT_EQ(fresh.Init(100), kAudioKitOK);
}

// The file is decoded with the kit's own WAV decoder, so this checks the header, the frame count
// and the sample scale together.
TEST(AudioKitOutputs, TheWavFileHoldsTheMixAndReadsBack)
{
    const std::string path = testing::TempDir() + "audiokit_out.wav";
    {
        Kit kit(CreateAudioKitWavFileOutput(path));
        kit.Play(kit.Sound(MakeSine(4410, 0.5f, 441.0f)));
        kit.system.Step(4410);
        // Closed before the file is opened for reading, so that the reader finds it complete.
        kit.system.Close();
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    AudioKitPCM pcm;
    ASSERT_EQ(AudioKitDecodeWav(bytes.data(), bytes.size(), pcm), kAudioKitOK);
    // The sound is mono, but the file holds the stereo mix.
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.frequency, 44100);
    ASSERT_EQ(pcm.frames(), 4410u);
    EXPECT_NEAR(Rms(pcm.samples), 0.5f / std::sqrt(2.0f), 1e-3f);
    std::remove(path.c_str());

    // Sounds piled past full scale are held at full scale in the file, not wrapped round to the
    // other sign (a crackle).
    {
        Kit kit(CreateAudioKitWavFileOutput(path));
        // The three levels add up to 1.75, well past full scale.
        for (float level : {0.75f, 0.75f, 0.25f})
            kit.Play(kit.Sound(MakeConstant(1000, level)));
        kit.system.Step(1000);
        kit.system.Close();
    }
    std::ifstream loud(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(loud), {});
    ASSERT_EQ(AudioKitDecodeWav(bytes.data(), bytes.size(), pcm), kAudioKitOK);
    ASSERT_EQ(pcm.frames(), 1000u);
    // The highest 16-bit sample reads back as 32767 / 32768. Wrapped instead, 1.75 would be 57344
    // - 65536 = -8192, heard as -0.25.
    EXPECT_TRUE(std::all_of(pcm.samples.begin(), pcm.samples.end(), [](float v) { return v == 32767.0f / 32768.0f; })) << pcm.samples[0];
    std::remove(path.c_str());

    AudioKitSystem refused;
    refused.SetOutput(CreateAudioKitWavFileOutput("/nonexistent-dir/x.wav"));
    EXPECT_EQ(refused.Init(4), kAudioKitOutputInit);
}

// NaN or infinite samples, in a sound made with them or written into one later, are silence in
// the mix: the other channel is heard as before.
TEST(AudioKitMixer, NonFiniteSamplesAreSilenceAndTheOtherChannelsPlayOn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (bool written : {false, true})
    {
        SCOPED_TRACE(written ? "written after" : "made with them");
        Kit kit;
        AudioKitPCM pcm = MakeConstant(1000, 0.0f);
        // NaN, plus infinity and minus infinity take turns, so each kind is met in every three
        // frames.
        for (size_t i = 0; i < pcm.samples.size(); ++i)
            pcm.samples[i] = i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -inf);
        // In the second turn the sound starts out finite, so the bad values can come in through
        // the lock alone.
        AudioKitSound* wild = kit.Sound(written ? MakeConstant(1000, 0.5f) : pcm, kAudioKitModeLoopNormal);
        if (written)
        {
            void *first = nullptr, *second = nullptr;
            unsigned firstLength = 0, secondLength = 0;
            // The range is in bytes: 1000 mono frames of 4-byte floats, the whole sound from its
            // start.
            ASSERT_EQ(kit.system.LockSound(wild, 0, 4000, &first, &firstLength, &second, &secondLength), kAudioKitOK);
            std::memcpy(first, pcm.samples.data(), firstLength);
            ASSERT_EQ(kit.system.UnlockSound(wild, first, second, firstLength, secondLength), kAudioKitOK);
        }
        kit.system.SetLoop(kit.Play(wild), true);
        kit.Play(kit.Sound(MakeConstant(100000, 0.25f)));
        // More than two passes of the looping sound, so its wrap is mixed as well.
        kit.system.Step(2048);
        const std::vector<float> mix = kit.system.TakeCapture();
        // Compared exactly: the bad sound must add nothing at all, not even a small remainder.
        EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](float v) { return v == 0.25f; }));
    }
}

// A finite pitch far out of the usable range is the channel's own affair: its position stays
// within its sound (a huge looping step must not stick on one frame, a tiny step back from the
// start must not land past the last frame), and the other channels play on unchanged.
TEST(AudioKitMixer, AbsurdPitchesStayOnTheirOwnChannel)
{
    // Without looping, a huge step either way or a tiny step back from frame 0 leaves the sound
    // and ends the channel, while a tiny step forward stays near frame 0 and plays on. With
    // looping, all four go on playing.
    const struct
    {
        float pitch;
        bool loop, plays;
    } cases[] = {{1e38f, false, false}, {-1e38f, false, false}, {1e-38f, false, true}, {-1e-38f, false, false},
                 {1e38f, true, true},   {-1e38f, true, true},   {1e-38f, true, true},  {-1e-38f, true, true}};
    // A ramp, every frame its own value in [0, 0.5).
    AudioKitPCM ramp = MakeConstant(1000, 0.0f);
    // Distinct values make movement visible: a channel stuck on one frame would repeat one level.
    for (size_t i = 0; i < ramp.samples.size(); ++i)
        ramp.samples[i] = 0.5f * float(i) / 1000.0f;
    for (const auto& t : cases)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << t.pitch << (t.loop ? ", looping" : ""));
        Kit kit;
        AudioKitSound* wild = kit.Sound(ramp, t.loop ? kAudioKitModeLoopNormal : kAudioKitModeLoopOff);
        AudioKitChannelHandle w = kit.Play(wild);
        kit.system.SetLoop(w, t.loop);
        ASSERT_EQ(kit.system.SetPitch(w, t.pitch), kAudioKitOK);
        kit.Play(kit.Sound(MakeConstant(100000, 0.25f)));
        std::set<float> heard;
        for (int block = 0; block < 8; ++block)
        {
            kit.system.Step(512);
            for (float v : kit.system.TakeCapture())
            {
                // The last ramp value is 0.4995, so the sum stays below 0.75. A NaN fails this
                // check too, as its comparisons are false.
                ASSERT_TRUE(v >= 0.25f && v < 0.75f) << v << ": the other channel's 0.25 plus at most the ramp";
                heard.insert(v);
            }
            double frame = -1.0;
            // The position is checked after every block, but only while the channel lives; an
            // ended one has none to give.
            if (kit.system.GetPosition(w, &frame) == kAudioKitOK)
            {
                ASSERT_TRUE(frame >= 0.0 && frame < 1000.0) << frame;
            }
        }
        EXPECT_EQ(kit.system.IsPlaying(w, nullptr) == kAudioKitOK, t.plays);
        // The tiny pitches are left out, since they hardly move within the 4096 frames mixed here.
        if (t.loop && std::fabs(t.pitch) > 1.0f)
        {
            EXPECT_GT(heard.size(), 10u) << "the looping channel moves through its sound";
        }
    }
}

namespace
{
// The largest step between two neighbouring samples of one output channel.
float LargestStep(const std::vector<float>& mix, size_t width = 2)
{
    float largest = 0.0f;
    for (size_t i = width; i < mix.size(); ++i)
        largest = std::max(largest, std::fabs(mix[i] - mix[i - width]));
    return largest;
}
} // namespace

// A voice that leaves mid-wave (stopped, its sound released, stolen for another, paused, or
// silenced by its group's or the master's volume) fades out over 5 ms instead of dropping to
// silence in one sample, which is heard as a click; a paused one comes back the same way. The
// voice is a steady level of 0.5, the worst case: cut, it steps by 0.5 at once.
TEST(AudioKitMixer, AVoiceLeavingMidWaveFadesOutWithoutAClick)
{
    enum Leave
    {
        kStop,
        kRelease,
        kSteal,
        kPause,
        kGroupSilenced,
        kMasterSilenced,
    };
    const struct
    {
        const char* what;
        Leave leave;
    } cases[] = {{"stopped", kStop},          {"its sound released", kRelease},      {"stolen", kSteal},
                 {"paused", kPause},          {"its group at volume 0", kGroupSilenced}, {"the master at volume 0", kMasterSilenced}};
    // Whole frames of 5 ms: 220. Falling evenly from 0.4, the fade takes steps of about 0.0018,
    // far below the limit of 0.01, while a cut would step by 0.4.
    const size_t fade = 44100 / 200;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        // With a single channel, the next sound has no choice but to steal the one under test.
        Kit kit(nullptr, 1);
        AudioKitSound* s = kit.Sound(MakeConstant(100000, 0.5f));
        AudioKitChannelHandle c = kit.Play(s);
        AudioKitGroup* g = nullptr;
        ASSERT_EQ(kit.system.CreateChannelGroup("MainMix", &g), kAudioKitOK);
        kit.system.SetChannelGroup(c, g);
        kit.system.SetGroupVolume(g, 0.8f);
        kit.system.Step(1000);
        switch (k.leave)
        {
            case kStop: EXPECT_EQ(kit.system.Stop(c), kAudioKitOK); break;
            case kRelease: EXPECT_EQ(kit.system.ReleaseSound(s), kAudioKitOK); break;
            // Priority 0 beats the default 128, and the new sound is silent, so what is heard
            // after the theft is the old voice's fade.
            case kSteal: kit.Play(kit.Sound(MakeConstant(100000, 0.0f)), false, 0); break;
            case kPause: EXPECT_EQ(kit.system.SetPaused(c, true), kAudioKitOK); break;
            case kGroupSilenced: kit.system.SetGroupVolume(g, 0.0f); break;
            case kMasterSilenced: kit.system.SetGroupVolume(kit.system.GetMasterChannelGroup(), 0.0f); break;
        }
        if (k.leave == kStop || k.leave == kRelease || k.leave == kSteal)
        {
            EXPECT_EQ(kit.system.IsPlaying(c, nullptr), kAudioKitInvalidHandle) << "the channel ends at once; only its fade plays on";
        }
        kit.system.Step(1000);
        // Nothing was taken before, so this holds both steps: frames 0 to 999 before the voice
        // leaves and 1000 to 1999 after.
        const std::vector<float> mix = kit.system.TakeCapture();
        ASSERT_EQ(mix.size(), 4000u);
        EXPECT_FLOAT_EQ(mix[999 * 2], 0.4f) << "the voice played at its gains";
        // Leaves room for the first few steps of the fade down from 0.4, but not for a drop.
        EXPECT_GT(mix[1000 * 2], 0.39f) << "the fade starts where the voice was";
        EXPECT_LT(LargestStep(mix), 0.01f) << "a click";
        // From frame 1220 on the output must be exactly zero, so the fade may not trail off
        // slowly.
        for (size_t f = 1000 + fade; f < 2000; ++f)
            ASSERT_EQ(mix[f * 2], 0.0f) << "frame " << f << ": the fade is over";

        // In these three cases the channel still exists and can be brought back; in the others its
        // handle is dead.
        if (k.leave == kPause || k.leave == kGroupSilenced || k.leave == kMasterSilenced)
        {
            if (k.leave == kPause)
                kit.system.SetPaused(c, false);
            else
                kit.system.SetGroupVolume(k.leave == kGroupSilenced ? g : kit.system.GetMasterChannelGroup(), k.leave == kGroupSilenced ? 0.8f : 1.0f);
            kit.system.Step(1000);
            const std::vector<float> back = kit.system.TakeCapture();
            EXPECT_LT(LargestStep(back), 0.01f) << "a click as the voice comes back";
            // Read at the last of 1000 frames, long after the return has finished.
            EXPECT_FLOAT_EQ(back[999 * 2], 0.4f) << "the voice back at its gains";
        }
    }
}

// A voice's fade is taken from its sound as it stops: the sound can be released (and a scene's
// clips are, right after the scene's sources stop) while the fade plays on; a closed system drops
// the fades it still had.
TEST(AudioKitMixer, AFadeOutlivesItsReleasedSoundAndItsGroup)
{
    Kit kit;
    AudioKitGroup* g = nullptr;
    ASSERT_EQ(kit.system.CreateChannelGroup("Scene", &g), kAudioKitOK);
    kit.system.SetGroupVolume(g, 0.5f);
    std::vector<AudioKitSound*> sounds;
    // The three tones are in phase and the negative level is inverted, so with the group at 0.5
    // they add up to an amplitude of 0.0625. Its own steps are about 0.002, which leaves the limit
    // of 0.01 to catch a cut.
    for (float level : {0.25f, -0.5f, 0.125f})
    {
        sounds.push_back(kit.Sound(MakeSine(100000, level, 220.0f)));
        kit.system.SetChannelGroup(kit.Play(sounds.back()), g);
    }
    kit.system.Step(1024);
    // The sounds go first and the group after them, with no Step between, so the fades have
    // neither left when they are mixed.
    for (AudioKitSound* s : sounds)
        EXPECT_EQ(kit.system.ReleaseSound(s), kAudioKitOK);
    EXPECT_EQ(kit.system.ReleaseGroup(g), kAudioKitOK);
    kit.system.Step(1024);
    const std::vector<float> mix = kit.system.TakeCapture();
    EXPECT_LT(LargestStep(mix), 0.01f) << "a click";
    // The bounds are samples: 2048 is frame 1024, where the fades begin, and 100 samples are their
    // first 50 frames.
    EXPECT_GT(Rms(mix, 2048, 2048 + 100), 0.001f) << "the fade is heard";
    // From frame 1244 on, 220 frames after the release, nothing may remain.
    EXPECT_EQ(Rms(mix, 2 * (1024 + 44100 / 200)), 0.0f) << "and ends";

    // A released group's effects run over its voices' fades: a high tone under a low pass stays as
    // faint as the filter made it, instead of sounding out unfiltered for 5 ms.
    ASSERT_EQ(kit.system.CreateChannelGroup("Filtered", &g), kAudioKitOK);
    AudioKitDSP* lowPass = nullptr;
    ASSERT_EQ(kit.system.CreateDSPByType(kAudioKitDSPLowPass, &lowPass), kAudioKitOK);
    ASSERT_EQ(kit.system.SetDSPParameter(lowPass, 0, 10.0f), kAudioKitOK);
    ASSERT_EQ(kit.system.AddGroupDSP(g, lowPass), kAudioKitOK);
    AudioKitChannelHandle high = kit.Play(kit.Sound(MakeSine(100000, 0.5f, 15000.0f)));
    kit.system.SetChannelGroup(high, g);
    kit.system.Step(4096);
    // Leaves out the first 2048 frames, in which the filter is still settling.
    const float filtered = Rms(kit.system.TakeCapture(), 2 * 2048);
    EXPECT_LT(filtered, 0.01f);
    kit.system.Stop(high);
    EXPECT_EQ(kit.system.ReleaseGroup(g), kAudioKitOK);
    kit.system.Step(256);
    // A tone of 0.5 falling evenly over 220 of these 256 frames would measure about 0.19 without
    // the filter, far above this limit.
    EXPECT_LT(Rms(kit.system.TakeCapture()), filtered + 1e-4f) << "the fade passed the low pass by";

    AudioKitChannelHandle last = kit.Play(kit.Sound(MakeConstant(100000, 0.5f)));
    kit.system.Step(64);
    EXPECT_EQ(kit.system.Stop(last), kAudioKitOK);
    // Closed with no Step after the stop, so the whole fade is still waiting.
    EXPECT_EQ(kit.system.Close(), kAudioKitOK);
    ASSERT_EQ(kit.system.Init(8), kAudioKitOK);
    // Drops the 64 frames heard before the close, so that what is measured comes from the reopened
    // system alone.
    kit.system.TakeCapture();
    kit.system.Step(256);
    EXPECT_EQ(Rms(kit.system.TakeCapture()), 0.0f) << "a fade of a closed system";
}
