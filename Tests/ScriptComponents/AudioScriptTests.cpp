// Script audio in the embedded runtime: OnAudioFilterRead on a thread of the kit's, script filters
// in a source's chain or played in place of a clip, the script arrays across a DSP buffer change,
// and the managed audio API with its bindings.
#include "Tests/ScriptComponents/ScriptComponentTestSupport.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/ExportGenerated/AudioBindings.h"
#include "Tests/AudioKit/KitFixtures.h"
#include "Tests/Common/MonoTestHost.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace scripttest;
using ::testing::ElementsAre;

namespace
{
const bool kInstalled = InstallEnvironment(&RegisterAudioClasses);

std::vector<unsigned char> ConstantWav(size_t frames, float value)
{
    std::vector<unsigned char> data;
    for (size_t i = 0; i < frames; ++i)
        PutLE(data, uint32_t(uint16_t(int16_t(std::lround(value * 32768.0f)))), 2);
    return MakeWav(1, 1, 44100, 16, data);
}

class AudioScripts : public World
{
protected:
    AudioScripts()
    {
        m_Manager = static_cast<AudioManager*>(Object::CreateByClassID(ClassID(AudioManager)));
        SetManagerSlot(ManagerContext::kAudioManager, m_Manager);
        m_Manager->CompleteLoad(0);
    }
    ~AudioScripts() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyGameObject(*it);
        for (AudioClip* clip : m_Clips)
            DestroySingleObject(clip);
        SetManagerSlot(ManagerContext::kAudioManager, nullptr);
        DestroySingleObject(m_Manager);
    }
    AudioKitSystem& Kit() { return *m_Manager->GetSystem(); }

    // A source (playing a constant clip when given a value) and a script on the same game object.
    AudioSource& MakeSource(const char* script, float clipValue)
    {
        GameObject* gameObject = MakeGameObject("Speaker");
        m_Objects.push_back(gameObject->GetInstanceID());
        AudioSource* source = static_cast<AudioSource*>(AddComponent(*gameObject, ClassID(AudioSource)));
        source->m_PlayOnAwake = false;
        if (clipValue != 0.0f)
        {
            m_Clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
            m_Clips.push_back(m_Clip);
            m_Clip->Reset();
            const std::vector<unsigned char> wav = ConstantWav(88200, clipValue);
            m_Clip->m_AudioData.assign(wav.begin(), wav.end());
            m_Clip->m_3D = false;
            m_Clip->CompleteLoad(0);
            source->SetAudioClip(m_Clip);
            source->SetLoop(true);
        }
        if (script != nullptr)
            m_Behaviour = AddScript(*gameObject, script);
        return *source;
    }

    // Mixes on a thread of its own, as the kit's mixer thread does: the left channel of the mix.
    std::vector<float> MixOnAnotherThread(size_t frames)
    {
        m_Manager->Update();
        Kit().SetCapture(true);
        Kit().TakeCapture();
        std::thread mixer([&] { Kit().Step(frames); });
        mixer.join();
        const std::vector<float> mix = Kit().TakeCapture();
        std::vector<float> left;
        for (size_t i = 0; i < mix.size(); i += 2)
            left.push_back(mix[i]);
        return left;
    }

    std::string Check(const char* method, ScriptingObjectPtr argument = nullptr)
    {
        ScriptingInvocation call(TestClass("AudioAPIChecks"), method);
        if (argument != nullptr)
            call.AddObject(argument);
        ScriptingObjectPtr result = call.InvokeChecked();
        return result != nullptr ? ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(result)) : "(null)";
    }

    AudioManager* m_Manager = nullptr;
    AudioClip* m_Clip = nullptr; // the last made
    std::vector<AudioClip*> m_Clips;
    MonoBehaviour* m_Behaviour = nullptr;
    std::vector<SInt32> m_Objects;
};
} // namespace

TEST_F(AudioScripts, StereoBlocksReachOnAudioFilterReadAndTheScriptsEditIsWhatTheMixHolds)
{
    AudioSource& source = MakeSource("DoublingFilter", 0.25f);
    ASSERT_NE(m_Behaviour, nullptr);
    ClearTrace();
    source.Play();
    const std::vector<float> left = MixOnAnotherThread(2048);
    ASSERT_EQ(left.size(), 2048u);
    EXPECT_FLOAT_EQ(left[1500], 0.5f);
    EXPECT_THAT(TraceTexts(), ElementsAre("filter 2048 2"));
    std::vector<AudioKitDSP*> chain;
    Kit().GetGroupDSPs(source.GetWetGroup(), &chain);
    EXPECT_EQ(chain, std::vector<AudioKitDSP*>{GetScriptFilterUnit(*m_Behaviour, false)});
}

TEST_F(AudioScripts, AThrowingScriptIsLoggedOncePerBlockAndItsBlockPassesThrough)
{
    AudioSource& source = MakeSource("ThrowingFilter", 0.25f);
    source.Play();
    LogRecorder log;
    const std::vector<float> left = MixOnAnotherThread(3 * 1024);
    EXPECT_EQ(log.Count("filter failed"), 3);
    EXPECT_FLOAT_EQ(left[2000], 0.25f);
}

// A script filter writing NaN and infinities, in a source's chain or played in place of a clip,
// silences that source alone: the other source is heard as before. On the listener's object it
// filters the whole mix, which the device and the listener's output data then get as silence.
TEST_F(AudioScripts, AFilterWritingNonFiniteSamplesSilencesOnlyWhatItFilters)
{
    enum Placement { kInTheChain, kInPlaceOfAClip, kOnTheListener };
    for (Placement placement : {kInTheChain, kInPlaceOfAClip, kOnTheListener})
    {
        SCOPED_TRACE(placement == kInTheChain ? "in the chain" : placement == kInPlaceOfAClip ? "in place of a clip" : "on the listener");
        MakeSource(nullptr, 0.5f).Play();
        if (placement == kOnTheListener)
        {
            GameObject* hearing = MakeGameObject("Ears");
            m_Objects.push_back(hearing->GetInstanceID());
            ASSERT_NE(AddScript(*hearing, "NonFiniteFilter"), nullptr);
            ASSERT_NE(AddComponent(*hearing, ClassID(AudioListener)), nullptr);
        }
        else
            MakeSource("NonFiniteFilter", placement == kInTheChain ? 0.25f : 0.0f).Play();
        const std::vector<float> left = MixOnAnotherThread(2048);
        ASSERT_EQ(left.size(), 2048u);
        const float heard = placement == kOnTheListener ? 0.0f : 0.5f;
        for (float v : left)
            ASSERT_FLOAT_EQ(v, heard);
        std::vector<float> output(1024, 1.0f);
        Kit().GetWaveData(Kit().GetMasterChannelGroup(), output.data(), int(output.size()), 0);
        for (float v : output)
            ASSERT_FLOAT_EQ(v, heard);
        for (SInt32 id : m_Objects)
            DestroyGameObject(id);
        m_Objects.clear();
        MixOnAnotherThread(256); // the destroyed sources' fades
    }
}

TEST_F(AudioScripts, OnlyAScriptWithTheMethodGetsAUnitAndReEnablingMakesNoSecond)
{
    MakeSource("NoAudioFilter", 0.0f);
    EXPECT_EQ(GetScriptFilterUnit(*m_Behaviour, true), nullptr);
    MakeSource("DoublingFilter", 0.0f);
    AudioKitDSP* unit = GetScriptFilterUnit(*m_Behaviour, true);
    ASSERT_NE(unit, nullptr);
    bool bypass = true;
    Kit().GetDSPBypass(unit, &bypass);
    EXPECT_FALSE(bypass);
    m_Behaviour->SetEnabled(false);
    Kit().GetDSPBypass(unit, &bypass);
    EXPECT_TRUE(bypass);
    m_Behaviour->SetEnabled(true);
    EXPECT_EQ(GetScriptFilterUnit(*m_Behaviour, true), unit);
    Kit().GetDSPBypass(unit, &bypass);
    EXPECT_FALSE(bypass);
}

TEST_F(AudioScripts, ASourceWithoutAClipPlaysItsScriptFilter)
{
    AudioSource& source = MakeSource("ConstantFilter", 0.0f);
    source.Play();
    ASSERT_TRUE(source.GetMainChannel());
    EXPECT_EQ(source.GetPlayedUnit(), GetScriptFilterUnit(*m_Behaviour, false));
    EXPECT_FLOAT_EQ(MixOnAnotherThread(1024)[512], 0.125f);
    source.Stop(true);
    EXPECT_EQ(source.GetPlayedUnit(), nullptr);
}

TEST_F(AudioScripts, ADSPBufferChangeRebuildsTheArraysAndSetsEveryUnitUpAgain)
{
    AudioSource& source = MakeSource("ShapeFilter", 0.0f);
    AudioKitDSP* before = GetScriptFilterUnit(*m_Behaviour, false);
    ASSERT_NE(before, nullptr);
    // The filter array holds a block of the widest of the output and input channel counts.
    const int widest = m_Manager->GetScriptBufferCapacity(0) / 1024;
    EXPECT_GE(widest, 2);
    m_Manager->CloseSoundSystem();
    ASSERT_EQ(Kit().SetDSPBufferSize(256, 4), kAudioKitOK);
    m_Manager->ReloadSoundSystem();
    EXPECT_EQ(m_Manager->GetScriptBufferCapacity(0), 256 * widest);
    ASSERT_NE(GetScriptFilterUnit(*m_Behaviour, false), nullptr);
    ClearTrace();
    source.Play();
    MixOnAnotherThread(512);
    EXPECT_THAT(TraceTexts(), ElementsAre("shape 512 2", "shape 512 2"));
}

TEST_F(AudioScripts, TheManagedAPIChecksNamesRunsEveryHandlerAndCopiesWholeFrames)
{
    EXPECT_EQ(Check("CreateWithoutName"), "raised");
    EXPECT_EQ(Check("HandlersAddedTwiceRunTwice"), "2 1");
    EXPECT_EQ(Check("ListenerVolumeNeverRaises"), "0.5");
    // Five elements on a stereo clip: two frames copied, the fifth element untouched.
    EXPECT_EQ(Check("GetDataOnStereoClipCopiesWholeFrames"), "0.5 -0.5 0.25 -0.25 9");
    EXPECT_EQ(Check("ClipsTooLargeForOneBlockGetNoSound"), "0 100 0.5 -0.5");

    AudioSource& source = MakeSource(nullptr, 0.0f);
    ScriptingObjectPtr managed = GetManagedWrapper(&source);
    DestroyGameObject(m_Objects.back());
    m_Objects.pop_back();
    LogRecorder log;
    EXPECT_EQ(Check("DestroyedSourceRaisesButMinVolumeOnlyLogs", managed), "logged raised");
    EXPECT_EQ(log.Count("minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead."), 1);
    EXPECT_EQ(log.Count("Attempt to set pitch to NaN value from script ignored!"), 1);
}

// A script's NaN or infinity for a filter or a reverb zone is refused with one warning each, and the
// kit keeps the old value.
TEST_F(AudioScripts, NonFiniteFilterAndZoneValuesFromScriptsAreRefused)
{
    AudioSource& source = MakeSource(nullptr, 0.0f);
    GameObject& gameObject = *source.GetGameObject();
    auto* lowPass = static_cast<AudioLowPassFilter*>(AddComponent(gameObject, ClassID(AudioLowPassFilter)));
    auto* zone = static_cast<AudioReverbZone*>(AddComponent(gameObject, ClassID(AudioReverbZone)));
    ASSERT_NE(lowPass, nullptr);
    ASSERT_NE(zone, nullptr);
    LogRecorder log;
    EXPECT_EQ(Check("NonFiniteFilterValuesAreRefused", GetManagedWrapper(lowPass)), "1000 1");
    EXPECT_EQ(log.Count("Attempt to set a NaN value on AudioLowPassFilter ignored!"), 1);
    EXPECT_EQ(log.Count("Attempt to set an infinite value on AudioLowPassFilter ignored!"), 1);
    float cutoff = 0.0f;
    ASSERT_NE(lowPass->GetDSP(), nullptr);
    Kit().GetDSPParameter(lowPass->GetDSP(), 0, &cutoff);
    EXPECT_EQ(cutoff, 1000.0f);
    EXPECT_EQ(Check("NonFiniteZoneValuesAreRefused", GetManagedWrapper(zone)), "kept kept");
    EXPECT_EQ(log.Count("Attempt to set a NaN value on AudioReverbZone ignored!"), 1);
    EXPECT_EQ(log.Count("Attempt to set an infinite value on AudioReverbZone ignored!"), 1);
}

// A script's NaN or infinity for a source's float, its delays and one-shot scale or the listener's
// volume is refused with one warning each: the kit would refuse it too, but the component would
// have kept it and answered it. Nothing plays.
TEST_F(AudioScripts, NonFiniteSourceAndListenerValuesFromScriptsAreRefused)
{
    AudioSource& source = MakeSource(nullptr, 0.25f);
    LogRecorder log;
    EXPECT_EQ(Check("NonFiniteSourceValuesAreRefused", GetManagedWrapper(&source)), "0.5 2 50 0.25 0.75 stopped");
    EXPECT_EQ(log.Count("Attempt to set a NaN value on AudioSource ignored!"), 11);
    EXPECT_EQ(log.Count("Attempt to set an infinite value on AudioSource ignored!"), 11);
    EXPECT_EQ(log.Count("Attempt to set a NaN value on AudioListener ignored!"), 1);
    EXPECT_EQ(log.Count("Attempt to set an infinite value on AudioListener ignored!"), 1);
    EXPECT_EQ(m_Manager->GetVolume(), 0.75f);
}

// A streamed script clip: the kit's stream thread calls the C# reader, whose samples reach the
// mix; collections on the main thread while it reads leave both threads running.
TEST_F(AudioScripts, AStreamedScriptClipsReaderRunsOnTheStreamThreadAndIsHeard)
{
#if defined(__SANITIZE_THREAD__)
    // Under the thread sanitizer a collection started while the stream thread runs the reader
    // never finishes stopping the world (the collector waits for a suspend acknowledgement); the
    // case runs in the plain and address-sanitizer builds.
    GTEST_SKIP() << "collections with a C# reader on the stream thread hang under the thread sanitizer";
#endif
    AudioSource& source = MakeSource(nullptr, 0.0f);
    ScriptingObjectPtr managed = GetManagedWrapper(&source);
    ASSERT_EQ(Check("PlayStreamedReaderClip", managed), "playing");
    std::string reads;
    for (int i = 0; i < 2000 && (reads = Check("StreamReads")) == "no reads"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(reads, "read on the stream thread");
    // Mixing runs ahead of real time here, so the stream may run dry for a block (silence) until
    // the stream thread has read again: each round waits for the reader's samples to come through.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(Check("CollectGarbage"), "collected");
        bool heard = false;
        for (int block = 0; block < 500 && !heard; ++block)
        {
            for (float sample : MixOnAnotherThread(256))
            {
                EXPECT_TRUE(sample == 0.0f || sample == 0.25f) << sample;
                heard = heard || sample == 0.25f;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(heard) << "round " << round;
    }
    source.Stop(true);
}

// A one-shot source plays the clip where asked and goes when the clip is over in game time: a 2 s
// clip at time scale 0.5 lasts 1 s of game time.
TEST_F(AudioScripts, PlayClipAtPointDestroysItsSourceWhenTheClipEndsInGameTime)
{
    MakeSource(nullptr, 0.25f);
    Time().SetTimeScale(0.5f);
    ASSERT_EQ(Check("PlayAtPoint", GetManagedWrapper(m_Clip)), "True 0.5 2");
    // Frames of 0.2 real seconds are 0.1 s of game time.
    while (Time().GetCurTime() < 0.9)
        RunFrame(0.2);
    EXPECT_EQ(Check("OneShotAlive"), "True");
    while (Time().GetCurTime() < 1.05)
        RunFrame(0.2);
    EXPECT_EQ(Check("OneShotAlive"), "False");
}

TEST_F(AudioScripts, SettingsClampBufferSizesAndRestartOnlyForANewOutputRate)
{
    EXPECT_EQ(Check("DSPBufferSizesAreClamped"), "64x4 4096x4");
    Kit().Step(1000);
    EXPECT_EQ(Check("SameOutputRate"), "done");
    EXPECT_EQ(Kit().GetDSPClock(), 1000u); // the same rate restarts nothing
    LogRecorder log;
    EXPECT_EQ(Check("InvalidOutputRate"), "44100");
    EXPECT_EQ(log.Count("1Hz is an invalid output samplerate for this platform"), 1);
    EXPECT_EQ(Kit().GetDSPClock(), 0u); // restarted all the same
}

TEST_F(AudioScripts, PlayCountsItsDelayIn44100HzSamplesAndNegativeDelaysStartAtOnce)
{
    AudioSource& source = MakeSource(nullptr, 0.25f);
    ScriptingObjectPtr managed = GetManagedWrapper(&source);
    Kit().Step(500);
    LogRecorder log;
    EXPECT_EQ(Check("PlayWithSampleDelay", managed), "done");
    EXPECT_EQ(log.Count("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"), 1);
    m_Manager->Update();
    uint64_t start = 0, end = 0;
    Kit().GetDelay(source.GetMainChannel(), &start, &end);
    EXPECT_EQ(start, 500u + 44100u);
    for (const char* play : {"PlayDelayedNegative", "PlayScheduledNegative"})
    {
        source.Stop(true);
        EXPECT_EQ(Check(play, managed), "done");
        m_Manager->Update();
        Kit().GetDelay(source.GetMainChannel(), &start, &end);
        EXPECT_EQ(start, 0u) << play;
    }
}

TEST_F(AudioScripts, The188BindingsComeInTheirBlocksInTheManagedDeclarationOrder)
{
    const std::vector<InternalCallTable> blocks = GetAudioBindings();
    const char* const classes[] = {"AudioSettings",       "AudioClip",         "AudioListener",         "Microphone",
                                   "AudioSource",         "AudioReverbZone",   "AudioLowPassFilter",    "AudioHighPassFilter",
                                   "AudioDistortionFilter", "AudioEchoFilter", "AudioChorusFilter",     "AudioReverbFilter"};
    const size_t counts[] = {8, 9, 8, 6, 57, 34, 4, 4, 2, 8, 16, 32};
    ASSERT_EQ(blocks.size(), 12u);
    size_t total = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        EXPECT_EQ(blocks[b].size(), counts[b]) << classes[b];
        std::vector<std::string> names;
        for (const InternalCall& call : blocks[b])
            names.push_back(call.name);
        // The managed class declares the same calls in the same order.
        EXPECT_EQ(names, MonoTestHost::ManagedInternalCallNames(classes[b])) << classes[b];
        total += blocks[b].size();
    }
    EXPECT_EQ(total, 188u);
    EXPECT_STREQ(blocks[4][0].name, "IlvarEngine.AudioSource::get_volume");
    EXPECT_STREQ(blocks[11][31].name, "IlvarEngine.AudioReverbFilter::set_lFReference");
}


// Times far out of range: a time before the start or past any clip's end leaves the position (its
// conversion to frames was undefined), a delay or schedule in the far past starts at once and one
// in the far future waits for good, never wrapping round to a start at once.
TEST_F(AudioScripts, TimesAndSchedulesFarOutOfRange)
{
    AudioSource& source = MakeSource(nullptr, 0.25f);
    ScriptingObjectPtr managed = GetManagedWrapper(&source);
    LogRecorder log;
    EXPECT_EQ(Check("TimesOutsideEveryClipArePassedOver", managed), "1.5 1.5 1.5 1.5 1.5 1.5");
    EXPECT_EQ(source.GetSamplePosition(), 66150u);

    source.Stop(true);
    EXPECT_EQ(Check("PlayDelayedForAges", managed), "done");
    m_Manager->Update();
    uint64_t start = 0, end = 0;
    Kit().GetDelay(source.GetMainChannel(), &start, &end);
    EXPECT_EQ(start, uint64_t(1) << 62);
    EXPECT_EQ(Check("ScheduleAtTheExtremes", managed), "done");
    Kit().GetDelay(source.GetMainChannel(), &start, &end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, uint64_t(1) << 62);
    EXPECT_EQ(log.Text(), "");
}

// A parent scaled past the float range puts a source or the listener at no finite place: the
// distance-driven low-pass cutoff became NaN (kept in the filter and in the mix for good), and the
// last places NaN. Each keeps its last finite place instead, and the mix stays finite.
TEST_F(AudioScripts, ASourceOrListenerAtNoFinitePlaceKeepsItsLastOne)
{
    AudioSource& source = MakeSource(nullptr, 0.25f);
    GameObject& speaker = *source.GetGameObject();
    AudioLowPassFilter* lowPass = static_cast<AudioLowPassFilter*>(AddComponent(speaker, ClassID(AudioLowPassFilter)));
    ASSERT_NE(lowPass, nullptr);
    lowPass->m_LowpassLevelCustomCurve.AddKey(0.0f, 0.0f);
    lowPass->m_LowpassLevelCustomCurve.AddKey(1.0f, 1.0f);
    GameObject* hearing = MakeGameObject("Ears");
    m_Objects.push_back(hearing->GetInstanceID());
    AudioListener* listener = static_cast<AudioListener*>(AddComponent(*hearing, ClassID(AudioListener)));
    ASSERT_NE(listener, nullptr);
    GameObject* huge = MakeGameObject("Huge");
    m_Objects.insert(m_Objects.begin(), huge->GetInstanceID());
    Transform& hugeTransform = *huge->QueryComponent<Transform>();
    source.Play();
    for (GameObject* placed : {&speaker, hearing})
    {
        Transform& transform = *placed->QueryComponent<Transform>();
        transform.SetParent(&hugeTransform);
        transform.SetLocalPosition(Vector3f(placed == hearing ? -10.0f : 10.0f, 0.0f, 0.0f));
        hugeTransform.SetLocalScale(Vector3f::one);
        MixOnAnotherThread(256);
        const float cutoff = lowPass->m_CutoffFrequency;
        ASSERT_TRUE(std::isfinite(cutoff));
        hugeTransform.SetLocalScale(Vector3f(1e38f, 1e38f, 1e38f));
        for (int frame = 0; frame < 3; ++frame)
        {
            for (float sample : MixOnAnotherThread(256))
                ASSERT_TRUE(std::isfinite(sample)) << placed->GetName();
        }
        EXPECT_EQ(lowPass->m_CutoffFrequency, cutoff) << placed->GetName();
        AudioKitVector position;
        Kit().Get3DListenerAttributes(&position, nullptr, nullptr, nullptr);
        const float heardAt = placed == hearing ? -10.0f : 0.0f;
        EXPECT_EQ(position.x, heardAt) << placed->GetName();
        EXPECT_EQ(listener->GetLastPosition().x, heardAt) << placed->GetName();
        hugeTransform.SetLocalScale(Vector3f::one);
        MixOnAnotherThread(256);
        EXPECT_TRUE(std::isfinite(lowPass->m_CutoffFrequency)) << placed->GetName();
        transform.SetParent(nullptr);
    }
}
