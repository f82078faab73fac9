// Clips read from Data folders the data builder writes: the bytes inline, in the ".res" resource
// image or streamed from the ".resS" companion; and a sound-system reload that reads a decoded clip
// (whose bytes the kit took) again from its file; damaged clips named in the log.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Tests/AudioKit/KitFixtures.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Writes the bytes as a JSON array of decimal numbers, such as [82,73]. An empty vector gives [],
// which is still valid JSON.
std::string JsonBytes(const std::vector<unsigned char>& bytes)
{
    std::string text = "[";
    for (size_t i = 0; i < bytes.size(); ++i)
        text += (i != 0 ? "," : "") + std::to_string(bytes[i]);
    return text + "]";
}

// Makes a 16-bit mono WAV at 22050 Hz, two bytes per frame. The peak of 8000 gives an RMS of about
// 8000 / 32768 / 1.414 = 0.17, comfortably over the 0.1 that the tests take as audible.
std::vector<unsigned char> Tone(size_t frames)
{
    std::vector<unsigned char> data;
    for (size_t i = 0; i < frames; ++i)
        PutLE(data, uint32_t(uint16_t(int16_t(std::lround(8000.0 * std::sin(double(i) * 0.05))))), 2);
    return MakeWav(1, 1, 22050, 16, data);
}

// A clip's stream: name "Tone", 16-bit WAV, 2D, no hardware, the load type, then either the
// bytes (count and data) or a companion's size and offset.
std::vector<unsigned char> ClipBytes(int loadType, const std::vector<unsigned char>* inlineBytes, uint32_t size, uint32_t offset)
{
    std::vector<unsigned char> bytes;
    // The name is prefixed with its length. Its four characters end on a four-byte boundary, so no
    // padding follows; a name of another length would need some.
    PutLE(bytes, 4, 4);
    for (char c : std::string("Tone"))
        bytes.push_back(static_cast<unsigned char>(c));
    PutLE(bytes, 2, 4);
    PutLE(bytes, 20, 4);
    // Two one-byte flags, 2D and no hardware, and two bytes that pad them to four.
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    PutLE(bytes, uint32_t(loadType), 4);
    if (inlineBytes != nullptr)
    {
        PutLE(bytes, uint32_t(inlineBytes->size()), 4);
        bytes.insert(bytes.end(), inlineBytes->begin(), inlineBytes->end());
        // The padding is counted from the start of the stream and is not part of the byte count
        // written above.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    else
    {
        PutLE(bytes, size, 4);
        PutLE(bytes, offset, 4);
    }
    return bytes;
}

// Fixture that puts one clip in a data folder. Open builds the folder and starts the audio
// manager, the test then loads the clip, and TearDown undoes both, so a test can go through
// several folders by pairing the two calls.
class ClipLoading : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }

    void Open(const std::string& companion, const std::vector<unsigned char>& companionBytes, const std::vector<unsigned char>& clip)
    {
        std::string file = R"({"path": "sharedassets0.assets", )";
        // An empty name leaves the companions entry out altogether, and the companion bytes passed
        // with it are ignored.
        if (!companion.empty())
            file += R"("companions": {")" + companion + R"(": {"bytes": )" + JsonBytes(companionBytes) + "}}, ";
        file += R"("objects": [{"class": "AudioClip", "local": 1, "data": )" + JsonBytes(clip) + "}]}";
        data.reset(new DataFolder());
        BuildInto(R"({"files": [)" + file + "]}", data->Folder());
        data->Open();
        manager = static_cast<AudioManager*>(Object::CreateByClassID(ClassID(AudioManager)));
        // The manager takes its slot before its load completes, and both happen before a test
        // loads a clip that needs the sound system.
        SetManagerSlot(ManagerContext::kAudioManager, manager);
        manager->CompleteLoad(0);
    }

    void TearDown() override
    {
        // The slot is emptied first so that it does not point to a manager that the next line
        // destroys. Both steps can be repeated, which matters because tests call this inside loops
        // and the framework calls it again.
        SetManagerSlot(ManagerContext::kAudioManager, nullptr);
        data.reset(); // destroys the clip and the manager with everything else read
    }

    std::unique_ptr<DataFolder> data;
    // Not owned here: the pointer is valid from Open until TearDown.
    AudioManager* manager = nullptr;
};
} // namespace

TEST_F(ClipLoading, TheBytesComeInlineFromTheResourceImageOrStreamedFromTheCompanion)
{
    const std::vector<unsigned char> wav = Tone(2205);
    std::vector<unsigned char> padded(16, 0xEE); // the clip's bytes start at 16 in the companions
    padded.insert(padded.end(), wav.begin(), wav.end());
    struct Case
    {
        const char* name;
        std::string companion;
        int loadType;
        bool inlined;
        bool streamed;
    };
    const Case cases[] = {{"inline", "", 0, true, false}, {"resource image", "res", 1, false, false}, {"streamed", "resS", 2, false, true}};
    for (const Case& c : cases)
    {
        // The inline case ignores the size and offset. The other two carry no bytes and point past
        // the 16 filler bytes, so a reader that ignored the offset would hit 0xEE instead of a WAV
        // header.
        Open(c.companion, padded, ClipBytes(c.loadType, c.inlined ? &wav : nullptr, uint32_t(wav.size()), 16));
        AudioClip* clip = data->LoadAs<AudioClip>("sharedassets0.assets", 1);
        ASSERT_NE(clip, nullptr) << c.name;
        EXPECT_EQ(clip->GetSampleCount(), 2205) << c.name;
        EXPECT_EQ(clip->GetFrequency(), 22050) << c.name;
        EXPECT_EQ(clip->GetChannelCount(), 1) << c.name;
        // 2205 frames at 22050 Hz last 0.1 seconds.
        EXPECT_NEAR(clip->GetLength(), 0.1f, 0.001f) << c.name;
        uint32_t mode = 0;
        manager->GetSystem()->GetSoundMode(clip->GetSound(), &mode);
        EXPECT_EQ((mode & kAudioKitModeCreateStream) != 0, c.streamed) << c.name;
        TearDown();
    }
}

TEST_F(ClipLoading, AReloadReadsADecodedClipAgainFromItsFile)
{
    const std::vector<unsigned char> wav = Tone(4410);
    Open("", {}, ClipBytes(0, &wav, 0, 0));
    AudioClip* clip = data->LoadAs<AudioClip>("sharedassets0.assets", 1);
    ASSERT_NE(clip, nullptr);
    // Decoded, the kit holds the samples and the clip keeps no bytes.
    EXPECT_TRUE(clip->m_AudioData.empty());
    // With no bytes left in the clip, the reload has to go back to the file, so the data folder
    // must still be there at that point.
    std::vector<float> before(4410), after(4410);
    clip->GetData(before.data(), 4410, 0);
    manager->ReloadSoundSystem();
    ASSERT_NE(clip->GetSound(), nullptr);
    EXPECT_EQ(clip->GetSampleCount(), 4410);
    clip->GetData(after.data(), 4410, 0);
    EXPECT_EQ(after, before);
    // Two silent buffers would also be equal, so the level is checked as well.
    EXPECT_GT(Rms(after), 0.1f);
}

TEST_F(ClipLoading, ADamagedClipIsNamedInTheLogAndOneCutShortPlaysWhatItHolds)
{
    const std::vector<unsigned char> wav = Tone(2205);
    // The 44-byte header stays and still announces 4410 bytes of samples. With 1000 of them
    // present, 3410 are missing, the number the log must give.
    auto cut = std::vector<unsigned char>(wav.begin(), wav.begin() + 44 + 1000); // 500 of 2205 frames
    auto unknownLength = wav;                                                     // a piping writer's header
    // Bytes 40 to 43 hold the data chunk's size. Filled with 0xFF they give no usable length, so
    // the 2205 frames must come from the bytes actually present.
    for (int i = 40; i < 44; ++i)
        unknownLength[size_t(i)] = 0xFF;
    const std::vector<unsigned char> twelveBits = MakeWav(1, 1, 22050, 12, {0, 0, 0, 0});
    const std::vector<unsigned char> hugeRate = MakeWav(1, 1, 1000000000, 16, {0, 0, 0, 0});
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        int frames; // -1: no sound
        const char* logged;
    };
    const Case cases[] = {
        {"whole", wav, 2205, nullptr},
        {"cut short", cut, 500, "The AudioClip 'Tone' is cut short: 3410 bytes of its sound data are missing; the part there is plays"},
        {"length unknown", unknownLength, 2205, nullptr},
        {"12-bit", twelveBits, -1, "The AudioClip 'Tone' could not be loaded and stays silent: Unsupported file or audio format."},
        {"1 GHz", hugeRate, -1, "The AudioClip 'Tone' could not be loaded and stays silent: Unsupported file or audio format."},
        {"no bytes", {}, -1, "The AudioClip 'Tone' holds no sound data and stays silent"},
    };
    for (const Case& c : cases)
    {
        // The capture starts before the folder is opened, so it covers everything logged while the
        // clip loads.
        ConsoleCapture console;
        // The pointer is not null even for the empty vector, so that case writes an inline count
        // of zero and not a companion's size and offset.
        Open("", {}, ClipBytes(0, &c.bytes, 0, 0));
        AudioClip* clip = data->LoadAs<AudioClip>("sharedassets0.assets", 1);
        // Damage costs the clip its sound, not its object: even the unusable ones must load.
        ASSERT_NE(clip, nullptr) << c.name;
        EXPECT_EQ(clip->GetSound() != nullptr, c.frames >= 0) << c.name;
        if (c.frames >= 0)
        {
            EXPECT_EQ(clip->GetSampleCount(), c.frames) << c.name;
            std::vector<float> samples(size_t(c.frames));
            clip->GetData(samples.data(), c.frames, 0);
            EXPECT_GT(Rms(samples), 0.1f) << c.name;
        }
        // A clip with no expected message must leave the console empty, so an unrelated warning
        // fails the case too.
        if (c.logged != nullptr)
            EXPECT_NE(console.Text().find(c.logged), std::string::npos) << c.name << ": " << console.Text();
        else
            EXPECT_EQ(console.EntryCount(), 0) << c.name << ": " << console.Text();
        TearDown();
    }
}
