// The compressed decoders through the kit's sound creation, over fixtures encoded here: an Ogg
// Vorbis tone by libvorbisenc, an MP3 tone by LAME, and a four-channel MOD written byte by byte; and a
// decoder library the loader refuses, in a child process whose library path finds a broken copy.
#include "KitFixtures.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/ConsoleCapture.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kRate = 44100;
constexpr float kAmplitude = 0.5f;

std::vector<float> Tone(int frames)
{
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(kAmplitude * float(std::sin(2.0 * M_PI * 441.0 * i / kRate)));
    return samples;
}

std::vector<unsigned char> EncodeOgg(const std::vector<float>& samples)
{
    std::vector<unsigned char> out;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, 1, kRate, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    auto append = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&stream, &page) != 0)
        append();
    for (size_t at = 0;; at += 1024)
    {
        const size_t count = at < samples.size() ? std::min<size_t>(1024, samples.size() - at) : 0;
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            std::copy_n(samples.data() + at, count, buffer[0]);
        }
        vorbis_analysis_wrote(&dsp, int(count)); // 0 marks the end
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    append();
            }
        }
        if (count == 0)
            break;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        append();
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<unsigned char> EncodeMp3(const std::vector<float>& samples)
{
    lame_t lame = lame_init();
    lame_set_in_samplerate(lame, kRate);
    lame_set_out_samplerate(lame, kRate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 128);
    lame_init_params(lame);
    std::vector<unsigned char> out(samples.size() * 2 + 7200 + 16384);
    int size = lame_encode_buffer_ieee_float(lame, samples.data(), samples.data(), int(samples.size()), out.data(), int(out.size()));
    size += lame_encode_flush(lame, out.data() + size, int(out.size()) - size);
    // The tag frame at the start, written last, carries the encoder delay and padding, so the
    // decode is gapless.
    unsigned char tag[2880];
    const size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof(tag));
    if (tagSize <= size_t(std::max(size, 0)))
        std::copy_n(tag, tagSize, out.begin());
    lame_close(lame);
    out.resize(size_t(std::max(size, 0)));
    return out;
}

void PutBE16(std::vector<unsigned char>& out, size_t at, unsigned v)
{
    out[at] = static_cast<unsigned char>(v >> 8);
    out[at + 1] = static_cast<unsigned char>(v);
}

// A ProTracker module: one looping 64-byte square-wave sample, one pattern of 64 rows that plays it
// on channel 1 at row 0 (period 428), speed 6 at 125 BPM: 64 × 6 ticks of 20 ms = 7.68 s.
std::vector<unsigned char> MakeMod()
{
    std::vector<unsigned char> mod(1084 + 1024 + 64, 0);
    std::memcpy(mod.data(), "tone", 4);
    const size_t sample = 20; // the first of 31 sample headers of 30 bytes
    std::memcpy(mod.data() + sample, "square", 6);
    PutBE16(mod, sample + 22, 32); // length in words
    mod[sample + 25] = 64;         // volume
    PutBE16(mod, sample + 26, 0);  // loop start
    PutBE16(mod, sample + 28, 32); // loop length
    for (int i = 1; i < 31; ++i)
        PutBE16(mod, 20 + size_t(i) * 30 + 28, 1); // empty samples: loop length 1
    mod[950] = 1;   // song length
    mod[951] = 127; // restart
    std::memcpy(mod.data() + 1080, "M.K.", 4);
    const size_t row0 = 1084;
    mod[row0] = 0x01;     // sample high nibble 0, period high bits 1
    mod[row0 + 1] = 0xAC; // period 428
    mod[row0 + 2] = 0x10; // sample low nibble 1, no effect
    for (size_t i = 0; i < 64; ++i)
        mod[1084 + 1024 + i] = i < 32 ? 0x60 : 0xA0;
    return mod;
}

struct Decoded
{
    AudioKitSoundInfo info;
    unsigned ms = 0;
    std::vector<float> samples;
};

Decoded CreateThroughTheKit(AudioKitSystem& system, const std::vector<unsigned char>& bytes, int suggestedType)
{
    Decoded decoded;
    AudioKitCreateInfo info;
    info.length = unsigned(bytes.size());
    info.suggestedType = suggestedType;
    AudioKitSound* sound = nullptr;
    EXPECT_EQ(system.CreateSound(bytes.data(), kAudioKitModeOpenMemory | kAudioKitModeCreateSample, &info, &sound), kAudioKitOK);
    if (sound == nullptr)
        return decoded;
    system.GetSoundInfo(sound, &decoded.info);
    system.GetSoundLength(sound, &decoded.ms, kAudioKitTimeMS);
    decoded.samples.resize(decoded.info.frames * size_t(decoded.info.channels));
    system.ReadSoundFrames(sound, 0, decoded.info.frames, decoded.samples.data());
    system.ReleaseSound(sound);
    return decoded;
}

class Decoders : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(system.Init(8), kAudioKitOK); }
    AudioKitSystem system;
};

TEST_F(Decoders, EncodedTonesDecodeToTheirLengthShapeAndLevel)
{
    const std::vector<float> tone = Tone(kRate);
    const float rms = kAmplitude / std::sqrt(2.0f);
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        int suggestedType, expectedType;
        size_t framesSlack; // frames the codec may add or drop at the ends
        float levelSlack;
    };
    const Case cases[] = {
        // LAME's encode of this tone comes back about 5% lower.
        {"ogg", EncodeOgg(tone), kAudioKitTypeOGGVORBIS, kAudioKitTypeOGGVORBIS, 0, 0.01f},
        {"ogg by header", EncodeOgg(tone), kAudioKitTypeUnknown, kAudioKitTypeOGGVORBIS, 0, 0.01f},
        {"mp3", EncodeMp3(tone), kAudioKitTypeMPEG, kAudioKitTypeMPEG, 0, 0.03f},
        {"mp3 by header", EncodeMp3(tone), kAudioKitTypeUnknown, kAudioKitTypeMPEG, 0, 0.03f},
    };
    for (const Case& c : cases)
    {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        const Decoded d = CreateThroughTheKit(system, c.bytes, c.suggestedType);
        EXPECT_EQ(d.info.type, c.expectedType) << c.name;
        EXPECT_EQ(d.info.channels, 1) << c.name;
        EXPECT_EQ(d.info.frequency, kRate) << c.name;
        EXPECT_NEAR(double(d.info.frames), double(kRate), double(c.framesSlack)) << c.name;
        EXPECT_NEAR(double(d.ms), 1000.0, 1000.0 * double(c.framesSlack) / kRate + 1.0) << c.name;
        EXPECT_NEAR(Rms(d.samples, 4096, d.samples.size() - 4096), rms, c.levelSlack) << c.name;
    }
}

TEST_F(Decoders, AModuleWrittenByteByByteRendersOnePassInStereo)
{
    const Decoded d = CreateThroughTheKit(system, MakeMod(), kAudioKitTypeUnknown);
    EXPECT_EQ(d.info.type, kAudioKitTypeMOD);
    EXPECT_EQ(d.info.channels, 2);
    EXPECT_EQ(d.info.frequency, kRate);
    EXPECT_NEAR(double(d.ms), 7680.0, 50.0);
    EXPECT_GT(Rms(d.samples), 0.01f);
}

TEST_F(Decoders, BytesNoDecoderTakesAreRefusedAsAnUnsupportedFormat)
{
    std::srand(7);
    std::vector<unsigned char> noise(4096);
    for (unsigned char& b : noise)
        b = static_cast<unsigned char>(std::rand());
    noise[0] = 'x';
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        int type;
    };
    std::vector<unsigned char> cutOgg = EncodeOgg(Tone(4096));
    cutOgg.resize(40);
    const Case cases[] = {
        {"noise", noise, kAudioKitTypeUnknown},
        {"noise as ogg", noise, kAudioKitTypeOGGVORBIS},
        {"noise as a module", noise, kAudioKitTypeMOD},
        {"ogg cut inside its headers", cutOgg, kAudioKitTypeUnknown},
    };
    for (const Case& c : cases)
    {
        AudioKitCreateInfo info;
        info.length = unsigned(c.bytes.size());
        info.suggestedType = c.type;
        AudioKitSound* sound = nullptr;
        EXPECT_EQ(system.CreateSound(c.bytes.data(), kAudioKitModeOpenMemory, &info, &sound), kAudioKitFormat) << c.name;
        EXPECT_EQ(sound, nullptr) << c.name;
    }
}

// A sound's path naming a named pipe, a folder or a file too large to decode in memory is a file
// not found, at once: the pipe is not waited on, nothing is allocated for the large file.
TEST_F(Decoders, APathNamingNoReadableSoundFileIsNotFound)
{
    char folder[] = "/tmp/ilvar_soundfile_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pipe = AppendPathName(folder, "pipe.wav");
    const std::string sparse = AppendPathName(folder, "sparse.wav");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    ASSERT_TRUE(WriteBytesToFile("RIFF", 4, sparse));
    ASSERT_EQ(truncate(sparse.c_str(), off_t(2) << 30), 0);
    for (const std::string& path : {pipe, std::string(folder), sparse})
    {
        AudioKitSound* sound = nullptr;
        EXPECT_EQ(system.CreateSound(path.c_str(), kAudioKitModeCreateSample, nullptr, &sound), kAudioKitFileNotFound) << path;
        EXPECT_EQ(sound, nullptr) << path;
    }
    DeleteFileOrDirectory(folder);
}

// A child process (the test program run again) whose loader finds an empty libvorbisfile.so.3
// first: two Ogg sounds are refused as an unsupported format, and the log says once which library
// failed and the loader's reason.
TEST(DecoderLibraries, ALibraryTheLoaderRefusesIsLoggedOnceWithItsReason)
{
    char folder[] = "/tmp/ilvar_decoderlib_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_TRUE(WriteBytesToFile("", 0, AppendPathName(folder, "libvorbisfile.so.3")));
    const char* previous = std::getenv("LD_LIBRARY_PATH");
    const std::string kept = previous != nullptr ? previous : "";
    setenv("LD_LIBRARY_PATH", folder, 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<unsigned char> ogg = EncodeOgg(Tone(4096));
    EXPECT_EXIT(
        {
            AudioKitSystem system;
            system.Init(8);
            ConsoleCapture console;
            int refused = 0;
            for (int i = 0; i < 2; ++i)
            {
                AudioKitCreateInfo info;
                info.length = unsigned(ogg.size());
                info.suggestedType = kAudioKitTypeOGGVORBIS;
                AudioKitSound* sound = nullptr;
                refused += system.CreateSound(ogg.data(), kAudioKitModeOpenMemory | kAudioKitModeCreateSample, &info, &sound) == kAudioKitFormat;
            }
            const std::string text = console.Text();
            std::fprintf(stderr, "refused %d, entries %d\n%s", refused, console.EntryCount(), text.c_str());
            std::exit(refused == 2 && console.EntryCount() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "refused 2, entries 1\n.*libvorbisfile\\.so\\.3 could not be loaded \\(.*file too short\\): Ogg Vorbis");
    if (previous != nullptr)
        setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
    DeleteFileOrDirectory(folder);
}
} // namespace
