// Filter components and reverb zones over a stepped kit: defaults, clamps and serialized orders as
// tables, the parameters each pushes to its unit, the chains of sources and listeners, and what
// they do to the mix.
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Tests/Audio/AudioComponentFixture.h"
#include "Tests/Common/ObjectStreamBytes.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace
{
// The names come from the type tree that the object's own transfer fills, so they stand in
// serialized order. Just the root's direct children are read: the fields nested inside a curve,
// for example, do not appear.
std::vector<std::string> FieldNames(Object& object)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    object.TransferTypeTree(builder);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name.c_str());
    return names;
}

// The count must not exceed the number of names, as the range starts that far back from the end.
// Comparing a tail lets a test check a class's own fields without listing the inherited ones
// before them.
std::vector<std::string> Tail(const std::vector<std::string>& names, size_t count)
{
    return std::vector<std::string>(names.end() - std::ptrdiff_t(count), names.end());
}

// Fixture for filter and zone tests. A test calls StartManager first, then makes a source,
// listener or zone, adds filters to its game object and reads the result back from the kit.
class Filters : public Audio
{
protected:
    // The owner can be a source or any other component, since it serves just to find the game
    // object. The cast holds because the class ID passed to AddComponent is T's own.
    template<class T>
    T& AddFilter(Component& owner)
    {
        auto* filter = static_cast<T*>(AddComponent(*owner.GetGameObject(), T::GetClassIDStatic()));
        return *filter;
    }
    float Parameter(AudioFilter& filter, int index)
    {
        // NaN equals nothing, so if the kit leaves the value unwritten, a comparison in the
        // calling test fails instead of matching a stale number.
        float value = std::numeric_limits<float>::quiet_NaN();
        Kit().GetDSPParameter(filter.GetDSP(), index, &value);
        return value;
    }
};
} // namespace

TEST_F(Filters, SerializedOrdersPutEchoWetBeforeDryAndTheReflectionsDelayAfterTheLFReference)
{
    StartManager();
    AudioSource& source = MakeSource(nullptr);
    struct Case
    {
        int classID;
        std::vector<std::string> own;
    };
    // These are serialized names in file order, not member names: the low-pass curve is written as
    // lowpassLevelCustomCurve while its member is m_LowpassLevelCustomCurve. Reordering an entry
    // means a different file layout.
    const Case cases[] = {
        {ClassID(AudioLowPassFilter), {"m_CutoffFrequency", "m_LowpassResonanceQ", "lowpassLevelCustomCurve"}},
        {ClassID(AudioHighPassFilter), {"m_CutoffFrequency", "m_HighpassResonanceQ"}},
        {ClassID(AudioEchoFilter), {"m_Delay", "m_DecayRatio", "m_WetMix", "m_DryMix"}},
        {ClassID(AudioDistortionFilter), {"m_DistortionLevel"}},
        {ClassID(AudioChorusFilter), {"m_DryMix", "m_WetMix1", "m_WetMix2", "m_WetMix3", "m_Delay", "m_Rate", "m_Depth", "m_FeedBack"}},
        {ClassID(AudioReverbFilter),
         {"m_DryLevel", "m_Room", "m_RoomHF", "m_RoomRolloff", "m_DecayTime", "m_DecayHFRatio", "m_ReflectionsLevel", "m_ReverbLevel",
          "m_ReverbDelay", "m_Diffusion", "m_Density", "m_HFReference", "m_RoomLF", "m_LFReference", "m_ReflectionsDelay", "m_ReverbPreset"}},
    };
    for (const Case& c : cases)
    {
        Component* filter = AddComponent(*source.GetGameObject(), c.classID);
        ASSERT_NE(filter, nullptr);
        // The six filters share one game object, and only the last own.size() names are compared,
        // so the fields a base class contributes may come before them.
        EXPECT_EQ(Tail(FieldNames(*filter), c.own.size()), c.own) << c.classID;
        EXPECT_TRUE(Object::IsDerivedFrom(c.classID, ClassID(AudioFilter)));
    }
    // Behaviour's fields and then the filter's, four bytes each.
    AudioEchoFilter& echo = *source.GetGameObject()->QueryComponent<AudioEchoFilter>();
    echo.m_WetMix = 0.25f;
    const std::vector<UInt8> bytes = WriteObjectBytes(echo);
    float wet = 0.0f;
    // The dry mix fills the last four bytes and the wet mix the four before, hence the offset of 8
    // from the end. If the two were swapped, this would read the dry mix.
    std::memcpy(&wet, &bytes[bytes.size() - 8], 4);
    EXPECT_EQ(wet, 0.25f);
}

TEST_F(Filters, ConsistencyClampsEachFieldToItsRangeAndKeepsNaN)
{
    StartManager();
    AudioSource& source = MakeSource(nullptr);
    AudioEchoFilter& echo = AddFilter<AudioEchoFilter>(source);
    AudioChorusFilter& chorus = AddFilter<AudioChorusFilter>(source);
    AudioLowPassFilter& lowPass = AddFilter<AudioLowPassFilter>(source);
    AudioReverbFilter& reverb = AddFilter<AudioReverbFilter>(source);
    struct Case
    {
        const char* name;
        std::function<void()> set;
        std::function<bool()> holds;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The echo delay is unsigned, yet UINT32_MAX must end at the lower bound 10, as a negative
    // number would, while 9000 ends at the upper bound 5000. NaN gets through the chorus clamp
    // because comparing it with either bound is false. The rolloff case sets nothing: the
    // consistency pass alone takes a new reverb filter's value to 10.
    const Case cases[] = {
        {"echo 3", [&] { echo.m_Delay = 3; echo.CheckConsistency(); }, [&] { return echo.m_Delay == 10u; }},
        {"echo max", [&] { echo.m_Delay = UINT32_MAX; echo.CheckConsistency(); }, [&] { return echo.m_Delay == 10u; }},
        {"echo 9000", [&] { echo.m_Delay = 9000; echo.CheckConsistency(); }, [&] { return echo.m_Delay == 5000u; }},
        {"chorus delay 0", [&] { chorus.m_Delay = 0.0f; chorus.CheckConsistency(); }, [&] { return chorus.m_Delay == 0.1f; }},
        {"chorus rate 25", [&] { chorus.m_Rate = 25.0f; chorus.CheckConsistency(); }, [&] { return chorus.m_Rate == 20.0f; }},
        {"chorus NaN", [&] { chorus.m_Depth = nan; chorus.CheckConsistency(); }, [&] { return std::isnan(chorus.m_Depth); }},
        {"cutoff 5", [&] { lowPass.m_CutoffFrequency = 5.0f; lowPass.CheckConsistency(); }, [&] { return lowPass.m_CutoffFrequency == 10.0f; }},
        {"room rolloff default", [&] { reverb.CheckConsistency(); }, [&] { return reverb.m_RoomRolloff == 10.0f; }},
        {"room 500", [&] { reverb.m_Room = 500.0f; reverb.CheckConsistency(); }, [&] { return reverb.m_Room == 0.0f; }},
    };
    // The cases share four filters and nothing is restored between them. That works because each
    // check reads just the field its own case is about.
    for (const Case& c : cases)
    {
        c.set();
        EXPECT_TRUE(c.holds()) << c.name;
    }
    // Defaults: those of each kind's table.
    echo.Reset();
    // The cases left the echo delay at 5000 and the chorus depth at NaN, so the values below also
    // show that Reset overwrites what was there.
    chorus.Reset();
    EXPECT_EQ(echo.m_Delay, 500u);
    EXPECT_EQ(echo.m_DecayRatio, 0.5f);
    EXPECT_EQ(chorus.m_Delay, 40.0f);
    EXPECT_EQ(chorus.m_Depth, 0.03f);
    // Reset leaves the low-pass curve one key at 1 - cutoff / 22000.
    lowPass.Reset();
    // The key is read by index next, so a wrong count has to stop the test here.
    ASSERT_EQ(lowPass.m_LowpassLevelCustomCurve.GetKeyCount(), 1);
    // 1 - 5000 / 22000 is about 0.773. The cutoff was 10 after its clamp case, so this also needs
    // Reset to bring back 5000 before it derives the key.
    EXPECT_FLOAT_EQ(lowPass.m_LowpassLevelCustomCurve.GetKey(0).value, 1.0f - 5000.0f / 22000.0f);
}

TEST_F(Filters, ANewEchoPushesItsFourParametersAndNeverTheChannelLimit)
{
    StartManager();
    AudioSource& source = MakeSource(nullptr);
    AudioEchoFilter& echo = AddFilter<AudioEchoFilter>(source);
    ASSERT_NE(echo.GetDSP(), nullptr);
    uint32_t set = 0;
    Kit().GetDSPParametersSet(echo.GetDSP(), &set);
    // The mask has one bit per parameter index: 0, 1, 3 and 4 are set, and the clear bit 2 is the
    // channel limit, which the filter leaves at the kit's own value.
    EXPECT_EQ(set, 0b11011u);
    EXPECT_EQ(Parameter(echo, 0), 500.0f);
    EXPECT_EQ(Parameter(echo, 1), 0.5f);
    EXPECT_EQ(Parameter(echo, 3), 1.0f);
    EXPECT_EQ(Parameter(echo, 4), 1.0f);
    // A script's delay truncates toward zero; NaN and negatives give 0, 2^32 and more the largest.
    const std::pair<float, uint32_t> delays[] = {{-3.7f, 0u}, {250.9f, 250u}, {std::numeric_limits<float>::quiet_NaN(), 0u}, {4294967296.0f, UINT32_MAX}};
    // In C++, converting a float to an unsigned integer is undefined when the truncated value does
    // not fit, as with -3.7, NaN and 2^32. The setter therefore has to sort these out before it
    // converts.
    for (auto [delay, stored] : delays)
    {
        echo.SetDelayFromScript(delay);
        EXPECT_EQ(echo.m_Delay, stored) << delay;
    }
    // The loop ended on UINT32_MAX, so an in-range delay is set again. The unit shows 250 with no
    // Update in between, which means the setter pushes the parameter itself.
    echo.SetDelayFromScript(250.9f);
    EXPECT_EQ(float(echo.m_Delay), 250.0f);
    EXPECT_EQ(Parameter(echo, 0), 250.0f);
}

TEST_F(Filters, AReverbPresetOverridesTheFieldsItCoversAndTheUserSettingKeepsThem)
{
    StartManager();
    AudioSource& source = MakeSource(nullptr);
    AudioReverbFilter& reverb = AddFilter<AudioReverbFilter>(source);
    reverb.m_Room = -500.0f;
    reverb.m_DryLevel = -300.0f;
    // The two fields above were written directly. Choosing preset 1 replaces the room level with
    // the row's -1000, both in the field and in the unit, and pushes the untouched dry level along
    // with it.
    reverb.SetReverbPreset(1);
    EXPECT_EQ(Parameter(reverb, 1), -1000.0f);
    EXPECT_EQ(reverb.m_Room, -1000.0f);
    EXPECT_EQ(Parameter(reverb, 0), -300.0f); // the dry level is not a preset's
    // Preset 1 overwrote the room level, so it is put back to a value that differs from the row's.
    // Under preset 27 that value must reach the unit unchanged.
    reverb.m_Room = -500.0f;
    reverb.SetReverbPreset(27);
    EXPECT_EQ(Parameter(reverb, 1), -500.0f);
    reverb.m_ReverbPreset = -4; // below the table: the user setting
    // The preset was written past its setter, as loaded data could do, so Update has to cope with
    // an index outside the table.
    reverb.Update();
    EXPECT_EQ(Parameter(reverb, 1), -500.0f);
}

TEST_F(Filters, DisablingBypassesTheUnitInItsChainAndEnablingPushesAndClearsIt)
{
    StartManager();
    AudioSource& source = MakeSource(&MakeClip(Wav16(std::vector<float>(40000, 0.5f)), false));
    AudioDistortionFilter& distortion = AddFilter<AudioDistortionFilter>(source);
    source.Play();
    Mix(256);
    std::vector<AudioKitDSP*> chain;
    Kit().GetGroupDSPs(source.GetWetGroup(), &chain);
    EXPECT_EQ(chain, std::vector<AudioKitDSP*>{distortion.GetDSP()});
    // The flag starts as the opposite of what is expected, so a query that writes nothing fails
    // the check.
    bool bypass = true;
    Kit().GetDSPBypass(distortion.GetDSP(), &bypass);
    EXPECT_FALSE(bypass);
    distortion.SetEnabled(false);
    Kit().GetDSPBypass(distortion.GetDSP(), &bypass);
    EXPECT_TRUE(bypass);
    Kit().GetGroupDSPs(source.GetWetGroup(), &chain);
    // Disabling keeps the unit in the chain and just bypasses it, so its place among other filters
    // is not lost.
    EXPECT_EQ(chain.size(), 1u);
    // The level changes while the filter is disabled and without a setter. The 0.25 read below can
    // therefore only have been pushed by enabling.
    distortion.m_DistortionLevel = 0.25f;
    distortion.SetEnabled(true);
    Kit().GetDSPBypass(distortion.GetDSP(), &bypass);
    EXPECT_FALSE(bypass);
    EXPECT_EQ(Parameter(distortion, 0), 0.25f);
}

TEST_F(Filters, ALowPassAt500HzOnTheSourceAttenuatesA5kHzToneAndItsCurveFollowsTheDistance)
{
    StartManager();
    MakeListener(Vector3f(0.0f, 0.0f, 0.0f));
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(2.0 * M_PI * 5000.0 * double(i) / kRate));
    AudioSource& source = MakeSource(&MakeClip(Wav16(tone), false));
    source.SetLoop(true);
    source.Play();
    Mix(1024);
    // This level, taken before the filter exists, is the reference for the same looping source.
    // The shorter mix before it is discarded so that the start of playback stays out of the
    // measurement.
    const float open = Rms(Left(Mix(4096)));
    AudioLowPassFilter& lowPass = AddFilter<AudioLowPassFilter>(source);
    lowPass.m_CutoffFrequency = 500.0f;
    lowPass.Update();
    // The first block after the cutoff changes is thrown away to leave out the filter's
    // transition. The tone lies at ten times the cutoff, and less than a twentieth of its level
    // may remain.
    Mix(1024);
    EXPECT_LT(Rms(Left(Mix(4096))), open * 0.05f);

    // Two keys: the cutoff follows the curve at distance / max distance.
    Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
    lowPass.m_LowpassLevelCustomCurve.SetKeys(keys, 2);
    // The keys were replaced directly on the curve, so its cached evaluation must be dropped
    // before the update samples it.
    lowPass.m_LowpassLevelCustomCurve.InvalidateCache();
    TransformOf(*source.GetGameObject()).SetLocalPosition(Vector3f(0.0f, 0.0f, 250.0f));
    m_Manager->Update();
    // The curve maps 0 to 22000 Hz and 1 to 10 Hz. At 250 units the expected curve value is 0.5,
    // which takes a maximum distance of 500, so the cutoff is 22000 - 10995 = 11005 Hz.
    EXPECT_NEAR(lowPass.m_CutoffFrequency, 22000.0f - 21990.0f * 0.5f, 1.0f);
    EXPECT_NEAR(Parameter(lowPass, 0), lowPass.m_CutoffFrequency, 0.01f);
}

TEST_F(Filters, AFilterAddedToTheListenerAtRunTimeJoinsTheMasterChain)
{
    StartManager();
    AudioListener& listener = MakeListener(Vector3f(0.0f, 0.0f, 0.0f));
    std::vector<AudioKitDSP*> chain;
    Kit().GetGroupDSPs(Kit().GetMasterChannelGroup(), &chain);
    EXPECT_TRUE(chain.empty());
    // The listener is already live with an empty master chain, so the filter has to insert its
    // unit on being added.
    AudioHighPassFilter& highPass = *static_cast<AudioHighPassFilter*>(AddComponent(*listener.GetGameObject(), ClassID(AudioHighPassFilter)));
    Kit().GetGroupDSPs(Kit().GetMasterChannelGroup(), &chain);
    EXPECT_EQ(chain, std::vector<AudioKitDSP*>{highPass.GetDSP()});
    // The sound-system close releases the unit; the reload puts a new one in the chain.
    m_Manager->ReloadSoundSystem();
    Kit().GetGroupDSPs(Kit().GetMasterChannelGroup(), &chain);
    ASSERT_EQ(chain.size(), 1u);
    // The filter is asked for its unit again, because the pointer held before the reload belongs
    // to the closed system.
    EXPECT_EQ(chain.front(), highPass.GetDSP());
}

TEST_F(Filters, TheReverbPresetTableHasItsPinnedRowsAndChecksum)
{
    const AudioKitReverbProperties& off = GetAudioReverbPreset(0);
    EXPECT_EQ(off.environment, -1);
    EXPECT_EQ(off.room, -10000);
    EXPECT_EQ(off.roomHF, -10000);
    EXPECT_EQ(off.reflections, -2602);
    EXPECT_EQ(off.reverb, 200);
    EXPECT_EQ(off.diffusion, 0.0f);
    EXPECT_EQ(off.flags, 0x33fu);
    const AudioKitReverbProperties& generic = GetAudioReverbPreset(1);
    EXPECT_EQ(generic.room, -1000);
    EXPECT_EQ(generic.roomHF, -100);
    EXPECT_EQ(generic.decayTime, 1.49f);
    EXPECT_EQ(generic.decayHFRatio, 0.83f);
    EXPECT_EQ(generic.reflectionsDelay, 0.007f);
    EXPECT_EQ(generic.reverbDelay, 0.011f);
    EXPECT_EQ(generic.flags, 0x3fu);
    // Every row: a sum over the integer fields and the floats in thousandths.
    double sum = 0.0;
    // A deliberate change to a row changes this total, so the expected sum must be updated with
    // it.
    for (int i = 0; i < kAudioReverbPresetCount; ++i)
    {
        const AudioKitReverbProperties& p = GetAudioReverbPreset(i);
        sum += p.environment + p.room + p.roomHF + p.roomLF + p.reflections + p.reverb + double(p.flags);
        // Floats such as 1.49f are not exact decimals. Adding a row in double and rounding to
        // thousandths removes that error, so the total can be held to within 0.0005.
        sum += std::lround(1000.0 * (double(p.environmentDiffusion) + p.decayTime + p.decayHFRatio + p.decayLFRatio + p.reflectionsDelay +
                                     p.reverbDelay + p.modulationTime + p.modulationDepth + p.diffusion + p.density)) / 1000.0;
        sum += p.hfReference + p.lfReference;
    }
    EXPECT_NEAR(sum, 19850.231, 0.0005);
}

TEST_F(Filters, AZoneLoadsItsPresetKeepsUserFieldsAndReachesTheKitAtTheNextSetter)
{
    StartManager();
    GameObject* gameObject = MakeGameObject("Zone");
    m_Objects.push_back(gameObject->GetInstanceID());
    auto& zone = *static_cast<AudioReverbZone*>(AddComponent(*gameObject, ClassID(AudioReverbZone)));
    gameObject->Activate();
    ASSERT_NE(zone.GetReverb(), nullptr);
    EXPECT_TRUE(m_Manager->IsReverbZoneActive(&zone));
    // The minimum is still 10 here, so the 5 asked for is raised to it.
    zone.SetMaxDistance(5.0f);
    EXPECT_EQ(zone.m_MaxDistance, 10.0f); // not below the minimum

    // A built-in preset overrides loaded fields; 27 keeps them (the rolloff factor back to 0).
    zone.m_Room = -3000;
    zone.m_RoomRolloffFactor = 4.0f;
    // Finishing a load applies the selected preset, so the -3000 written above gives way to the
    // row's -1000.
    zone.CompleteLoad(0);
    EXPECT_EQ(zone.m_Room, -1000);
    zone.m_ReverbPreset = 27;
    zone.m_Room = -3000;
    zone.CompleteLoad(0);
    EXPECT_EQ(zone.m_Room, -3000);
    EXPECT_EQ(zone.m_RoomRolloffFactor, 0.0f);

    // A preset change fills the fields at once and the kit at the next setter.
    zone.SetReverbPreset(2);
    EXPECT_EQ(zone.m_RoomHF, -6000);
    AudioKitReverbProperties kit;
    Kit().GetReverbProperties(zone.GetReverb(), &kit);
    // The kit still holds the room level of the last load, although the zone's fields already
    // carry preset 2.
    EXPECT_EQ(kit.room, -3000);
    // The setter concerns just the range, yet it sends the preset's fields along too.
    zone.SetMinDistance(2.0f);
    Kit().GetReverbProperties(zone.GetReverb(), &kit);
    EXPECT_EQ(kit.roomHF, -6000);
    // The kit's environment is one below the preset index here: preset 2 gives 1, as preset 0
    // gives -1.
    EXPECT_EQ(kit.environment, 1);

    // Disabled, the reverb stays, inactive; moved, it follows in the next frame update.
    zone.SetEnabled(false);
    bool active = true;
    Kit().GetReverbActive(zone.GetReverb(), &active);
    EXPECT_FALSE(active);
    zone.SetEnabled(true);
    TransformOf(*gameObject).SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    m_Manager->Update();
    AudioKitVector position;
    Kit().GetReverb3DAttributes(zone.GetReverb(), &position, nullptr, nullptr);
    EXPECT_EQ(position.x, 3.0f);
}

// One zone's NaN or infinity (a field, its range, its place) is refused with a warning and the mix
// keeps sounding, dry sound and reverb alike.
TEST_F(Filters, ANonFiniteZoneValueIsRefusedAndTheMixKeepsSounding)
{
    StartManager();
    MakeListener(Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* gameObject = MakeGameObject("Zone");
    m_Objects.push_back(gameObject->GetInstanceID());
    auto& zone = *static_cast<AudioReverbZone*>(AddComponent(*gameObject, ClassID(AudioReverbZone)));
    // With the user setting, no built-in row is loaded over the fields, so a refused value can be
    // told from a replaced one.
    zone.SetReverbPreset(27);
    gameObject->Activate();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<const char*, std::function<void()>> sets[] = {
        {"decay NaN", [&] { zone.SetProperty(zone.m_DecayTime, nan); }},
        {"density infinite", [&] { zone.SetProperty(zone.m_Density, inf); }},
        {"minimum NaN", [&] { zone.SetMinDistance(nan); }},
        {"maximum infinite", [&] { zone.SetMaxDistance(inf); }},
    };
    for (const auto& [name, set] : sets)
    {
        // A new capture for each case makes the count of one apply to that setter alone.
        ConsoleCapture console;
        set();
        EXPECT_EQ(console.EntryCount(), 1) << name;
        EXPECT_NE(console.Text().find("value on AudioReverbZone ignored!"), std::string::npos) << name;
    }
    // These are the values from before the four calls: a refused number leaves the field as it was
    // instead of clamping it.
    EXPECT_EQ(zone.m_DecayTime, 1.49f);
    EXPECT_EQ(zone.m_Density, 100.0f);
    EXPECT_EQ(zone.m_MinDistance, 10.0f);
    EXPECT_EQ(zone.m_MaxDistance, 15.0f);
    // A damaged file's NaN is repaired by the consistency pass; a NaN place stays with the kit's last.
    zone.m_DecayHFRatio = nan;
    zone.CheckConsistency();
    // Unlike the filters' clamp, which lets NaN through, the zone's turns it into the lower bound.
    EXPECT_EQ(zone.m_DecayHFRatio, 0.1f);
    TransformOf(*gameObject).SetLocalPosition(Vector3f(nan, 0.0f, 0.0f));
    m_Manager->Update();
    AudioKitVector position;
    Kit().GetReverb3DAttributes(zone.GetReverb(), &position, nullptr, nullptr);
    EXPECT_EQ(position.x, 0.0f);

    AudioSource& source = MakeSource(&MakeClip(Wav16(std::vector<float>(4410, 0.5f)), true), Vector3f(0.0f, 0.0f, 0.5f));
    source.Play();
    const std::vector<float> mixed = Mix(4410);
    // NaN fails this comparison too, and the next check rules out a single non-finite sample
    // anywhere in the block.
    EXPECT_GT(Rms(mixed), 0.1f);
    EXPECT_TRUE(std::all_of(mixed.begin(), mixed.end(), [](float v) { return std::isfinite(v); }));
}

TEST_F(Filters, InTheMixPreset1LeavesATailAfterTheDrySoundAndPreset0None)
{
    // Both presets run through the same scene, built afresh each time, so the preset is the one
    // difference between the two tails.
    for (int preset : {1, 0})
    {
        StartManager();
        MakeListener(Vector3f(0.0f, 0.0f, 0.0f));
        GameObject* gameObject = MakeGameObject("Zone");
        m_Objects.push_back(gameObject->GetInstanceID());
        auto& zone = *static_cast<AudioReverbZone*>(AddComponent(*gameObject, ClassID(AudioReverbZone)));
        zone.SetReverbPreset(preset);
        gameObject->Activate();
        // A setter after the preset makes the zone send its fields to the kit. The listener sits
        // at the zone's centre, well inside this minimum distance.
        zone.SetMinDistance(10.0f);
        std::vector<float> burst(4410);
        for (size_t i = 0; i < burst.size(); ++i)
            burst[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / kRate));
        AudioSource& source = MakeSource(&MakeClip(Wav16(burst), true), Vector3f(0.0f, 0.0f, 0.5f));
        source.Play();
        // This mixes exactly the burst's 4410 frames, so what the next block holds is
        // reverberation and no dry sound.
        Mix(4410);
        const float tail = Rms(Mix(8820));
        if (preset == 1)
            EXPECT_GT(tail, 0.01f);
        else
            EXPECT_LT(tail, 1e-4f);
        // The fixture is torn down by hand so that the next pass can start a manager again. The
        // framework calls it once more after the test, so it must bear a repeated call.
        TearDown();
    }
}
