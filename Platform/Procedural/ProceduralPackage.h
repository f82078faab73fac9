#pragma once
// Procedural packages: the format the kit reads. Little-endian throughout.
//
//   "IPKG", version (u32, 1 or 2), input count (u32), output count (u32)
//   per input (24 bytes): UID (u32), internal type (u32, 0-10), default value (4 × u32: float bits
//     for types 0-3, signed integers for 4 and 8-10, unused for 5-7)
//   per output (32 bytes + 4 per altering input): UID (u32), width (u16), height (u16),
//     generator (u8), channel (u8), 2 bytes 0, colour A (u32, RGBA bytes), colour B (u32),
//     reference UID (u32), colour input UID (u32), altering input count (u32), their UIDs (u32 each);
//     version 2 adds parameter count (u32, at most 64), the parameters (float bits each), source
//     count (u32, at most 8) and the sources' output UIDs (u32 each)
//
// Generators: 0 solid colour A; 1 horizontal gradient from colour A (left) to colour B (right);
// 2 value noise between colour A and colour B, seeded by the integer input named by the reference
// UID (0: seed 0); 3 the image input named by the reference UID; 4 one channel (0-3) of the output
// named by the reference UID, as grey with alpha 255. A non-zero colour input UID names a float
// input of 1 to 4 components (0..1) that replaces colour A. Sides are powers of two, 1 to 4096.
//
// Coherent noise over libnoise, tiling across the output's edges, grey values from colour A (low)
// to colour B (high); parameters in this order, missing ones at their defaults:
//   5 Perlin noise, 6 billow, 7 ridged multifractal: frequency (cycles across the output, 4),
//     octaves (4; ridged: 6), persistence (0.5; not ridged), lacunarity (2), seed (0)
//   8 cells (Voronoi): frequency (4), displacement (1), seed (0), distance (0: flat cells; 1 each
//     cell brighter towards its edge)
// Operations on other base outputs (sources, each sampled at this output's size):
//   9 turbulence: source 0 with its lookups pushed about by libnoise's turbulence: frequency (4),
//     power (0.05 of the side), roughness (3), seed (0)
//   10 blend: sources 0 and 1 mixed, amount (0.5) of source 1
//   11 mask: source 0 where the grey of source 2 is below low (0.4), source 1 above high (0.6),
//     a smooth mix between
//   12 levels: source 0's colour channels mapped from in low (0) .. in high (1) through gamma (1)
//     to out low (0) .. out high (1)
//   13 colour ramp: the grey of source 0 through stops of five numbers each (position, r, g, b, a,
//     all 0 to 1, positions rising), at least one stop
//   14 normal map: the grey of source 0 as heights, strength (2), as a tangent-space normal map
//     (x right, y up, z out; 0.5 + 0.5 n per channel)
//
// The linked data (what the linker makes and handles read) uses the same records: "ILNK", version,
// input count, base output count, shuffled output count; inputs carry a fixed byte after them
// (28 bytes each); then base outputs, then shuffled outputs (UID, format code, 68-byte descriptor).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace prockit
{
enum Generator : uint8_t
{
    kGeneratorSolid = 0,
    kGeneratorGradient = 1,
    kGeneratorNoise = 2,
    kGeneratorImageInput = 3,
    kGeneratorChannel = 4,
    kGeneratorPerlin = 5,
    kGeneratorBillow = 6,
    kGeneratorRidged = 7,
    kGeneratorCells = 8,
    kGeneratorTurbulence = 9,
    kGeneratorBlend = 10,
    kGeneratorMask = 11,
    kGeneratorLevels = 12,
    kGeneratorRamp = 13,
    kGeneratorNormalMap = 14,
    kGeneratorCount = 15,
};

struct PackageInput
{
    uint32_t uid = 0;
    uint32_t type = 0;
    uint32_t value[4] = {0, 0, 0, 0};
    bool fixed = false; // linked data only: a constant of the link, not a handle input
};

struct PackageOutput
{
    uint32_t uid = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t generator = kGeneratorSolid;
    uint8_t channel = 0;
    uint32_t colorA = 0xFFFFFFFFu;
    uint32_t colorB = 0xFF000000u;
    uint32_t referenceUID = 0;
    uint32_t colorInputUID = 0;
    std::vector<uint32_t> alteringInputs;
    // Version 2 records: the generator's parameters and the base outputs it reads.
    std::vector<float> params;
    std::vector<uint32_t> sources;
};

constexpr size_t kMaxOutputParams = 64;
constexpr size_t kMaxOutputSources = 8;
// How many sources a generator reads (0 for those that read none).
size_t GeneratorSourceCount(uint8_t generator);

// One channel record of a shuffle descriptor (16 bytes).
struct ShuffleChannel
{
    uint32_t sourceUID;
    int32_t sourceChannel;
    float level0;
    float level1;
};
// 68 bytes, as the engine hands it over.
struct ShuffleDescriptor
{
    ShuffleChannel channels[4];
    uint32_t levelsSet;
};
static_assert(sizeof(ShuffleChannel) == 16 && sizeof(ShuffleDescriptor) == 68, "shuffle descriptor layout");

struct ShuffledOutput
{
    uint32_t uid = 0;
    uint32_t formatCode = 0;
    ShuffleDescriptor descriptor{};
};

struct Package
{
    std::vector<PackageInput> inputs;
    std::vector<PackageOutput> outputs;
    std::vector<ShuffledOutput> shuffled; // linked data only
};

// Reads a package ("IPKG") or linked data ("ILNK"). False with a one-line reason on any fault
// (short data, unknown version, type or generator, bad side, duplicate UID, dangling reference,
// bytes left over); nothing is allocated beyond what the bytes present can describe.
bool ReadPackage(const void* data, size_t size, bool linked, Package& out, std::string& error);
// The bytes of a package or of linked data: version 1 unless an output has parameters or sources.
std::vector<uint8_t> WritePackage(const Package& package, bool linked);

// A 32-bit float input value from its stored bits, and back.
float BitsToFloat(uint32_t bits);
uint32_t FloatToBits(float value);
} // namespace prockit
