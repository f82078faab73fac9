/*
 * Builds small navigation tile sets whose polygons are known by hand, and turns them into bytes.
 * The fixtures compose their tiles from AddRect, which appends one quadrilateral to a tile, and
 * return the description by value. Blob passes such a description to the tile-set writer. Polygon
 * and edge numbers follow from the order of the AddRect calls and of the corners inside it, so
 * reordering either changes what a fixture means.
 */
#include "Tools/databuilder/navtiles/NavFixtures.h"

namespace navtiles
{
// Returns the index of the new polygon within the tile. Each call adds four vertices of its own,
// so adjoining rectangles repeat the corners they share.
int AddRect(TileDescription& tile, float x0, float z0, float x1, float z1, float y, float slope, uint32_t flags)
{
    const int base = static_cast<int>(tile.verts.size() / 3);
    // This order gives edge 0 on -x, edge 1 on +z, edge 2 on +x and edge 3 on -z. The hand-written
    // "neis" lists below depend on it.
    const float corners[4][2] = { { x0, z0 }, { x0, z1 }, { x1, z1 }, { x1, z0 } };
    for (const auto& c : corners)
    {
        tile.verts.push_back(c[0]);
        // The slope is applied to the absolute x, not to the distance from x0, so ramps that meet
        // at the same x also meet in height: at x = 2.5 with slope 0.1 both sides get 0.25.
        tile.verts.push_back(y + slope * c[0]);
        tile.verts.push_back(c[1]);
    }
    Polygon p;
    p.verts = { base, base + 1, base + 2, base + 3 };
    p.flags = flags;
    tile.polys.push_back(p);
    return static_cast<int>(tile.polys.size()) - 1;
}

TileSetDescription TwoSquares()
{
    TileSetDescription set;
    TileDescription t;
    AddRect(t, 0, 0, 5, 10);
    AddRect(t, 5, 0, 10, 10);
    set.tiles.push_back(t);
    return set;
}

TileSetDescription CorridorWithWall()
{
    TileSetDescription set;
    TileDescription t;
    AddRect(t, 0.0f, 4, 2.5f, 6, 0.0f, 0.1f);
    AddRect(t, 2.5f, 4, 5.0f, 6, 0.0f, 0.1f);
    AddRect(t, 5.0f, 4, 7.5f, 6, 0.0f, 0.1f, 2);
    AddRect(t, 7.5f, 4, 10.0f, 6, 0.0f, 0.1f);
    set.tiles.push_back(t);
    return set;
}

// The second tile has x = 1, yet its vertices are in world coordinates starting at 10; they are
// not relative to the tile.
TileSetDescription TwoTilesAcrossBorder()
{
    TileSetDescription set;
    set.params.maxTiles = 2;
    TileDescription a;
    AddRect(a, 0, 0, 10, 5);
    AddRect(a, 0, 5, 10, 10);
    TileDescription b;
    b.x = 1;
    AddRect(b, 10, 0, 20, 10);
    set.tiles.push_back(a);
    set.tiles.push_back(b);
    return set;
}

TileSetDescription TwoTileCorridor()
{
    TileSetDescription set;
    set.params.maxTiles = 2;
    TileDescription a;
    AddRect(a, 0, 0, 4, 2);
    AddRect(a, 4, 0, 6, 2);
    AddRect(a, 4, 2, 6, 8);
    AddRect(a, 4, 8, 6, 10);
    AddRect(a, 6, 8, 10, 10);
    TileDescription b;
    b.x = 1;
    AddRect(b, 10, 8, 14, 10);
    AddRect(b, 14, 8, 16, 10);
    AddRect(b, 14, 2, 16, 8);
    AddRect(b, 14, 0, 16, 2);
    AddRect(b, 16, 0, 20, 2);
    set.tiles.push_back(a);
    set.tiles.push_back(b);
    return set;
}

TileSetDescription OffMeshLink(bool bidirectional)
{
    TileSetDescription set;
    TileDescription t;
    AddRect(t, 0, 0, 3, 10);
    // The gap from x = 3 to x = 7 leaves the two polygons without a common edge, so the connection
    // alone joins them.
    AddRect(t, 7, 0, 10, 10);
    OffMeshConnection c;
    c.start[0] = 2;
    c.start[2] = 5;
    c.end[0] = 8;
    c.end[2] = 5;
    c.radius = 0.5f;
    c.bidirectional = bidirectional;
    t.offMesh.push_back(c);
    set.tiles.push_back(t);
    return set;
}

TileSetDescription TwoLayersInOneCell()
{
    TileSetDescription set;
    set.params.maxTiles = 2;
    TileDescription lower;
    AddRect(lower, 0, 0, 5, 10);
    // Edges: (0,0)-(0,10) -x border, (0,10)-(5,10) +z border, (5,10)-(5,0) faces layer 1, (5,0)-(0,0) -z border.
    lower.polys[0].neis = { DT_NAV_EXT_LINK | 4, DT_NAV_EXT_LINK | 2, DT_NAV_EXT_LINK | 0, DT_NAV_EXT_LINK | 6 };
    OffMeshConnection up;
    up.start[0] = 2;
    up.start[2] = 5;
    up.end[0] = 2;
    up.end[1] = 4;
    up.end[2] = 5;
    up.radius = 0.5f;
    lower.offMesh.push_back(up);
    TileDescription upper;
    upper.layer = 1;
    // The edge shared with layer 0 is at x = 5, inside the cell, not on its border, so both layers
    // list their border edges by hand. The first entry, direction 4, faces -x towards layer 0.
    AddRect(upper, 5, 0, 10, 10);
    upper.polys[0].neis = { DT_NAV_EXT_LINK | 4, DT_NAV_EXT_LINK | 2, DT_NAV_EXT_LINK | 0, DT_NAV_EXT_LINK | 6 };
    AddRect(upper, 0, 0, 5, 10, 4.0f);
    // The upper floor gets no external links on its edges, which leaves layer 0's connection as
    // the way onto it.
    upper.polys[1].neis = { 0, 0, 0, 0 };
    set.tiles.push_back(lower);
    set.tiles.push_back(upper);
    return set;
}

TileSetDescription DetailWithHeightMesh(bool heightMeshFlag)
{
    TileSetDescription set;
    TileDescription t;
    AddRect(t, 0, 0, 10, 10);
    t.heightMesh = heightMeshFlag;
    DetailMesh d;
    // Polygon vertices 0..3 are (0,0), (0,10), (10,10), (10,0); detail vertices 4.. the raised half.
    d.verts = { 0, 1, 0, 0, 1, 10, 5, 1, 10, 5, 1, 0 };
    d.tris = { 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7 };
    t.details.push_back(d);
    set.tiles.push_back(t);
    return set;
}

TileSetDescription Grid(int tilesX, int tilesZ, int cells, bool tree)
{
    TileSetDescription set;
    set.params.maxTiles = tilesX * tilesZ;
    set.params.maxPolys = cells * cells;
    // One cell's side, used along both x and z: a tile 10 wide with 4 cells gives 2.5.
    const float size = set.params.tileWidth / static_cast<float>(cells);
    for (int tz = 0; tz < tilesZ; ++tz)
        for (int tx = 0; tx < tilesX; ++tx)
        {
            TileDescription t;
            t.x = tx;
            t.y = tz;
            t.tree = tree;
            const float ox = tx * set.params.tileWidth;
            const float oz = tz * set.params.tileHeight;
            for (int cz = 0; cz < cells; ++cz)
                for (int cx = 0; cx < cells; ++cx)
                    AddRect(t, ox + cx * size, oz + cz * size, ox + (cx + 1) * size, oz + (cz + 1) * size);
            set.tiles.push_back(t);
        }
    return set;
}

// A description the writer refuses gives an empty vector, and the writer's message is dropped.
std::vector<uint8_t> Blob(const TileSetDescription& set)
{
    std::vector<uint8_t> out;
    std::string error;
    if (!WriteTileSet(set, out, error))
        out.clear();
    return out;
}
}
