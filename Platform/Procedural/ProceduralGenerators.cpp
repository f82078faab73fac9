/*
 * Computes noise textures with libnoise and filters that work on images already rendered.
 * RenderCombined is the way in: it sizes the target, checks the sources against it, then hands
 * over to the helper for the generator. The noise kinds set up a libnoise module and go through
 * TiledNoise, which makes the result repeat without a seam; the others read source pixels
 * directly. Parameters are looked up by position, so the order in GeneratorParams and the indices
 * in the helpers have to change together.
 */
#include "Platform/Procedural/ProceduralGenerators.h"

#include <libnoise/noise.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace prockit
{
namespace
{
uint8_t ByteOf(uint32_t rgba, int channel) { return uint8_t(rgba >> (8 * channel)); }
// The clamp comes first, as a value above 1 would spill into the next channel's bits; 0.5 gives
// 127.5, which lround takes to 128.
uint32_t Pack(const float c[4])
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k)
    {
        const float v = std::clamp(c[k], 0.0f, 1.0f);
        out |= uint32_t(std::lround(v * 255.0f)) << (8 * k);
    }
    return out;
}
float Grey(uint32_t rgba) { return (0.299f * ByteOf(rgba, 0) + 0.587f * ByteOf(rgba, 1) + 0.114f * ByteOf(rgba, 2)) / 255.0f; }

// A parameter the package does not store takes its value from GeneratorParams; an index that table
// does not list either gives 0.
float Param(const PackageOutput& o, size_t index, float)
{
    if (index < o.params.size())
        return o.params[index];
    const std::vector<GeneratorParam> params = GeneratorParams(o.generator);
    return index < params.size() ? params[index].fallback : 0.0f;
}
int IntParam(const PackageOutput& o, size_t index, int fallback, int low, int high)
{
    return int(std::lround(std::clamp(Param(o, index, float(fallback)), float(low), float(high))));
}

// Colour A at t = 0 to colour B at t = 1.
uint32_t Between(uint32_t a, uint32_t b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    float c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = (ByteOf(a, k) * (1.0f - t) + ByteOf(b, k) * t) / 255.0f;
    return Pack(c);
}

// Runs rows(first, end) over bands of the `height` rows, one band a thread, the calling thread
// taking the first. A band is at least a few rows: small outputs stay on the calling thread.
template<class Rows>
void ForEachBand(int height, int threads, const Rows& rows)
{
    constexpr int kMinBandRows = 16;
    // Seventy rows and eight threads give 70 / 16 = 4 bands, starting at rows 0, 17, 35 and 52.
    // The outer max covers short images and a thread count of 0.
    const int bands = std::max(1, std::min(threads, height / kMinBandRows));
    if (bands == 1)
    {
        rows(0, height);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(bands - 1));
    // One band's end comes from the same formula as the next one's start, so no row is missed or
    // done twice. Capturing rows by reference holds because the helpers are joined before the
    // function returns.
    for (int band = 1; band < bands; ++band)
        helpers.emplace_back([&rows, band, bands, height] { rows(height * band / bands, height * (band + 1) / bands); });
    rows(0, height / bands);
    for (std::thread& helper : helpers)
        helper.join();
}

// A module's values over the output, tiling: each texel blends the module at its place and at the
// places one period to the left, below and both, weighted by how near the texel is to each edge.
// The modules' GetValue only reads them: the bands share one module.
void TiledNoise(const noise::module::Module& module, const PackageOutput& o, float frequency, std::vector<uint32_t>& pixels, int threads)
{
    const double period = std::max(1e-3f, frequency);
    ForEachBand(o.height, threads, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            for (int x = 0; x < o.width; ++x)
            {
                const double u = (x + 0.5) / o.width, v = (y + 0.5) / o.height;
                const double px = u * period, py = v * period;
                const double a = module.GetValue(px, py, 0.0), b = module.GetValue(px - period, py, 0.0);
                const double c = module.GetValue(px, py - period, 0.0), d = module.GetValue(px - period, py - period, 0.0);
                // At u = 0 the mix is all a, at u = 1 all b, and both look up noise x = 0 there,
                // so the left and right edges meet. With a period of 4, a runs over 0 to 4 while b
                // runs over -4 to 0; v does the same for the rows.
                const double top = a * (1.0 - u) + b * u, bottom = c * (1.0 - u) + d * u;
                const double value = top * (1.0 - v) + bottom * v;
                pixels[size_t(y) * o.width + x] = Between(o.colorA, o.colorB, float(0.5 + 0.5 * value));
            }
    });
}

// The octave noises (Perlin, billow): parameters 1 octaves, 2 persistence, 3 lacunarity, after the
// frequency (0).
template<class Module>
void FractalNoise(Module& module, const PackageOutput& o, int seed, std::vector<uint32_t>& pixels, int threads)
{
    // The frequency goes in through the coordinates in TiledNoise, as the period; setting it here
    // too would apply it twice.
    module.SetFrequency(1.0);
    module.SetOctaveCount(IntParam(o, 1, 4, 1, 12));
    module.SetPersistence(Param(o, 2, 0.5f));
    module.SetLacunarity(Param(o, 3, 2.0f));
    module.SetSeed(seed);
    TiledNoise(module, o, Param(o, 0, 4.0f), pixels, threads);
}

// A source for libnoise's transformers that gives back one of its coordinates: turbulence over it
// is the coordinate pushed about, which then looks up the image.
class CoordinateModule : public noise::module::Module
{
public:
    explicit CoordinateModule(int axis) : Module(0), m_Axis(axis) {}
    int GetSourceModuleCount() const override { return 0; }
    double GetValue(double x, double y, double z) const override { return m_Axis == 0 ? x : m_Axis == 1 ? y : z; }

private:
    int m_Axis;
};

// The texel at (u, v), wrapping; coordinates far outside (a large power) wrap as well.
uint32_t Sample(const std::vector<uint32_t>& pixels, int width, int height, double u, double v)
{
    // Taking away the floor wraps both ways: -0.25 becomes 0.75, which in an image 8 wide is
    // column 6. Infinite or NaN coordinates go to 0, since converting them to int is undefined.
    const double fu = std::isfinite(u) ? u - std::floor(u) : 0.0, fv = std::isfinite(v) ? v - std::floor(v) : 0.0;
    // A tiny negative coordinate can round to exactly 1 after wrapping; the min keeps it on the
    // last texel.
    const int x = std::min(width - 1, int(fu * width)), y = std::min(height - 1, int(fv * height));
    return pixels[size_t(y) * width + x];
}

void Turbulence(const PackageOutput& o, const std::vector<uint32_t>& source, std::vector<uint32_t>& pixels, int threads)
{
    CoordinateModule xs(0), ys(1);
    noise::module::Turbulence tx, ty;
    const int seed = IntParam(o, 3, 0, -1000000, 1000000);
    for (noise::module::Turbulence* t : {&tx, &ty})
    {
        t->SetFrequency(Param(o, 0, 4.0f));
        // Coordinates run from 0 to 1, so power is a share of the image: 0.05 shifts a texel by
        // about a twentieth of its side where the noise reaches 1.
        t->SetPower(Param(o, 1, 0.05f));
        t->SetRoughness(IntParam(o, 2, 3, 1, 12));
        t->SetSeed(seed);
    }
    // The modules keep a pointer to their source, so xs and ys have to live as long as tx and ty
    // are used.
    tx.SetSourceModule(0, xs);
    ty.SetSourceModule(0, ys);
    ForEachBand(o.height, threads, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            for (int x = 0; x < o.width; ++x)
            {
                const double u = (x + 0.5) / o.width, v = (y + 0.5) / o.height;
                pixels[size_t(y) * o.width + x] = Sample(source, o.width, o.height, tx.GetValue(u, v, 0.0), ty.GetValue(u, v, 0.0));
            }
    });
}

void Blend(const PackageOutput& o, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, std::vector<uint32_t>& pixels)
{
    const float amount = Param(o, 0, 0.5f);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = Between(a[i], b[i], amount);
}

void Mask(const PackageOutput& o, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const std::vector<uint32_t>& mask,
          std::vector<uint32_t>& pixels)
{
    // The gap of at least 1e-4 avoids dividing by zero; a high at or below low gives a nearly hard
    // step.
    const float low = Param(o, 0, 0.4f), high = std::max(low + 1e-4f, Param(o, 1, 0.6f));
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        float t = std::clamp((Grey(mask[i]) - low) / (high - low), 0.0f, 1.0f);
        // Smoothstep flattens both ends. With limits 0.4 and 0.6, a grey of 0.45 gives t = 0.25,
        // which becomes 0.0625 * 2.5 = 0.156.
        t = t * t * (3.0f - 2.0f * t);
        pixels[i] = Between(a[i], b[i], t);
    }
}

void Levels(const PackageOutput& o, const std::vector<uint32_t>& source, std::vector<uint32_t>& pixels)
{
    const float inLow = Param(o, 0, 0.0f), inHigh = std::max(inLow + 1e-4f, Param(o, 1, 1.0f));
    const float gamma = std::max(1e-3f, Param(o, 2, 1.0f));
    const float outLow = Param(o, 3, 0.0f), outHigh = Param(o, 4, 1.0f);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        float c[4];
        for (int k = 0; k < 3; ++k)
        {
            const float t = std::clamp((ByteOf(source[i], k) / 255.0f - inLow) / (inHigh - inLow), 0.0f, 1.0f);
            // Gamma 2 lifts t = 0.25 to 0.5. An outLow above outHigh inverts the channel.
            c[k] = outLow + (outHigh - outLow) * std::pow(t, 1.0f / gamma);
        }
        c[3] = ByteOf(source[i], 3) / 255.0f;
        pixels[i] = Pack(c);
    }
}

void Ramp(const PackageOutput& o, const std::vector<uint32_t>& source, std::vector<uint32_t>& pixels)
{
    // A stop takes five values: its position, then four channel values. Positions are expected in
    // rising order, with at least one stop.
    const size_t stops = o.params.size() / 5;
    auto stop = [&](size_t n, int k) { return o.params[n * 5 + size_t(k)]; };
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        const float g = Grey(source[i]);
        size_t n = 0;
        // Ends on the last stop at or before g, or on stop 0 if g lies before them all. Writing n
        // + 1 < stops avoids subtracting from an unsigned count.
        while (n + 1 < stops && stop(n + 1, 0) <= g)
            ++n;
        float c[4];
        // Outside the stops the nearest end colour holds. With stops at 0.2 and 0.8, greys of 0.1
        // and 0.9 take the first and last colour, and 0.5 falls halfway between.
        if (n + 1 >= stops || g <= stop(n, 0))
        {
            for (int k = 0; k < 4; ++k)
                c[k] = stop(n, k + 1);
        }
        else
        {
            const float span = std::max(1e-6f, stop(n + 1, 0) - stop(n, 0));
            const float t = (g - stop(n, 0)) / span;
            for (int k = 0; k < 4; ++k)
                c[k] = stop(n, k + 1) * (1.0f - t) + stop(n + 1, k + 1) * t;
        }
        pixels[i] = Pack(c);
    }
}

void NormalMap(const PackageOutput& o, const std::vector<uint32_t>& source, std::vector<uint32_t>& pixels)
{
    const float strength = Param(o, 0, 2.0f);
    const int w = o.width, h = o.height;
    // Adding h and w keeps the remainder from going negative at -1, so neighbours wrap and a
    // tiling height image gives a tiling normal map.
    auto height = [&](int x, int y) { return Grey(source[size_t((y + h) % h) * w + size_t((x + w) % w)]); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Rows run from the top: a height rising downwards tilts the normal up (+y).
            const float dx = (height(x + 1, y) - height(x - 1, y)) * 0.5f * strength;
            const float dy = (height(x, y - 1) - height(x, y + 1)) * 0.5f * strength;
            const float nx = -dx, ny = -dy, nz = 1.0f;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            // Components from -1 to 1 are stored as 0 to 1; flat ground is (0, 0, 1), bytes 128,
            // 128, 255.
            const float c[4] = {0.5f + 0.5f * nx / length, 0.5f + 0.5f * ny / length, 0.5f + 0.5f * nz / length, 1.0f};
            pixels[size_t(y) * w + x] = Pack(c);
        }
}
} // namespace

// The place in a list is the index Param reads by. An entry put in the middle would also shift the
// meaning of parameters already stored in packages.
std::vector<GeneratorParam> GeneratorParams(uint8_t generator)
{
    switch (generator)
    {
    case kGeneratorPerlin: case kGeneratorBillow:
        return {{"frequency", 4.0f}, {"octaves", 4.0f}, {"persistence", 0.5f}, {"lacunarity", 2.0f}, {"seed", 0.0f}};
    case kGeneratorRidged: return {{"frequency", 4.0f}, {"octaves", 6.0f}, {"persistence", 0.5f}, {"lacunarity", 2.0f}, {"seed", 0.0f}};
    case kGeneratorCells: return {{"frequency", 4.0f}, {"displacement", 1.0f}, {"seed", 0.0f}, {"distance", 0.0f}};
    case kGeneratorTurbulence: return {{"frequency", 4.0f}, {"power", 0.05f}, {"roughness", 3.0f}, {"seed", 0.0f}};
    case kGeneratorBlend: return {{"amount", 0.5f}};
    case kGeneratorMask: return {{"low", 0.4f}, {"high", 0.6f}};
    case kGeneratorLevels: return {{"inLow", 0.0f}, {"inHigh", 1.0f}, {"gamma", 1.0f}, {"outLow", 0.0f}, {"outHigh", 1.0f}};
    case kGeneratorNormalMap: return {{"strength", 2.0f}};
    default: return {};
    }
}

const char* GeneratorName(uint8_t generator)
{
    static const char* const kNames[kGeneratorCount] = {"solid", "gradient", "noise", "image", "channel", "perlin", "billow", "ridged",
                                                        "cells", "turbulence", "blend", "mask", "levels", "ramp", "normal"};
    return generator < kGeneratorCount ? kNames[generator] : "";
}

// Takes the combining codes to be one run from kGeneratorPerlin on; a code added there also needs
// a case in RenderCombined.
bool IsCombinedGenerator(uint8_t generator) { return generator >= kGeneratorPerlin && generator < kGeneratorCount; }

// Integer division picks the texel at or before the scaled position: from 4 wide to 2 wide,
// columns 0 and 2 are read.
std::vector<uint32_t> Resample(const std::vector<uint32_t>& pixels, int width, int height, int toWidth, int toHeight)
{
    if (width == toWidth && height == toHeight)
        return pixels;
    std::vector<uint32_t> out(size_t(toWidth) * toHeight);
    for (int y = 0; y < toHeight; ++y)
        for (int x = 0; x < toWidth; ++x)
            out[size_t(y) * toWidth + x] = pixels[size_t(y * height / toHeight) * width + size_t(x * width / toWidth)];
    return out;
}

bool RenderCombined(const PackageOutput& o, const std::vector<std::vector<uint32_t>>& sources, std::vector<uint32_t>& pixels, int threads)
{
    // Sized and zeroed before the checks, so pixels has its full size even when the result is
    // false.
    pixels.assign(size_t(o.width) * o.height, 0);
    if (sources.size() != GeneratorSourceCount(o.generator))
        return false;
    for (const std::vector<uint32_t>& source : sources)
        if (source.size() != pixels.size())
            return false;
    // Used by the noise cases: parameter 2 for cells, 4 for the others. Turbulence reads its own
    // seed at 3.
    const int seed = IntParam(o, o.generator == kGeneratorCells ? 2 : 4, 0, -1000000, 1000000);
    switch (o.generator)
    {
    case kGeneratorPerlin:
    {
        noise::module::Perlin module;
        FractalNoise(module, o, seed, pixels, threads);
        return true;
    }
    case kGeneratorBillow:
    {
        noise::module::Billow module;
        FractalNoise(module, o, seed, pixels, threads);
        return true;
    }
    case kGeneratorRidged:
    {
        noise::module::RidgedMulti module;
        // libnoise's ridged module takes no persistence, so parameter 2 is not passed on;
        // lacunarity stays at 3 as in the other fractal noises.
        module.SetFrequency(1.0);
        module.SetOctaveCount(IntParam(o, 1, 6, 1, 12));
        module.SetLacunarity(Param(o, 3, 2.0f));
        module.SetSeed(seed);
        TiledNoise(module, o, Param(o, 0, 4.0f), pixels, threads);
        return true;
    }
    case kGeneratorCells:
    {
        noise::module::Voronoi module;
        module.SetFrequency(1.0);
        module.SetDisplacement(Param(o, 1, 1.0f));
        module.SetSeed(seed);
        module.EnableDistance(Param(o, 3, 0.0f) != 0.0f);
        TiledNoise(module, o, Param(o, 0, 4.0f), pixels, threads);
        return true;
    }
    case kGeneratorTurbulence: Turbulence(o, sources[0], pixels, threads); return true;
    case kGeneratorBlend: Blend(o, sources[0], sources[1], pixels); return true;
    case kGeneratorMask: Mask(o, sources[0], sources[1], sources[2], pixels); return true;
    case kGeneratorLevels: Levels(o, sources[0], pixels); return true;
    case kGeneratorRamp: Ramp(o, sources[0], pixels); return true;
    case kGeneratorNormalMap: NormalMap(o, sources[0], pixels); return true;
    }
    return false;
}
} // namespace prockit
