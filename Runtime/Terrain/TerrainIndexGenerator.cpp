/*
 * Builds the triangle indices of a terrain patch of 17 x 17 vertices, in sixteen variants picked
 * by a four-bit edge mask. A set bit keeps that border at full resolution; a clear bit skips its
 * odd vertices, so it lines up with a border of half the resolution. CreateIndexBuffer lays
 * stitched borders, corners and interior quads side by side, without overlap. GetIndexBuffer joins
 * them into a strip on first request and hands out the stored copy afterwards.
 */
#include "Runtime/Terrain/TerrainIndexGenerator.h"

#include "Runtime/Filters/Mesh/MeshStriper.h"
#include "Runtime/Utilities/LogAssert.h"

#include <array>

namespace
{
const int kSide = 17;

struct GridVertex
{
    int i;
    int j;
};

// j runs fastest: (1, 2) gives 1 * 17 + 2 = 19. The last vertex, (16, 16), gives 288, so the cache
// can narrow indices to UInt16.
UInt32 Index(GridVertex v)
{
    return UInt32(v.i * kSide + v.j);
}

// Clockwise seen from above (+X right, +Z up): the 2D cross product of the edges is negative.
void AddTriangle(std::vector<UInt32>& out, GridVertex a, GridVertex b, GridVertex c)
{
    const int cross = (b.i - a.i) * (c.j - a.j) - (b.j - a.j) * (c.i - a.i);
    // Callers may list corners in either order; mirrored borders and corners depend on this swap,
    // since mirroring one axis reverses the winding.
    if (cross > 0)
        std::swap(b, c);
    out.push_back(Index(a));
    out.push_back(Index(b));
    out.push_back(Index(c));
}

// Border vertex at position s along the border of `bit`, `inward` steps towards the interior.
GridVertex BorderVertex(int bit, int s, int inward)
{
    switch (bit)
    {
    case 0: return {inward, s};
    case 1: return {16 - inward, s};
    case 2: return {s, 16 - inward};
    default: return {s, inward};
    }
}

// Covers the one-cell band from position 2 to 14, leaving both ends to AddCorner. Each k spans two
// cells: k = 1 joins border vertices 2 and 4 to inner vertices 2, 3 and 4, skipping border vertex
// 3.
void AddStitchedEdge(std::vector<UInt32>& out, int bit)
{
    auto b = [bit](int s) { return BorderVertex(bit, s, 0); };
    auto c = [bit](int s) { return BorderVertex(bit, s, 1); };
    for (int k = 1; k <= 6; ++k)
    {
        AddTriangle(out, c(2 * k), b(2 * k), c(2 * k + 1));
        AddTriangle(out, b(2 * k), b(2 * k + 2), c(2 * k + 1));
        AddTriangle(out, b(2 * k + 2), c(2 * k + 2), c(2 * k + 1));
    }
}

// The corner at (0, 16) mirrored onto the others: mirrorI maps i to 16 - i, mirrorJ j to 16 - j.
void AddCorner(std::vector<UInt32>& out, bool xFull, bool zFull, bool mirrorI, bool mirrorJ)
{
    auto v = [mirrorI, mirrorJ](int i, int j) { return GridVertex{mirrorI ? 16 - i : i, mirrorJ ? 16 - j : j}; };
    if (!xFull && !zFull)
    {
        AddTriangle(out, v(0, 14), v(1, 15), v(1, 14));
        AddTriangle(out, v(1, 15), v(2, 16), v(2, 15));
        AddTriangle(out, v(0, 16), v(1, 15), v(0, 14));
        AddTriangle(out, v(2, 16), v(1, 15), v(0, 16));
    }
    else if (xFull && !zFull)
    {
        // The x side keeps its odd vertex (0, 15). Interior quads already fill column 0 up to j =
        // 15, so three triangles close the corner.
        AddTriangle(out, v(0, 16), v(1, 15), v(0, 15));
        AddTriangle(out, v(1, 15), v(2, 16), v(2, 15));
        AddTriangle(out, v(2, 16), v(1, 15), v(0, 16));
    }
    else if (!xFull && zFull)
    {
        AddTriangle(out, v(1, 15), v(1, 14), v(0, 14));
        AddTriangle(out, v(0, 16), v(1, 15), v(0, 14));
        AddTriangle(out, v(1, 15), v(0, 16), v(1, 16));
    }
}

struct CachedStrip
{
    bool built = false;
    // 1 for a strip, 0 for a plain triangle list.
    int topology = 1;
    std::vector<UInt16> indices;
};

std::array<CachedStrip, 16>& Cache()
{
    static std::array<CachedStrip, 16> cache;
    return cache;
}
} // namespace

void TerrainIndexGenerator::CreateIndexBuffer(int edgeMask, std::vector<UInt32>& out)
{
    out.clear();
    out.reserve(1734);
    auto full = [edgeMask](int bit) { return (edgeMask & (1 << bit)) != 0; };
    for (int bit = 0; bit < 4; ++bit)
        if (!full(bit))
            AddStitchedEdge(out, bit);

    // (x-side bit, z-side bit) of each corner, then its mirroring.
    const int corners[4][4] = {{0, 2, 0, 0}, {1, 2, 1, 0}, {0, 3, 0, 1}, {1, 3, 1, 1}};
    for (const auto& corner : corners)
    {
        const bool xFull = full(corner[0]);
        const bool zFull = full(corner[1]);
        if (!(xFull && zFull))
            AddCorner(out, xFull, zFull, corner[2] != 0, corner[3] != 0);
    }

    // A stitched side gives its outermost quads to the band: mask 1 leaves i from 0 to 14 and j
    // from 1 to 14.
    const int iFirst = full(0) ? 0 : 1;
    const int iLast = full(1) ? 15 : 14;
    const int jFirst = full(3) ? 0 : 1;
    const int jLast = full(2) ? 15 : 14;
    for (int j = jFirst; j <= jLast; ++j)
    {
        for (int i = iFirst; i <= iLast; ++i)
        {
            // d + 17 is one step in i, d + 18 the opposite corner of the quad. Both triangles are
            // already clockwise, so they bypass AddTriangle.
            const UInt32 d = UInt32(kSide * i + j);
            out.insert(out.end(), {d, d + 1, d + 18});
            out.insert(out.end(), {d, d + 18, d + 17});
        }
    }
}

const UInt16* TerrainIndexGenerator::GetIndexBuffer(int edgeMask, UInt32& count, int* topology)
{
    CachedStrip& entry = Cache()[size_t(edgeMask & 15)];
    if (!entry.built)
    {
        std::vector<UInt32> triangles;
        CreateIndexBuffer(edgeMask & 15, triangles);
        std::vector<UInt32> strip;
        const std::vector<UInt32>* source = &strip;
        entry.topology = 1;
        if (!StripifyTriangles(triangles.data(), int(triangles.size()), strip))
        {
            // Drawn as a plain list so the patch keeps no holes.
            ErrorString("Terrain patch indices could not be joined into one strip; drawing them as triangles.");
            source = &triangles;
            entry.topology = 0;
        }
        entry.indices.assign(source->begin(), source->end());
        entry.built = true;
    }
    count = UInt32(entry.indices.size());
    if (topology != nullptr)
        *topology = entry.topology;
    // The cache keeps ownership; a built entry is not refilled, so the pointer stays valid across
    // later calls.
    return entry.indices.data();
}
