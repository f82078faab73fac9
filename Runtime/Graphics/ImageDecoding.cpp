/*
 * Turns JPEG and PNG bytes into texture or image pixels and encodes images back to PNG and JPEG.
 * LoadMemoryBufferIntoTexture tries the JPEG decoder, then the PNG decoder, then draws a
 * placeholder; each decoder sizes the texture first and then writes into its level 0 or into an
 * RGBA32 scratch buffer that the caller frees. The photo functions work on Image objects instead:
 * decode, scale, then encode again. Files store the top row first while images here keep the
 * bottom row first, so the row order is reversed in both directions. Library errors leave through
 * longjmp, so objects with destructors are kept in the callers of the functions that call setjmp.
 */
#include "Runtime/Graphics/ImageDecoding.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/File.h"

#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>

// libjpeg's header needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace
{
// The question mark shown when neither decoder takes the data: 8 x 8 RGB24, row 0 (the bottom
// row) first; W white, R red.
const char* const kPlaceholderRows[8] = {
    "WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW", "WWWWRRWW", "WRRWWRRW", "WRRWWRRW", "WWRRRRWW",
};

// Writes 8 x 8 x 3 = 192 bytes without row padding, so the buffer must belong to an 8 x 8 RGB24
// level.
void FillPlaceholder(uint8_t* pixels)
{
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x, pixels += 3)
        {
            const bool red = kPlaceholderRows[y][x] == 'R';
            pixels[0] = 255;
            pixels[1] = red ? 0 : 255;
            pixels[2] = red ? 0 : 255;
        }
    }
}

// A range test: it accepts each format value from the DXT1 constant to the DXT5 constant.
bool IsDXTFormat(int format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

// An RGBA32 buffer for the image (and its mip chain) that the compression path decodes into; every
// size is checked for overflow.
uint8_t* AllocateCompressionScratch(uint32_t width, uint32_t height, bool mipMaps)
{
    if (width > 0xFFFFFFFCu || height > 0xFFFFFFFCu)
        return nullptr;
    uint64_t total = 0;
    for (;;)
    {
        // With both sides 0x80000000 the product is 2^64 and wraps to 0. Dividing back then gives
        // 0 instead of the width, so the size is refused. A height of 0 divides by 1 to avoid a
        // division by zero.
        const uint64_t level = uint64_t(width) * uint64_t(height) * 4;
        if (level / 4 / (height == 0 ? 1 : height) != width)
            return nullptr;
        // Tested after each level, so an oversized chain stops early. An 8 x 2 image with mips
        // adds 64 + 16 + 8 + 4 = 92 bytes.
        total += level;
        if (total > kMaxAllocationSize)
            return nullptr;
        if (!mipMaps || (width == 1 && height == 1))
            break;
        // Each side halves but stays at 1 or more, so a long thin image still reaches 1 x 1, where
        // the loop ends.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    // Running out of memory gives null here, which TargetView reports as a failed load.
    return static_cast<uint8_t*>(MallocAlignedWithLabel(size_t(total), 16, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
}

// The view the decoders write: the texture's own level 0, or the scratch buffer when compressing.
bool TargetView(Texture2D& texture, bool compress, int width, int height, uint8_t** scratch, ImageReference& view)
{
    // The scratch buffer goes to the caller through the pointer even when this function then
    // fails, so the caller frees it on both outcomes.
    if (compress)
    {
        *scratch = AllocateCompressionScratch(uint32_t(width), uint32_t(height), texture.HasMipMap());
        if (*scratch == nullptr)
            return false;
        view = ImageReference(width, height, width * 4, kTexFormatRGBA32, *scratch);
        return view.IsValidImage();
    }
    // This view points into the texture's own storage. It must be taken after PrepareTexture,
    // which may initialise the texture again.
    return texture.GetImageReference(&view, 0, 0);
}

// Re-initialises the texture when the size or the format differs from the target.
bool PrepareTexture(Texture2D& texture, int width, int height, int format)
{
    // A texture that already matches is reused and its old pixels are overwritten. Matching shape
    // is not enough: without raw data there is nothing to decode into.
    if (width == texture.GetDataWidth() && height == texture.GetDataHeight() && texture.GetTextureFormat() == format &&
        texture.GetRawImageData() != nullptr)
        return true;
    // The texture keeps its choice of having mips or not; only size and format change.
    return texture.InitTexture(width, height, format, texture.HasMipMap() ? Texture2D::kMipmapMask : 0, 1);
}

// ---- JPEG ----

struct JPEGErrorManager
{
    // Must stay the first member: the library only knows the address of this part, and
    // JPEGErrorExit casts it back to the whole record.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// The library prints its message, then the decoder unwinds to its saved context.
void JPEGErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    // The library requires that its error exit never returns. The value 1 makes the decoder's
    // setjmp test true, which runs its cleanup branch.
    longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->jump, 1);
}

// The source record followed by the two bytes of a fake end-of-image marker.
struct JPEGMemorySource
{
    // First member for the same reason as in JPEGErrorManager: info->src is cast back to the whole
    // record.
    jpeg_source_mgr manager;
    JOCTET endOfImage[2];
};

// Nothing to start: SetupJPEGMemorySource has already set the read position and the byte count.
void JPEGInitSource(j_decompress_ptr) {}
// Nothing to release: the bytes belong to the caller, and the source record lives in the library's
// pool.
void JPEGTermSource(j_decompress_ptr) {}

// Out of data: a truncated file ends as if complete.
boolean JPEGFillInputBuffer(j_decompress_ptr info)
{
    // The whole file is handed over at once, so a call here means the data has run out. Returning
    // TRUE tells the library to go on instead of suspending. Empty input also fails cleanly this
    // way: the end marker is not the start marker a JPEG must open with, so the header read raises
    // an error.
    JPEGMemorySource* source = reinterpret_cast<JPEGMemorySource*>(info->src);
    WARNMS(info, JWRN_JPEG_EOF);
    source->endOfImage[0] = 0xFF;
    source->endOfImage[1] = JPEG_EOI;
    source->manager.next_input_byte = source->endOfImage;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
}

// Moves the read position past data the decoder does not want, such as unknown markers. A count of
// zero or less does nothing.
void JPEGSkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    if (size_t(count) > source->bytes_in_buffer)
    {
        // A skip past the data lands in the end-of-image marker after one refill, where repeated
        // two-byte refills would have put it (a huge skip would otherwise refill for a long time).
        long rest = count - long(source->bytes_in_buffer);
        // The refill leaves two marker bytes. With 2 bytes buffered and a skip of 7, the rest is 5
        // and (5 - 1) % 2 + 1 = 1, so one marker byte is skipped and one remains. A rest of 4
        // gives 2 and empties the buffer, and the next read refills it.
        JPEGFillInputBuffer(info);
        rest = (rest - 1) % 2 + 1;
        count = rest;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

// Call it after jpeg_create_decompress, which sets up the memory manager used here. The data is
// not copied and must outlive the decode.
void SetupJPEGMemorySource(j_decompress_ptr info, const uint8_t* data, size_t size)
{
    // The permanent pool keeps the record until jpeg_destroy_decompress, so it needs no cleanup of
    // its own.
    if (info->src == nullptr)
        info->src = static_cast<jpeg_source_mgr*>((*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT,
                                                                              sizeof(JPEGMemorySource)));
    jpeg_source_mgr* source = info->src;
    source->init_source = JPEGInitSource;
    source->fill_input_buffer = JPEGFillInputBuffer;
    source->skip_input_data = JPEGSkipInputData;
    // The library's standard recovery for damaged restart markers; it works with any source that
    // can read and skip.
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = JPEGTermSource;
    source->next_input_byte = data;
    source->bytes_in_buffer = size;
}

// The working memory of one decode (progressive files keep the whole image's coefficients).
const long kJPEGMemoryLimit = 512L * 1024 * 1024;

// ---- PNG ----

struct PNGMemoryFile
{
    // A read cursor over bytes the caller owns; next and remaining move together.
    const uint8_t* next;
    size_t remaining;
};

// The library asks for exact amounts. What is left is copied first, and a shortfall then raises an
// error, which does not return here.
void PNGReadFromMemory(png_structp png, png_bytep out, png_size_t requested)
{
    PNGMemoryFile* file = static_cast<PNGMemoryFile*>(png_get_io_ptr(png));
    const size_t copied = requested < file->remaining ? requested : file->remaining;
    std::memcpy(out, file->next, copied);
    file->next += copied;
    file->remaining -= copied;
    // A short read fails the load, as the library's own file reader does.
    if (copied < requested)
        png_error(png, "Read Error");
}

// Replaces the library's default handler, which prints warnings. Errors keep the default handler,
// which jumps to the setjmp point.
void PNGIgnoreWarning(png_structp, png_const_charp) {}

// Appends after whatever the vector already holds, so an encoded file can follow earlier content.
void PNGAppendToArray(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<uint8_t>* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// Nothing is buffered between the library and the vector, so there is nothing to flush.
void PNGFlush(png_structp) {}

// Tallest image whose row pointers the decoder makes.
const png_uint_32 kMaxPNGHeight = 0x3FFFFFFF;
} // namespace

// Clears the caller's pointer too, so a second call on the same variable does nothing.
void FreeImageScratch(uint8_t*& scratch)
{
    if (scratch != nullptr)
        FreeWithLabel(scratch, kMemTexture);
    scratch = nullptr;
}

// Decodes line by line through a library-owned scanline into the target view. On false the texture
// may already have been initialised again, and a scratch buffer may be left for the caller to
// free.
bool LoadJPEGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, uint8_t** scratch)
{
    jpeg_decompress_struct info;
    JPEGErrorManager error;
    // Zeroed so that the cleanup branch finds no memory manager to destroy if an error comes
    // before one exists.
    std::memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JPEGErrorExit;
    // Returns 0 the first time. A later library error in this function comes back here with 1, so
    // the calls below need no checks of their own.
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // Must follow the create call, which builds the memory manager that holds this limit.
    info.mem->max_memory_to_use = kJPEGMemoryLimit;
    SetupJPEGMemorySource(&info, data, size);
    // TRUE makes a file with tables but no picture an error, which takes the branch above.
    jpeg_read_header(&info, TRUE);

    // JPEG has no alpha, so the formats chosen are ones for opaque pictures.
    const int targetFormat = compress ? kTexFormatDXT1 : kTexFormatRGB24;
    // Sides the texture refuses are refused before the library allocates for them.
    if (info.image_width > JDIMENSION(Texture2D::kMaxTextureSide) || info.image_height > JDIMENSION(Texture2D::kMaxTextureSide))
    {
        texture.InitTexture(int(info.image_width), int(info.image_height), targetFormat, 0, 1);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);

    // Computed in 64 bits because the row allocation takes a 32-bit width. Only grey and
    // three-channel output is handled; a four-channel CMYK file is refused here and the caller
    // goes on to try PNG.
    const uint64_t stride = uint64_t(info.output_width) * uint64_t(info.output_components);
    if (stride > 0xFFFFFFFFu || (info.output_components != 1 && info.output_components != 3))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Held in the image pool, so finishing or destroying the decoder releases it.
    JSAMPARRAY scanline = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, JDIMENSION(stride), 1);

    const int width = int(info.image_width);
    const int height = int(info.image_height);
    ImageReference view;
    // The order matters: the view is taken from the texture only after it has its final size and
    // format.
    if (!PrepareTexture(texture, width, height, targetFormat) || !TargetView(texture, compress, width, height, scratch, view) || height == 0)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const int grey = info.output_components == 1;
    // 3 when writing the RGB24 texture, 4 when writing the RGBA32 scratch buffer.
    const int bytesPerPixel = GetBytesFromTextureFormat(view.GetFormat());
    const int columns = int(info.output_width) < view.GetWidth() ? int(info.output_width) : view.GetWidth();
    while (info.output_scanline < info.output_height)
    {
        const int k = int(info.output_scanline);
        jpeg_read_scanlines(&info, scanline, 1);
        // The file's top row becomes the image's last row; rows beyond the view are dropped.
        if (k >= view.GetHeight())
            continue;
        uint8_t* out = view.GetRowPtr(view.GetHeight() - 1 - k);
        const JSAMPLE* in = scanline[0];
        for (int x = 0; x < columns; ++x, out += bytesPerPixel)
        {
            // A grey sample is repeated in all three channels. For x = 2 a grey line reads sample
            // 2 three times, a colour line samples 6, 7 and 8.
            out[0] = in[grey ? x : 3 * x];
            out[1] = in[grey ? x : 3 * x + 1];
            out[2] = in[grey ? x : 3 * x + 2];
            if (bytesPerPixel == 4)
                out[3] = 255;
        }
    }
    // The library treats finishing with lines unread as an error, which is why the loop also reads
    // the lines it drops.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Has libpng convert each kind of PNG to four 8-bit channels and write straight into the view's
// rows. On false a scratch buffer may be left for the caller, as in the JPEG loader.
bool LoadPNGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, uint8_t** scratch)
{
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PNGIgnoreWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // Volatile because it is assigned after setjmp; otherwise its value would be indeterminate in
    // the cleanup branch. While still null, freeing it does nothing.
    png_bytep* volatile rows = nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        std::free(rows);
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        return false;
    }
    // The library keeps only a pointer to this record, so it must live as long as the reading
    // does. Reading starts at byte 0 again, signature included.
    PNGMemoryFile file = {data, size};
    png_set_read_fn(png, &file, PNGReadFromMemory);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);

    // From here to png_read_update_info the conversions are only requested. Together they reduce
    // 16-bit samples to 8, spread packed pixels to one per byte, and turn palette and grey into
    // RGB and a transparency chunk into alpha.
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // The library delivers alpha last; the ARGB32 texture wants it first.
    if (!compress)
        png_set_swap_alpha(png);
    // Applies only to pixels without alpha: with the ARGB32 target, an opaque 10, 20, 30 is stored
    // as 255, 10, 20, 30.
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    double fileGamma = 0.0;
    // Only files that state a gamma are corrected, for a display gamma of 2.0. A file value of 0.5
    // leaves the samples as they are, since 2.0 x 0.5 = 1.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    // Gives 7 for an interlaced file and 1 otherwise, and must be requested before the update call
    // below.
    const int passes = png_set_interlace_handling(png);
    // Makes png_get_rowbytes report the converted row size, which the next check relies on.
    png_read_update_info(png, info);

    const int targetFormat = compress ? kTexFormatDXT5 : kTexFormatARGB32;
    ImageReference view;
    // The height is tested first, before it is cast to int. The library writes whole rows without
    // clipping, so the row must be exactly width x 4 bytes and the view exactly the picture's
    // size.
    if (height > kMaxPNGHeight || !PrepareTexture(texture, int(width), int(height), targetFormat) ||
        !TargetView(texture, compress, int(width), int(height), scratch, view) || png_get_rowbytes(png, info) != size_t(width) * 4 ||
        view.GetWidth() != int(width) || view.GetHeight() != int(height))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // With 4-byte pointers the greatest height needs 0xFFFFFFFC bytes, which still fits a 32-bit
    // size.
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (rows == nullptr)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // The file's first row is the picture's top: the image's last row.
    for (png_uint_32 i = 0; i < height; ++i)
        rows[i] = view.GetRowPtr(int(height - 1 - i));
    // Each pass is given the same rows, because an interlaced pass adds its pixels to those of the
    // earlier ones.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, rows, nullptr, height);
    // Reads the chunks after the pixels, so a file cut off there still fails, and the cleanup
    // branch frees the row table.
    png_read_end(png, info);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// A true result does not prove that the data was decoded: the placeholder also ends in true. The
// texture is uploaded only when its final format is not a DXT one.
bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, int compressionRequest, bool markNonReadable)
{
    // Compression needs both the request and support for it; otherwise the decoders write straight
    // into the texture.
    const bool compress = compressionRequest != 0 && gGraphicsCaps.canCompressImages;
    uint8_t* scratch = nullptr;
    if (!LoadJPEGIntoTexture(texture, data, size, compress, &scratch))
    {
        // The PNG loader stores its own scratch buffer in the same variable, so one left by the
        // JPEG attempt must go first.
        FreeImageScratch(scratch);
        if (!LoadPNGIntoTexture(texture, data, size, compress, &scratch))
        {
            FreeImageScratch(scratch);
            if (texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1))
                FillPlaceholder(texture.GetRawImageData());
        }
    }
    // No compressor runs here: a texture initialised for compressed data keeps undefined contents.
    if (IsDXTFormat(texture.GetTextureFormat()))
    {
        FreeImageScratch(scratch);
        return false;
    }
    FreeImageScratch(scratch);
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    texture.UpdateImageData();
    return true;
}

namespace
{
// The encoder proper: only plain pointers live in this frame, so that libpng may unwind it.
bool EncodePNG(const Image& pixels, std::vector<uint8_t>& bytes)
{
    // The null handlers select the library's defaults; its error handler jumps to the setjmp
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    bytes.reserve(bytes.size() + 4096);
    png_set_write_fn(png, &bytes, PNGAppendToArray, PNGFlush);
    // The lowest compression level that still compresses: quicker encoding for a larger file, with
    // the same pixels.
    png_set_compression_level(png, 1);
    const bool rgb = pixels.GetFormat() == kTexFormatRGB24;
    png_set_IHDR(png, info, png_uint_32(pixels.GetWidth()), png_uint_32(pixels.GetHeight()), 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Walks from the last row down to row 0, since PNG stores the top row first.
    for (int y = pixels.GetHeight() - 1; y >= 0; --y)
        png_write_row(png, pixels.GetRowPtr(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

// Appends to the vector and keeps what was there. After a failed encode the vector may hold part
// of a file.
bool ConvertImageToPNGFile(const ImageReference& image, std::vector<uint8_t>& bytes)
{
    if (!image.IsValidImage())
        return false;
    // RGB24 and RGB565 carry no alpha and are written as RGB; other formats are written as RGBA.
    const int format = image.GetFormat() == kTexFormatRGB24 || image.GetFormat() == kTexFormatRGB565 ? kTexFormatRGB24 : kTexFormatRGBA32;
    // Owned by this frame and not by EncodePNG, so a library jump there does not skip its
    // destructor.
    Image pixels(image.GetWidth(), image.GetHeight(), format);
    if (!pixels.IsValidImage())
        return false;
    pixels.BlitImage(image, kBlitCopy);
    const size_t before = bytes.size();
    return EncodePNG(pixels, bytes) && bytes.size() > before;
}

bool WriteImageToPNGFile(const ImageReference& image, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ConvertImageToPNGFile(image, bytes))
        return false;
    // Through a file beside it: a write that fails (a full disk) leaves the picture it would have
    // replaced whole, not half a new one.
    return ReplaceFileWithBytes(bytes.data(), bytes.size(), path);
}

namespace
{
// The largest side the photo tools decode or make (the largest texture side too).
const int kMaxPhotoSide = 8192;

// Only plain pointers and the library's structs in this frame: libjpeg may unwind it.
bool EncodeJPEG(const Image& pixels, int quality, std::vector<uint8_t>& bytes)
{
    jpeg_compress_struct info;
    JPEGErrorManager error;
    std::memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JPEGErrorExit;
    // The library grows the buffer through these addresses, so they stay in memory across a jump.
    unsigned char* buffer = nullptr;
    // A null buffer with size 0 makes the library allocate one itself, which this function must
    // free on both paths.
    unsigned long size = 0;
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(pixels.GetWidth());
    info.image_height = JDIMENSION(pixels.GetHeight());
    // The components and the colour space must be set before jpeg_set_defaults, which derives the
    // other settings from the colour space.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Out-of-range values are clamped: -5 becomes 0 and 150 becomes 100. TRUE keeps the
    // quantisation tables within the baseline limits.
    jpeg_set_quality(&info, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The picture's top row (the image's last) first.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = pixels.GetRowPtr(pixels.GetHeight() - 1 - int(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // The buffer and size are final only after this call, so the copy into the vector has to come
    // later.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bytes.insert(bytes.end(), buffer, buffer + size);
    std::free(buffer);
    return true;
}

// Unlike the texture loader it writes lines straight into the image. The image belongs to the
// caller, so a library jump skips no destructor, but on failure it may hold a partly decoded
// picture.
bool DecodeJPEGPixels(const uint8_t* data, size_t size, Image& pixels)
{
    jpeg_decompress_struct info;
    JPEGErrorManager error;
    std::memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JPEGErrorExit;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kJPEGMemoryLimit;
    SetupJPEGMemorySource(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // Set after the header read, which fills in a default, and before decompression starts. Grey
    // files then come out as three channels, and a colour space the library cannot turn into RGB
    // raises an error.
    info.out_color_space = JCS_RGB;
    // These bounds keep the RGB24 pixels to at most 8192 x 8192 x 3 = 201,326,592 bytes.
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > JDIMENSION(kMaxPhotoSide) || info.image_height > JDIMENSION(kMaxPhotoSide))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 3)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    pixels.SetImageSize(int(info.output_width), int(info.output_height), kTexFormatRGB24);
    if (!pixels.IsValidImage())
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels.GetRowPtr(int(info.output_height - 1 - info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// libpng's simplified reader, as RGB over black (photos have no transparency).
bool DecodePNGPixels(const uint8_t* data, size_t size, Image& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    // The library checks this field and expects the rest of the record to be zero at the start.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return false;
    if (image.width == 0 || image.height == 0 || image.width > png_uint_32(kMaxPhotoSide) || image.height > png_uint_32(kMaxPhotoSide))
    {
        png_image_free(&image);
        return false;
    }
    // Must be set before the stride is computed and the pixels are read: it fixes 3 bytes per
    // pixel and makes the library convert other layouts.
    image.format = PNG_FORMAT_RGB;
    pixels.SetImageSize(int(image.width), int(image.height), kTexFormatRGB24);
    if (!pixels.IsValidImage())
    {
        png_image_free(&image);
        return false;
    }
    // The colour that transparent pixels are blended onto, needed because the output has no alpha.
    png_color black = {0, 0, 0};
    // The file's first row is the picture's top: read bottom-up into the image with a negative stride.
    const png_int_32 stride = -png_int_32(PNG_IMAGE_ROW_STRIDE(image));
    // The pointer stays at the lowest address even with a negative stride. A picture 100 pixels
    // wide gives -300, and the file's first row lands in the image's last. On success this call
    // also frees the reader's state.
    if (!png_image_finish_read(&image, &black, pixels.GetRowPtr(0), stride, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    return true;
}
} // namespace

// Makes an RGB24 copy first, because EncodeJPEG reads three bytes per pixel. The result is
// appended to the vector, and success requires that it grew.
bool ConvertImageToJPEGFile(const ImageReference& image, int quality, std::vector<uint8_t>& bytes)
{
    if (!image.IsValidImage() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return false;
    Image pixels(image.GetWidth(), image.GetHeight(), kTexFormatRGB24);
    if (!pixels.IsValidImage())
        return false;
    pixels.BlitImage(image, kBlitCopy);
    const size_t before = bytes.size();
    return EncodeJPEG(pixels, quality, bytes) && bytes.size() > before;
}

// The signature decides: data that starts as PNG is never retried as JPEG, and anything else,
// including input under 8 bytes, goes to the JPEG decoder.
bool DecodeImageFilePixels(const uint8_t* data, size_t size, Image& pixels)
{
    if (data == nullptr || size == 0)
        return false;
    if (size >= 8 && png_sig_cmp(data, 0, 8) == 0)
        return DecodePNGPixels(data, size, pixels);
    return DecodeJPEGPixels(data, size, pixels);
}

// The output is always encoded anew, even when the size already matches. The aspect ratio is not
// kept: the picture is stretched to the given width and height.
bool ScaleImageFileToJPEG(const uint8_t* data, size_t size, int width, int height, int quality, std::vector<uint8_t>& jpeg)
{
    Image source;
    if (!DecodeImageFilePixels(data, size, source))
        return false;
    if (width <= 0 || height <= 0 || width > kMaxPhotoSide || height > kMaxPhotoSide)
        return false;
    if (width == source.GetWidth() && height == source.GetHeight())
        return ConvertImageToJPEGFile(source, quality, jpeg);
    Image scaled;
    // Bilinear mode is needed because a plain copy never scales. If no pixels result,
    // ConvertImageToJPEGFile refuses the image and returns false.
    scaled.ReformatImage(source, width, height, kTexFormatRGB24, kBlitBilinear);
    return ConvertImageToJPEGFile(scaled, quality, jpeg);
}

bool ScaleImageFileToJPEG(const std::vector<uint8_t>& file, int width, int height, int quality, std::vector<uint8_t>& jpeg)
{
    // An empty vector passes size 0, which DecodeImageFilePixels refuses.
    return ScaleImageFileToJPEG(file.data(), file.size(), width, height, quality, jpeg);
}
