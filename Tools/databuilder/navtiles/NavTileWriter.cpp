/*
 * Turns tile descriptions into the bytes of navigation tiles and of a whole tile set, in Detour's
 * layout. WriteTileSet checks the grid parameters, writes the set header and calls WriteTile for
 * each tile, putting a tile reference and a byte size before the result. WriteTile works on copies
 * and in a fixed order: it checks and turns the polygons, finds neighbours, adds off-mesh
 * connections, then detail meshes, bounds and tree, each step relying on the ones before. The
 * header comes last because it holds the counts those steps produce. FindTJunctions is a separate
 * check that only reads a description and reports seams the neighbour search cannot join.
 */
#include "Tools/databuilder/navtiles/NavTileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace navtiles
{
namespace
{
// Tolerance in world units, applied to each axis on its own. It decides both whether two edges
// share their ends and whether an edge lies on the tile's border.
const float kSame = 1e-4f;

// Bits needed to hold the indices 0 to count - 1: 1024 gives 10, 1025 gives 11, and 1 or less
// gives 0.
int BitsFor(int32_t count)
{
    if (count <= 1)
        return 0;
    // Takes one off first because the largest index matters, not the count; otherwise an exact
    // power of two would cost one bit too many.
    uint32_t v = static_cast<uint32_t>(count) - 1;
    int bits = 0;
    while (v != 0)
    {
        v >>= 1;
        bits++;
    }
    return bits;
}

bool SamePoint(const float* a, const float* b)
{
    return std::fabs(a[0] - b[0]) < kSame && std::fabs(a[1] - b[1]) < kSame && std::fabs(a[2] - b[2]) < kSame;
}

// Sums a triangle fan from the first vertex in xz, ignoring height, and gives twice the area, of
// which the caller uses only the sign. It is positive for clockwise winding seen from above: (x,
// z) = (0, 0), (0, 1), (1, 1) gives 1 * 1 - 0 * 1 = 1. Needs at least one index, all within verts.
float SignedArea(const std::vector<float>& verts, const std::vector<int>& idx)
{
    float area = 0.0f;
    const float* a = &verts[idx[0] * 3];
    for (size_t i = 1; i + 1 < idx.size(); ++i)
    {
        const float* b = &verts[idx[i] * 3];
        const float* c = &verts[idx[i + 1] * 3];
        area += (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2]);
    }
    return area;
}

// Adds the value's memory as it stands, padding and machine byte order included, so T must be a
// plain struct or number and its layout is the file format. Structs are zeroed or fully set before
// they come here, which keeps the output repeatable.
template<class T>
void Append(std::vector<uint8_t>& out, const T& value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    memcpy(out.data() + at, &value, sizeof(T));
}

// One ground polygon's box in quantised steps from the tile's minimum corner, with the polygon's
// index kept because sorting moves the items about.
struct TreeItem
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int poly;
};

// Builds the tree over items[imin, imax) depth first, reordering that range as it goes. The range
// must not be empty. A node is followed by its whole left half and then its right half, so n items
// give 2n - 1 nodes.
void Subdivide(std::vector<TreeItem>& items, int imin, int imax, std::vector<dtNavBVNode>& nodes)
{
    // Claims the node's place before its children are added, so that a parent comes before them.
    // The node is filled in a local and stored by index at the end, since the recursion can grow
    // the vector and move its elements.
    const int icur = static_cast<int>(nodes.size());
    nodes.push_back(dtNavBVNode());
    dtNavBVNode node;
    if (imax - imin == 1)
    {
        memcpy(node.bmin, items[imin].bmin, sizeof(node.bmin));
        memcpy(node.bmax, items[imin].bmax, sizeof(node.bmax));
        // A leaf holds the polygon's index, 0 or more; inner nodes hold a negative number, and the
        // sign is what tells them apart.
        node.i = items[imin].poly;
        nodes[icur] = node;
        return;
    }
    for (int k = 0; k < 3; ++k)
    {
        node.bmin[k] = items[imin].bmin[k];
        node.bmax[k] = items[imin].bmax[k];
    }
    for (int i = imin + 1; i < imax; ++i)
        for (int k = 0; k < 3; ++k)
        {
            node.bmin[k] = std::min(node.bmin[k], items[i].bmin[k]);
            node.bmax[k] = std::max(node.bmax[k], items[i].bmax[k]);
        }
    // Picks the axis along which the joint box is longest; on a tie the earlier axis stays.
    int axis = 0;
    int extent = node.bmax[0] - node.bmin[0];
    for (int k = 1; k < 3; ++k)
        if (node.bmax[k] - node.bmin[k] > extent)
        {
            extent = node.bmax[k] - node.bmin[k];
            axis = k;
        }
    // Orders by minimum plus maximum, which is twice the centre, so no halving is needed. The sum
    // is made in int and cannot overflow 16 bits.
    std::sort(items.begin() + imin, items.begin() + imax, [axis](const TreeItem& a, const TreeItem& b) {
        return a.bmin[axis] + a.bmax[axis] < b.bmin[axis] + b.bmax[axis];
    });
    // Splits by count, not by position, so with two or more items neither half is empty and the
    // recursion ends even if all the boxes are equal.
    const int isplit = imin + (imax - imin) / 2;
    Subdivide(items, imin, isplit, nodes);
    Subdivide(items, isplit, imax, nodes);
    // Stores the size of this subtree, itself included, as a negative number: a walk that misses
    // the box adds it to the index to skip everything below. With three items the root gets -5,
    // and its right child at index 2 gets -3.
    node.i = -(static_cast<int>(nodes.size()) - icur);
    nodes[icur] = node;
}
}

// Builds the reference as a salt of 1, then the tile slot, then polygon 0 in the low bits. With 4
// tiles and 1024 polygons the fields take 2 and 10 bits, so slot 3 gives 4096 + 3072 = 7168. The
// widths must come from the same parameters that go into the set header.
dtNavTileRef SavedTileRef(const dtNavMeshParams& params, int slot)
{
    const int tileBits = BitsFor(params.maxTiles);
    const int polyBits = BitsFor(params.maxPolys);
    return (1u << (tileBits + polyBits)) | (static_cast<uint32_t>(slot) << polyBits);
}

// Writes one tile into out, replacing what it held. All checks come before the first write, so on
// failure out is left as it was and error names the tile and, where it applies, the polygon or
// connection.
bool WriteTile(const dtNavMeshParams& params, const TileDescription& desc, std::vector<uint8_t>& out, std::string& error)
{
    const std::string where = "tile (" + std::to_string(desc.x) + ", " + std::to_string(desc.y) + ", layer " + std::to_string(desc.layer) + ")";
    if (desc.verts.size() % 3 != 0)
    {
        error = where + ": vertex list is not a multiple of 3 floats";
        return false;
    }
    // Copies are needed because off-mesh end points are added to the vertices and wrongly wound
    // polygons are turned round, while the description stays const.
    std::vector<float> verts = desc.verts;
    const int groundVertCount = static_cast<int>(verts.size() / 3);
    std::vector<Polygon> polys = desc.polys;
    // Polygons turned round: their detail triangles' own-vertex indices are turned with them.
    std::vector<bool> reversed(polys.size(), false);
    for (size_t i = 0; i < polys.size(); ++i)
    {
        Polygon& p = polys[i];
        const std::string name = where + " polygon " + std::to_string(i);
        if (p.verts.size() < 3 || p.verts.size() > static_cast<size_t>(DT_NAV_VERTS_PER_POLY))
        {
            error = name + ": " + std::to_string(p.verts.size()) + " vertices (3 to 6 allowed)";
            return false;
        }
        // Checked before the area is computed, as that and all later steps index the vertices
        // without looking again.
        for (int v : p.verts)
            if (v < 0 || v >= groundVertCount)
            {
                error = name + ": vertex index " + std::to_string(v) + " out of range";
                return false;
            }
        if (p.area < 0 || p.area >= DT_NAV_MAX_AREAS)
        {
            error = name + ": area " + std::to_string(p.area) + " (0 to 31 allowed)";
            return false;
        }
        if (!p.neis.empty() && p.neis.size() != p.verts.size())
        {
            error = name + ": one neighbour code per edge expected";
            return false;
        }
        // All polygons must be wound the same way, because the neighbour search expects a shared
        // edge to run in opposite directions in its two polygons. Given neighbour codes belong to
        // edges by position, so turning the vertices would pair them with the wrong edges; such a
        // polygon is refused instead.
        if (SignedArea(verts, p.verts) < 0.0f)
        {
            if (!p.neis.empty())
            {
                error = name + ": wound anticlockwise seen from above";
                return false;
            }
            std::reverse(p.verts.begin(), p.verts.end());
            reversed[i] = true;
        }
    }
    // Off-mesh connections count too, since each takes a polygon slot and an index in the same
    // polygon bits of a reference.
    if (static_cast<int>(polys.size() + desc.offMesh.size()) > std::max(1, params.maxPolys))
    {
        error = where + ": more polygons than the mesh's maximum per tile";
        return false;
    }
    if (!desc.details.empty() && desc.details.size() != polys.size())
    {
        error = where + ": one detail mesh per polygon expected";
        return false;
    }

    // Neighbours: shared edges inside the tile, tile-border edges facing their side.
    const float xmin = params.orig[0] + desc.x * params.tileWidth;
    const float xmax = xmin + params.tileWidth;
    const float zmin = params.orig[2] + desc.y * params.tileHeight;
    const float zmax = zmin + params.tileHeight;
    std::vector<dtNavPoly> out_polys(polys.size() + desc.offMesh.size());
    // Counts the link records to reserve: 1 for an inner edge, 4 for a border edge, 4 for an
    // off-mesh connection and none for a wall. A triangle with one edge of each of the first two
    // kinds and one wall adds 1 + 4 + 0 = 5.
    int linkCount = desc.extraLinks;
    for (size_t i = 0; i < polys.size(); ++i)
    {
        const Polygon& p = polys[i];
        dtNavPoly& dp = out_polys[i];
        memset(&dp, 0, sizeof(dp));
        dp.vertCount = static_cast<uint8_t>(p.verts.size());
        dp.flags = p.flags;
        // The area takes the low six bits and the polygon type the two above them, so the area
        // check earlier keeps the two apart.
        dp.areaAndType = static_cast<uint8_t>(p.area | (DT_POLYTYPE_GROUND << 6));
        const int nv = static_cast<int>(p.verts.size());
        for (int j = 0; j < nv; ++j)
        {
            dp.verts[j] = static_cast<uint16_t>(p.verts[j]);
            // Codes from the caller are taken as they are and the geometric search is skipped for
            // the whole polygon: index + 1 for a neighbour, or the external-link bit with a side.
            if (!p.neis.empty())
            {
                dp.neis[j] = static_cast<uint16_t>(p.neis[j]);
                linkCount += (p.neis[j] & DT_NAV_EXT_LINK) ? 4 : 1;
                continue;
            }
            const float* va = &verts[p.verts[j] * 3];
            const float* vb = &verts[p.verts[(j + 1) % nv] * 3];
            // 0 stands for a wall, so polygon k is stored as k + 1. The search compares positions
            // rather than vertex indices, so polygons with their own copies of the corner points
            // still join; the first match wins.
            uint16_t code = 0;
            for (size_t k = 0; k < polys.size() && code == 0; ++k)
            {
                if (k == i)
                    continue;
                const Polygon& q = polys[k];
                const int nq = static_cast<int>(q.verts.size());
                for (int m = 0; m < nq; ++m)
                {
                    const float* vc = &verts[q.verts[m] * 3];
                    const float* vd = &verts[q.verts[(m + 1) % nq] * 3];
                    // Compared crosswise: with equal winding, the neighbour walks the shared edge
                    // from the other end.
                    if (SamePoint(va, vd) && SamePoint(vb, vc))
                    {
                        code = static_cast<uint16_t>(k + 1);
                        break;
                    }
                }
            }
            // Only an edge without an inner neighbour can face another tile, and both its ends
            // must lie on the same border. Sides are 0 for +x, 2 for +z, 4 for -x and 6 for -z:
            // with origin 0, width 32 and x = 1, an edge with both ends at x = 64 gets side 0.
            if (code == 0)
            {
                if (std::fabs(va[0] - xmax) < kSame && std::fabs(vb[0] - xmax) < kSame)
                    code = DT_NAV_EXT_LINK | 0;
                else if (std::fabs(va[2] - zmax) < kSame && std::fabs(vb[2] - zmax) < kSame)
                    code = DT_NAV_EXT_LINK | 2;
                else if (std::fabs(va[0] - xmin) < kSame && std::fabs(vb[0] - xmin) < kSame)
                    code = DT_NAV_EXT_LINK | 4;
                else if (std::fabs(va[2] - zmin) < kSame && std::fabs(vb[2] - zmin) < kSame)
                    code = DT_NAV_EXT_LINK | 6;
            }
            dp.neis[j] = code;
            if (code != 0)
                linkCount += (code & DT_NAV_EXT_LINK) ? 4 : 1;
        }
    }

    // Off-mesh connections: a two-vertex polygon each, after the ground polygons.
    const int offMeshBase = static_cast<int>(polys.size());
    std::vector<dtNavOffMeshCon> cons(desc.offMesh.size());
    for (size_t i = 0; i < desc.offMesh.size(); ++i)
    {
        const OffMeshConnection& c = desc.offMesh[i];
        // 0xFF is let through beside the eight sides; in Detour it marks a connection that ends in
        // its own tile.
        if (c.side != 0xFF && (c.side < 0 || c.side > 7))
        {
            error = where + " off-mesh connection " + std::to_string(i) + ": side " + std::to_string(c.side);
            return false;
        }
        if (c.area < 0 || c.area >= DT_NAV_MAX_AREAS)
        {
            error = where + " off-mesh connection " + std::to_string(i) + ": area " + std::to_string(c.area);
            return false;
        }
        // Each connection gets two vertices of its own behind the ground vertices, so the ground
        // indices stay valid: after 10 ground vertices the first uses 10 and 11, the second 12 and
        // 13.
        const int v0 = static_cast<int>(verts.size() / 3);
        verts.insert(verts.end(), c.start, c.start + 3);
        verts.insert(verts.end(), c.end, c.end + 3);
        dtNavPoly& dp = out_polys[offMeshBase + i];
        memset(&dp, 0, sizeof(dp));
        dp.verts[0] = static_cast<uint16_t>(v0);
        dp.verts[1] = static_cast<uint16_t>(v0 + 1);
        dp.verts[4] = 0;
        // A two-vertex polygon leaves the later vertex slots free, and the last one carries the
        // link type.
        dp.verts[5] = c.linkType;
        dp.vertCount = 2;
        dp.flags = c.flags;
        dp.areaAndType = static_cast<uint8_t>(c.area | (DT_POLYTYPE_OFFMESH << 6));
        dtNavOffMeshCon& con = cons[i];
        memset(&con, 0, sizeof(con));
        memcpy(con.pos, c.start, sizeof(float) * 3);
        memcpy(con.pos + 3, c.end, sizeof(float) * 3);
        con.rad = c.radius;
        con.costOverride = -1.0f;
        // Ties the connection to its polygon; the two arrays run in the same order, offset by the
        // number of ground polygons.
        con.poly = static_cast<uint16_t>(offMeshBase + i);
        con.flags = c.bidirectional ? DT_OFFMESH_BIDIR : 0;
        con.side = static_cast<uint8_t>(c.side);
        con.userId = c.userId;
        linkCount += 4;
    }
    // Polygons hold 16-bit vertex indices. The check waits until the off-mesh end points are in;
    // indices cut short by the casts above never get out, as the tile is refused here before
    // anything is written.
    if (verts.size() / 3 > 0xFFFF)
    {
        error = where + ": more than 65535 vertices";
        return false;
    }

    // Detail meshes.
    std::vector<dtNavPolyDetail> details(polys.size());
    std::vector<float> detailVerts;
    std::vector<dtNavDetailTri> detailTris;
    for (size_t i = 0; i < polys.size(); ++i)
    {
        const int nv = static_cast<int>(polys[i].verts.size());
        dtNavPolyDetail& pd = details[i];
        memset(&pd, 0, sizeof(pd));
        pd.vertBase = static_cast<uint32_t>(detailVerts.size() / 3);
        pd.triBase = static_cast<uint32_t>(detailTris.size());
        // The polygon still gets its detail record, with both counts 0, so records and ground
        // polygons stay one to one.
        if (desc.noDetailTriangles)
            continue;
        if (desc.details.empty())
        {
            // Without detail meshes the polygon is cut into a fan around its first vertex, nv - 2
            // triangles with no extra vertices. Five vertices give (0, 1, 2), (0, 2, 3) and (0, 3,
            // 4).
            for (int k = 1; k + 1 < nv; ++k)
            {
                dtNavDetailTri t = { { 0, static_cast<uint16_t>(k), static_cast<uint16_t>(k + 1) }, 0 };
                detailTris.push_back(t);
            }
        }
        else
        {
            const DetailMesh& dm = desc.details[i];
            if (dm.verts.size() % 3 != 0 || dm.tris.size() % 3 != 0)
            {
                error = where + " detail mesh " + std::to_string(i) + ": lists are not multiples of 3";
                return false;
            }
            // Indices below nv mean the polygon's own vertices, and those from nv on the extra
            // detail vertices, counted from this mesh's first one.
            const int ndv = static_cast<int>(dm.verts.size() / 3);
            for (int v : dm.tris)
                if (v < 0 || v >= nv + ndv)
                {
                    error = where + " detail mesh " + std::to_string(i) + ": index " + std::to_string(v) + " out of range";
                    return false;
                }
            detailVerts.insert(detailVerts.end(), dm.verts.begin(), dm.verts.end());
            for (size_t k = 0; k < dm.tris.size(); k += 3)
            {
                const int own = static_cast<int>(polys[i].verts.size());
                // Turning a polygon moved vertex v to own - 1 - v, so its indices follow to keep
                // naming the same points. In a turned quad 1 becomes 2, while 4, the first extra
                // vertex, stays 4.
                auto index = [&](int v) { return static_cast<uint16_t>(reversed[i] && v < own ? own - 1 - v : v); };
                dtNavDetailTri t = { { index(dm.tris[k]), index(dm.tris[k + 1]), index(dm.tris[k + 2]) }, 0 };
                detailTris.push_back(t);
            }
            pd.vertCount = static_cast<uint16_t>(ndv);
        }
        pd.triCount = static_cast<uint16_t>(detailTris.size() - pd.triBase);
    }

    // Bounds: the tile's cell and everything in it.
    float bmin[3] = { xmin, 0.0f, zmin };
    // x and z start from the tile's cell and can only grow. The cell has no height, so y is taken
    // from the first vertex seen and stays 0 to 0 if there is none.
    float bmax[3] = { xmax, 0.0f, zmax };
    bool first = true;
    auto grow = [&](const float* v) {
        if (first)
        {
            bmin[1] = bmax[1] = v[1];
            first = false;
        }
        for (int k = 0; k < 3; ++k)
        {
            bmin[k] = std::min(bmin[k], v[k]);
            bmax[k] = std::max(bmax[k], v[k]);
        }
    };
    for (size_t i = 0; i < verts.size(); i += 3)
        grow(&verts[i]);
    // Detail vertices may lie above or below the flat polygons, so they widen the bounds as well.
    for (size_t i = 0; i < detailVerts.size(); i += 3)
        grow(&detailVerts[i]);

    // The polygon tree over ground polygons, quantised so the largest extent spans 32000 steps.
    std::vector<dtNavBVNode> nodes;
    float quant = 1.0f;
    if (desc.tree && !polys.empty())
    {
        // The lower limit of 0.001 keeps the division below defined when everything falls on one
        // point.
        const float extent = std::max(std::max(bmax[0] - bmin[0], bmax[1] - bmin[1]), std::max(bmax[2] - bmin[2], 0.001f));
        quant = 32000.0f / extent;
        std::vector<TreeItem> items(polys.size());
        for (size_t i = 0; i < polys.size(); ++i)
        {
            float pmin[3], pmax[3];
            memcpy(pmin, &verts[polys[i].verts[0] * 3], sizeof(pmin));
            memcpy(pmax, pmin, sizeof(pmax));
            for (int v : polys[i].verts)
                for (int k = 0; k < 3; ++k)
                {
                    pmin[k] = std::min(pmin[k], verts[v * 3 + k]);
                    pmax[k] = std::max(pmax[k], verts[v * 3 + k]);
                }
            for (int k = 0; k < 3; ++k)
            {
                // Minimums round down and maximums up, so the quantised box does not shrink below
                // the polygon's. With an extent of 64 the factor is 500, and an offset of 10.001
                // becomes 5000 as a minimum and 5001 as a maximum.
                items[i].bmin[k] = static_cast<uint16_t>(std::clamp(std::floor((pmin[k] - bmin[k]) * quant), 0.0f, 65535.0f));
                items[i].bmax[k] = static_cast<uint16_t>(std::clamp(std::ceil((pmax[k] - bmin[k]) * quant), 0.0f, 65535.0f));
            }
            items[i].poly = static_cast<int>(i);
        }
        Subdivide(items, 0, static_cast<int>(items.size()), nodes);
    }

    dtNavTileHeader h;
    // Zeroes the whole struct first, so that fields not set below, and any padding, are written as
    // known bytes.
    memset(&h, 0, sizeof(h));
    h.magic = DT_NAV_TILE_MAGIC;
    h.version = DT_NAV_TILE_VERSION;
    h.x = desc.x;
    h.y = desc.y;
    h.layer = desc.layer;
    h.userId = desc.userId;
    // Ground and off-mesh polygons together; offMeshBase marks where the second kind starts, while
    // detail meshes and tree leaves exist for ground polygons only.
    h.polyCount = static_cast<int32_t>(out_polys.size());
    h.vertCount = static_cast<int32_t>(verts.size() / 3);
    h.maxLinkCount = linkCount;
    h.detailMeshCount = static_cast<int32_t>(details.size());
    h.detailVertCount = static_cast<int32_t>(detailVerts.size() / 3);
    h.detailTriCount = static_cast<int32_t>(detailTris.size());
    h.bvNodeCount = static_cast<int32_t>(nodes.size());
    h.offMeshConCount = static_cast<int32_t>(cons.size());
    h.offMeshBase = offMeshBase;
    h.flags = desc.heightMesh ? DT_TILE_FLAG_HEIGHT_MESH : 0;
    h.walkableHeight = desc.walkableHeight;
    h.walkableRadius = desc.walkableRadius;
    h.walkableClimb = desc.walkableClimb;
    memcpy(h.bmin, bmin, sizeof(bmin));
    memcpy(h.bmax, bmax, sizeof(bmax));
    h.bvQuantFactor = quant;

    // The sections follow one another with no offsets stored, so a reader finds each from the
    // header's counts. Their order and element sizes are part of the format and must not change on
    // one side alone.
    out.clear();
    Append(out, h);
    for (float v : verts)
        Append(out, v);
    for (const dtNavPoly& p : out_polys)
        Append(out, p);
    // Links are written as zeroed records that only hold the space; Detour fills them when the
    // tile is added to a mesh.
    const dtNavLink emptyLink = { 0, 0, 0, 0, 0, 0 };
    for (int i = 0; i < linkCount; ++i)
        Append(out, emptyLink);
    for (const dtNavPolyDetail& d : details)
        Append(out, d);
    for (float v : detailVerts)
        Append(out, v);
    for (const dtNavDetailTri& t : detailTris)
        Append(out, t);
    for (const dtNavBVNode& n : nodes)
        Append(out, n);
    for (const dtNavOffMeshCon& c : cons)
        Append(out, c);
    return true;
}

// Compares each edge with the edges of later polygons only, so a seam is reported once. It reads
// the polygons as given, so their vertex indices must already be in range, and an empty result
// means no such seam was found.
std::vector<std::string> FindTJunctions(const TileDescription& tile)
{
    // Two edges of different polygons on one line in xz, at about the same height, overlapping
    // over a stretch without being the same edge: the writer links only identical edges, so the
    // seam is a wall.
    std::vector<std::string> found;
    const std::vector<float>& verts = tile.verts;
    auto vertex = [&](int index) { return &verts[size_t(index) * 3]; };
    const size_t count = tile.polys.size();
    for (size_t i = 0; i < count; ++i)
    {
        const Polygon& p = tile.polys[i];
        const int np = static_cast<int>(p.verts.size());
        for (int j = 0; j < np; ++j)
        {
            const float* a = vertex(p.verts[j]);
            const float* b = vertex(p.verts[(j + 1) % np]);
            const float ex = b[0] - a[0], ez = b[2] - a[2];
            const float length2 = ex * ex + ez * ez;
            // Skips edges with no length in xz, which have no direction and would lead to a
            // division by zero below.
            if (length2 < kSame * kSame)
                continue;
            const float length = std::sqrt(length2);
            for (size_t k = i + 1; k < count; ++k)
            {
                const Polygon& q = tile.polys[k];
                const int nq = static_cast<int>(q.verts.size());
                for (int m = 0; m < nq; ++m)
                {
                    const float* c = vertex(q.verts[m]);
                    const float* d = vertex(q.verts[(m + 1) % nq]);
                    if (SamePoint(a, d) && SamePoint(b, c))
                        continue;
                    // Distances of c and d from the line through a and b.
                    const float dc = std::fabs(ex * (c[2] - a[2]) - ez * (c[0] - a[0])) / length;
                    // The cross product divided by the edge's length is the distance from its
                    // line; both ends must be within 0.001 for the edges to count as collinear.
                    const float dd = std::fabs(ex * (d[2] - a[2]) - ez * (d[0] - a[0])) / length;
                    if (dc > 1e-3f || dd > 1e-3f)
                        continue;
                    // Places c and d along the edge as fractions, 0 at a and 1 at b. With a at x =
                    // 0, b at 4, c at 4 and d at 2, tc is 1 and td 0.5, so the overlap runs from
                    // 0.5 to 1, or 2 units.
                    const float tc = (ex * (c[0] - a[0]) + ez * (c[2] - a[2])) / length2;
                    const float td = (ex * (d[0] - a[0]) + ez * (d[2] - a[2])) / length2;
                    const float lo = std::max(0.0f, std::min(tc, td)), hi = std::min(1.0f, std::max(tc, td));
                    // Drops edges that merely meet at a corner, as well as separate ones, for
                    // which hi - lo is negative.
                    if ((hi - lo) * length < 1e-3f)
                        continue;
                    // Heights are compared at the middle of the overlap, interpolated along each
                    // edge, as the ends may lie at different points. In the example above mid is
                    // 0.75 and s is (0.75 - 1) / (0.5 - 1) = 0.5. A gap over half a unit means
                    // separate floors, not a seam.
                    const float mid = 0.5f * (lo + hi);
                    const float y = a[1] + (b[1] - a[1]) * mid;
                    const float s = td != tc ? (mid - tc) / (td - tc) : 0.0f;
                    const float yq = c[1] + (d[1] - c[1]) * s;
                    if (std::fabs(y - yq) > 0.5f)
                        continue;
                    found.push_back("tile (" + std::to_string(tile.x) + ", " + std::to_string(tile.y) + "): polygon " + std::to_string(i) +
                                    " edge " + std::to_string(j) + " and polygon " + std::to_string(k) + " edge " + std::to_string(m) +
                                    " touch without sharing their vertices (a T-junction): agents cannot cross there; split the longer edge");
                }
            }
        }
    }
    return found;
}

// Writes the set header and then the tiles in list order. Output is built as it goes, so when a
// tile fails out already holds the part before it, and only a true result means a complete set.
bool WriteTileSet(const TileSetDescription& set, std::vector<uint8_t>& out, std::string& error)
{
    const dtNavMeshParams& params = set.params;
    // Written as a negated comparison so that NaN is refused too; infinity needs the separate
    // finite checks.
    if (!(params.tileWidth > 0.0f) || !(params.tileHeight > 0.0f) || !std::isfinite(params.tileWidth) || !std::isfinite(params.tileHeight) ||
        !std::isfinite(params.orig[0]) || !std::isfinite(params.orig[1]) || !std::isfinite(params.orig[2]))
    {
        error = "the tile width and height must be finite and above 0, the origin finite";
        return false;
    }
    dtNavTileSetHeader header;
    memset(&header, 0, sizeof(header));
    header.magic = DT_NAV_SET_MAGIC;
    header.version = DT_NAV_SET_VERSION;
    header.tileCount = static_cast<int32_t>(set.tiles.size());
    header.params = set.params;
    out.clear();
    Append(out, header);
    std::vector<uint8_t> tile;
    for (size_t i = 0; i < set.tiles.size(); ++i)
    {
        if (!WriteTile(set.params, set.tiles[i], tile, error))
            return false;
        // The slot is the tile's place in the list, so reordering set.tiles changes the references
        // stored in the file. The byte size after it tells a reader where the next tile starts.
        Append(out, SavedTileRef(set.params, static_cast<int>(i)));
        Append(out, static_cast<int32_t>(tile.size()));
        out.insert(out.end(), tile.begin(), tile.end());
    }
    return true;
}
}
