// DSP units in group chains, units played as sounds, and the 3D reverb.
#include "KitFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Each test gets its own 44100 Hz stereo system with capture on. A test starts its sounds,
// advances the mix with Left and compares levels worked out by hand.
struct DSP : public ::testing::Test
{
    void SetUp() override
    {
        // The format is set before Init. The tests count on it: 100 ms is 4410 frames, and Left
        // takes one sample in two.
        system.SetSoftwareFormat(44100, 2);
        ASSERT_EQ(system.Init(16), kAudioKitOK);
        system.SetCapture(true);
    }

    // Loops by default, so a short buffer sounds for as long as a test steps. The channel starts
    // before it joins the group, but no Step comes between, so no frame is mixed outside the
    // group.
    AudioKitChannelHandle Play(const AudioKitPCM& pcm, AudioKitGroup* group = nullptr, uint32_t mode = kAudioKitModeLoopNormal)
    {
        AudioKitSound* sound = nullptr;
        EXPECT_EQ(system.CreateSoundFromPCM(pcm, mode, &sound), kAudioKitOK);
        AudioKitChannelHandle channel;
        EXPECT_EQ(system.PlaySound(sound, false, &channel), kAudioKitOK);
        if (group != nullptr)
            system.SetChannelGroup(channel, group);
        return channel;
    }

    // The left channel of the next `frames` frames of the mix.
    std::vector<float> Left(size_t frames)
    {
        // Drops what earlier steps captured, so index 0 of the result is the first frame mixed by
        // this call.
        system.TakeCapture();
        system.Step(frames);
        const std::vector<float> mix = system.TakeCapture();
        std::vector<float> left;
        // The mix is interleaved left, right: 1024 frames come back as 2048 samples, of which the
        // even ones are kept.
        for (size_t i = 0; i < mix.size(); i += 2)
            left.push_back(mix[i]);
        return left;
    }

    AudioKitSystem system;
};

// Doubles every sample it is given, on the mixer's thread.
int Doubler(AudioKitDSPState*, float* in, float* out, unsigned length, int inChannels, int)
{
    // The length counts frames, not samples: a stereo block of 512 frames holds 1024 values to
    // write.
    for (unsigned i = 0; i < length * unsigned(inChannels); ++i)
        out[i] = in[i] * 2.0f;
    return 0;
}

// Writes nothing: the block must pass through.
int g_IdleCalls = 0;
int Idle(AudioKitDSPState*, float*, float*, unsigned, int, int)
{
    // The count shows that the unit was really called; the passed-through level alone would look
    // the same if the mixer had skipped it.
    ++g_IdleCalls;
    return 0;
}

// A constant tone generator for a unit played as a sound.
int Constant(AudioKitDSPState*, float* in, float* out, unsigned length, int inChannels, int)
{
    // Adds to the input instead of replacing it, so an output of exactly 0.125 also shows that a
    // unit played as a sound is handed silence.
    for (unsigned i = 0; i < length * unsigned(inChannels); ++i)
        out[i] = in[i] + 0.125f;
    return 0;
}
} // namespace

// A finite value out of range is accepted and clamped, while a non-finite one is refused and
// changes nothing. The set mask tells the two apart.
TEST_F(DSP, ParametersKeepToTheUnitsRangesAndRememberWhatWasSet)
{
    struct Case
    {
        int type, index;
        float value, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {kAudioKitDSPEcho, 0, 4e9f, 5000.0f},     // an echo delay sizes no buffer beyond 5 s
        {kAudioKitDSPEcho, 0, 3.0f, 10.0f},       {kAudioKitDSPChorus, 4, 0.0f, 0.1f},
        {kAudioKitDSPChorus, 5, 25.0f, 20.0f},    {kAudioKitDSPLowPass, 0, 30000.0f, 22000.0f},
        {kAudioKitDSPSfxReverb, 1, -20000.0f, -10000.0f},
    };
    for (const Case& c : cases)
    {
        // A new unit for each case, so that the mask read below can hold no bit from an earlier
        // one.
        AudioKitDSP* dsp = nullptr;
        ASSERT_EQ(system.CreateDSPByType(c.type, &dsp), kAudioKitOK);
        EXPECT_EQ(system.SetDSPParameter(dsp, c.index, c.value), kAudioKitOK);
        float value = 0.0f;
        system.GetDSPParameter(dsp, c.index, &value);
        EXPECT_EQ(value, c.expected) << c.type << " " << c.index;
        uint32_t set = 0;
        system.GetDSPParametersSet(dsp, &set);
        // The mask has one bit per parameter index: setting index 4 gives 16, index 5 gives 32.
        EXPECT_EQ(set, 1u << c.index);
        EXPECT_EQ(system.SetDSPParameter(dsp, 16, 1.0f), kAudioKitInvalidParameter);
        EXPECT_EQ(system.ReleaseDSP(dsp), kAudioKitOK);
    }
    // NaN and the infinities are refused and the unit keeps its value: a cutoff jumping to an end of
    // its range clicks at full scale.
    for (const float refused : {nan, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
        for (const int type : {kAudioKitDSPLowPass, kAudioKitDSPHighPass, kAudioKitDSPDistortion})
        {
            AudioKitDSP* dsp = nullptr;
            ASSERT_EQ(system.CreateDSPByType(type, &dsp), kAudioKitOK);
            float before = 0.0f;
            system.GetDSPParameter(dsp, 0, &before);
            EXPECT_EQ(system.SetDSPParameter(dsp, 0, refused), kAudioKitInvalidParameter) << type << " " << refused;
            float value = 0.0f;
            system.GetDSPParameter(dsp, 0, &value);
            EXPECT_EQ(value, before) << type << " " << refused;
            uint32_t set = 0;
            system.GetDSPParametersSet(dsp, &set);
            // A refused value must not count as set either, so the mask stays empty.
            EXPECT_EQ(set, 0u);
            EXPECT_EQ(system.ReleaseDSP(dsp), kAudioKitOK);
        }
    AudioKitDSP* none = nullptr;
    EXPECT_EQ(system.CreateDSPByType(4, &none), kAudioKitInvalidParameter);
    EXPECT_EQ(none, nullptr);
}

// The levels follow the chain: 0.25 from the sound, 0.5 once doubled, 0.25 again while the doubler
// is bypassed or after it is released.
TEST_F(DSP, AReadCallbacksEditIsWhatTheMixHoldsAndAnUnwrittenBlockPassesThrough)
{
    AudioKitGroup* group = nullptr;
    system.CreateChannelGroup("Wet", &group);
    Play(MakeConstant(4096, 0.25f), group);
    EXPECT_FLOAT_EQ(Left(1024).back(), 0.25f);

    AudioKitDSPDescription doubler;
    doubler.read = &Doubler;
    AudioKitDSP* unit = nullptr;
    ASSERT_EQ(system.CreateDSP(doubler, &unit), kAudioKitOK);
    ASSERT_EQ(system.AddGroupDSP(group, unit), kAudioKitOK);
    EXPECT_FLOAT_EQ(Left(1024).back(), 0.5f);

    // A bypassed unit stays in the chain and passes its input.
    system.SetDSPBypass(unit, true);
    EXPECT_FLOAT_EQ(Left(1024).back(), 0.25f);
    std::vector<AudioKitDSP*> chain;
    system.GetGroupDSPs(group, &chain);
    // Bypassing must not remove the unit, or switching it back on would lose its place.
    EXPECT_EQ(chain, std::vector<AudioKitDSP*>{unit});
    system.SetDSPBypass(unit, false);

    AudioKitDSPDescription idle;
    idle.read = &Idle;
    AudioKitDSP* quiet = nullptr;
    ASSERT_EQ(system.CreateDSP(idle, &quiet), kAudioKitOK);
    // The idle unit sits on the master group, after the doubler, so the block it has to pass
    // through is the doubled one.
    ASSERT_EQ(system.AddGroupDSP(system.GetMasterChannelGroup(), quiet), kAudioKitOK);
    g_IdleCalls = 0;
    EXPECT_FLOAT_EQ(Left(1024).back(), 0.5f);
    // The 1024 frames of a single Step reach the unit as one block, hence exactly one call.
    EXPECT_EQ(g_IdleCalls, 1);

    // Released, the unit is out of the chain at once.
    EXPECT_EQ(system.ReleaseDSP(unit), kAudioKitOK);
    EXPECT_FLOAT_EQ(Left(1024).back(), 0.25f);
    // The released unit's pointer is answered with an error, as an ended channel's handle is.
    EXPECT_EQ(system.SetDSPBypass(unit, true), kAudioKitInvalidHandle);
}

// The unit takes the place of a sound: its channel can be paused, given a volume and asked whether
// it plays, like any other.
TEST_F(DSP, AUnitPlaysAsTheSoundOfAChannel)
{
    AudioKitDSPDescription generator;
    generator.read = &Constant;
    AudioKitDSP* unit = nullptr;
    ASSERT_EQ(system.CreateDSP(generator, &unit), kAudioKitOK);
    AudioKitChannelHandle channel;
    // Started paused, so the first 512 frames must be silent although the unit would generate a
    // tone.
    ASSERT_EQ(system.PlayDSP(unit, true, &channel), kAudioKitOK);
    EXPECT_FLOAT_EQ(Left(512).back(), 0.0f);
    system.SetPaused(channel, false);
    system.SetVolume(channel, 0.5f);
    // The generator's 0.125 times the channel's volume of 0.5 is 0.0625.
    EXPECT_FLOAT_EQ(Left(512).back(), 0.0625f);
    // Releasing the unit ends its channel.
    EXPECT_EQ(system.ReleaseDSP(unit), kAudioKitOK);
    bool playing = true;
    EXPECT_EQ(system.IsPlaying(channel, &playing), kAudioKitInvalidHandle);
}

// The tone lies ten times above the cutoff. A first-order low pass would still let through about
// 0.1 of it, so the limit of 0.05 asks for a steeper filter.
TEST_F(DSP, ALowPassAt500HzAttenuatesA5kHzToneAndAHighPassKeepsIt)
{
    for (int type : {kAudioKitDSPLowPass, kAudioKitDSPHighPass})
    {
        AudioKitGroup* group = nullptr;
        system.CreateChannelGroup("Filtered", &group);
        // One second holds 5000 whole cycles, so the loop joins without a jump that would add
        // other frequencies to the measurement.
        const AudioKitChannelHandle channel = Play(MakeSine(44100, 0.5f, 5000.0f), group);
        const float open = Rms(Left(4096), 1024);
        AudioKitDSP* filter = nullptr;
        system.CreateDSPByType(type, &filter);
        system.SetDSPParameter(filter, 0, 500.0f);
        system.AddGroupDSP(group, filter);
        // Skipping the first 1024 frames leaves out the filter's settling. In the loop's second
        // turn the same skip on the open measurement leaves out the 5 ms fade of the channel
        // stopped before.
        const float filtered = Rms(Left(4096), 1024);
        if (type == kAudioKitDSPLowPass)
            EXPECT_LT(filtered, open * 0.05f);
        else
            EXPECT_NEAR(filtered, open, open * 0.05f);
        system.Stop(channel);
        system.ReleaseDSP(filter);
        system.ReleaseGroup(group);
    }
}

// With a delay of 4410 frames the pulse of 0.5 is heard at frame 0, again at 4410 at the same
// level, and at 8820 at 0.25. The decay of 0.5 therefore acts from the second repeat on.
TEST_F(DSP, AnEchoRepeatsTheSoundAfterItsDelayAtItsDecay)
{
    AudioKitGroup* group = nullptr;
    system.CreateChannelGroup("Echo", &group);
    AudioKitDSP* echo = nullptr;
    system.CreateDSPByType(kAudioKitDSPEcho, &echo);
    system.SetDSPParameter(echo, 0, 100.0f); // 4410 frames
    system.SetDSPParameter(echo, 1, 0.5f);
    system.SetDSPParameter(echo, 3, 1.0f);
    system.SetDSPParameter(echo, 4, 1.0f);
    system.AddGroupDSP(group, echo);
    // The pulse lasts 441 frames, a tenth of the delay, so the repeats cannot overlap and silence
    // lies between them.
    Play(MakeConstant(441, 0.5f), group, kAudioKitModeLoopOff);
    // 11025 frames reach past the end of the second repeat at 8820 + 441 = 9261.
    const std::vector<float> left = Left(44100 / 4);
    EXPECT_FLOAT_EQ(left[100], 0.5f);
    EXPECT_FLOAT_EQ(left[1000], 0.0f);
    EXPECT_FLOAT_EQ(left[4410 + 100], 0.5f);
    EXPECT_FLOAT_EQ(left[2 * 4410 + 100], 0.25f);
}

namespace
{
// Passes its input, with one NaN in its first block while g_NaNLeft is set.
bool g_NaNLeft = false;
int NaNOnce(AudioKitDSPState*, float* in, float* out, unsigned length, int inChannels, int)
{
    for (unsigned i = 0; i < length * unsigned(inChannels); ++i)
        out[i] = in[i];
    // With two channels, sample 10 is the left one of frame 5, so the block needs at least six
    // frames to hold it.
    if (g_NaNLeft && length > 5)
        out[10] = std::numeric_limits<float>::quiet_NaN();
    // Cleared on every call, so the blocks after the first pass through unchanged.
    g_NaNLeft = false;
    return 0;
}
} // namespace

// A unit with a feedback line after a NaN (a script filter's, earlier in the chain) sounds on as
// it would have: the NaN does not stay in its line and silence the group for good. Only the few
// frames where the NaN's place comes round again differ.
TEST_F(DSP, AFeedbackUnitAfterANaNSoundsOnAsWithoutIt)
{
    for (int type : {kAudioKitDSPChorus, kAudioKitDSPSfxReverb})
    {
        SCOPED_TRACE(type);
        // Indexed by the bool below: runs[0] is the undisturbed run, runs[1] the one with the NaN.
        std::vector<float> runs[2];
        for (bool nan : {false, true})
        {
            AudioKitGroup* group = nullptr;
            system.CreateChannelGroup("Line", &group);
            AudioKitDSPDescription description;
            description.read = &NaNOnce;
            AudioKitDSP *unit = nullptr, *effect = nullptr;
            system.CreateDSP(description, &unit);
            system.CreateDSPByType(type, &effect);
            // The unit that makes the NaN goes in ahead of the effect, so that the NaN enters the
            // effect's feedback line.
            system.AddGroupDSP(group, unit);
            system.AddGroupDSP(group, effect);
            const AudioKitChannelHandle channel = Play(MakeSine(44100, 0.25f, 440.0f), group);
            // Armed after the chain and the channel are ready, so the NaN falls into the first
            // block of the next Step.
            g_NaNLeft = nan;
            // These frames hold the NaN itself and the fade of the previous turn's channel, so
            // they are dropped. The second that follows is where a NaN caught in the line would
            // keep showing.
            Left(1024);
            runs[nan] = Left(44100);
            system.Stop(channel);
            system.ReleaseDSP(effect);
            system.ReleaseDSP(unit);
            system.ReleaseGroup(group);
        }
        size_t apart = 0;
        for (size_t i = 0; i < runs[0].size(); ++i)
            apart += std::fabs(runs[0][i] - runs[1][i]) > 0.05f;
        // Of 44100 samples at most eight may differ audibly, which leaves room for the NaN's place
        // coming round in the line but not for a lasting change.
        EXPECT_LE(apart, 8u);
    }
}

// The same 0.1 s tone is played under both presets, and what sounds after its end is measured.
TEST_F(DSP, APresetReverbLeavesATailAfterTheDrySoundAndTheOffPresetNone)
{
    AudioKitReverbProperties generic;
    generic.environment = 0;
    generic.room = -1000;
    generic.roomHF = -100;
    generic.decayTime = 1.49f;
    generic.decayHFRatio = 0.83f;
    generic.diffusion = generic.density = 100.0f;
    generic.flags = 0x3f;
    const AudioKitReverbProperties off; // room and room HF at -10000
    const AudioKitReverbProperties* both[] = {&generic, &off};
    for (const AudioKitReverbProperties* properties : both)
    {
        // Each preset has its own system instead of the fixture's, so no tail carries over from
        // one to the other.
        AudioKitSystem kit;
        ASSERT_EQ(kit.Init(4), kAudioKitOK);
        kit.SetCapture(true);
        AudioKitReverb* reverb = nullptr;
        ASSERT_EQ(kit.CreateReverb(&reverb), kAudioKitOK);
        kit.SetReverbProperties(reverb, *properties);
        // The listener and the channel stay at their starting places, which this zone of 10 to 15
        // around the origin reaches; the one moved to x = 100 further down does not.
        kit.SetReverb3DAttributes(reverb, {0, 0, 0}, 10.0f, 15.0f);
        kit.SetReverbActive(reverb, true);
        AudioKitSound* sound = nullptr;
        kit.CreateSoundFromPCM(MakeSine(4410, 0.5f, 440.0f), kAudioKitMode3D, &sound);
        AudioKitChannelHandle channel;
        kit.PlaySound(sound, false, &channel);
        // Steps exactly the 4410 frames of the tone and drops them, so the next capture holds
        // nothing but reverb.
        kit.Step(4410);
        kit.TakeCapture();
        kit.Step(8820); // after the dry sound has ended
        const float tail = Rms(kit.TakeCapture());
        if (properties == &generic)
            EXPECT_GT(tail, 0.01f);
        else
            EXPECT_LT(tail, 1e-4f);
        // NaN properties or a NaN place are refused; the kit keeps what it had.
        AudioKitReverbProperties damaged = *properties;
        // One bad field is enough to refuse the whole set; the decay time read back must be the
        // earlier one.
        damaged.decayTime = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(kit.SetReverbProperties(reverb, damaged), kAudioKitInvalidParameter);
        AudioKitReverbProperties kept;
        kit.GetReverbProperties(reverb, &kept);
        EXPECT_EQ(kept.decayTime, properties->decayTime);
        EXPECT_EQ(kit.SetReverb3DAttributes(reverb, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, 10.0f, 15.0f), kAudioKitInvalidParameter);
        // Outside every zone's range the reverb is not fed.
        kit.SetReverb3DAttributes(reverb, {100, 0, 0}, 10.0f, 15.0f);
        // Three seconds are about twice the decay time of 1.49 s, so the first tail has died away
        // before the tone is played again outside the zone.
        kit.Step(44100 * 3);
        kit.TakeCapture();
        kit.PlaySound(sound, false, &channel);
        kit.Step(4410);
        kit.TakeCapture();
        kit.Step(8820);
        EXPECT_LT(Rms(kit.TakeCapture()), 1e-4f);
    }
}
