// The first sound through the whole player: a data-builder scene with a listener on the camera and a
// looping source that plays on awake, its sine clip streamed from the main data's ".resS" companion,
// run headless into the WAV file ILVAR_AUDIO_WAV names; and script audio (a filter behaviour, a clip a
// script's reader fills) in the player's own start-up order, where the sound system starts before
// the scripting manager exists.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/AudioKit/KitFixtures.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#if !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_MANAGED_DIR)
#error "ILVAR_PLAYER_PATH must name the player executable and ILVAR_MANAGED_DIR the build's Data/Managed folder"
#endif

namespace
{
constexpr int kRate = 44100;
constexpr float kAmplitude = 0.5f;
constexpr float kDistance = 2.0f; // logarithmic rolloff from 1 m: half the level

std::string MakeTemporaryFolder()
{
    char folder[] = "/tmp/ilvar_firstsound_XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

std::string JsonBytes(const std::vector<unsigned char>& bytes)
{
    std::string text = "[";
    for (size_t i = 0; i < bytes.size(); ++i)
        text += (i != 0 ? "," : "") + std::to_string(bytes[i]);
    return text + "]";
}

// The clip's stream: name, format 2 (16-bit), type 20 (WAV), 3D, no hardware, load type 2 (streamed),
// then the companion's size and offset.
std::vector<unsigned char> StreamedClipBytes(uint32_t size, bool is3D = true)
{
    std::vector<unsigned char> bytes;
    PutLE(bytes, 4, 4);
    for (char c : std::string("Sine"))
        bytes.push_back(static_cast<unsigned char>(c));
    PutLE(bytes, 2, 4);
    PutLE(bytes, 20, 4);
    bytes.insert(bytes.end(), {uint8_t(is3D ? 1 : 0), 0, 0, 0});
    PutLE(bytes, 2, 4);
    PutLE(bytes, size, 4);
    PutLE(bytes, 0, 4);
    return bytes;
}

std::string SceneDescription(const std::vector<unsigned char>& wav)
{
    return R"({"files": [{"path": "mainData", "companions": {"resS": {"bytes": )" + JsonBytes(wav) + R"(}}, "objects": [
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "AudioManager", "local": 4},
        {"class": "RenderManager", "local": 7},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Main Camera", "m_Component": [21, 22, 23], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20}},
        {"class": "AudioListener", "local": 23, "fields": {"m_GameObject": 20, "m_Enabled": 1}},
        {"class": "GameObject", "local": 30, "fields": {"m_Name": "Speaker", "m_Component": [31, 32], "m_IsActive": true}},
        {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30, "m_LocalPosition": [0, 0, )" +
           Format("%g", kDistance) + R"(]}},
        {"class": "AudioSource", "local": 32, "fields": {"m_GameObject": 30, "m_Enabled": 1, "m_audioClip": 40, "Loop": true}},
        {"class": "AudioClip", "local": 40, "data": )" +
           JsonBytes(StreamedClipBytes(uint32_t(wav.size()))) + "}]}]}";
}

// The left channel of a 16-bit stereo WAV file, as floats.
std::vector<float> ReadLeftChannel(const std::string& path)
{
    std::string bytes;
    std::vector<float> left;
    if (!ReadStringFromFile(&bytes, path) || bytes.size() < 44)
        return left;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
        left.push_back(float(int16_t(uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8))) / 32768.0f);
    return left;
}

// The tone: half a second of a 441 Hz sine at kAmplitude, as a 16-bit mono WAV file.
std::vector<unsigned char> ToneWav()
{
    std::vector<unsigned char> samples;
    for (int i = 0; i < kRate / 2; ++i)
        PutLE(samples, uint32_t(uint16_t(int16_t(std::lround(kAmplitude * 32767.0 * std::sin(2.0 * M_PI * 441.0 * i / kRate))))), 2);
    return MakeWav(1, 1, kRate, 16, samples);
}

// A scene with a listener and a 2D source beside it: playing the tone on awake when withClip, and a
// behaviour of the audio player tests' assembly on the source's game object when script is given.
std::string ScriptedSourceDescription(const std::vector<unsigned char>& wav, bool withClip, const char* script)
{
    const std::string components = std::string("[31, 32") + (script != nullptr ? ", 33]" : "]");
    std::string objects = R"(
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "AudioManager", "local": 4},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarAudioPlayerTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Main Camera", "m_Component": [21, 22, 23], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20}},
        {"class": "AudioListener", "local": 23, "fields": {"m_GameObject": 20, "m_Enabled": 1}},
        {"class": "GameObject", "local": 30, "fields": {"m_Name": "Speaker", "m_Component": )" +
                          components + R"(, "m_IsActive": true}},
        {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30}},
        {"class": "AudioSource", "local": 32, "fields": {"m_GameObject": 30, "m_Enabled": 1, "Loop": true)" +
                          (withClip ? std::string(R"(, "m_audioClip": 40)") : std::string(R"(, "m_PlayOnAwake": false)")) + "}}";
    if (withClip)
        objects += R"(,
        {"class": "AudioClip", "local": 40, "data": )" +
                   JsonBytes(StreamedClipBytes(uint32_t(wav.size()), false)) + "}";
    std::string shared;
    if (script != nullptr)
    {
        objects += R"(,
        {"class": "MonoBehaviour", "local": 33, "fields": {"m_GameObject": 30, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})";
        shared = std::string(R"(,
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": ")") +
                 script + R"(", "m_ClassName": ")" + script + R"(", "m_Namespace": "AudioPlayerTests", "m_AssemblyName": "IlvarAudioPlayerTests.dll"}}]})";
    }
    return R"({"files": [{"path": "mainData", "companions": {"resS": {"bytes": )" + JsonBytes(wav) + R"(}}, "objects": [)" + objects +
           "]}" + shared + "]}";
}

bool CopyAssemblies(const std::string& dataFolder)
{
    const std::string managed = AppendPathName(dataFolder, "Managed");
    if (!CreateDirectoryRecursive(managed))
        return false;
    for (const char* name : {"IlvarEngine.dll", "IlvarAudioPlayerTests.dll"})
    {
        std::string bytes;
        if (!ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name)) ||
            !WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name)))
            return false;
    }
    return true;
}
} // namespace

TEST(FirstSound, AHeadlessRunMixesTheStreamedToneAtItsDistanceGainIntoTheWavFile)
{
    const std::vector<unsigned char> wav = ToneWav();

    databuilder::StartObjectModel(nullptr);
    const std::string folder = MakeTemporaryFolder();
    const std::string userFolder = MakeTemporaryFolder();
    ASSERT_FALSE(folder.empty() || userFolder.empty());
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    const bool built = databuilder::BuildFiles(SceneDescription(wav), folder, files, error) && databuilder::WriteFiles(files, folder, error);
    const std::string output = AppendPathName(userFolder, "mix.wav");
    PlayerRun run;
    if (built)
        run = RunCommand("ILVAR_AUDIO_WAV=" + output + " XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " + ILVAR_PLAYER_PATH +
                         " --data " + folder + " --frames 30 --headless --verbose");
    const std::vector<float> left = ReadLeftChannel(output);
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    ASSERT_TRUE(built) << error;
    ASSERT_EQ(run.status, 0) << run.output;

    // The tone starts within the first frames and holds; past its first tenth of a second the level
    // is the sine's RMS times the distance gain.
    size_t onset = 0;
    while (onset < left.size() && left[onset] == 0.0f)
        ++onset;
    ASSERT_LT(onset + size_t(kRate / 2), left.size()) << "samples: " << left.size() << "\n" << run.output;
    const float expected = kAmplitude * (1.0f / kDistance) / std::sqrt(2.0f);
    EXPECT_NEAR(Rms(left, onset + kRate / 10, onset + kRate / 2), expected, 0.01f) << run.output;
}

// The script arrays are made once the scripting manager exists, though the sound system started
// before it: the filter halves the tone, the reader's tone is heard. Levels are against the plain
// tone's run, so the output's pan law drops out. A source at a finite pitch far out of range, and
// a script's audio calls given values out of every range (its own lines say each that went wrong),
// leave the tone beside them as it is.
TEST(FirstSound, ScriptFiltersAndScriptClipsPlayInThePlayersOwnStartUpOrder)
{
    const std::vector<unsigned char> wav = ToneWav();
    databuilder::StartObjectModel(nullptr);
    const struct
    {
        const char* name;
        bool withClip;
        const char* script;
        float gain;           // against the plain tone
        const char* doneLine; // the script's last line, when it says one
    } kCases[] = {
        {"plain tone", true, nullptr, 1.0f, nullptr},
        {"filtered tone", true, "HalvesAudio", 0.5f, nullptr},
        {"reader's tone", false, "PlaysReaderTone", 1.0f, nullptr},
        {"tone beside absurd pitches", true, "PlaysBesideAbsurdPitches", 1.0f, nullptr},
        {"tone beside absurd audio calls", true, "PlaysBesideAbsurdAudioCalls", 1.0f, "absurd audio calls done"},
    };
    float plain = 0.0f;
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.name);
        const std::string folder = MakeTemporaryFolder();
        const std::string userFolder = MakeTemporaryFolder();
        ASSERT_FALSE(folder.empty() || userFolder.empty());
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        const bool built = databuilder::BuildFiles(ScriptedSourceDescription(wav, test.withClip, test.script), folder, files, error) &&
                           databuilder::WriteFiles(files, folder, error) && CopyAssemblies(folder);
        const std::string output = AppendPathName(userFolder, "mix.wav");
        PlayerRun run;
        if (built)
            run = RunCommand("ILVAR_AUDIO_WAV=" + output + " XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " +
                             ILVAR_PLAYER_PATH + " --data " + folder + " --frames 30 --headless --verbose");
        const std::vector<float> left = ReadLeftChannel(output);
        DeleteFileOrDirectory(folder);
        DeleteFileOrDirectory(userFolder);
        ASSERT_TRUE(built) << error;
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("script filter array"), std::string::npos) << run.output;
        if (test.doneLine != nullptr)
        {
            EXPECT_NE(run.output.find(test.doneLine), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("absurd audio call failed"), std::string::npos) << run.output;
        }

        size_t onset = 0;
        while (onset < left.size() && left[onset] == 0.0f)
            ++onset;
        ASSERT_LT(onset + size_t(kRate / 2), left.size()) << "samples: " << left.size() << "\n" << run.output;
        const float level = Rms(left, onset + kRate / 10, onset + kRate / 2);
        if (plain == 0.0f)
        {
            plain = level;
            EXPECT_GT(plain, 0.1f) << run.output;
            continue;
        }
        EXPECT_NEAR(level / plain, test.gain, 0.02f) << run.output;
    }
}
