#pragma once
// Records the procedural-material classes and the system share: the value of one input change,
// generated texture data, the budget levels.

#include "Platform/Procedural/ProceduralKit.h"

#include <cstdint>

// One input value: four floats, then the instance ID of a Texture2D (0 unless a texture input).
struct SubstanceValueData
{
    float scalar[4] = {0, 0, 0, 0};
    int32_t texture = 0;
};

// One generated texture as the kit delivers it: pixels (allocated under the label Substance), the
// level-0 width and height, the kit format code, the channel order and the number of levels
// delivered (base included; 0 asks the uploader for the full chain).
typedef prockit::TextureData GeneratedTextureData;

// Bytes of a budget level: 0 128 MiB, 1 256 MiB, 2 512 MiB, 3 no limit (0), higher 1 byte.
uint32_t GetSubstanceBudgetBytes(int level);

// Records each material shares with the others linked in one pass.
struct SubstanceData
{
    void* linkedData = nullptr; // allocated by the link step, or the package's stored copy
    prockit::Handle* handle = nullptr;
    int workingLevel = 0;
    int cacheSize = 4;
    int referenceCount = 0;
};

// The kit context the system owns (null before the system exists).
prockit::Context* GetSubstanceKitContext();
