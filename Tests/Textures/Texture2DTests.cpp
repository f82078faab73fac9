#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Threads/Mutex.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

namespace
{
// One glTexImage2D or glCompressedTexImage2D call with the texture bound when it was made.
struct LevelUpload
{
    int texture, level, width, height;
    bool compressed;
    GLenum format;
};

class Texture2DTest : public TextureDrawTest
{
protected:
    std::vector<LevelUpload> LevelUploads()
    {
        std::vector<LevelUpload> uploads;
        int bound = 0;
        for (const RecordedGLCall& call : hooks->Calls())
        {
            if (call.name == "glBindTexture")
                bound = int(call.args[1]);
            else if (call.name == "glTexImage2D")
                uploads.push_back({bound, int(call.args[1]), int(call.args[3]), int(call.args[4]), false, GLenum(call.args[6])});
            else if (call.name == "glCompressedTexImage2D")
                uploads.push_back({bound, int(call.args[1]), int(call.args[3]), int(call.args[4]), true, GLenum(call.args[2])});
        }
        return uploads;
    }

    // Draws sample level 0 only, whatever the minification (the device would pick lower levels).
    void SampleBaseLevel(TextureID texture)
    {
        gGL.BindTexture(GL_TEXTURE_2D, GLuint(texture.m_ID));
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGL.BindTexture(GL_TEXTURE_2D, 0);
        Device().InvalidateState();
    }

    // A width x height RGBA32 texture whose red is the column and green the row.
    Texture2D* Gradient(int width, int height, bool mipMaps)
    {
        Texture2D* texture = NewTexture<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, mipMaps ? Texture2D::kMipmapMask : 0, 1));
        UInt8* pixels = texture->GetRawImageData();
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x, pixels += 4)
            {
                pixels[0] = UInt8(x);
                pixels[1] = UInt8(y);
                pixels[2] = 50;
                pixels[3] = 255;
            }
        }
        texture->RebuildMipMap();
        texture->SetFilterMode(kTexFilterNearest);
        return texture;
    }
};

TEST_F(Texture2DTest, InitTextureLimitsAndFormats)
{
    Texture2D* texture = NewTexture<Texture2D>();
    const struct
    {
        int width, height, format;
        bool ok;
        const char* message;
    } cases[] = {
        {10000, 1, kTexFormatAlpha8, true, nullptr},
        {10001, 1, kTexFormatAlpha8, false, "Texture has out of range widht / height"},
        {-1, 4, kTexFormatAlpha8, false, "Texture has out of range widht / height"},
        {4, 10001, kTexFormatAlpha8, false, "Texture has out of range widht / height"},
        {4, 4, 14, false, "TextureFormat is invalid!"},
        {4, 4, 0, false, "TextureFormat is invalid!"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGB24));
        const UInt8* previous = texture->GetRawImageData();
        const size_t before = console->Text().size();
        EXPECT_EQ(texture->InitTexture(c.width, c.height, c.format), c.ok) << c.width << "x" << c.height;
        const std::string printed = console->Text().substr(before);
        if (c.message != nullptr)
        {
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
            // A refused call leaves the previous image.
            EXPECT_EQ(texture->GetRawImageData(), previous);
            EXPECT_EQ(texture->GetDataWidth(), 2);
        }
        else
            EXPECT_EQ(texture->GetDataWidth(), c.width);
    }
    // Sizes that overflow the image data are refused without a message.
    const size_t before = console->Text().size();
    EXPECT_FALSE(texture->InitTexture(10000, 10000, kTexFormatARGBFloat, 0, 6));
    EXPECT_EQ(console->Text().size(), before);
    // 38 to 40 hold no pixel bytes.
    ASSERT_TRUE(texture->InitTexture(64, 64, 39));
    EXPECT_EQ(texture->GetCompleteImageSize(), 0);
}

// A new image starts cleared: it held whatever the heap had left there, which a script's new
// texture showed on screen (and GetPixels and EncodeToPNG handed out) until it was written.
TEST_F(Texture2DTest, NewImagesStartCleared)
{
    Texture2D* texture = NewTexture<Texture2D>();
    for (int round = 0; round < 4; ++round)
    {
        ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGB24, round % 2 == 0 ? 0 : Texture2D::kMipmapMask, 1));
        UInt8* data = texture->GetRawImageData();
        const size_t size = size_t(texture->GetCompleteImageSize());
        EXPECT_EQ(size_t(std::count(data, data + size, UInt8(0))), size) << "round " << round;
        // What a later image's block may be given again.
        std::memset(data, 0xA5, size);
    }
}

TEST_F(Texture2DTest, DeviceSizesFollowAlignmentAndTheNonPowerOfTwoLevel)
{
    const struct
    {
        int npot, width, height, format;
        bool mipMaps;
        int glWidth, glHeight, wrap;
    } cases[] = {
        {1, 100, 60, kTexFormatRGBA32, true, 128, 64, kTexWrapRepeat},
        {1, 100, 60, kTexFormatRGBA32, false, 100, 60, kTexWrapClamp},
        {2, 6, 6, kTexFormatDXT1, false, 8, 8, kTexWrapRepeat},
        {2, 6, 6, kTexFormatPVRTC_RGB4, true, 6, 6, kTexWrapRepeat},
        {0, 6, 6, kTexFormatRGB24, false, 8, 8, kTexWrapRepeat},
        {1, 64, 32, kTexFormatRGB24, true, 64, 32, kTexWrapRepeat},
    };
    for (const auto& c : cases)
    {
        gGraphicsCaps.npotLevel = c.npot;
        Texture2D* texture = NewTexture<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, c.format, c.mipMaps ? Texture2D::kMipmapMask : 0));
        EXPECT_EQ(texture->GetGLWidth(), c.glWidth) << c.width << "x" << c.height << " npot " << c.npot;
        EXPECT_EQ(texture->GetGLHeight(), c.glHeight);
        EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / float(c.glWidth));
        EXPECT_EQ(texture->GetWrapMode(), c.wrap);
    }
}

TEST_F(Texture2DTest, ImagesTheDeviceCannotTakeAreScaledAndPadded)
{
    // 100 x 60 with mip maps under restricted non-power-of-two support: a scaled and a padded
    // 128 x 64 chain.
    gGraphicsCaps.npotLevel = 1;
    Texture2D* texture = Gradient(100, 60, true);
    // Every bind reaches the recording.
    Device().InvalidateState();
    hooks->StartRecording();
    texture->UploadTexture(false);
    hooks->StopRecording();
    const auto uploads = LevelUploads();
    ASSERT_EQ(uploads.size(), 16u);
    EXPECT_EQ(uploads[0].texture, texture->GetTextureID().m_ID);
    EXPECT_EQ(uploads[0].width, 128);
    EXPECT_EQ(uploads[0].height, 64);
    EXPECT_EQ(uploads[7].level, 7);
    EXPECT_EQ(uploads[8].texture, texture->GetUnscaledTextureIDRaw().m_ID);
    EXPECT_EQ(uploads[8].width, 128);
    EXPECT_TRUE(texture->IsUnscaledUploaded());
    EXPECT_EQ(texture->GetUnscaledTextureID().m_ID, texture->GetUnscaledTextureIDRaw().m_ID);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 128.0f);

    // The scaled image stretches the picture over the device size: pixel 63 (texel 127) shows
    // column 99. The padded one keeps it at its place and repeats the last column and row.
    SampleBaseLevel(texture->GetTextureID());
    SampleBaseLevel(texture->GetUnscaledTextureIDRaw());
    const auto scaled = DrawTexture(*texture);
    EXPECT_NEAR(PixelOf(scaled, 63, 0)[0], 99, 1);
    EXPECT_NEAR(PixelOf(scaled, 0, 63)[1], 59, 1);
    const auto padded = DrawDeviceTexture(texture->GetUnscaledTextureIDRaw(), kTexDim2D);
    EXPECT_EQ(PixelOf(padded, 20, 10), (std::vector<uint8_t>{41, 10, 50, 255}));
    EXPECT_EQ(PixelOf(padded, 60, 10)[0], 99);
    EXPECT_EQ(PixelOf(padded, 20, 62)[1], 59);
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
    {
        DrawTexture(*texture);
        SavePNG(std::string(directory) + "/scaled_100x60.png");
        DrawDeviceTexture(texture->GetUnscaledTextureIDRaw(), kTexDim2D);
        SavePNG(std::string(directory) + "/padded_100x60.png");
    }

    // Without mip maps the same picture goes up as it is.
    Texture2D* flat = Gradient(100, 60, false);
    hooks->Clear();
    hooks->StartRecording();
    flat->UploadTexture(false);
    hooks->StopRecording();
    ASSERT_EQ(LevelUploads().size(), 1u);
    EXPECT_EQ(LevelUploads()[0].width, 100);
    EXPECT_FALSE(flat->IsUnscaledUploaded());

    // 6 x 6 DXT1 rounds to 8 x 8 even with full support: its scaled copy is RGBA32, its padded copy
    // stays DXT1.
    gGraphicsCaps.npotLevel = 2;
    Texture2D* dxt = NewTexture<Texture2D>();
    ASSERT_TRUE(dxt->InitTexture(6, 6, kTexFormatDXT1));
    std::memset(dxt->GetRawImageData(), 0xA5, size_t(dxt->GetCompleteImageSize()));
    hooks->Clear();
    hooks->StartRecording();
    dxt->UploadTexture(false);
    hooks->StopRecording();
    const auto dxtUploads = LevelUploads();
    ASSERT_EQ(dxtUploads.size(), 2u);
    EXPECT_FALSE(dxtUploads[0].compressed);
    EXPECT_EQ(dxtUploads[0].format, GLenum(GL_RGBA));
    EXPECT_EQ(dxtUploads[0].width, 8);
    EXPECT_EQ(dxtUploads[1].compressed, gGraphicsCaps.supportsTextureFormat[kTexFormatDXT1]);
    EXPECT_EQ(dxtUploads[1].width, 8);

    // PVRTC is not laid out in block rows: a 12 x 12 level padded to 16 x 16 copies its own 72
    // bytes and zeroes the rest of the padded level (the device decodes both copies here).
    gGraphicsCaps.npotLevel = 1;
    Texture2D* pvrtc = NewTexture<Texture2D>();
    ASSERT_TRUE(pvrtc->InitTexture(12, 12, kTexFormatPVRTC_RGB4, Texture2D::kMipmapMask));
    std::memset(pvrtc->GetRawImageData(), 0x3C, size_t(pvrtc->GetCompleteImageSize()));
    hooks->Clear();
    hooks->StartRecording();
    pvrtc->UploadTexture(false);
    hooks->StopRecording();
    const auto pvrtcUploads = LevelUploads();
    ASSERT_EQ(pvrtcUploads.size(), 10u);
    EXPECT_EQ(pvrtcUploads[0].width, 16);
    EXPECT_EQ(pvrtcUploads[5].width, 16);
    EXPECT_EQ(pvrtcUploads[5].texture, pvrtc->GetUnscaledTextureIDRaw().m_ID);
}

TEST_F(Texture2DTest, NonReadableTexturesDropTheirDataAfterUpload)
{
    Texture2D* texture = Gradient(8, 8, false);
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(texture->GetCompleteImageSize(), 0);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(PixelOf(DrawTexture(*texture), 8, 16), (std::vector<uint8_t>{1, 2, 50, 255}));
    // An unreloadable texture ignores reloads.
    texture->SetIsUnreloadable(true);
    hooks->StartRecording();
    texture->ReloadToGfxDevice();
    hooks->StopRecording();
    EXPECT_EQ(LevelUploads().size(), 0u);

    // A readable one uploads anew.
    Texture2D* readable = Gradient(8, 8, true);
    readable->UploadTexture(false);
    hooks->Clear();
    hooks->StartRecording();
    readable->ReloadToGfxDevice();
    hooks->StopRecording();
    EXPECT_EQ(hooks->Count("glDeleteTextures"), 1);
    EXPECT_EQ(LevelUploads().size(), 4u);

    // Rebuilding compressed levels is refused; a texture without data has nothing to upload.
    Texture2D* compressed = NewTexture<Texture2D>();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatDXT5, Texture2D::kMipmapMask));
    compressed->RebuildMipMap();
    EXPECT_NE(console->Text().find("Rebuilding mipmaps of compressed textures is not supported"), std::string::npos);
    Texture2D* empty = NewTexture<Texture2D>();
    empty->UploadTexture(false);
    EXPECT_NE(console->Text().find("No Texture memory available to upload"), std::string::npos);
}

// Records, for each texture upload, whether another thread found the upload queue locked.
class QueueWatchingDevice : public GfxDeviceGLES20
{
public:
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const UInt8* srcData, int srcSize, int width, int height,
                         int format, int mipCount, UInt32 uploadFlags, int skipMipLevels, int usageMode, int colorSpace) override
    {
        lockedDuringUpload.push_back(std::async(std::launch::async, [] { return Texture2D::GetUploadQueueMutex().IsLocked(); }).get());
        GfxDeviceGLES20::UploadTexture2D(texture, dimension, srcData, srcSize, width, height, format, mipCount, uploadFlags,
                                         skipMipLevels, usageMode, colorSpace);
    }
    std::vector<bool> lockedDuringUpload;
};

TEST_F(Texture2DTest, QueuedUploadsHoldTheQueueLockedAbove512KiB)
{
    GfxDevice* real = &GetGfxDevice();
    QueueWatchingDevice* watching = new QueueWatchingDevice();
    SetGfxDevice(watching);
    for (int count : {9, 8})
    {
        // 128 x 128 RGBA32: 64 KiB each.
        std::vector<Texture2D*> textures;
        for (int i = 0; i < count; ++i)
        {
            textures.push_back(NewTexture<Texture2D>());
            ASSERT_TRUE(textures.back()->InitTexture(128, 128, kTexFormatRGBA32));
        }
        std::thread loading([&] {
            for (Texture2D* texture : textures)
                texture->PrepareOnLoadingThread();
        });
        loading.join();
        EXPECT_EQ(Texture2D::GetPendingUploadCount(), size_t(count));
        watching->lockedDuringUpload.clear();
        Texture2D::IntegratePendingUploads();
        EXPECT_EQ(Texture2D::GetPendingUploadCount(), 0u);
        ASSERT_EQ(watching->lockedDuringUpload.size(), size_t(count));
        for (bool locked : watching->lockedDuringUpload)
            EXPECT_EQ(locked, count == 9) << count << " textures";
    }

    // A texture destroyed while queued leaves the queue.
    Texture2D* doomed = NewTexture<Texture2D>();
    std::thread([doomed] { doomed->PrepareOnLoadingThread(); }).join();
    EXPECT_EQ(Texture2D::GetPendingUploadCount(), 1u);
    made.erase(std::find(made.begin(), made.end(), doomed));
    DestroySingleObject(doomed);
    EXPECT_EQ(Texture2D::GetPendingUploadCount(), 0u);

    for (Object* object : made)
        DestroySingleObject(object);
    made.clear();
    SetGfxDevice(real);
    delete watching;
}
} // namespace
