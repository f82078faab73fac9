#pragma once
// The kit's coherent-noise generators (over libnoise) and the operations that combine outputs:
// turbulence, blend, mask, levels, colour ramp and normal map (ProceduralPackage.h lists their
// parameters). Pixels are RGBA words, red in the low byte, rows from the top.

#include "Platform/Procedural/ProceduralPackage.h"

#include <cstdint>
#include <vector>

namespace prockit
{
// True for the generators this file renders (kGeneratorPerlin and above).
bool IsCombinedGenerator(uint8_t generator);

// Renders the output at its own size from its sources' pixels, each already at that size (as
// many as GeneratorSourceCount gives). False for a generator this file does not render. The noise
// generators and turbulence share their rows among up to `threads` threads (the caller's one of
// them); the pixels are the same for any count.
bool RenderCombined(const PackageOutput& output, const std::vector<std::vector<uint32_t>>& sources, std::vector<uint32_t>& pixels,
                    int threads = 1);

// A generator's named parameters in their stored order, with the values missing ones take (the
// colour ramp's stops are not listed: they are the whole parameter list).
struct GeneratorParam
{
    const char* name;
    float fallback;
};
std::vector<GeneratorParam> GeneratorParams(uint8_t generator);
// The names the package descriptions give generators, by code ("solid" … "normal").
const char* GeneratorName(uint8_t generator);

// Nearest-texel resampling of an image to another size.
std::vector<uint32_t> Resample(const std::vector<uint32_t>& pixels, int width, int height, int toWidth, int toHeight);
} // namespace prockit
