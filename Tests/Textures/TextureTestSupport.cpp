/*
 * Draws a texture over a small viewport and reads the frame back, and encodes and decodes image
 * files in memory. A draw takes the device texture through a property sheet and a single combiner
 * stage onto a quad, then returns the frame as RGBA bytes from which PixelOf picks one pixel. The
 * sheet, stage and combiners belong to the fixture and are reused by the draws of one test. The
 * codec functions keep nothing between calls; each one creates and destroys its own library
 * structures.
 */
#include "Tests/Textures/TextureTestSupport.h"

#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Texture.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

void TextureDrawTest::SetUp()
{
    GLES20DrawTest::SetUp();
    // A skip raised in the base set-up does not end this function, so it is checked here. TearDown
    // makes the same check, because nothing was set up to undo.
    if (!IsSkipped())
        EnsureTextureClasses();
}

void TextureDrawTest::TearDown()
{
    if (!IsSkipped())
    {
        // The order matters: the shaders are taken off the device first, then the combiners are
        // deleted, then the textures, all before the base class tears down.
        Device().SetShaders(nullptr, nullptr);
        if (combiners != nullptr)
            Device().DeleteTextureCombiners(combiners);
        combiners = nullptr;
        for (Object* object : made)
            DestroySingleObject(object);
        made.clear();
    }
    GLES20DrawTest::TearDown();
}

std::vector<uint8_t> TextureDrawTest::DrawTexture(Texture& texture)
{
    return DrawDeviceTexture(texture.GetTextureID(), texture.GetDimension());
}

std::vector<uint8_t> TextureDrawTest::DrawDeviceTexture(TextureID texture, int dimension)
{
    GfxDeviceGLES20& device = Device();
    BeginPlainFrame();
    // The stage finds its texture by property name, so the sheet and the stage must name the same
    // one. Replacing the entry on each draw lets the combiners, made once, serve later textures.
    sheet.GetOrCreateTexEnv(FastPropertyName("_MainTex")).texEnv->SetTexture(texture, dimension, nullptr, nullptr);
    stage.texName = FastPropertyName("_MainTex");
    // The texture times the (white) vertex colour, for colour and alpha.
    stage.combColor = 0x01010103;
    stage.combAlpha = 0x01010103;
    if (combiners == nullptr)
        combiners = device.CreateTextureCombiners(1, &stage, &sheet, false, false);
    device.SetShaders(nullptr, &sheet);
    device.SetTextureCombiners(combiners, &sheet);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    DrawQuad(-0.5f);
    // The frame is read before EndFrame, while what was drawn is still in the buffer.
    std::vector<uint8_t> frame = ReadFrame();
    device.EndFrame();
    return frame;
}

std::vector<uint8_t> TextureDrawTest::ReadFrame()
{
    std::vector<uint8_t> frame(64 * 64 * 4);
    gGL.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    return frame;
}

std::vector<uint8_t> TextureDrawTest::PixelOf(const std::vector<uint8_t>& frame, int x, int y)
{
    // Pixel (9, 9) starts at (9 * 64 + 9) * 4 = 2340. The coordinates are not checked and must lie
    // from 0 to 63.
    const size_t at = (size_t(y) * 64 + size_t(x)) * 4;
    return std::vector<uint8_t>(frame.begin() + at, frame.begin() + at + 4);
}

namespace
{
// libpng delivers its output in pieces, and the pointer given to png_set_write_fn comes back here
// as the vector to extend.
void AppendPNG(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Without a flush function of its own, libpng would use its default, which treats the I/O pointer
// as a FILE.
void NoFlush(png_structp) {}

int BytesPerPixel(const PNGFixture& f)
{
    // Grey and palette images count as one sample. RGBA with 16 bits gives 4 * 2 = 8, while depths
    // below 8 are counted as a whole byte, so EncodePNG works those rows out itself.
    const int samples = f.colorType == PNG_COLOR_TYPE_RGB ? 3 : f.colorType == PNG_COLOR_TYPE_RGBA ? 4 : f.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    return samples * (f.bitDepth == 16 ? 2 : 1);
}

struct PNGReader
{
    const std::vector<uint8_t>* bytes;
    size_t at;
};

void ReadPNG(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<PNGReader*>(png_get_io_ptr(png));
    // libpng expects exactly the length it asked for. png_error does not return but jumps back to
    // the setjmp in DecodePNG, so the copy is not reached on short input.
    if (reader->at + length > reader->bytes->size())
        png_error(png, "short");
    std::memcpy(out, reader->bytes->data() + reader->at, length);
    reader->at += length;
}
} // namespace

std::vector<uint8_t> EncodePNG(const PNGFixture& f)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng jumps back to here, and the caller gets an empty vector.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPNG, NoFlush);
    png_set_IHDR(png, info, png_uint_32(f.width), png_uint_32(f.height), f.bitDepth, f.colorType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(f.palette.data()), int(f.palette.size() / 3));
    if (!f.transparency.empty())
        png_set_tRNS(png, info, f.transparency.data(), int(f.transparency.size()), nullptr);
    if (f.gamma > 0.0)
        png_set_gAMA(png, info, f.gamma);
    png_write_info(png, info);
    // Below 8 bits pixels are packed and each row is rounded up to a whole byte: 5 pixels of 2
    // bits are 10 bits, so 2 bytes.
    const size_t rowBytes = f.bitDepth < 8 ? (size_t(f.width) * size_t(f.bitDepth) + 7) / 8 : size_t(f.width) * size_t(BytesPerPixel(f));
    std::vector<png_bytep> rows(static_cast<size_t>(f.height));
    for (int y = 0; y < f.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(f.pixels.data() + size_t(y) * rowBytes);
    // Takes all rows at once because libpng goes over them several times when the image is
    // interlaced.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool DecodePNG(const std::vector<uint8_t>& bytes, int& width, int& height, int& colorType, std::vector<uint8_t>& rgba)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    PNGReader reader = {&bytes, 0};
    png_set_read_fn(png, &reader, ReadPNG);
    png_read_info(png, info);
    width = int(png_get_image_width(png, info));
    height = int(png_get_image_height(png, info));
    // Read before the transforms are set, so it is the file's own colour type and not that of the
    // RGBA output.
    colorType = png_get_color_type(png, info);
    // Together these bring each colour type to 4 bytes per pixel, which the row pointers below
    // rely on. Palettes, low depths and tRNS are expanded, 16-bit samples are cut to 8, grey
    // becomes RGB, and 0xFF is added where there is no alpha. They take effect in
    // png_read_update_info, so they must come before it.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    rgba.assign(size_t(width) * size_t(height) * 4, 0);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = rgba.data() + size_t(y) * size_t(width) * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::vector<uint8_t> EncodeJPEG(int width, int height, int components, const std::vector<uint8_t>& pixels, int quality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard handler ends the process on a fatal error, so this function has no failure
    // result.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on in_color_space, so it is set first; the quality comes after, or the
    // defaults would replace it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(info.next_scanline) * size_t(width) * size_t(components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer and its size are final only after jpeg_finish_compress. Destroying the compressor
    // does not release the buffer, so it is copied and then freed here.
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}
