#pragma once
// The index strips shared by every terrain patch: one per edge mask (bit 0 the -X border, 1 +X,
// 2 +Z, 3 -Z; a clear bit stitches that border to a neighbour one level coarser). Patch vertex
// (i, j) of the 17 x 17 grid is index 17 * i + j. Filled on first use, main thread only.

#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

namespace TerrainIndexGenerator
{
// The clockwise (seen from above) triangle list of the mask: 1536 indices for mask 15, 8 fewer
// triangles per stitched border.
void CreateIndexBuffer(int edgeMask, std::vector<UInt32>& triangles);
// The cached strip of the mask's low four bits. When the striper gives no single strip the cache
// holds the triangle list instead, and topology says which (1 strip, 0 triangles).
const UInt16* GetIndexBuffer(int edgeMask, UInt32& count, int* topology = nullptr);
} // namespace TerrainIndexGenerator
