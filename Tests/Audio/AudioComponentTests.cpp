// The audio manager, clips, sources and listeners over a stepped kit: start-up and its failures, the
// clock and the listener pause, scheduled starts, playback levels in the captured mix, and sample
// access per format.
#include "Tests/Audio/AudioComponentFixture.h"

namespace
{

// Pins the stored layout twice, by the names and types in the type tree and by the raw bytes, so a
// reordered or resized field is noticed even if its name stays the same.
TEST_F(Audio, ManagerSettingsHaveTheirFieldsDefaultsAndVolumeFlag)
{
    AudioManager* manager = static_cast<AudioManager*>(Object::CreateByClassID(ClassID(AudioManager)));
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    manager->TransferTypeTree(builder);
    std::vector<std::string> names, types;
    for (const TypeTree& child : tree.m_Children)
    {
        names.push_back(child.m_Name.c_str());
        types.push_back(child.m_Type.c_str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"m_Volume", "Rolloff Scale", "m_SpeedOfSound", "Doppler Factor", "Default Speaker Mode", "m_DSPBufferSize"}));
    EXPECT_EQ(types, (std::vector<std::string>{"float", "float", "float", "float", "SInt32", "int"}));
    // Only this bit is compared; the field may carry other flags as well.
    EXPECT_EQ(tree.m_Children.front().m_MetaFlag & 0x800u, 0x800u);

    const std::vector<UInt8> bytes = WriteObjectBytes(*manager);
    // Four floats and two 32-bit integers of 4 bytes each make 24. The size is asserted because
    // the copies below read bytes 0 to 15 and 16 to 23.
    ASSERT_EQ(bytes.size(), 24u);
    float floats[4];
    SInt32 ints[2];
    std::memcpy(floats, bytes.data(), 16);
    std::memcpy(ints, bytes.data() + 16, 8);
    EXPECT_EQ(floats[0], 1.0f);
    EXPECT_EQ(floats[1], 1.0f);
    EXPECT_EQ(floats[2], 347.0f);
    EXPECT_EQ(floats[3], 1.0f);
    EXPECT_EQ(ints[0], 2);
    EXPECT_EQ(ints[1], 0);
    AudioManager* copy = static_cast<AudioManager*>(Object::CreateByClassID(ClassID(AudioManager)));
    // Changed away from the default 347 after the copy was made, so the copy can only get 300 from
    // the bytes it reads.
    manager->m_SpeedOfSound = 300.0f;
    ReadObjectBytes(*copy, WriteObjectBytes(*manager));
    EXPECT_EQ(copy->m_SpeedOfSound, 300.0f);
    DestroySingleObject(copy);
    DestroySingleObject(manager);
}

TEST_F(Audio, AFailedStartUpStepLogsItsMessageAndTheKitTextAndAnswersFalse)
{
    struct Case
    {
        const char* operation;
        const char* message;
    };
    // Each row names the kit operation that is made to fail and the message it must lead to.
    // SystemCreate, Init and SetStreamBufferSize share one message, and the two group operations
    // share another, so the checks below print the operation to tell the rows apart.
    const Case cases[] = {
        {"SystemCreate", "FMOD failed to initialize ... "},
        {"GetNumDrivers", "FMOD failed to get number of drivers ... "},
        {"GetDriverCaps", "FMOD failed to get driver capabilities ... "},
        {"SetDSPBufferSize", "FMOD failed to set DSP Buffer size ... "},
        {"Init", "FMOD failed to initialize ... "},
        {"SetStreamBufferSize", "FMOD failed to initialize ... "},
        {"SetCallback", "FMOD failed to setup system callbacks ... "},
        {"Set3DRolloffCallback", "FMOD failed to setup channel callbacks ... "},
        {"CreateChannelGroup", "FMOD failed to setup channel groups ... "},
        {"AddGroup", "FMOD failed to setup channel groups ... "},
    };
    for (const Case& c : cases)
    {
        AudioManager* manager = static_cast<AudioManager*>(Object::CreateByClassID(ClassID(AudioManager)));
        // The default is 0; a chosen size gives the SetDSPBufferSize row something to set.
        manager->m_DSPBufferSize = 512;
        AudioKitInjectFailure(c.operation, kAudioKitMemory);
        ConsoleCapture console;
        EXPECT_FALSE(manager->StartSoundSystem()) << c.operation;
        // The kit's error text must follow the message directly, so the two are searched for as
        // one string.
        EXPECT_NE(console.Text().find(std::string(c.message) + AudioKitErrorString(kAudioKitMemory)), std::string::npos) << c.operation;
        EXPECT_EQ(manager->GetLastErrorCode(), kAudioKitMemory) << c.operation;
        DestroySingleObject(manager);
        // Cleared in each round, so the next row meets its own failure and not this one too.
        AudioKitClearInjectedFailures();
    }
}

TEST_F(Audio, KitMemoryIsTakenAndGivenBackUnderItsOwnLabel)
{
    StartManager();
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemFMOD);
    ASSERT_NE(allocator, nullptr);
    // Measured after the start, so what the kit takes for itself is not counted as the clip's.
    const size_t before = allocator->GetAllocatedMemorySize();
    AudioClip& clip = MakeClip(Wav16(std::vector<float>(40000, 0.5f)), false);
    // The WAV data holds 2 bytes a sample, 80000 in all, but the growth must reach 160000, the
    // size of the same samples as floats.
    EXPECT_GE(allocator->GetAllocatedMemorySize(), before + 40000 * sizeof(float));
    clip.ReleaseSound();
    // Asks only that the total falls below the loaded level, not that it returns exactly to the
    // starting one.
    EXPECT_LT(allocator->GetAllocatedMemorySize(), before + 40000 * sizeof(float));
}

TEST_F(Audio, WithoutADriverTheKitRunsSilentlyOnTheNoSoundOutput)
{
    // Has to be set before StartManager, which is when the output is made and its drivers are
    // counted.
    g_Drivers = 0;
    AudioManager& manager = StartManager();
    ASSERT_NE(manager.GetSystem(), nullptr);
    EXPECT_TRUE(Kit().IsInitialized());
    AudioSource& source = MakeSource(&MakeClip(Wav16(std::vector<float>(1000, 0.5f)), false));
    // Opened after the start, so it counts what playing and mixing log.
    ConsoleCapture console;
    source.Play();
    Mix(256);
    // 256 of the clip's 1000 frames have been mixed, so it cannot have reached its end.
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(console.EntryCount(), 0);
}

// The player's mixer thread steps a pushed output; a sound device pulls the mix on its own thread and
// refuses one, which is no failure: nothing is said of a silent game.
TEST_F(Audio, TheMixerThreadStartsForAPushedOutputAndASoundDeviceStartsWithoutAWord)
{
    // A static setting that outlasts the manager, so it is switched on before the first start and
    // off again at the end for the tests that step the kit themselves.
    AudioManager::SetMixerThreadEnabled(true);
    for (bool pulls : {false, true})
    {
        g_OutputPulls = pulls;
        ConsoleCapture console;
        AudioManager& manager = StartManager();
        ASSERT_NE(manager.GetSystem(), nullptr);
        EXPECT_TRUE(Kit().IsInitialized()) << pulls;
        EXPECT_EQ(console.EntryCount(), 0) << (pulls ? "pulled: " : "pushed: ") << console.Text();
        // Taken down by hand because the loop starts a second manager. Nulling m_Manager also
        // keeps TearDown from destroying this one again.
        SetManagerSlot(ManagerContext::kAudioManager, nullptr);
        DestroySingleObject(m_Manager);
        m_Manager = nullptr;
    }
    AudioManager::SetMixerThreadEnabled(false);
}

// A sound device that is taken, or a mix file that cannot be written: said once, and the game runs
// on the no-sound output instead of failing every sound call after.
TEST_F(Audio, AnOutputThatDoesNotOpenIsReportedOnceAndTheKitRunsOnTheNoSoundOutput)
{
    g_OutputOpens = false;
    ConsoleCapture start;
    AudioManager& manager = StartManager();
    ASSERT_NE(manager.GetSystem(), nullptr);
    EXPECT_TRUE(Kit().IsInitialized());
    // Exactly one entry: a second report of the same failure would break this as surely as silence
    // would.
    EXPECT_EQ(start.EntryCount(), 1) << start.Text();
    EXPECT_NE(start.Text().find("FMOD failed to open its output"), std::string::npos) << start.Text();
    AudioSource& source = MakeSource(&MakeClip(Wav16(std::vector<float>(1000, 0.5f)), false));
    // A separate capture for the time after the start, so the one expected report is not counted
    // against playing.
    ConsoleCapture console;
    source.Play();
    Mix(256);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(console.EntryCount(), 0) << console.Text();
}

TEST_F(Audio, SpeakerModeFollowsTheDriverExceptForTheEncodedModeAndFallsBackToStereo)
{
    struct Case
    {
        int requested, driver, channels;
    };
    // Each row gives the requested mode, the driver's mode and the channels expected. Mode 5 on
    // driver mode 2 comes down to two channels, while on driver mode 6 it keeps its six. Mode 1 on
    // driver mode 6 stays at one channel, so a request below the driver's is not raised.
    for (const Case& c : {Case{5, 2, 2}, Case{7, 2, 2}, Case{1, 6, 1}, Case{5, 6, 6}})
    {
        // Set before StartSoundSystem, which creates the output that reports this mode.
        g_DriverSpeakerMode = c.driver;
        AudioManager* manager = static_cast<AudioManager*>(Object::CreateByClassID(ClassID(AudioManager)));
        manager->m_DefaultSpeakerMode = c.requested;
        ASSERT_TRUE(manager->StartSoundSystem());
        EXPECT_EQ(manager->GetSystem()->GetOutputChannels(), c.channels) << c.requested << " on " << c.driver;
        DestroySingleObject(manager);
    }
    AudioManager* manager = static_cast<AudioManager*>(Object::CreateByClassID(ClassID(AudioManager)));
    manager->m_DefaultSpeakerMode = 5;
    // The same pair gave six channels in the table above, so the two channels found at the end can
    // only come from the fallback.
    g_DriverSpeakerMode = 6;
    AudioKitInjectFailure("SetSpeakerMode", kAudioKitInvalidParameter);
    ConsoleCapture console;
    // The refused mode is logged but is not a failed start, so the answer is still true.
    EXPECT_TRUE(manager->StartSoundSystem());
    EXPECT_NE(console.Text().find("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo."),
              std::string::npos);
    EXPECT_EQ(manager->GetSystem()->GetOutputChannels(), 2);
    DestroySingleObject(manager);
}

TEST_F(Audio, DSPTimeStandsStillThroughTheListenerPauseAndScheduledStartsMoveByThePausedTime)
{
    AudioManager& manager = StartManager();
    // At 44100 frames a second, 4410 frames are 0.1 seconds.
    Kit().Step(4410);
    EXPECT_DOUBLE_EQ(manager.GetDSPTime(), 0.1);
    manager.SetPause(true);
    // The kit's own clock goes on to 8820 here although the DSP time does not move. The difference
    // of 4410 is what the manager must remember and add to later schedules.
    Kit().Step(4410);
    EXPECT_DOUBLE_EQ(manager.GetDSPTime(), 0.1);
    manager.SetPause(false);
    EXPECT_DOUBLE_EQ(manager.GetDSPTime(), 0.1);
    EXPECT_EQ(manager.GetAccumulatedPauseTicks(), 4410u);

    // Absolute start at DSP time 0.2 (clock 8820 + 4410 paused); a pause of 1000 frames moves it.
    AudioSource& source = MakeSource(&MakeClip(Wav16(std::vector<float>(20000, 0.5f)), false));
    source.Play(0.2);
    // The scheduled start is handed to the kit in the update, so the delay is read after it.
    manager.Update();
    uint64_t start = 0;
    Kit().GetDelay(source.GetMainChannel(), &start, nullptr);
    EXPECT_EQ(start, 8820u + 4410u);
    // DSP time 0.3 is frame 13230, which with the 4410 paused frames is 17640 on the kit's clock.
    source.SetScheduledEndTime(0.3);
    manager.SetPause(true);
    EXPECT_TRUE(manager.IsSourcePausedByManager(&source));
    Kit().Step(1000);
    // Setting the current value again touches nothing.
    manager.SetPause(true);
    manager.SetPause(false);
    uint64_t end = 0;
    Kit().GetDelay(source.GetMainChannel(), &start, &end);
    // Start moves from 13230 to 14230 and end from 17640 to 18640, so the 4410 frames between them
    // are kept. If the repeated SetPause(true) had begun a new pause, the 1000 frames stepped
    // before it would be missing from both.
    EXPECT_EQ(start, 8820u + 4410u + 1000u);
    EXPECT_EQ(end, 13230u + 4410u + 1000u);
    EXPECT_TRUE(manager.IsSourceActive(&source));

    // Started during the pause, a source waits with the held ones and resumes with them.
    AudioSource& late = MakeSource(&MakeClip(Wav16(std::vector<float>(20000, 0.5f)), false), Vector3f(0.0f, 0.0f, 0.0f), "Late");
    manager.SetPause(true);
    late.Play();
    // The update must not let a source begun during the pause slip through: it gets its channel,
    // but the channel stays held.
    manager.Update();
    EXPECT_TRUE(manager.IsSourcePausedByManager(&late));
    bool paused = false;
    Kit().GetPaused(late.GetMainChannel(), &paused);
    EXPECT_TRUE(paused);
    manager.SetPause(false);
    Kit().GetPaused(late.GetMainChannel(), &paused);
    EXPECT_FALSE(paused);
    EXPECT_TRUE(manager.IsSourceActive(&late));

    // A one-shot on a held source, and a source its script had paused played again, during the
    // pause: both clips go on after the resume.
    AudioClip& hit = MakeClip(Wav16(std::vector<float>(100, 0.5f)), false);
    AudioSource& paused2 = MakeSource(&MakeClip(Wav16(std::vector<float>(20000, 0.5f)), false), Vector3f(0.0f, 0.0f, 0.0f), "Paused");
    paused2.Play();
    manager.Update();
    // Paused by its own script before the listener pause, so the manager does not find it playing
    // when the pause begins. The Play below has to add it to the held sources.
    paused2.Pause();
    manager.SetPause(true);
    // The one-shot lands on a source that is already held, and must not cost that source its place
    // among those to be resumed.
    late.PlayOneShot(hit, 1.0f);
    paused2.Play();
    manager.Update();
    Kit().Step(1000);
    manager.SetPause(false);
    for (AudioSource* resumed : {&late, &paused2})
    {
        // Both the channel and the manager's own record are checked, since a running channel on a
        // source the manager has lost track of would still be wrong.
        Kit().GetPaused(resumed->GetMainChannel(), &paused);
        EXPECT_FALSE(paused) << resumed->GetGameObject()->GetName();
        EXPECT_TRUE(manager.IsSourceActive(resumed)) << resumed->GetGameObject()->GetName();
    }
}

TEST_F(Audio, RelativeAndAbsoluteDelaysStartOnTheComputedSampleOfTheMix)
{
    AudioManager& manager = StartManager();
    AudioSource& relative = MakeSource(&MakeClip(Wav16(std::vector<float>(20000, 0.5f)), false));
    // Moves the clock off zero, so a relative delay wrongly taken as an absolute time would show.
    Kit().Step(1000);
    // A negative argument counts from now, a positive one from DSP time zero.
    relative.Play(-0.01); // 441 frames after the clock read in the update
    // Before the update the source is only scheduled; Mix then runs the update that fixes its
    // start.
    EXPECT_TRUE(manager.IsSourceScheduled(&relative));
    std::vector<float> left = Left(Mix(2000));
    // The update reads clock 1000 and the start becomes 1441. The capture also begins at 1000,
    // which leaves 441 silent frames.
    EXPECT_EQ(FirstNonZero(left), 441u);
    relative.Stop(true);
    EXPECT_FALSE(manager.IsSourceActive(&relative));
    Mix(1000); // the stopped source's fade

    relative.Play(5000.0 / kRate); // clock 5000; the clock stands at 4000 now
    left = Left(Mix(2000));
    // 1000, 2000 and 1000 frames have been stepped so far, so the capture begins at clock 4000 and
    // the start at 5000 lies 1000 frames into it.
    EXPECT_EQ(FirstNonZero(left), 1000u);
}

TEST_F(Audio, PlayResumesAPausedSourceInPlaceAndRestartsAPlayingOneKeepingOneShots)
{
    StartManager();
    std::vector<float> ramp(20000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 40000.0f;
    AudioClip& clip = MakeClip(Wav16(ramp), false);
    AudioSource& source = MakeSource(&clip);
    source.Play();
    Mix(1000);
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    // Mixed while paused: these 500 frames must not move the play position.
    Mix(500);
    source.Play();
    EXPECT_TRUE(source.IsPlaying());
    // The position is still where the first 1000 frames left it, not 0 and not 1500.
    EXPECT_EQ(source.GetSamplePosition(), 1000u);
    source.PlayOneShot(clip, 1.0f);
    Mix(100);
    source.Play();
    // Play on a source that is already playing starts the clip again from the beginning, unlike
    // the resume above.
    EXPECT_EQ(source.GetSamplePosition(), 0u);
    // The one-shot began 100 frames earlier and belongs to no particular Play, so the restart
    // leaves it alone.
    EXPECT_EQ(source.GetOneShots().size(), 1u);
    source.Stop(true);
    // Stop, unlike Play, ends the one-shots too, and the manager lets go of the source.
    EXPECT_TRUE(source.GetOneShots().empty());
    EXPECT_FALSE(GetAudioManager().IsSourceActive(&source));

    // Where the next play starts can be set before it.
    source.SetSamplePosition(5000);
    source.Play();
    Mix(10);
    // The set position of 5000 survives Play, and the 10 mixed frames are added to it.
    EXPECT_EQ(source.GetSamplePosition(), 5010u);
}

TEST_F(Audio, AOneShotPlaysAtItsScaleTimesTheSourceVolume)
{
    StartManager();
    AudioClip& clip = MakeClip(Wav16(std::vector<float>(40000, 1.0f)), false);
    // No clip of its own, so what is heard can only be the one-shot.
    AudioSource& source = MakeSource(nullptr);
    source.SetVolume(0.8f);
    source.PlayOneShot(clip, 0.5f);
    // The clip is constant, so its RMS is simply its level: 1.0 times the scale 0.5 times the
    // volume 0.8 gives 0.4.
    EXPECT_NEAR(Rms(Left(Mix(4096))), 0.4f, 0.001f);
    // Changed while the one-shot is sounding. Its scale of 0.5 is kept and multiplied by the new
    // volume, giving 0.2, so the volume is not frozen at the start.
    source.SetVolume(0.4f);
    EXPECT_NEAR(Rms(Left(Mix(4096))), 0.2f, 0.001f);
}

// The listener volume is a level from silence to full: a script's 1e30 would have put every sound
// (and the reverb's tail, long after it was set back) at full scale, and a negative one inverted it.
TEST_F(Audio, TheListenerVolumeIsHeldBetweenSilenceAndFull)
{
    StartManager();
    // Long enough for the whole table: five rounds of 1280 frames use 6400 of its 40000.
    MakeSource(&MakeClip(Wav16(std::vector<float>(40000, 0.5f)), false)).Play();
    // The last row follows the one that ends in silence, so it also shows that the sound comes
    // back after a volume of 0.
    const struct
    {
        float set, held;
    } cases[] = {{0.5f, 0.5f}, {1e30f, 1.0f}, {4.0f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases)
    {
        m_Manager->SetVolume(c.set);
        // Compared exactly, because a value outside the range must become precisely 0 or 1 and one
        // inside it must be left untouched.
        EXPECT_EQ(m_Manager->GetVolume(), c.held) << c.set;
        Mix(256); // the mix glides to the new volume
        EXPECT_NEAR(Rms(Left(Mix(1024))), 0.5f * c.held, 0.001f) << c.set;
    }
}

TEST_F(Audio, SettersRefuseWhatTheyMustAndBypassMovesChannelsToTheDryGroup)
{
    StartManager();
    AudioSource& source = MakeSource(&MakeClip(Wav16(std::vector<float>(20000, 0.5f)), false));
    {
        ConsoleCapture console;
        // Non-finite values are refused outright rather than clamped, so the pitch checked below
        // is still the default 1.
        source.SetPitch(std::numeric_limits<float>::infinity());
        source.SetPitch(std::numeric_limits<float>::quiet_NaN());
        EXPECT_NE(console.Text().find("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"), std::string::npos);
        EXPECT_NE(console.Text().find("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"), std::string::npos);
    }
    EXPECT_EQ(source.GetPitch(), 1.0f);
    // A negative pitch is a legal value here and is kept as given.
    source.SetPitch(-2.0f);
    EXPECT_EQ(source.GetPitch(), -2.0f);
    source.SetPitch(1.0f);
    // These four are pulled to the nearest limit instead of being refused: 3 becomes 1, -4 becomes
    // -1, 400 becomes 255 and 720 becomes 360.
    source.SetVolume(3.0f);
    source.SetPan(-4.0f);
    source.SetPriority(400);
    source.SetSpread(720.0f);
    EXPECT_EQ(source.GetVolume(), 1.0f);
    EXPECT_EQ(source.GetPan(), -1.0f);
    EXPECT_EQ(source.GetPriority(), 255);
    EXPECT_EQ(source.GetSpread(), 360.0f);

    source.Play();
    Mix(64);
    AudioKitGroup* group = nullptr;
    Kit().GetChannelGroup(source.GetMainChannel(), &group);
    EXPECT_EQ(group, source.GetWetGroup());
    // Set while the channel is playing. The group is read again without another update, so the
    // move must happen inside the setter.
    source.SetBypassEffects(true);
    Kit().GetChannelGroup(source.GetMainChannel(), &group);
    EXPECT_EQ(group, source.GetDryGroup());

    // The clip is still set, so the refusal comes from the inactive object and not from having
    // nothing to play.
    source.GetGameObject()->Deactivate(0);
    ConsoleCapture console;
    source.Play();
    EXPECT_NE(console.Text().find("Can not play a disabled audio source"), std::string::npos);
}

TEST_F(Audio, ConsistencyRepairsTheCurvesAndClampsTheFields)
{
    AudioSource* source = static_cast<AudioSource*>(Object::CreateByClassID(ClassID(AudioSource)));
    source->Reset();
    // Asserted, because the lines below read keys 0 and 1. The default curve goes from full level
    // down to silence.
    ASSERT_EQ(source->m_RolloffCustomCurve.GetKeyCount(), 2);
    EXPECT_EQ(source->m_RolloffCustomCurve.GetKey(0).value, 1.0f);
    EXPECT_EQ(source->m_RolloffCustomCurve.GetKey(1).value, 0.0f);
    EXPECT_EQ(source->GetPanLevel(), 1.0f);
    EXPECT_EQ(source->GetSpread(), 0.0f);
    // Fields are written directly, past the setters and their limits, as loaded data could be.
    // CheckConsistency has to bring them back into range.
    source->m_Pitch = 9.0f;
    source->m_MaxDistance = 0.0f;
    // A curve with a single key stands for a constant, and its value of 4 must come back as 1
    // after the check.
    Keyframe tooHigh(0.0f, 4.0f);
    source->m_PanLevelCustomCurve.SetKeys(&tooHigh, 1);
    source->CheckConsistency();
    EXPECT_EQ(source->m_Pitch, 3.0f);
    // A maximum distance of 0 lies below the minimum, so it is raised until the two are in order
    // again.
    EXPECT_GT(source->m_MaxDistance, source->m_MinDistance);
    EXPECT_EQ(source->GetPanLevel(), 1.0f);

    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    source->TransferTypeTree(builder);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name.c_str());
    // The source's own 16 fields come last in the tree. Those ahead of them belong to its base
    // classes and are left out of the comparison.
    const std::vector<std::string> own(names.end() - 16, names.end());
    EXPECT_EQ(own, (std::vector<std::string>{"m_audioClip", "m_PlayOnAwake", "m_Volume", "m_Pitch", "Loop", "Mute", "Priority", "DopplerLevel",
                                             "MinDistance", "MaxDistance", "Pan2D", "rolloffMode", "BypassEffects", "rolloffCustomCurve",
                                             "panLevelCustomCurve", "spreadCustomCurve"}));
    DestroySingleObject(source);
}

TEST_F(Audio, DistanceTwoHalvesTheAmplitudeOfDistanceOneAndTheLastListenerWins)
{
    StartManager();
    AudioClip& clip = MakeClip(Wav16(std::vector<float>(40000, 1.0f)), true);
    MakeListener(Vector3f(0.0f, 0.0f, 0.0f), "Far ears");
    AudioListener& near = MakeListener(Vector3f(0.0f, 0.0f, 9.0f), "Near ears");
    // Both listeners are active and the one made last is used. The source at z 10 is therefore 1
    // away from it, not 10 away.
    EXPECT_EQ(GetAudioManager().GetAudioListener(), &near);
    AudioSource& source = MakeSource(&clip, Vector3f(0.0f, 0.0f, 10.0f));
    source.Play();
    // A few frames are mixed and dropped so that the measurement does not include the change to
    // the new level. The same is done after each later move.
    Mix(16);
    const float atOne = Rms(Left(Mix(2048)));
    TransformOf(*source.GetGameObject()).SetLocalPosition(Vector3f(0.0f, 0.0f, 11.0f));
    Mix(16);
    const float atTwo = Rms(Left(Mix(2048)));
    EXPECT_NEAR(atOne, 1.0f, 0.01f);
    // A ratio rather than a level, so it tests the fall-off from distance 1 to distance 2 on its
    // own.
    EXPECT_NEAR(atTwo / atOne, 0.5f, 0.01f);

    // Leaving hands the kit's listener back to the other one: distance 11.
    near.GetGameObject()->Deactivate(0);
    Mix(16);
    // The source now stands at z 11 and the remaining listener at 0, so the level is 1/11, about
    // 0.09.
    EXPECT_NEAR(Rms(Left(Mix(2048))), 1.0f / 11.0f, 0.01f);
}

TEST_F(Audio, A3DSourceIsHeardOnTheSideOfTheListenerItIsOn)
{
    StartManager();
    AudioClip& clip = MakeClip(Wav16(std::vector<float>(40000, 1.0f)), true);
    MakeListener(Vector3f(0.0f, 0.0f, 0.0f)); // facing +z, so +x is its right
    AudioSource& source = MakeSource(&clip, Vector3f(3.0f, 0.0f, 0.0f));
    source.Play();
    Mix(16);
    // Both sides are taken from a single capture, so they describe the same frames.
    std::vector<float> mix = Mix(2048);
    // At distance 3 the level is 1/3, and all of it falls on the right side.
    EXPECT_NEAR(Rms(Right(mix)), 1.0f / 3.0f, 0.01f);
    EXPECT_LT(Rms(Left(mix)), 0.01f);

    // Pan level 0 leaves the source to its own (centred) pan.
    source.SetPanLevel(0.0f);
    Mix(16);
    mix = Mix(2048);
    // Only the direction is given up at pan level 0. The level of 1/3 from the distance stays and
    // is now the same on both sides.
    EXPECT_NEAR(Rms(Left(mix)), 1.0f / 3.0f, 0.01f);
    EXPECT_NEAR(Rms(Right(mix)), 1.0f / 3.0f, 0.01f);

    // A one-shot of a source on the left is heard on the left from its first frame.
    source.Stop(true);
    source.SetPanLevel(1.0f);
    TransformOf(*source.GetGameObject()).SetLocalPosition(Vector3f(-3.0f, 0.0f, 0.0f));
    Mix(256); // the stopped source's fade
    source.PlayOneShot(clip);
    // No frames are dropped first this time, so a one-shot that began in the centre and only then
    // moved left would show up on the right side.
    mix = Mix(2048);
    EXPECT_GT(Rms(Left(mix)), 0.3f);
    EXPECT_LT(Rms(Right(mix)), 0.01f);
}

// Stands in for the real-time clock, so the test fixes the length of each frame.
double g_Clock = 0.0;
double ReadClock() { return g_Clock; }

TEST_F(Audio, AListenerUnderABodyUpdatesInTheFixedStepWithItsPositionDifferenceAsVelocity)
{
    AudioManager& manager = StartManager();
    TimeManager* time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
    time->SetRealtimeSource(&ReadClock);
    SetManagerSlot(ManagerContext::kTimeManager, time);
    // Three frames of 0.05 seconds give the time manager a frame length, whose inverse turns a
    // moved distance into a speed.
    for (int i = 0; i < 3; ++i)
    {
        g_Clock += 0.05;
        time->Update();
    }
    // If this were zero, the expected velocity below would be zero as well and would prove
    // nothing.
    ASSERT_GT(time->GetInvDeltaTime(), 0.0f);

    GameObject* body = MakeGameObject("Body");
    // Recorded before the listener, its child, so TearDown destroys the child first.
    m_Objects.push_back(body->GetInstanceID());
    AddComponent(*body, ClassID(Rigidbody));
    AudioListener& listener = MakeListener(Vector3f(0.0f, 0.0f, 0.0f));
    TransformOf(*listener.GetGameObject()).SetParent(&TransformOf(*body), kLocalValuesStay);
    body->Activate();
    // Moved only after activation, so there is an earlier position of 0 to take the difference
    // from.
    TransformOf(*listener.GetGameObject()).SetLocalPosition(Vector3f(0.5f, 0.0f, 0.0f));
    manager.Update(); // decides the mode, acts only in the fixed step
    AudioKitVector position, velocity;
    Kit().Get3DListenerAttributes(&position, &velocity, nullptr, nullptr);
    EXPECT_EQ(listener.GetVelocityUpdateMode(), kVelocityUpdateFixed);
    // The kit still has the old position, which shows that the frame update left the move to the
    // fixed step.
    EXPECT_EQ(position.x, 0.0f);
    manager.FixedUpdate();
    Kit().Get3DListenerAttributes(&position, &velocity, nullptr, nullptr);
    EXPECT_EQ(position.x, 0.5f);
    // The listener moved 0.5 in one step, so with an inverse frame time of 20, for example, the
    // velocity would be 10.
    EXPECT_FLOAT_EQ(velocity.x, 0.5f * time->GetInvDeltaTime());
    // The slot is emptied before the time manager is destroyed, since the audio manager lives on
    // until TearDown.
    SetManagerSlot(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(time);
}

TEST_F(Audio, AGrandparentRigidbodyPicksTheFixedStep)
{
    GameObject* grandparent = MakeGameObject("Body");
    GameObject* parent = MakeGameObject("Arm");
    GameObject* child = MakeGameObject("Hand");
    // Listed from the top down, so the reverse order of TearDown destroys each child before its
    // parent.
    m_Objects.insert(m_Objects.end(), {grandparent->GetInstanceID(), parent->GetInstanceID(), child->GetInstanceID()});
    TransformOf(*parent).SetParent(&TransformOf(*grandparent), kLocalValuesStay);
    TransformOf(*child).SetParent(&TransformOf(*parent), kLocalValuesStay);
    // The same hierarchy without a body answers dynamic, so the change two lines on is owed to the
    // Rigidbody alone. As that sits two levels up, the search must go beyond the direct parent.
    EXPECT_EQ(AudioManager::GetAutomaticUpdateMode(child), kVelocityUpdateDynamic);
    AddComponent(*grandparent, ClassID(Rigidbody));
    EXPECT_EQ(AudioManager::GetAutomaticUpdateMode(child), kVelocityUpdateFixed);
}

TEST_F(Audio, ClipModeBitsFollowTheLoadTypeAndTheSoundType)
{
    struct Case
    {
        int stream, type;
        bool is3D;
        uint32_t mode;
    };
    const uint32_t base = 0x2 | 0x40 | 0x8000 | 0x4000000;
    // In these rows a 3D clip has 0x10 where the others have 0x8, and types 12 and 13 add 0x4000.
    // Load type 1 adds 0x200 for types 20 and 12 but 0x80 for type 14, so the load type and the
    // sound type have to be looked at together.
    const Case cases[] = {
        {0, 20, true, base | 0x10 | 0x800},
        {0, 14, false, base | 0x8 | 0x800},
        {1, 20, false, base | 0x8 | 0xA00},
        {1, 12, false, base | 0x8 | 0xA00 | 0x4000},
        {1, 14, true, base | 0x10 | 0x880},
        {2, 13, false, base | 0x8 | 0x800 | 0x4000},
    };
    for (const Case& c : cases)
    {
        AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
        clip->m_Stream = c.stream;
        clip->m_Type = c.type;
        clip->m_3D = c.is3D;
        // The mode is worked out from the three fields alone; no sound is loaded and no manager is
        // started.
        EXPECT_EQ(clip->CalculateMode(), c.mode) << c.stream << " " << c.type;
        DestroySingleObject(clip);
    }
}

TEST_F(Audio, ClipDataRoundTripsPerFormatAndWarnsWhenTooLong)
{
    StartManager();
    // 32-bit integers: the negative scale both ways gives the written values back.
    std::vector<unsigned char> zeros32(4 * 8, 0);
    // 32 bytes at 4 bytes a sample make the 8 frames checked below.
    AudioClip& clip32 = MakeClip(MakeWav(1, 1, kRate, 32, zeros32), false);
    EXPECT_EQ(clip32.m_Format, 4);
    EXPECT_EQ(clip32.GetSampleCount(), 8);
    // These are sums of powers of two and survive the scaling exactly, so the comparison needs no
    // tolerance.
    const std::vector<float> values = {0.25f, -1.0f, 0.5f, -0.125f};
    // Written and read at frame 2 rather than 0, so the offset is tested in both directions.
    ASSERT_TRUE(clip32.SetData(values.data(), 4, 2));
    std::vector<float> back(4);
    ASSERT_TRUE(clip32.GetData(back.data(), 4, 2));
    EXPECT_EQ(back, values);

    // 8 bits: 1.0 stores 128, which wraps to -128.
    AudioClip& clip8 = MakeClip(MakeWav(1, 1, kRate, 8, std::vector<unsigned char>(8, 128)), false);
    const float one[] = {1.0f, 0.5f};
    ASSERT_TRUE(clip8.SetData(one, 2, 0));
    float read8[2];
    ASSERT_TRUE(clip8.GetData(read8, 2, 0));
    EXPECT_EQ(read8[0], -1.0f);
    // 0.5 is stored as 64, well inside the 8-bit range, and 64/128 gives it back unchanged.
    EXPECT_EQ(read8[1], 0.5f);

    // Past the end the frames wrap to the start; more frames than the clip holds are cut.
    std::vector<float> ten(10, 0.75f);
    ConsoleCapture console;
    ASSERT_TRUE(clip32.SetData(ten.data(), 10, 6));
    // Of the 10 samples only 8 fit. Starting at frame 6, they fill 6 and 7, wrap and fill 0 to 5,
    // and the last 2 are dropped with this warning. The call still succeeds.
    EXPECT_NE(console.Text().find("Data too long to fit the audioclip: Tone. 2 sample(s) discarded"), std::string::npos);
    std::vector<float> all(8);
    ASSERT_TRUE(clip32.GetData(all.data(), 8, 0));
    // All 8 frames hold the new value, so nothing is left of the values written earlier.
    EXPECT_EQ(all, std::vector<float>(8, 0.75f));
    EXPECT_NEAR(clip32.GetLength(), 8.0f / kRate, 1e-3f);
}

// A script's own clip may hold NaN or infinite samples: the clip keeps them as written, and
// while it plays the other sources are heard as before.
// A clip may hold NaN or infinite samples (a script's own clip written with SetData, a 32-bit
// float WAV file): the clip keeps them as written, and while they play the other source is heard
// as before.
TEST_F(Audio, NonFiniteSamplesInAClipLeaveTheOtherSoundsAudible)
{
    StartManager();
    AudioSource& other = MakeSource(&MakeClip(Wav16(std::vector<float>(20000, 0.5f)), false), Vector3f(0.0f, 0.0f, 0.0f), "Other");
    other.Play();
    // The reference, taken before the clips with non-finite samples exist.
    const std::vector<float> alone = Mix(512);

    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> wild(4096);
    for (size_t i = 0; i < wild.size(); ++i)
        wild[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? inf : -inf);
    AudioClip* script = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
    // Made without MakeClip, so it has to be recorded here for TearDown.
    m_Objects.push_back(script->GetInstanceID());
    ASSERT_TRUE(script->InitScriptClip("Own", 4096, 1, kRate, false, false));
    ASSERT_TRUE(script->SetData(wild.data(), 4096, 0));
    std::vector<unsigned char> bytes(wild.size() * 4);
    std::memcpy(bytes.data(), wild.data(), bytes.size());
    // WAV format 3 is IEEE float, and with it the bytes keep the NaN and infinite values that an
    // integer format could not hold.
    AudioClip* file = &MakeClip(MakeWav(3, 1, kRate, 32, bytes), false);
    MakeSource(script, Vector3f(0.0f, 0.0f, 0.0f), "Script").Play();
    MakeSource(file, Vector3f(0.0f, 0.0f, 0.0f), "File").Play();
    const std::vector<float> together = Mix(512);
    // The other clip is constant, so its next 512 frames equal the first 512. An exact match means
    // the non-finite samples add nothing at all to the mix.
    EXPECT_EQ(together, alone);
    for (AudioClip* clip : {script, file})
    {
        float back[3];
        ASSERT_TRUE(clip->GetData(back, 3, 0));
        // NaN is unequal even to itself, so it is tested with isnan, while the infinities can be
        // compared directly.
        EXPECT_TRUE(std::isnan(back[0]) && back[1] == inf && back[2] == -inf) << (clip == script ? "script" : "file");
    }
}

TEST_F(Audio, AStreamedClipOpensASecondInstanceAndReusesAFinishedOne)
{
    StartManager();
    AudioClip& clip = MakeClip(Wav16(std::vector<float>(1000, 0.5f)), false, 1);
    clip.m_Type = 14; // not kept compressed: streamed from memory
    // Loaded again because MakeClip had already loaded the clip with its former type.
    clip.LoadSound();
    ASSERT_EQ(clip.GetStreamInstanceCount(), 1u);
    AudioSource& first = MakeSource(&clip, Vector3f(0.0f, 0.0f, 0.0f), "First");
    AudioSource& second = MakeSource(&clip, Vector3f(0.0f, 0.0f, 0.0f), "Second");
    first.Play();
    second.Play();
    // Both sources play at once and each needs its own position in the stream, so the second one
    // cannot share the first's instance.
    EXPECT_EQ(clip.GetStreamInstanceCount(), 2u);
    // Twice the clip's 1000 frames, so both instances are finished and free to be used again.
    Mix(2000); // both end
    first.Play();
    EXPECT_EQ(clip.GetStreamInstanceCount(), 2u);
    ConsoleCapture console;
    float sample;
    // Streamed data cannot be read back, so the call answers false and says so in the log.
    EXPECT_FALSE(clip.GetData(&sample, 1, 0));
    EXPECT_NE(console.Text().find("Cannot get data from streamed sample"), std::string::npos);
}
// A download that never finishes, at a given address.
class PendingDownload : public WWW
{
public:
    explicit PendingDownload(const std::string& url) : WWW(false, 0, 0), m_Url(url) {}
    // No data and a size of 0 agree with each other, so a clip finds nothing to open yet.
    const uint8_t* GetData() override { return nullptr; }
    const uint8_t* GetPartialData() const override { return nullptr; }
    int GetSize() override { return 0; }
    int GetPartialSize() const override { return 0; }
    double GetETA() const override { return 1.0; }
    void Cancel() override {}
    float GetProgress() const override { return 0.5f; }
    float GetUploadProgress() const override { return 1.0f; }
    const char* GetError() override { return nullptr; }
    const char* GetUrl() const override { return m_Url.c_str(); }
    bool IsDataReady() const override { return false; }
    int GetType() const override { return 1; }
    bool IsDownloadFinished() const override { return false; }

private:
    std::string m_Url;
};

TEST_F(Audio, AWebClipTakesItsTypeFromTheLowerCasedExtensionAndRefusesWhatItCannotStream)
{
    StartManager();
    struct Case
    {
        const char* url;
        int type;
        bool accepted;
        int storedType;
        const char* message;
    };
    // Type 0 leaves the choice to the extension. The ogg and wav rows are refused yet still store
    // type 14. In the last row the only dot is in the host name, so the extension must be looked
    // for in the final part of the path.
    const Case cases[] = {
        {"http://host/Song.MP3", 0, true, 13, nullptr},
        {"http://host/loop.XM", 0, true, 21, nullptr},
        {"http://host/a.ogg", 0, false, 14, "Streaming of 'ogg' on this platform is not supported"},
        {"http://host/a.wav", 14, false, 14, "Streaming of 'wav' on this platform is not supported"},
        {"http://host/a.xyz", 0, false, 0, "Unable to determine the audio type from the URL (http://host/a.xyz) . Please specify the type."},
        {"http://host.com/folder/file", 0, false, 0, "Unable to determine the audio type from the URL (http://host.com/folder/file) . Please specify the type."},
    };
    for (const Case& c : cases)
    {
        // The test holds the first reference from here until the Release at the end of the round.
        PendingDownload* download = new PendingDownload(c.url);
        AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
        ConsoleCapture console;
        EXPECT_EQ(clip->SetFromWebStream(download, false, c.type), c.accepted) << c.url;
        EXPECT_EQ(clip->m_Type, c.storedType) << c.url;
        if (c.message != nullptr)
        {
            EXPECT_NE(console.Text().find(c.message), std::string::npos) << c.url;
        }
        // An accepted clip takes a second reference; a refused one must leave the count at 1, or
        // the download would never be freed.
        EXPECT_EQ(download->GetReferenceCount(), c.accepted ? 2 : 1) << c.url;
        EXPECT_EQ(download->GetAudioClip(), c.accepted ? clip : nullptr) << c.url;
        // The download is unfinished: no sound, so the clip is not ready.
        if (c.accepted)
        {
            EXPECT_FALSE(clip->ReadyToPlay()) << c.url;
        }
        DestroySingleObject(clip);
        // Destroying the clip gives back its reference, so in each row the Release below drops the
        // last one.
        EXPECT_EQ(download->GetReferenceCount(), 1) << c.url;
        download->Release();
    }
}
} // namespace
