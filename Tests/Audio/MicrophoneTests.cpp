// Recording through the manager over the kit's fake tone drivers: device names made unique, the
// index of a name, the recording clip and its size, the refusals.
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Tests/Audio/AudioComponentFixture.h"
#include "Tests/Common/WaitFor.h"

namespace
{
class Microphones : public Audio
{
protected:
    void InstallDrivers()
    {
        std::vector<std::unique_ptr<AudioKitRecordDriver>> drivers;
        for (int i = 0; i < 3; ++i)
            drivers.push_back(CreateAudioKitToneRecordDriver("Built-in Mic", 440.0f + 100.0f * float(i)));
        Kit().SetRecordDrivers(std::move(drivers));
    }
    void TearDown() override
    {
        GetUserAuthorizationManager().SetAuthorizedModes(UserAuthorizationManager::kWebCam | UserAuthorizationManager::kMicrophone);
        Audio::TearDown();
    }
};
} // namespace

TEST_F(Microphones, SameNamedDriversAreNumberedAndAnUnknownNameSelectsTheFirst)
{
    StartManager();
    InstallDrivers();
    EXPECT_EQ(m_Manager->GetRecordDevices(), (std::vector<std::string>{"Built-in Mic", "Built-in Mic 1", "Built-in Mic 2"}));
    EXPECT_EQ(m_Manager->GetRecordDeviceIndex("Built-in Mic 2"), 2);
    EXPECT_EQ(m_Manager->GetRecordDeviceIndex("Nobody's"), 0);
    EXPECT_EQ(m_Manager->GetRecordDeviceIndex(""), 0);
}

TEST_F(Microphones, ASecondAt44100HzOn16BitsMakesAn88200ByteClipThatPlaysWhileItFills)
{
    StartManager();
    InstallDrivers();
    MakeListener(Vector3f(0.0f, 0.0f, 0.0f));
    const int id = m_Manager->StartRecording(1, true, 1, 44100);
    ASSERT_NE(id, 0);
    AudioClip* clip = dynamic_cast<AudioClip*>(Object::IDToPointer(id));
    ASSERT_NE(clip, nullptr);
    m_Objects.push_back(id);
    EXPECT_STREQ(clip->GetName(), "Microphone");
    unsigned bytes = 0;
    Kit().GetSoundLength(clip->GetSound(), &bytes, kAudioKitTimePCMBytes);
    EXPECT_EQ(bytes, 88200u);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    EXPECT_TRUE(m_Manager->IsRecording(1));
    AudioSource& source = MakeSource(clip);
    source.SetLoop(true);
    source.Play();
    ASSERT_TRUE(WaitFor([&] { return m_Manager->GetRecordPosition(1) > 8820; }));
    EXPECT_GT(Rms(Mix(4410)), 0.1f);
    EXPECT_TRUE(m_Manager->EndRecording(1));
    EXPECT_FALSE(m_Manager->IsRecording(1));
}

TEST_F(Microphones, BadLengthsOrRatesAndAMissingGrantStartNothing)
{
    StartManager();
    InstallDrivers();
    {
        ConsoleCapture console;
        EXPECT_EQ(m_Manager->StartRecording(0, false, 0, 44100), 0);
        EXPECT_EQ(m_Manager->StartRecording(0, false, 1, 0), 0);
        EXPECT_NE(console.Text().find("Length of the recording must be greater than zero (0)"), std::string::npos);
        EXPECT_NE(console.Text().find("Frequency must be greater than zero (0)"), std::string::npos);
        // Above 2 GiB the kit refuses the sound: logged, no clip, nothing thrown.
        EXPECT_EQ(m_Manager->StartRecording(0, false, 20000, 192000), 0);
        EXPECT_NE(console.Text().find("Failed to create sound clip for recording. result=37"), std::string::npos);
    }
    GetUserAuthorizationManager().SetAuthorizedModes(UserAuthorizationManager::kWebCam);
    EXPECT_TRUE(m_Manager->GetRecordDevices().empty());
    ConsoleCapture console;
    EXPECT_EQ(m_Manager->StartRecording(0, false, 1, 44100), 0);
    EXPECT_EQ(console.Text(), "");
}

// Sizes computed in 64 bits: past 2 GiB (or at none) the kit refuses the sound, and the log says
// so; offsets the kit's lock refuses.
TEST_F(Microphones, AScriptClipTooLargeGetsNoSoundAndANegativeOffsetIsRefusedByTheLock)
{
    StartManager();
    AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
    m_Objects.push_back(clip->GetInstanceID());
    {
        ConsoleCapture console;
        EXPECT_FALSE(clip->InitScriptClip("Huge", 0x40000000, 2, 44100, false, false));
        EXPECT_EQ(clip->GetSound(), nullptr);
        EXPECT_EQ(m_Manager->GetLastErrorCode(), kAudioKitInvalidParameter);
        EXPECT_FALSE(clip->InitScriptClip("Silent", 1000, 0, 44100, false, false));
        // A clip of no frames, as AudioClip.Create(name, 0, ...) makes it: each refusal is told.
        EXPECT_FALSE(clip->InitScriptClip("Empty", 0, 1, 22050, false, true));
        for (const char* told : {"The AudioClip 'Huge' of 1073741824 frames, 2 channels at 44100 Hz gets no sound and stays silent: ",
                                 "The AudioClip 'Silent' of 1000 frames, 0 channels at 44100 Hz gets no sound",
                                 "The AudioClip 'Empty' of 0 frames, 1 channels at 22050 Hz gets no sound"})
            EXPECT_NE(console.Text().find(told), std::string::npos) << told << "\n" << console.Text();
    }

    AudioClip& small = MakeClip(Wav16(std::vector<float>(100, 0.5f)), false);
    std::vector<float> out(10, 9.0f);
    ConsoleCapture console;
    EXPECT_FALSE(small.GetData(out.data(), 10, -1));
    EXPECT_FALSE(small.SetData(out.data(), 10, -5));
    EXPECT_EQ(out, std::vector<float>(10, 9.0f));
    EXPECT_NE(console.Text().find(AudioKitErrorString(kAudioKitInvalidParameter)), std::string::npos);
}
