// Loading a 1024 x 1024 RGBA PNG into a texture (LoadMemoryBufferIntoTexture: the JPEG attempt, the
// PNG decode into the texture's rows, the mip and upload step, here without a device) against
// libpng decoding the same bytes with the same transformations into a plain buffer. Prints the
// time ratio of the two.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// MakePNG encodes one picture in memory, and Picture keeps its bytes so that both benchmarks
// decode the same input. BM_BareLibpng reads them through a small cursor and libpng callbacks into
// its own buffer, with the structs made anew on each iteration. BM_LoadImage gives the bytes to
// the engine and loads again and again into the one texture that BenchTexture sets up on first
// use. main divides the second time by the first.
const int kSide = 1024;

// libpng calls this with each finished chunk of output. The io pointer is the vector given to
// png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Has to exist although it does nothing: given a null flush function, libpng falls back to its
// own, which would treat the vector as a FILE.
void NoFlush(png_structp) {}

// A picture with smooth gradients and some noise, compressed at the library's default level.
std::vector<uint8_t> MakePNG()
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(kSide * 4);
    // The fixed seed makes the noise, and with it the compressed file, the same on every run.
    unsigned noise = 7;
    for (int y = 0; y < kSide; ++y)
    {
        for (int x = 0; x < kSide; ++x)
        {
            // Unsigned overflow wraps modulo 2^32, which this generator relies on. The low bits of
            // such a sequence repeat quickly, so the noise below is taken from bits 24 to 26.
            noise = noise * 1103515245u + 12345u;
            row[x * 4] = uint8_t(x / 4);
            row[x * 4 + 1] = uint8_t(y / 4);
            // The gradient reaches 2046 / 8 = 255 and the noise adds up to 7, so the sum can be
            // 262, which the cast wraps to 6.
            row[x * 4 + 2] = uint8_t((x + y) / 8 + ((noise >> 24) & 7));
            row[x * 4 + 3] = 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

const std::vector<uint8_t>& Picture()
{
    static const std::vector<uint8_t> bytes = MakePNG();
    return bytes;
}

// A cursor over bytes it does not own. Each decode starts with a new one at the first byte.
struct Reader
{
    const uint8_t* next;
    size_t left;
};

// libpng expects exactly length bytes from each call, and the cursor moves on by as many.
void Read(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    std::memcpy(out, reader->next, length);
    reader->next += length;
    reader->left -= length;
}

void BM_BareLibpng(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Picture();
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    std::vector<png_bytep> rows(kSide);
    // Stores the picture bottom row first: PNG row 0 goes to the last row of the buffer, at byte
    // 1023 * 4096 = 4,190,208, and row 1023 to the start.
    for (int y = 0; y < kSide; ++y)
        rows[size_t(y)] = pixels.data() + size_t(kSide - 1 - y) * kSide * 4;
    for (auto _ : state)
    {
        // A read struct serves for one image only, so its creation and destruction belong to the
        // timed work.
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        Reader reader = {bytes.data(), bytes.size()};
        png_set_read_fn(png, &reader, Read);
        png_read_info(png, info);
        // The transformations must be requested after png_read_info and before
        // png_read_update_info, which applies them. For this 8-bit RGBA picture only the alpha
        // swap changes the pixels, giving A, R, G, B; the 16-bit, packing and filler requests find
        // nothing to do.
        png_set_strip_16(png);
        png_set_packing(png);
        png_set_swap_alpha(png);
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        // One call is enough because the picture is not interlaced and so takes a single pass.
        png_read_rows(png, rows.data(), nullptr, kSide);
        png_read_end(png, info);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Runs its set-up once, on the first call: the classes are registered and initialized before the
// texture is created by class ID.
Texture2D* BenchTexture()
{
    static Texture2D* texture = [] {
        // Sends the engine's console output to /dev/null, away from the benchmark's own results.
        SetConsoleOutputStreamForTests(fopen("/dev/null", "w"));
        RegisterAllClasses();
        RegisterClass_Texture();
        RegisterClass_Texture2D();
        InitializeAllClasses();
        Texture2D* made = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        made->Reset();
        return made;
    }();
    return texture;
}

void BM_LoadImage(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Picture();
    Texture2D* texture = BenchTexture();
    for (auto _ : state)
    {
        // Checks the outcome on every iteration, so a failed load cannot pass for a fast one.
        // ARGB32 is the same channel order that the alpha swap gives the bare decode.
        if (!LoadMemoryBufferIntoTexture(*texture, bytes.data(), bytes.size(), 0, false) || texture->GetDataWidth() != kSide ||
            texture->GetTextureFormat() != kTexFormatARGB32)
            state.SkipWithError("the picture did not load");
        benchmark::DoNotOptimize(texture->GetRawImageData());
    }
}

BENCHMARK(BM_BareLibpng)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.Time("BM_BareLibpng");
    const double load = reporter.Time("BM_LoadImage");
    // A load of 30 ms against a bare decode of 20 ms prints 1.50.
    if (bare > 0.0 && load > 0.0)
        printf("LoadImage / bare libpng time ratio: %.2f\n", load / bare);
    benchmark::Shutdown();
    return 0;
}
