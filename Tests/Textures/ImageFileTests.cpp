/*
 * Encodes small PNG and JPEG pictures in memory, loads them into textures and compares the raw
 * texel bytes, so the decoders are tested by the format, row order and channel order they leave
 * behind. Data that cannot be decoded still loads successfully and yields an 8 x 8 picture, which
 * one shared check recognises. Files store the top row first while texture row 0 is the bottom, so
 * the expected values swap the two ends. The last test runs the other way: it writes image views
 * as PNG data and files, then decodes or rereads them.
 */
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
class ImageFileTest : public TextureDrawTest
{
protected:
    // Success is expected even for undecodable bytes, because the placeholder counts as a loaded
    // picture; a test for bad data must look at the texture itself. With markNonReadable the
    // texture comes back without CPU data, so Texel cannot be used on it.
    Texture2D* Load(const std::vector<uint8_t>& bytes, bool markNonReadable = false)
    {
        Texture2D* texture = NewTexture<Texture2D>();
        EXPECT_TRUE(LoadMemoryBufferIntoTexture(*texture, bytes.data(), bytes.size(), 0, markNonReadable));
        return texture;
    }
    // Bytes of pixel (x, y) of level 0.
    static std::vector<uint8_t> Texel(const Texture2D& texture, int x, int y)
    {
        // Rows are taken as tightly packed, with no padding. In an 8-wide RGB24 texture, pixel (2,
        // 7) starts at byte (7 * 8 + 2) * 3 = 174. The bytes come back in the format's memory
        // order, so ARGB32 gives alpha first.
        const int bpp = GetBytesFromTextureFormat(texture.GetTextureFormat());
        const UInt8* p = texture.GetRawImageData() + (size_t(y) * size_t(texture.GetDataWidth()) + size_t(x)) * size_t(bpp);
        return std::vector<uint8_t>(p, p + bpp);
    }
    static void ExpectPlaceholder(const Texture2D& texture)
    {
        // A failed ASSERT leaves this helper but not the calling test; it keeps the texel reads
        // below from indexing a picture of another size.
        ASSERT_EQ(texture.GetTextureFormat(), kTexFormatRGB24);
        ASSERT_EQ(texture.GetDataWidth(), 8);
        ASSERT_EQ(texture.GetDataHeight(), 8);
        // Row 0 (bottom) "WWWRRWWW", row 7 "WWRRRRWW".
        EXPECT_EQ(Texel(texture, 3, 0), (std::vector<uint8_t>{255, 0, 0}));
        EXPECT_EQ(Texel(texture, 2, 0), (std::vector<uint8_t>{255, 255, 255}));
        EXPECT_EQ(Texel(texture, 2, 7), (std::vector<uint8_t>{255, 0, 0}));
        EXPECT_EQ(Texel(texture, 1, 7), (std::vector<uint8_t>{255, 255, 255}));
    }
};

// Top half (file order) red, bottom half blue, 8 x 16.
std::vector<uint8_t> TopRedBottomBlue(int components)
{
    // With three components a pixel is RGB; any other count writes one grey byte per pixel, 200
    // for the top half and 40 for the bottom.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            const bool top = y < 8;
            if (components == 3)
                pixels.insert(pixels.end(), {uint8_t(top ? 255 : 0), 0, uint8_t(top ? 0 : 255)});
            else
                pixels.push_back(top ? 200 : 40);
        }
    }
    return pixels;
}

TEST_F(ImageFileTest, UndecodableDataBecomesThePlaceholder)
{
    const std::vector<uint8_t> one = {0x42};
    Texture2D* texture = Load(one);
    ExpectPlaceholder(*texture);
    EXPECT_TRUE(texture->IsUploaded());

    // A CMYK JPEG is refused by the JPEG loader and is no PNG.
    std::vector<uint8_t> cmyk(8 * 8 * 4, 0x80);
    ExpectPlaceholder(*Load(EncodeJPEG(8, 8, 4, cmyk)));

    // A PNG cut short fails inside the library.
    PNGFixture fixture;
    fixture.width = 16;
    fixture.height = 16;
    fixture.pixels.assign(16 * 16 * 3, 0x33);
    std::vector<uint8_t> png = EncodePNG(fixture);
    // Half the file still holds the PNG signature, so the data is recognised as PNG and the error
    // comes later, during decoding.
    png.resize(png.size() / 2);
    ExpectPlaceholder(*Load(png));

    // A size the texture refuses stops the decoder.
    fixture.width = 10001;
    fixture.height = 1;
    fixture.pixels.assign(10001 * 3, 0);
    // The search below starts at this length, so a message printed by an earlier load cannot
    // satisfy it.
    const size_t before = console->Text().size();
    ExpectPlaceholder(*Load(EncodePNG(fixture)));
    EXPECT_NE(console->Text().find("Texture has out of range widht / height", before), std::string::npos);
    std::vector<uint8_t> wide(10001 * 3, 0);
    ExpectPlaceholder(*Load(EncodeJPEG(10001, 1, 3, wide)));
}

TEST_F(ImageFileTest, JPEGsLoadAsRGB24WithTheFileTopRowOnTop)
{
    Texture2D* colour = Load(EncodeJPEG(8, 16, 3, TopRedBottomBlue(3)));
    ASSERT_EQ(colour->GetTextureFormat(), kTexFormatRGB24);
    ASSERT_EQ(colour->GetDataHeight(), 16);
    // JPEG is lossy, so the colours are checked by bounds. File row 0 is texture row 15, hence red
    // at y = 15 and blue at y = 0.
    EXPECT_GT(Texel(*colour, 4, 15)[0], 240);
    EXPECT_LT(Texel(*colour, 4, 15)[2], 20);
    EXPECT_GT(Texel(*colour, 4, 0)[2], 240);

    Texture2D* grey = Load(EncodeJPEG(8, 16, 1, TopRedBottomBlue(1)));
    ASSERT_EQ(grey->GetTextureFormat(), kTexFormatRGB24);
    // Row 14 is file row 1, inside the 200 half. The single grey sample has to be copied into all
    // three channels.
    const auto texel = Texel(*grey, 3, 14);
    EXPECT_NEAR(texel[0], 200, 2);
    EXPECT_EQ(texel[0], texel[1]);
    EXPECT_EQ(texel[1], texel[2]);

    // A truncated file ends as if complete: the rows it holds are there.
    // Noise in green and blue keeps the scan much larger than the file's tables.
    std::vector<uint8_t> rows(64 * 64 * 3);
    // A fixed seed gives the same picture in each run. The bytes come from the upper bits because
    // the low bits of such a generator repeat after short periods.
    unsigned noise = 1;
    for (size_t i = 0; i < rows.size(); i += 3)
    {
        noise = noise * 1103515245u + 12345u;
        rows[i] = 250;
        rows[i + 1] = uint8_t(noise >> 16);
        rows[i + 2] = uint8_t(noise >> 24);
    }
    std::vector<uint8_t> truncated = EncodeJPEG(64, 64, 3, rows, 90);
    // The cut loses the end of the scan, which holds the lower file rows. The check therefore
    // reads row 63, the file's top row, where the constant red of 250 must survive.
    truncated.resize(truncated.size() * 2 / 3);
    Texture2D* cut = Load(truncated);
    ASSERT_EQ(cut->GetTextureFormat(), kTexFormatRGB24);
    ASSERT_EQ(cut->GetDataWidth(), 64);
    EXPECT_GT(Texel(*cut, 10, 63)[0], 200);
}

TEST_F(ImageFileTest, PNGsLoadAsARGB32ForEveryColourType)
{
    // Palette with tRNS: the palette's alpha.
    PNGFixture palette;
    palette.width = 2;
    palette.height = 1;
    palette.colorType = 3;
    palette.palette = {255, 0, 0, 0, 0, 255};
    palette.transparency = {0x40, 0xFF};
    // Index 0 is red with alpha 0x40 and index 1 is blue with alpha 0xFF; the texels below list
    // alpha first.
    palette.pixels = {0, 1};
    Texture2D* texture = Load(EncodePNG(palette));
    ASSERT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(Texel(*texture, 0, 0), (std::vector<uint8_t>{0x40, 255, 0, 0}));
    EXPECT_EQ(Texel(*texture, 1, 0), (std::vector<uint8_t>{0xFF, 0, 0, 255}));

    // 16-bit RGB: 8-bit channels, opaque.
    PNGFixture deep;
    deep.width = 1;
    deep.height = 1;
    deep.bitDepth = 16;
    // PNG stores 16-bit samples high byte first, and the high byte alone is kept: 0x1234 becomes
    // 0x12 and 0x00FF becomes 0x00, where scaling with rounding would give 0x01.
    deep.pixels = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF};
    EXPECT_EQ(Texel(*Load(EncodePNG(deep)), 0, 0), (std::vector<uint8_t>{255, 0x12, 0xAB, 0x00}));

    // Greyscale with alpha, 2-bit greyscale.
    PNGFixture greyAlpha;
    greyAlpha.width = 1;
    greyAlpha.height = 1;
    greyAlpha.colorType = 4;
    greyAlpha.pixels = {0x70, 0x20};
    EXPECT_EQ(Texel(*Load(EncodePNG(greyAlpha)), 0, 0), (std::vector<uint8_t>{0x20, 0x70, 0x70, 0x70}));
    PNGFixture twoBit;
    twoBit.width = 4;
    twoBit.height = 1;
    twoBit.colorType = 0;
    twoBit.bitDepth = 2;
    // 0x1B is 00 01 10 11 in binary, so the four pixels hold 0 to 3. Widening to 8 bits multiplies
    // by 0x55: 1 gives 0x55 and 3 gives 0xFF.
    twoBit.pixels = {0x1B};
    Texture2D* grey = Load(EncodePNG(twoBit));
    EXPECT_EQ(Texel(*grey, 1, 0), (std::vector<uint8_t>{255, 0x55, 0x55, 0x55}));
    EXPECT_EQ(Texel(*grey, 3, 0), (std::vector<uint8_t>{255, 255, 255, 255}));

    // A gAMA of 0.5 with the screen gamma 2.0 corrects by the power 1: unchanged.
    PNGFixture gamma;
    gamma.width = 1;
    gamma.height = 1;
    gamma.pixels = {100, 150, 30};
    gamma.gamma = 0.5;
    EXPECT_EQ(Texel(*Load(EncodePNG(gamma)), 0, 0), (std::vector<uint8_t>{255, 100, 150, 30}));
    gamma.gamma = 0.0;
    EXPECT_EQ(Texel(*Load(EncodePNG(gamma)), 0, 0), (std::vector<uint8_t>{255, 100, 150, 30}));
    // Another gamma is corrected.
    gamma.gamma = 1.0;
    // The exponent is now 1 / (1.0 * 2.0) = 0.5, which lifts 100 to about 160. A difference is
    // enough here, so the test does not depend on the rounding of the correction.
    EXPECT_NE(Texel(*Load(EncodePNG(gamma)), 0, 0), (std::vector<uint8_t>{255, 100, 150, 30}));
}

TEST_F(ImageFileTest, PNGRowsInterlacingAndReuse)
{
    PNGFixture fixture;
    fixture.width = 8;
    fixture.height = 16;
    fixture.pixels = TopRedBottomBlue(3);
    const std::vector<uint8_t> bytes = EncodePNG(fixture);
    Texture2D* texture = Load(bytes);
    EXPECT_EQ(Texel(*texture, 0, 15), (std::vector<uint8_t>{255, 255, 0, 0}));
    EXPECT_EQ(Texel(*texture, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    fixture.interlaced = true;
    Texture2D* interlaced = Load(EncodePNG(fixture));
    // An 8 x 16 picture has pixels in all seven interlace passes, so comparing the full 512 bytes
    // covers the placing of each pass.
    EXPECT_EQ(std::vector<uint8_t>(interlaced->GetRawImageData(), interlaced->GetRawImageData() + 8 * 16 * 4),
              std::vector<uint8_t>(texture->GetRawImageData(), texture->GetRawImageData() + 8 * 16 * 4));

    // The same size and format again keeps the image data: no re-initialisation.
    const UInt8* data = texture->GetRawImageData();
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(*texture, bytes.data(), bytes.size(), 0, false));
    EXPECT_EQ(texture->GetRawImageData(), data);

    // Marked non-readable: the CPU copy goes with the upload, for good.
    Texture2D* dropped = Load(bytes, true);
    EXPECT_FALSE(dropped->IsReadable());
    EXPECT_TRUE(dropped->IsUnreloadable());
    EXPECT_EQ(dropped->GetRawImageData(), nullptr);
    dropped->SetFilterMode(kTexFilterNearest);
    // With no CPU copy left, the picture can be checked only by drawing it. The drawn pixel is in
    // RGBA order, and y = 60 falls in the upper, red half.
    EXPECT_EQ(PixelOf(DrawTexture(*dropped), 10, 60), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST(ImageFileEncoding, PNGFilesOfViews)
{
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    ImageReference view(2, 1, 8, kTexFormatRGBA32, pixels.data());
    // The byte already in the vector shows that the conversion appends: it must survive, and the
    // PNG starts at index 1.
    std::vector<uint8_t> bytes = {0xAA};
    ASSERT_TRUE(ConvertImageToPNGFile(view, bytes));
    EXPECT_EQ(bytes[0], 0xAA);
    const std::vector<uint8_t> file(bytes.begin() + 1, bytes.end());
    int width, height, colorType;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(DecodePNG(file, width, height, colorType, rgba));
    EXPECT_EQ(colorType, 6);
    EXPECT_EQ(rgba, pixels);
    EXPECT_FALSE(ConvertImageToPNGFile(ImageReference(2, 1, 8, kTexFormatDXT1, pixels.data()), bytes));

    char path[] = "/tmp/ilvar_png_XXXXXX";
    // mkstemp creates the file and overwrites the X characters in place, so the path has to be a
    // writable array. The descriptor is closed because the writer opens the file by its path.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(WriteImageToPNGFile(view, path));
    EXPECT_EQ(size_t(GetFileLength(path)), file.size());
    EXPECT_FALSE(WriteImageToPNGFile(view, "/nonexistent/folder/shot.png"));

    // A disk too full for a larger picture: the write fails and the file keeps the first whole.
    std::vector<uint8_t> noise(64 * 64 * 4);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 7919 >> 3);
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. While it
    // is ignored, the write fails with an error that the writer can report.
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = before;
    // Lowering the soft limit alone lets the process raise it again afterwards. The 16 spare bytes
    // leave room for the first picture but not for the noise.
    full.rlim_cur = rlim_t(file.size() + 16);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    // The result is stored and checked later, so the limit and the signal handler are restored
    // before an assertion can print or leave the test.
    const bool written = WriteImageToPNGFile(ImageReference(64, 64, 256, kTexFormatRGBA32, noise.data()), path);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    std::string kept;
    ASSERT_TRUE(ReadStringFromFile(&kept, path));
    // A writer that emptied the target before writing would lose the first picture here, so the
    // old file is compared byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end()), file);
    std::remove(path);
}
} // namespace
