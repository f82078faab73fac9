/*
 * Exercises the CPU side of Texture2D: single pixels, rectangles and whole levels, reading back
 * the screen, PNG encoding, resizing and compressing. Textures start zeroed, so tests can tell
 * written bytes from untouched ones in the raw image data, and refused calls are recognised by the
 * console text they print. Screen reads depend on order: a gradient is drawn first, then a frame
 * is begun, and the reads happen inside it. Several tests drop the CPU copy on purpose to see how
 * later calls respond.
 */
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

namespace
{
class PixelAccessTest : public TextureDrawTest
{
protected:
    Texture2D* Make(int width, int height, int format, bool mipMaps = false)
    {
        Texture2D* texture = NewTexture<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mipMaps ? Texture2D::kMipmapMask : 0));
        // The whole chain is cleared, mip levels included, because tests rely on zero in places
        // they did not write.
        std::memset(texture->GetRawImageData(), 0, size_t(texture->GetCompleteImageSize()));
        return texture;
    }
    // Console text printed by the call.
    template<class Call>
    std::string Printed(Call call)
    {
        // Text printed before the call is cut off by its length, so a message from an earlier step
        // cannot be mistaken for one from this call.
        const size_t before = console->Text().size();
        call();
        return console->Text().substr(before);
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(PixelAccessTest, SinglePixelsCheckFramesFormatsAndReadability)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    std::string printed = Printed([&] { texture->SetPixel(1, 0, 0, ColorRGBAf(1, 0, 0, 1)); });
    EXPECT_TRUE(Has(printed, "SetPixel called on an undefined image (valid values are 0 - 0")) << printed;
    // Frame 1 does not exist in a 2D texture, so the write is refused and the pixel stays zero.
    EXPECT_EQ(texture->GetRawImageData()[0], 0);
    texture->SetPixel(0, -1, 0, ColorRGBAf(1, 0, 0, 1));
    // A new texture repeats, so x = -1 lands in column 3; after the switch to clamping the same
    // call writes column 0.
    EXPECT_EQ(texture->GetRawImageData()[3 * 4], 255);
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetPixel(0, -1, 0, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(texture->GetRawImageData()[1], 255);
    EXPECT_EQ(texture->GetPixel(0, 0, 0), ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(texture->GetPixelBilinear(0, 0.0f, 0.0f), ColorRGBAf(0, 1, 0, 1));
    // A read from an undefined frame returns opaque white rather than failing.
    EXPECT_EQ(texture->GetPixel(2, 0, 0), ColorRGBAf(1, 1, 1, 1));

    Texture2D* compressed = Make(8, 8, kTexFormatETC_RGB4);
    printed = Printed([&] { compressed->SetPixel(0, 0, 0, ColorRGBAf()); });
    EXPECT_TRUE(Has(printed, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8")) << printed;

    // Without data: white, and one message naming why.
    Texture2D* dropped = Make(4, 4, kTexFormatRGBA32);
    dropped->SetName("Dropped");
    // This has to come before the upload, which then drops the CPU copy.
    dropped->SetIsReadable(false);
    dropped->UploadTexture(false);
    printed = Printed([&] { EXPECT_EQ(dropped->GetPixel(0, 1, 1), ColorRGBAf(1, 1, 1, 1)); });
    EXPECT_TRUE(Has(printed, "Texture 'Dropped' is not readable, the texture memory can not be accessed from scripts."));
    // Finding the same position from both ends proves the message was printed exactly once.
    EXPECT_EQ(printed.find("not readable"), printed.rfind("not readable"));
    Texture2D* empty = NewTexture<Texture2D>();
    empty->SetName("Empty");
    // A texture that was never initialised gets another message than one whose data was dropped.
    EXPECT_TRUE(Has(Printed([&] { empty->GetPixel(0, 0, 0); }), "Texture 'Empty' has no data"));
}

TEST_F(PixelAccessTest, BlocksAndWholeLevels)
{
    Texture2D* texture = Make(8, 4, kTexFormatRGBA32, true);
    // SetPixels32 needs exactly the level's pixel count.
    std::vector<ColorRGBA32> level1(4 * 2, ColorRGBA32(9, 8, 7, 6));
    // Level 1 of an 8 x 4 texture has 4 * 2 = 8 pixels. A count of 7 is ignored without a message,
    // and the read below still finds zeros.
    const std::string quiet = Printed([&] { texture->SetPixels32(1, level1.data(), 7); });
    EXPECT_TRUE(quiet.empty()) << quiet;
    std::vector<ColorRGBA32> read(8);
    ASSERT_TRUE(texture->GetPixels32(1, read.data()));
    EXPECT_EQ(read[0], ColorRGBA32(0, 0, 0, 0));
    texture->SetPixels32(1, level1.data(), 8);
    ASSERT_TRUE(texture->GetPixels32(1, read.data()));
    EXPECT_EQ(read[7], ColorRGBA32(9, 8, 7, 6));

    const ColorRGBAf block[2] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    // The arguments are x, y, width, height, colour count, colours, level and frame; GetPixels
    // also takes the level before the frame.
    texture->SetPixels(1, 0, 2, 1, 2, block, 1, 0);
    std::vector<ColorRGBAf> colors(2);
    ASSERT_TRUE(texture->GetPixels(1, 0, 2, 1, 1, 0, colors.data()));
    EXPECT_EQ(colors[1], block[1]);
    // 8 x 4 has levels 0 to 3, ending at 1 x 1, so 4 is the first invalid level.
    EXPECT_TRUE(Has(Printed([&] { texture->SetPixels(0, 0, 1, 1, 1, block, 4, 0); }), "Invalid mip level"));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, 1, colors.data()));
    EXPECT_TRUE(Has(Printed([&] { texture->SetPixels(0, 0, 1, 1, 1, block, 0, 3); }), "SetPixels called on an undefined image"));
    // An empty rectangle counts as success, since there is nothing to copy.
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, 5, 0, 0, colors.data()));

    // Level 3 of a 16 x 16 PVRTC_RGBA4 texture is 2 x 2, decoded from its 8 x 8 block area.
    Texture2D* pvrtc = Make(16, 16, kTexFormatPVRTC_RGBA4, true);
    // The fixed seed gives the same blocks in each run, and both decoding paths start from the
    // same bytes.
    std::mt19937 random(5);
    for (int i = 0; i < pvrtc->GetCompleteImageSize(); ++i)
        pvrtc->GetRawImageData()[i] = UInt8(random());
    std::vector<ColorRGBA32> tiny(4);
    ASSERT_TRUE(pvrtc->GetPixels32(3, tiny.data()));
    std::vector<ColorRGBA32> area(64);
    const int offset = CalculateMipMapOffset(16, 16, kTexFormatPVRTC_RGBA4, 3);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGBA4, 8, 8, pvrtc->GetRawImageData() + offset, 8, 8,
                                              reinterpret_cast<UInt8*>(area.data())));
    // The decoded area is 8 pixels wide, so its second row starts at index 8; the small level is
    // the corner at row 0, column 0.
    EXPECT_EQ(tiny[0], area[0]);
    EXPECT_EQ(tiny[1], area[1]);
    EXPECT_EQ(tiny[2], area[8]);
    EXPECT_EQ(tiny[3], area[9]);

    // DXT reads use (width + 3) / 4 blocks per row: a 6-wide level has two, so block 2 is the
    // first of the second block row.
    Texture2D* dxt = Make(6, 8, kTexFormatDXT1);
    // Both end colours are 0xF800, pure red, stored low byte first. All indices are 0, so the
    // whole block is red.
    const UInt8 red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    std::memcpy(dxt->GetRawImageData() + 2 * 8, red, 8);
    // Block 2 covers x 0 to 3 and y 4 to 7, so (1, 5) is red. (5, 2) belongs to block 1, whose
    // zero bytes decode to opaque black.
    EXPECT_EQ(dxt->GetPixel(0, 1, 5), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(dxt->GetPixel(0, 5, 2), ColorRGBAf(0, 0, 0, 1));
    std::vector<ColorRGBAf> rectangle(6 * 3);
    ASSERT_TRUE(dxt->GetPixels(0, 3, 6, 3, 0, 0, rectangle.data()));
    EXPECT_EQ(rectangle[0], ColorRGBAf(0, 0, 0, 1));
    // The rectangle starts at y = 3, the last line of the first block row, so its second line is y
    // = 4. There x = 3 is still in the red block and x = 5 is in the black one beside it.
    EXPECT_EQ(rectangle[6 + 3], ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(rectangle[6 + 5], ColorRGBAf(0, 0, 0, 1));
}

TEST_F(PixelAccessTest, ReadPixelsClipsAndChecksTheFormat)
{
    Texture2D* rgba = Make(64, 64, kTexFormatRGBA32);
    std::string printed = Printed([&] { EXPECT_FALSE(rgba->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false)); });
    EXPECT_TRUE(Has(printed, "Unsupported image format - the texture needs to be ARGB32 or RGB24")) << printed;
    // A single call reports both problems, the texture format and the missing frame.
    EXPECT_TRUE(Has(printed, "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame."));

    // A frame with a horizontal gradient: column x has red 4x.
    Texture2D* gradient = Make(64, 64, kTexFormatRGBA32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            gradient->GetRawImageData()[(y * 64 + x) * 4] = UInt8(4 * x), gradient->GetRawImageData()[(y * 64 + x) * 4 + 3] = 255;
    gradient->SetFilterMode(kTexFilterNearest);
    gradient->UploadTexture(false);
    DrawTexture(*gradient);

    GfxDeviceGLES20& device = Device();
    device.BeginFrame();
    Texture2D* target = Make(64, 8, kTexFormatRGB24);
    // The gradient holds multiples of 4, so a 7 can only be a byte the read did not write.
    std::memset(target->GetRawImageData(), 7, size_t(target->GetCompleteImageSize()));
    // x = -10, width 100 into 64 columns: 64 columns from source column 0.
    printed = Printed([&] { EXPECT_TRUE(target->ReadPixels(0, -10, 0, 100, 8, 0, 0, false, false)); });
    EXPECT_TRUE(printed.empty()) << printed;
    // The ten columns left of the screen are cut and the rest is not shifted: source column 0
    // lands in column 0, and column 63 holds 4 * 63 = 252.
    EXPECT_EQ(target->GetRawImageData()[0], 0);
    EXPECT_EQ(target->GetRawImageData()[63 * 3], 252);
    // A negative destination drops the columns that would land before the image.
    std::memset(target->GetRawImageData(), 7, size_t(target->GetCompleteImageSize()));
    EXPECT_TRUE(target->ReadPixels(0, 0, 0, 8, 1, -3, 0, false, false));
    // Columns 0 to 2 fall before the image, so column 0 receives source column 3, red 12. Source
    // column 7 ends up in column 4 with red 28, and column 5 keeps its 7.
    EXPECT_EQ(target->GetRawImageData()[0], 12);
    EXPECT_EQ(target->GetRawImageData()[4 * 3], 28);
    EXPECT_EQ(target->GetRawImageData()[5 * 3], 7);
    // Rectangles and destinations near the ends of the int range clip as smaller ones do: none of
    // these reaches the screen, and none may wrap round onto it.
    struct FarRead
    {
        int x, y, width, height, destX, destY;
        const char* what;
    };
    const int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    // The first two cases overflow once the negative destination is taken off the source: kMax - 5
    // plus 10 is past the largest int. The sums have to be formed in a way that cannot wrap.
    const FarRead farReads[] = {
        {kMax - 5, 0, 40, 8, -10, 0, "a source past the int range once the destination moves it"},
        {0, kMax - 2, 8, 8, 0, -4, "the same upwards"},
        {kMin, kMin, kMax, kMax, kMin, kMin, "both ends of the range at once"},
        {kMax, kMax, kMax, kMax, 0, 0, "a source and size at the largest int"},
        {1 << 29, 0, 64, 8, 0, 0, "a source past any screen"},
    };
    for (const FarRead& read : farReads)
    {
        // Refilling for each case ties a changed byte to the case named in the message. A
        // rectangle clipped away entirely still returns true.
        std::memset(target->GetRawImageData(), 7, size_t(target->GetCompleteImageSize()));
        EXPECT_TRUE(target->ReadPixels(0, read.x, read.y, read.width, read.height, read.destX, read.destY, false, false)) << read.what;
        const UInt8* bytes = target->GetRawImageData();
        EXPECT_TRUE(std::all_of(bytes, bytes + target->GetCompleteImageSize(), [](UInt8 b) { return b == 7; })) << read.what;
    }

    Texture2D* alpha = Make(8, 8, kTexFormatAlpha8);
    EXPECT_TRUE(alpha->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false));
    // The drawn gradient has alpha 255, and alpha is what an Alpha8 texture takes from the screen.
    EXPECT_EQ(alpha->GetRawImageData()[0], 255);
    EXPECT_TRUE(Has(Printed([&] { target->ReadPixels(1, 0, 0, 8, 8, 0, 0, false, false); }),
                    "ReadPixels called on undefined image 1 (valid values are 0 - 0"));

    // Flip mirrors the written rectangle.
    Texture2D* column = Make(1, 2, kTexFormatARGB32);
    BeginPlainFrame();
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // The scissor limits the second clear to pixel (0, 1), giving a black pixel in row 0 and a red
    // one in row 1. It is switched off again before the reads.
    device.SetScissorRect(0, 1, 1, 1);
    device.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    device.DisableScissor();
    ASSERT_TRUE(column->ReadPixels(0, 0, 0, 1, 2, 0, 0, false, false));
    // In ARGB32 the red byte is the second of a pixel, so row 1 has it at 4 + 1. After the flipped
    // read it is found in row 0, at byte 1.
    EXPECT_EQ(column->GetRawImageData()[4 + 1], 255);
    ASSERT_TRUE(column->ReadPixels(0, 0, 0, 1, 2, 0, 0, true, false));
    EXPECT_EQ(column->GetRawImageData()[1], 255);
    EXPECT_EQ(column->GetRawImageData()[4 + 1], 0);
    device.EndFrame();
}

TEST_F(PixelAccessTest, EncodeToPNGPicksRGBOrRGBA)
{
    Texture2D* rgb565 = Make(2, 2, kTexFormatRGB565);
    std::memset(rgb565->GetRawImageData(), 0xFF, 8);
    std::vector<UInt8> png;
    ASSERT_TRUE(rgb565->EncodeToPNG(png));
    int width, height, colorType;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(DecodePNG(png, width, height, colorType, rgba));
    // Colour type 2 is RGB and 6 is RGBA; a format without alpha is written as RGB. White 565 red
    // widens to 31 << 3 = 0xF8.
    EXPECT_EQ(colorType, 2);
    EXPECT_EQ(rgba[0], 0xF8);

    Texture2D* alpha = Make(2, 1, kTexFormatAlpha8);
    alpha->GetRawImageData()[0] = 0x30;
    alpha->GetRawImageData()[1] = 0x90;
    // Emptied before reuse, so the decoder sees just the new encoding.
    png.clear();
    ASSERT_TRUE(alpha->EncodeToPNG(png));
    ASSERT_TRUE(DecodePNG(png, width, height, colorType, rgba));
    EXPECT_EQ(colorType, 6);
    // Alpha8 is encoded with black colour channels and the stored alpha, although a pixel read
    // from such an image gives white.
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 0x30, 0, 0, 0, 0x90}));

    // The PNG's first row is the picture's top: the image's last row.
    Texture2D* rows = Make(1, 2, kTexFormatRGB24);
    // Row 1 of a one-pixel-wide RGB24 image starts at byte 3, as rows have no padding. The decoded
    // picture must show it first.
    rows->GetRawImageData()[3] = 200;
    png.clear();
    ASSERT_TRUE(rows->EncodeToPNG(png));
    ASSERT_TRUE(DecodePNG(png, width, height, colorType, rgba));
    EXPECT_EQ(rgba[0], 200);
    EXPECT_EQ(rgba[4], 0);

    Texture2D* dxt = Make(4, 4, kTexFormatDXT1);
    // Block formats are refused, so a DXT texture has no PNG encoding here.
    EXPECT_FALSE(dxt->EncodeToPNG(png));
    EXPECT_TRUE(Has(console->Text(), "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8"));
}

TEST_F(PixelAccessTest, ResizeApplyAndCompress)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    EXPECT_TRUE(Has(Printed([&] { EXPECT_FALSE(texture->Resize(8, 8, kTexFormatDXT5, false)); }),
                    "Can't resize to a compressed texture format"));
    ASSERT_TRUE(texture->Resize(8, 2, kTexFormatRGB24, true));
    EXPECT_EQ(texture->GetDataWidth(), 8);
    // 8 x 2 shrinks to 4 x 1, 2 x 1 and 1 x 1, which makes four levels with the first.
    EXPECT_EQ(texture->GetMipmapCount(), 4);

    // Apply (false, true): uploaded, without CPU data, and reloads do nothing.
    texture->Apply(false, true);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    // Recording starts after Apply, so its own upload is not counted; an upload seen here could
    // come only from the reload.
    hooks->StartRecording();
    texture->ReloadToGfxDevice();
    hooks->StopRecording();
    EXPECT_EQ(hooks->Count("glTexImage2D"), 0);
    // Once the CPU copy is gone, resizing and compressing are refused too; Compress names the
    // texture in its message.
    EXPECT_TRUE(Has(Printed([&] { EXPECT_FALSE(texture->Resize(2, 2, kTexFormatRGB24, false)); }), "Texture is not readable."));
    texture->SetName("Gone");
    EXPECT_TRUE(Has(Printed([&] { texture->Compress(true); }), "Texture 'Gone' is not readable, Compress will not work."));
}
} // namespace
