/*
 * Checks how texture data travels from memory to the graphics library and back: block decoding,
 * format conversion, level skipping, the GPU memory count and readback. Many tests record the GL
 * calls around one upload and compare their arguments, or the drawn frame, with values worked out
 * by hand or by the CPU decoder. The decoders are pinned on small hand-made blocks because the
 * drawing tests use them as the reference. Tests that change gGraphicsCaps do so before the upload
 * it is meant to affect, and clear the hooks before a second recording.
 */
#include "Runtime/Allocator/GpuAllocationRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
// The generator gives the same sequence for the same seed on every platform, so a failing format
// can be run again with the same bytes.
std::vector<uint8_t> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

std::vector<uint8_t> Decode(int format, int width, int height, const std::vector<uint8_t>& data)
{
    // The output is packed at width x height x 4 bytes, so it can be compared directly with a
    // frame of the same size. The larger pair of sizes passed below does not widen it.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    EXPECT_TRUE(DecompressNativeTextureFormat(format, width, height, data.data(), width + 16, height + 16, pixels.data()));
    return pixels;
}

// A differential ETC1 block whose second base colour leaves the 5-bit range is not an ETC1 block;
// decoders differ on it, so the fixture's deltas are cleared where they would.
void KeepETCEndPointsInRange(std::vector<uint8_t>& blocks)
{
    for (size_t at = 0; at + 8 <= blocks.size(); at += 8)
    {
        // This bit selects differential mode. Without it the block stores two separate 4-bit
        // colours per channel, which cannot leave their range.
        if ((blocks[at + 3] & 2) == 0)
            continue;
        for (int channel = 0; channel < 3; ++channel)
        {
            uint8_t& byte = blocks[at + size_t(channel)];
            // The low three bits are a signed delta from -4 to 3 on the 5-bit base above them. For
            // 0xFB the base is 31 and the delta 3, giving 34, so the byte becomes 0xF8 and both
            // halves use 31.
            int delta = byte & 7;
            if (delta >= 4)
                delta -= 8;
            const int second = (byte >> 3) + delta;
            if (second < 0 || second > 31)
                byte &= 0xF8;
        }
    }
}

class TextureUploadTest : public TextureDrawTest
{
protected:
    // A 64 x 64 texture of one level holding the bytes, sampled by point, uploaded.
    Texture2D* Upload(int format, const std::vector<uint8_t>& data, int size = 64)
    {
        Texture2D* texture = NewTexture<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(size, size, format, 0, 1));
        // Copies the smaller of the two sizes, so neither buffer is overrun when the data and the
        // texture differ in length.
        std::memcpy(texture->GetRawImageData(), data.data(), std::min(data.size(), size_t(texture->GetCompleteImageSize())));
        // With point sampling a 64 x 64 texture gives one texel per pixel, so frames can be
        // compared byte by byte without blending between neighbours.
        texture->SetFilterMode(kTexFilterNearest);
        texture->UploadTexture(false);
        return texture;
    }

    // Covers uncompressed uploads only; compressed ones go through glCompressedTexImage2D. The
    // arguments keep GL's order: 0 target, 1 level, 2 internal format, 3 width, 6 data format, 7
    // type, 8 pixel pointer.
    std::vector<RecordedGLCall> TexImageCalls() { return hooks->CallsTo("glTexImage2D"); }
};

TEST(TextureDecoders, KnownBlocksDecodeToRGBA)
{
    // DXT5: alpha end points 255 and 0 with every index 1 (alpha 0); colour end points red and blue
    // with every index 0: red, in the byte order red, green, blue, alpha.
    const uint8_t dxt5[16] = {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    ColorRGBA32 colors[16];
    ASSERT_TRUE(DecodeDXTBlock(kTexFormatDXT5, dxt5, colors));
    EXPECT_EQ(colors[0], ColorRGBA32(255, 0, 0, 0));
    EXPECT_EQ(colors[15], ColorRGBA32(255, 0, 0, 0));
    std::vector<uint8_t> pixels(16 * 4);
    // The image decoder has to agree with the block decoder on the same 16 bytes.
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT5, 4, 4, dxt5, 4, 4, pixels.data()));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 0}));

    // DXT1 with the first end point the smaller: three colours and transparent black (index 3).
    const uint8_t dxt1[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    // 0xE4 holds the indices 0, 1, 2, 3 from its low bits up, so the first four texels show the
    // four palette entries in turn. Index 2 is halfway between the end points, 255 / 2 = 127
    // rounded down.
    ASSERT_TRUE(DecodeDXTBlock(kTexFormatDXT1, dxt1, colors));
    EXPECT_EQ(colors[0], ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(colors[1], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(colors[2], ColorRGBA32(127, 0, 127, 255));
    EXPECT_EQ(colors[3], ColorRGBA32(0, 0, 0, 0));
    // DXT3: explicit 4-bit alpha.
    const uint8_t dxt3[16] = {0x0F, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // The first texel's alpha is the low half of byte 0, 15 * 17 = 255, and the second's is the
    // high half, 0.
    ASSERT_TRUE(DecodeDXTBlock(kTexFormatDXT3, dxt3, colors));
    EXPECT_EQ(colors[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(colors[1], ColorRGBA32(255, 0, 0, 0));

    // ETC1, individual mode: base colours (8, 8, 8) x 17 on the left and (4, 4, 4) x 17 on the right,
    // table 0 (2, 8); pixel indices 0 everywhere but (0, 0), index 3 (-8).
    const uint8_t etc1[8] = {0x84, 0x84, 0x84, 0x00, 0x00, 0x01, 0x00, 0x01};
    // The left base is 8 * 17 = 136, which gives 136 - 8 = 128 at the first texel and 136 + 2 =
    // 138 at the next. The fourth texel is in the right half: 4 * 17 + 2 = 70.
    DecodeETC1Block(etc1, colors);
    EXPECT_EQ(colors[0], ColorRGBA32(128, 128, 128, 255));
    EXPECT_EQ(colors[1], ColorRGBA32(138, 138, 138, 255));
    EXPECT_EQ(colors[3], ColorRGBA32(70, 70, 70, 255));

    // ATC: end points C0 (RGB555) and C3 (RGB565), and the two colours between at 3/8 and 5/8.
    const uint8_t atc[8] = {0x00, 0x7C, 0x1F, 0x00, 0xE4, 0, 0, 0};
    // Index 1 keeps 5/8 of red and takes 3/8 of blue: 255 * 5 / 8 = 159 and 255 * 3 / 8 = 95, both
    // rounded down. Index 2 is the reverse.
    DecodeATCBlock(kTexFormatATC_RGB4, atc, colors);
    EXPECT_EQ(colors[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(colors[1], ColorRGBA32(159, 0, 95, 255));
    EXPECT_EQ(colors[2], ColorRGBA32(95, 0, 159, 255));
    EXPECT_EQ(colors[3], ColorRGBA32(0, 0, 255, 255));

    // Three refusals: a format that is not compressed, a format number the decoder does not take,
    // and an 8 x 8 image where the sizes after the data allow only 4 x 4.
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatRGBA32, 4, 4, dxt1, 4, 4, pixels.data()));
    EXPECT_FALSE(DecompressNativeTextureFormat(38, 4, 4, dxt1, 4, 4, pixels.data()));
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatDXT1, 8, 8, dxt1, 4, 4, pixels.data()));
}

TEST(TextureDecoders, ShortETCLevelsReadOnlyTheirStoredBytes)
{
    // A 6 x 6 level stores 18 bytes although its 2 x 2 blocks would take 32: the blocks past them
    // decode as zero blocks (grey 0 with modifier +2).
    std::vector<uint8_t> stored(18, 0x00);
    // The fill makes a texel that was not written stand out as 0xCD, where a decoded one reads 2.
    std::vector<uint8_t> pixels(6 * 6 * 4, 0xCD);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC_RGB4, 6, 6, stored.data(), 8, 8, pixels.data()));
    // Texel (5, 5) belongs to the fourth block, which would start at byte 24, past the 18 bytes
    // stored.
    EXPECT_EQ(pixels[(5 * 6 + 5) * 4], 2);
    EXPECT_EQ(pixels[(5 * 6 + 5) * 4 + 3], 255);
}

TEST_F(TextureUploadTest, UnsupportedFormatsDecompressWithTheirWarningAndDrawTheirDecode)
{
    const struct
    {
        int format;
        const char* warning;
    } cases[] = {
        {kTexFormatPVRTC_RGB4, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {kTexFormatPVRTC_RGBA2, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {kTexFormatATC_RGB4, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {kTexFormatATC_RGBA8, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {kTexFormatDXT5, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {kTexFormatETC_RGB4, "WARNING: ETC texture format is not supported, decompressing texture\n"},
    };
    for (const auto& c : cases)
    {
        // Mesa takes DXT and ETC natively: the device is told otherwise.
        gGraphicsCaps.supportsTextureFormat[c.format] = false;
        // Seeding by format gives each case its own bytes, the same on each run.
        const std::vector<uint8_t> data = RandomBytes(size_t(CalculateImageSize(64, 64, c.format)), unsigned(c.format));
        const size_t before = console->Text().size();
        hooks->Clear();
        hooks->StartRecording();
        Texture2D* texture = Upload(c.format, data);
        hooks->StopRecording();
        const std::string printed = console->Text().substr(before);
        EXPECT_NE(printed.find(c.warning), std::string::npos) << c.format;
        EXPECT_EQ(printed.find("swapping DXT channels"), std::string::npos);
        const auto uploads = TexImageCalls();
        ASSERT_EQ(uploads.size(), 1u) << c.format;
        EXPECT_EQ(uploads[0].args[2], GL_RGBA);
        EXPECT_EQ(uploads[0].args[6], GL_RGBA);
        EXPECT_EQ(uploads[0].args[7], GL_UNSIGNED_BYTE);
        // Once the device refuses a format, nothing may go up in compressed form.
        EXPECT_EQ(hooks->Count("glCompressedTexImage2D"), 0);
        // Equality is exact because the driver only sees plain RGBA pixels, decoded beforehand, so
        // no rounding of its own takes part.
        EXPECT_EQ(DrawTexture(*texture), Decode(c.format, 64, 64, data)) << c.format;
    }
}

TEST_F(TextureUploadTest, NativeDXTAndETCDrawLikeOurDecoders)
{
    for (int format : {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5, kTexFormatETC_RGB4})
    {
        // A format the driver does not take is passed over, so on such a device this test covers
        // fewer formats and still passes.
        if (!gGraphicsCaps.supportsTextureFormat[format])
            continue;
        std::vector<uint8_t> data = RandomBytes(size_t(CalculateImageSize(64, 64, format)), unsigned(100 + format));
        if (format == kTexFormatETC_RGB4)
            KeepETCEndPointsInRange(data);
        hooks->Clear();
        hooks->StartRecording();
        Texture2D* texture = Upload(format, data);
        hooks->StopRecording();
        ASSERT_EQ(hooks->Count("glCompressedTexImage2D"), 1) << format;
        const std::vector<uint8_t> drawn = DrawTexture(*texture);
        const std::vector<uint8_t> decoded = Decode(format, 64, 64, data);
        // The library rounds the interpolated colours its own way.
        int worst = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            // DXT1 goes up as RGB: its transparent texels show opaque black.
            if (format == kTexFormatDXT1 && i % 4 == 3)
                continue;
            const int d = std::abs(int(drawn[i]) - int(decoded[i]));
            worst = std::max(worst, d);
        }
        // A difference of 3 out of 255 leaves room for rounding. A misplaced block or swapped
        // channels would differ by far more in random data.
        EXPECT_LE(worst, 3) << "format " << format;
    }
}

TEST_F(TextureUploadTest, ShortETCLevelsReachTheLibraryFromAZeroPaddedCopy)
{
    // A 6 x 6 level stores 18 bytes; the library reads its whole 2 x 2 blocks, 32 bytes, from a
    // zero-padded copy.
    gGraphicsCaps.supportsTextureFormat[kTexFormatETC_RGB4] = true;
    GfxDeviceGLES20& device = Device();
    // At 4 bits per texel, 6 x 6 gives 36 / 2 = 18 bytes.
    std::vector<uint8_t> level(size_t(CalculateImageSize(6, 6, kTexFormatETC_RGB4)), 0x11);
    ASSERT_EQ(level.size(), 18u);
    const TextureID id = device.CreateTextureID();
    hooks->StartRecording();
    device.UploadTexture2D(id, kTexDim2D, level.data(), 18, 6, 6, kTexFormatETC_RGB4, 1, 1, 0, 0, 0);
    hooks->StopRecording();
    const auto uploads = hooks->CallsTo("glCompressedTexImage2D");
    ASSERT_EQ(uploads.size(), 1u);
    // Argument 6 is the image size: four blocks of 8 bytes.
    EXPECT_EQ(uploads[0].args[6], 32);
    // A pointer other than the caller's shows that a copy was passed. Reading 32 bytes from the
    // 18-byte vector would run past its end.
    EXPECT_NE(uploads[0].args[7], double(reinterpret_cast<uintptr_t>(level.data())));
    device.DeleteTexture(id);
}

TEST_F(TextureUploadTest, BGRAConvertsWithoutItsExtensionAndGoesAsBGRAWithIt)
{
    std::vector<uint8_t> data(64 * 64 * 4);
    for (size_t i = 0; i < data.size(); i += 4)
    {
        data[i] = 10;      // blue
        data[i + 1] = 20;  // green
        data[i + 2] = 200; // red
        data[i + 3] = 255;
    }
    // The first half of the test depends on the headless context starting without BGRA support.
    EXPECT_FALSE(gGraphicsCaps.supportsTextureFormat[kTexFormatBGRA32]);
    hooks->StartRecording();
    Texture2D* texture = Upload(kTexFormatBGRA32, data);
    hooks->StopRecording();
    auto uploads = TexImageCalls();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].args[2], GL_RGBA);
    EXPECT_EQ(uploads[0].args[6], GL_RGBA);
    EXPECT_EQ(PixelOf(DrawTexture(*texture), 5, 5), (std::vector<uint8_t>{200, 20, 10, 255}));

    // Switching the capability on by hand and uploading the same texture again changes the data
    // format argument from RGBA to BGRA, while the internal format stays RGBA.
    gGraphicsCaps.supportsTextureFormat[kTexFormatBGRA32] = true;
    hooks->Clear();
    hooks->StartRecording();
    texture->UploadTexture(true);
    hooks->StopRecording();
    uploads = TexImageCalls();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].args[2], GL_RGBA);
    EXPECT_EQ(uploads[0].args[6], GL_BGRA_EXT);
    EXPECT_EQ(uploads[0].args[7], GL_UNSIGNED_BYTE);
    // The library itself may not accept BGRA, since only our flag was changed. Reading the error
    // clears it, so it does not turn up in a later check.
    gGL.GetError();
}

TEST_F(TextureUploadTest, SkippedAndOversizedLevels)
{
    GfxDeviceGLES20& device = Device();
    // skipLevels 2 of 4: source levels 2 and 3 go up as GL levels 0 and 1.
    std::vector<uint8_t> chain(size_t(CalculateImageMipMapSize(8, 8, kTexFormatAlpha8)), 7);
    TextureID id = device.CreateTextureID();
    hooks->StartRecording();
    device.UploadTexture2D(id, kTexDim2D, chain.data(), 0, 8, 8, kTexFormatAlpha8, 4, 1, 2, 0, 0);
    hooks->StopRecording();
    auto uploads = TexImageCalls();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].args[1], 0);
    EXPECT_EQ(uploads[0].args[3], 2);
    // The two skipped levels take 8 * 8 + 4 * 4 = 80 bytes, so the pointer passed on is 80 bytes
    // into the caller's chain, with no copy made.
    EXPECT_EQ(uploads[0].args[8], double(reinterpret_cast<uintptr_t>(chain.data() + 64 + 16)));
    EXPECT_EQ(uploads[1].args[1], 1);
    EXPECT_EQ(uploads[1].args[3], 1);
    // A skip past the chain keeps its last level.
    hooks->Clear();
    hooks->StartRecording();
    device.UploadTexture2D(id, kTexDim2D, chain.data(), 0, 8, 8, kTexFormatAlpha8, 4, 1, 9, 0, 0);
    hooks->StopRecording();
    ASSERT_EQ(TexImageCalls().size(), 1u);
    // A skip of 9 is cut to 3 in a chain of four levels, which leaves the 1 x 1 level to go up
    // alone.
    EXPECT_EQ(TexImageCalls()[0].args[3], 1);
    device.DeleteTexture(id);

    // With a maximum of 1024, a 2048 chain of 12 levels starts at source level 1.
    gGraphicsCaps.maxTextureSize = 1024;
    std::vector<uint8_t> big(size_t(CalculateImageMipMapSize(2048, 2048, kTexFormatAlpha8)), 1);
    id = device.CreateTextureID();
    hooks->Clear();
    hooks->StartRecording();
    device.UploadTexture2D(id, kTexDim2D, big.data(), 0, 2048, 2048, kTexFormatAlpha8, 12, 1, 0, 0, 0);
    hooks->StopRecording();
    uploads = TexImageCalls();
    // A side of 2048 has 12 levels down to 1. Dropping the first leaves 11, from 1024 as GL level
    // 0 to 1 as GL level 10.
    ASSERT_EQ(uploads.size(), 11u);
    EXPECT_EQ(uploads[0].args[1], 0);
    EXPECT_EQ(uploads[0].args[3], 1024);
    EXPECT_EQ(uploads[10].args[1], 10);
    EXPECT_EQ(uploads[10].args[3], 1);
    device.DeleteTexture(id);
}

TEST_F(TextureUploadTest, RegistryHoldsTheChainUntilDelete)
{
    GfxDeviceGLES20& device = Device();
    // The count is shared and may already hold other allocations, so the test compares differences
    // from a starting value.
    const size_t start = GetTrackedGpuMemorySize();
    // Five levels of 128, 32, 8, 2 and 1 texels make 171, or 684 bytes.
    std::vector<uint8_t> chain(size_t(CalculateImageMipMapSize(16, 8, kTexFormatRGBA32)), 0);
    const TextureID id = device.CreateTextureID();
    device.UploadTexture2D(id, kTexDim2D, chain.data(), 0, 16, 8, kTexFormatRGBA32, 5, 1, 2, 0, 0);
    // Skipped levels count too.
    EXPECT_EQ(GetTrackedGpuMemorySize() - start, chain.size());
    device.UploadTexture2D(id, kTexDim2D, chain.data(), 0, 16, 8, kTexFormatRGBA32, 5, 1, 0, 0, 0);
    // A second upload under the same name replaces its entry and does not add to it, so the count
    // stays at 684.
    EXPECT_EQ(GetTrackedGpuMemorySize() - start, chain.size());
    device.DeleteTexture(id);
    EXPECT_EQ(GetTrackedGpuMemorySize(), start);

    // Vertex buffers under their name with the two top bits set.
    struct Vertex
    {
        float x, y, z;
    };
    std::vector<Vertex> vertices(10);
    VertexUploadData upload;
    upload.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    upload.streams[0].channelMask = 1u << kShaderChannelVertex;
    upload.streams[0].stride = sizeof(Vertex);
    upload.buffer = reinterpret_cast<UInt8*>(vertices.data());
    // Ten vertices of three floats take 10 * 12 = 120 bytes.
    upload.bufferSize = UInt32(vertices.size() * sizeof(Vertex));
    upload.vertexCount = UInt32(vertices.size());
    VBO* vbo = device.CreateVBO();
    const size_t beforeBuffer = GetTrackedGpuMemorySize();
    hooks->StartRecording();
    vbo->SetVertexData(upload);
    hooks->StopRecording();
    const auto bufferData = hooks->CallsTo("glBufferData");
    ASSERT_EQ(bufferData.size(), 1u);
    // The buffer may be allocated larger than the data, so the registry is compared with the size
    // that glBufferData received and not with bufferSize.
    EXPECT_GE(bufferData[0].args[1], upload.bufferSize);
    EXPECT_EQ(double(GetTrackedGpuMemorySize() - beforeBuffer), bufferData[0].args[1]);
    device.DeleteVBO(vbo);
    EXPECT_EQ(GetTrackedGpuMemorySize(), beforeBuffer);
}

TEST_F(TextureUploadTest, RefusedUploads)
{
    GfxDeviceGLES20& device = Device();
    const size_t start = GetTrackedGpuMemorySize();
    std::vector<uint8_t> data(size_t(CalculateImageSize(8, 8, kTexFormatPVRTC_RGB4)), 0);
    const TextureID id = device.CreateTextureID();
    device.UploadTexture2D(id, kTexDim3D, data.data(), 0, 8, 8, kTexFormatPVRTC_RGB4, 1, 1, 0, 0, 0);
    EXPECT_NE(console->Text().find("Incorrect texture dimension! (dimension = 3)"), std::string::npos);
    // PVRTC has no sRGB format: with the device taking PVRTC, an sRGB upload is refused.
    gGraphicsCaps.supportsTextureFormat[kTexFormatPVRTC_RGB4] = true;
    device.UploadTexture2D(id, kTexDim2D, data.data(), 0, 8, 8, kTexFormatPVRTC_RGB4, 1, 1, 0, 0, 1);
    EXPECT_NE(console->Text().find("Format not supported: 32!"), std::string::npos);
    // Neither refused upload may leave an entry behind, or the count would include memory that was
    // never allocated.
    EXPECT_EQ(GetTrackedGpuMemorySize(), start);
    // Compressed data has no sub-rectangle upload.
    device.UploadTextureSubData2D(id, data.data(), 0, 0, 0, 0, 8, 8, kTexFormatDXT1, 0);
    EXPECT_NE(console->Text().find("Format not supported: 10!"), std::string::npos);
    device.DeleteTexture(id);
}

TEST_F(TextureUploadTest, SubRectanglesConvertAndCubeFacesGoUpInOrder)
{
    GfxDeviceGLES20& device = Device();
    // The texture starts as transparent black, so texels outside the rectangle can be told from
    // those written into it.
    Texture2D* texture = Upload(kTexFormatRGBA32, std::vector<uint8_t>(64 * 64 * 4, 0));
    std::vector<uint8_t> argb(4 * 4 * 4);
    for (size_t i = 0; i < argb.size(); i += 4)
    {
        argb[i] = 255;     // alpha
        argb[i + 1] = 0;   // red
        argb[i + 2] = 250; // green
        argb[i + 3] = 0;   // blue
    }
    device.UploadTextureSubData2D(texture->GetTextureID(), argb.data(), 0, 0, 8, 8, 4, 4, kTexFormatARGB32, 0);
    const auto frame = DrawTexture(*texture);
    // The 4 x 4 rectangle at (8, 8) covers 8 to 11 on both axes. (9, 9) is inside and shows the
    // green with its channels reordered, while (12, 12) is just past the corner and keeps its
    // zeros.
    EXPECT_EQ(PixelOf(frame, 9, 9), (std::vector<uint8_t>{0, 250, 0, 255}));
    EXPECT_EQ(PixelOf(frame, 12, 12), (std::vector<uint8_t>{0, 0, 0, 0}));

    const size_t start = GetTrackedGpuMemorySize();
    // One face is 16 + 4 + 1 = 21 bytes, so the six take 126.
    const int faceBytes = CalculateImageMipMapSize(4, 4, kTexFormatAlpha8);
    std::vector<uint8_t> faces(size_t(faceBytes) * 6, 3);
    const TextureID cube = device.CreateTextureID();
    hooks->Clear();
    hooks->StartRecording();
    device.UploadTextureCube(cube, faces.data(), faceBytes * 6, faceBytes, 4, kTexFormatAlpha8, 3, 1, 0);
    hooks->StopRecording();
    const auto uploads = TexImageCalls();
    // Six faces of three levels, one whole face after another: call 2 is the 1 x 1 level of the
    // first face, and call 17 that of the last.
    ASSERT_EQ(uploads.size(), 18u);
    EXPECT_EQ(uploads[0].args[0], GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    EXPECT_EQ(uploads[2].args[3], 1);
    EXPECT_EQ(uploads[17].args[0], GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
    // Five faces of 21 bytes plus the last face's two larger levels, 16 + 4, lead to byte 125, the
    // final one of 126.
    EXPECT_EQ(uploads[17].args[8], double(reinterpret_cast<uintptr_t>(faces.data() + 5 * faceBytes + 16 + 4)));
    EXPECT_EQ(GetTrackedGpuMemorySize() - start, faces.size());
    device.DeleteTexture(cube);
}

TEST_F(TextureUploadTest, ReadbackConvertsIntoTheImage)
{
    GfxDeviceGLES20& device = Device();
    BeginPlainFrame();
    // The readbacks below all take their pixels from this clear, so they stay ahead of EndFrame.
    device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
    Image rgb(8, 4, kTexFormatRGB24);
    // Zeros let the test tell pixels the readback wrote from those it must leave alone.
    std::memset(rgb.GetImageData(), 0, 8 * 4 * 3);
    // Takes 4 x 2 pixels from (10, 10) and puts them at (2, 1), so columns 2 to 5 of rows 1 and 2
    // change. The checks for zero look at row 0 and at column 6, just outside.
    EXPECT_TRUE(device.ReadbackImage(rgb, 10, 10, 4, 2, 2, 1));
    EXPECT_EQ(rgb.GetRowPtr(1)[2 * 3], 255);
    // Half of 255 is 127.5, which a driver may store as 127 or 128.
    EXPECT_NEAR(rgb.GetRowPtr(1)[2 * 3 + 1], 128, 1);
    EXPECT_EQ(rgb.GetRowPtr(0)[2 * 3], 0);
    EXPECT_EQ(rgb.GetRowPtr(2)[6 * 3], 0);
    // A rectangle past the image is clipped to it.
    EXPECT_TRUE(device.ReadbackImage(rgb, 0, 0, 100, 100, 6, 3));
    // From (6, 3) only 2 x 1 pixels of the 100 x 100 fit into the 8 x 4 image, and this is the
    // last of them.
    EXPECT_EQ(rgb.GetRowPtr(3)[7 * 3], 255);

    // The library's own read format goes straight into a whole-width RGBA32 image.
    Image rgba(4, 4, kTexFormatRGBA32);
    EXPECT_TRUE(device.ReadbackImage(rgba, 0, 0, 4, 4, 0, 0));
    EXPECT_NEAR(rgba.GetImageData()[1], 128, 1);

    Image bgra(4, 4, kTexFormatBGRA32);
    // BGRA32 is not accepted as a readback target, and the false result is how the caller learns
    // of it.
    EXPECT_FALSE(device.ReadbackImage(bgra, 0, 0, 4, 4, 0, 0));
    device.EndFrame();
}
} // namespace
