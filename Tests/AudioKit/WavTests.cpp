/*
 * Feeds hand-built WAV images to the decoder and checks the float samples, the frame counts and
 * the result codes. MakeWav lays out a 44-byte header followed by the samples, and the tests then
 * cut, patch or extend those bytes at fixed offsets. Malformed headers have to be refused, while
 * sample data that is merely short still decodes to the whole frames present.
 */
#include "KitFixtures.h"

#include <gtest/gtest.h>

TEST(WavDecoder, EachSampleFormatDecodesToTheSameValues)
{
    struct Case
    {
        int format, bits;
        std::vector<unsigned char> bytes; // three samples: 0, +half, -1
    };
    float half = 0.5f, minus = -1.0f;
    std::vector<unsigned char> f32;
    PutLE(f32, 0, 4);
    // The float bits are copied into an integer because PutLE takes an integer value and a byte
    // count.
    uint32_t u;
    std::memcpy(&u, &half, 4);
    PutLE(f32, u, 4);
    std::memcpy(&u, &minus, 4);
    PutLE(f32, u, 4);
    // 8-bit samples are unsigned around 128, so 192 gives (192 - 128) / 128 = 0.5 and 0 gives -1.
    // The wider integers are signed and little-endian: 0x4000 is 16384 / 32768 = 0.5, and 0x8000
    // is -1.
    const Case cases[] = {
        {1, 8, {128, 192, 0}},
        {1, 16, {0, 0, 0x00, 0x40, 0x00, 0x80}},
        {1, 24, {0, 0, 0, 0, 0, 0x40, 0, 0, 0x80}},
        {1, 32, {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x80}},
        {3, 32, f32},
    };
    for (const Case& c : cases)
    {
        AudioKitPCM pcm;
        ASSERT_EQ(AudioKitDecodeWav(MakeWav(c.format, 1, 22050, c.bits, c.bytes).data(), MakeWav(c.format, 1, 22050, c.bits, c.bytes).size(), pcm), kAudioKitOK) << c.bits;
        EXPECT_EQ(pcm.frequency, 22050);
        EXPECT_EQ(pcm.bitsPerSample, c.bits);
        ASSERT_EQ(pcm.frames(), 3u) << c.bits;
        EXPECT_FLOAT_EQ(pcm.samples[0], 0.0f);
        EXPECT_FLOAT_EQ(pcm.samples[1], 0.5f);
        EXPECT_FLOAT_EQ(pcm.samples[2], -1.0f);
    }
}

TEST(WavDecoder, StereoFramesSkippedChunksAndOddPadding)
{
    std::vector<unsigned char> w = MakeWav(1, 2, 8000, 16, {1, 0, 2, 0, 3, 0, 4, 0});
    // An odd-sized chunk before "data" is padded to an even length.
    std::vector<unsigned char> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is where "data" begins: 12 bytes of RIFF header, 8 of "fmt " chunk header and 16
    // of its body.
    w.insert(w.begin() + 36, list.begin(), list.end());
    AudioKitPCM pcm;
    ASSERT_EQ(AudioKitDecodeWav(w.data(), w.size(), pcm), kAudioKitOK);
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.frames(), 2u);
    // Samples are interleaved, so index 3 is the second channel of the second frame, raw value 4.
    EXPECT_FLOAT_EQ(pcm.samples[3], 4.0f / 32768.0f);
}

TEST(WavDecoder, RefusesMalformedImages)
{
    const std::vector<unsigned char> good = MakeWav(1, 1, 8000, 16, {0, 0, 0, 0});
    std::vector<std::vector<unsigned char>> bad;
    bad.push_back({});
    // 20 bytes end just after the "fmt " length field, so none of the chunk's body is left.
    bad.push_back(std::vector<unsigned char>(good.begin(), good.begin() + 20)); // cut in "fmt "
    auto longFormat = good;
    longFormat[16] = 0xFF; // "fmt " chunk longer than the bytes
    bad.push_back(longFormat);
    bad.push_back(MakeWav(2, 1, 8000, 16, {0, 0})); // ADPCM
    bad.push_back(MakeWav(1, 0, 8000, 16, {0, 0})); // no channels
    bad.push_back(MakeWav(1, 1, 8000, 12, {0, 0})); // 12-bit
    auto noData = good;
    // Turns "data" into "xata", so no chunk with the samples can be found.
    noData[36] = 'x';
    bad.push_back(noData);
    for (size_t i = 0; i < bad.size(); ++i)
    {
        AudioKitPCM pcm;
        EXPECT_EQ(AudioKitDecodeWav(bad[i].data(), bad[i].size(), pcm), kAudioKitFormat) << i;
        EXPECT_TRUE(pcm.samples.empty()) << i;
    }
}

TEST(WavDecoder, DataRunningPastTheEndGivesTheWholeFramesThere)
{
    // Three stereo 16-bit frames of 4 bytes each: 12 bytes of samples after the 44-byte header.
    const std::vector<unsigned char> good = MakeWav(1, 2, 8000, 16, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0});
    struct Case
    {
        const char* name;
        uint32_t dataLength;
        size_t keep; // bytes of the image kept
        size_t frames, missing;
    };
    // The missing count is the claimed length less the bytes present, not rounded to frames: with
    // 6 of 12 bytes kept, one frame decodes and 6 bytes are missing. An unknown length counts
    // nothing as missing. A length of 9 holds two frames, and its spare byte is dropped.
    const Case cases[] = {
        {"cut in the second frame", 12, 44 + 6, 1, 6},
        {"cut before the samples", 12, 44, 0, 12},
        {"header claims more", 4000, good.size(), 3, 4000 - 12},
        {"length unknown (0xFFFFFFFF)", 0xFFFFFFFFu, good.size(), 3, 0},
        {"odd length", 9, good.size(), 2, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> w(good.begin(), good.begin() + std::ptrdiff_t(c.keep));
        // Bytes 40 to 43 hold the length of the "data" chunk, lowest byte first.
        for (int i = 0; i < 4; ++i)
            w[size_t(40 + i)] = static_cast<unsigned char>(c.dataLength >> (8 * i));
        AudioKitPCM pcm;
        ASSERT_EQ(AudioKitDecodeWav(w.data(), w.size(), pcm), kAudioKitOK) << c.name;
        EXPECT_EQ(pcm.frames(), c.frames) << c.name;
        EXPECT_EQ(pcm.missingBytes, c.missing) << c.name;
        if (c.frames > 0)
        {
            EXPECT_FLOAT_EQ(pcm.samples[1], 2.0f / 32768.0f) << c.name;
        }
    }
}
