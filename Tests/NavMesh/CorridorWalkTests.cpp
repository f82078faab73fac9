// An agent walked along a corridor of polygons over two tiles, corner by corner, as the crowd
// moves its agents. Prints the corners it follows; with ILVAR_TEST_PNG_DIR set it writes
// navmesh_corridor.png, a top view of the polygons, portals, straight path and the walk.

#include "Tests/NavMesh/NavTestSupport.h"

#include "Runtime/NavMesh/Tiles/PathCorridor.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace navtiles;

namespace
{
// Top view: x to the right, z downwards, 20 pixels a unit, a margin of 1 unit.
struct Picture
{
    static const int kScale = 20;
    // The constructor sizes rgb from width and height, and members are initialised in declaration
    // order, so these two must stay above it.
    int width, height;
    std::vector<uint8_t> rgb;

    // The added 2 units are the margin on both sides: an area of 20 by 10 becomes 22 * 20 = 440 by
    // 12 * 20 = 240 pixels, all white.
    Picture(float sizeX, float sizeZ)
        : width(static_cast<int>((sizeX + 2) * kScale))
        , height(static_cast<int>((sizeZ + 2) * kScale))
        , rgb(static_cast<size_t>(width) * height * 3, 255)
    {
    }
    int px(float x) const { return static_cast<int>(std::lround((x + 1) * kScale)); }
    int pz(float z) const { return static_cast<int>(std::lround((z + 1) * kScale)); }
    void plot(int x, int y, const uint8_t* c)
    {
        // Points off the picture are dropped here, so the drawing methods below need no clipping
        // of their own.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }
    void line(const float* a, const float* b, const uint8_t* c, int thickness = 1)
    {
        const int x0 = px(a[0]), y0 = pz(a[2]), x1 = px(b[0]), y1 = pz(b[2]);
        // The added 1 keeps steps above zero when both ends fall on one pixel, since the loop
        // divides by it. Columns 40 to 100 take 61 steps for 60 pixels, so no gap can open.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
        for (int i = 0; i <= steps; ++i)
        {
            const int x = x0 + (x1 - x0) * i / steps;
            const int y = y0 + (y1 - y0) * i / steps;
            for (int dy = -(thickness / 2); dy <= thickness / 2; ++dy)
                for (int dx = -(thickness / 2); dx <= thickness / 2; ++dx)
                    plot(x + dx, y + dy, c);
        }
    }
    void fillPolygon(const float* verts, int n, const uint8_t* c)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // The centre of the pixel in world units, undoing scale and margin: column 40
                // gives 40.5 / 20 - 1 = 1.025.
                const float wx = (x + 0.5f) / kScale - 1, wz = (y + 0.5f) / kScale - 1;
                bool inside = false;
                for (int i = 0, j = n - 1; i < n; j = i++)
                {
                    const float* vi = &verts[i * 3];
                    const float* vj = &verts[j * 3];
                    // Even-odd rule: each edge crossed to the right of the point flips inside. The
                    // first test passes just edges whose ends lie on different sides of the row,
                    // so the division is never by zero.
                    if (((vi[2] > wz) != (vj[2] > wz)) && (wx < (vj[0] - vi[0]) * (wz - vi[2]) / (vj[2] - vi[2]) + vi[0]))
                        inside = !inside;
                }
                if (inside)
                    plot(x, y, c);
            }
    }
    void dot(const float* p, const uint8_t* c, int r)
    {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r)
                    plot(px(p[0]) + dx, pz(p[2]) + dy, c);
    }
};
}

using NavCorridorWalk = NavMeshTest;

TEST_F(NavCorridorWalk, an_agent_follows_the_corners_of_a_two_tile_corridor_to_its_goal)
{
    dtTiledNavMesh* mesh = Load(TwoTileCorridor());
    dtNavQuery* query = Query(mesh);
    const float start[3] = { 1, 0, 1 };
    const float goal[3] = { 19, 0, 1 };
    const dtNavPolyRef startRef = PolyAt(query, start[0], start[1], start[2]);
    const dtNavPolyRef goalRef = PolyAt(query, goal[0], goal[1], goal[2]);
    ASSERT_EQ(startRef, PolyRef(mesh, 0, 0));
    ASSERT_EQ(goalRef, PolyRef(mesh, 1, 4));

    dtNavPolyRef path[64];
    int pathCount = 0;
    // The search runs in three calls that build on each other: begin sets it up, step gets a
    // budget large enough to end it at once, and finish copies the polygons into path.
    ASSERT_EQ(query->beginPathSearch(startRef, goalRef, start, goal, &filter), DT_NAV_IN_PROGRESS);
    ASSERT_EQ(query->stepPathSearch(65535, nullptr), DT_NAV_SUCCESS);
    ASSERT_EQ(query->finishPathSearch(path, &pathCount, 64), DT_NAV_SUCCESS);
    ASSERT_EQ(pathCount, 10);

    float straight[16 * 3];
    uint8_t straightFlags[16];
    int straightCount = 0;
    ASSERT_EQ(query->straightPath(start, goal, path, pathCount, straight, straightFlags, nullptr, &straightCount, 16), DT_NAV_SUCCESS);
    // The inner corners of the corridor's four bends.
    const float expected[][2] = { { 1, 1 }, { 4, 2 }, { 6, 8 }, { 14, 8 }, { 16, 2 }, { 19, 1 } };
    // Must hold before the loop, as expected has just six rows of x and z.
    ASSERT_EQ(straightCount, 6);
    for (int i = 0; i < straightCount; ++i)
    {
        printf("corner %d: %.3f %.3f %.3f flags %d\n", i, straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2], straightFlags[i]);
        EXPECT_NEAR(straight[i * 3], expected[i][0], 1e-4f) << "corner " << i;
        EXPECT_NEAR(straight[i * 3 + 2], expected[i][1], 1e-4f) << "corner " << i;
    }

    dtCorridor corridor;
    ASSERT_TRUE(corridor.init(mesh, 256));
    corridor.reset(startRef, start);
    corridor.setPath(goal, path, pathCount, false);
    std::vector<float> trail(corridor.position(), corridor.position() + 3);
    const float speed = 0.3f; // units a step
    bool reached = false;
    // The straight path is about 27 units long, which makes some 90 steps of 0.3. The bound of 400
    // ends a walk that gets stuck, and the assert after the loop reports it.
    for (int step = 0; step < 400 && !reached; ++step)
    {
        float corners[4 * 3];
        uint8_t flags[4];
        dtNavPolyRef refs[4];
        const int n = corridor.corners(corners, flags, refs, 4, query);
        ASSERT_GT(n, 0) << "step " << step;
        const float* pos = corridor.position();
        const float dx = corners[0] - pos[0], dz = corners[2] - pos[2];
        const float d = std::sqrt(dx * dx + dz * dz);
        // A step covers at most speed. With 3.162 units to the corner, s is 0.3 / 3.162 = 0.095;
        // within 0.3 it is 1 and the step aims at the corner itself. A distance of zero also takes
        // that branch, so it never divides.
        const float s = d > speed ? speed / d : 1.0f;
        const float next[3] = { pos[0] + dx * s, pos[1], pos[2] + dz * s };
        corridor.movePosition(next, query, &filter);
        trail.insert(trail.end(), corridor.position(), corridor.position() + 3);
        // Judged by the flags and distance from before the move: the walk ends when the corner
        // just stepped onto is the end of the path. An inner corner within reach doesn't count.
        reached = (flags[0] & DT_PATH_END) && d <= speed;
    }
    ASSERT_TRUE(reached);
    EXPECT_NEAR(corridor.position()[0], goal[0], 1e-4f);
    EXPECT_NEAR(corridor.position()[2], goal[2], 1e-4f);
    EXPECT_EQ(corridor.firstPoly(), goalRef);
    // The polygons walked through have left the front of the corridor.
    EXPECT_EQ(corridor.pathCount(), 1);
    printf("reached %.3f %.3f %.3f in %zu steps\n", corridor.position()[0], corridor.position()[1], corridor.position()[2], trail.size() / 3 - 1);

    const char* directory = getenv("ILVAR_TEST_PNG_DIR");
    if (directory == nullptr)
        return;
    Picture pic(20, 10);
    const uint8_t tileColour[2][3] = { { 200, 220, 245 }, { 205, 240, 205 } };
    const uint8_t edgeColour[3] = { 90, 90, 90 };
    const uint8_t portalColour[3] = { 220, 40, 40 };
    const uint8_t pathColour[3] = { 0, 0, 0 };
    const uint8_t trailColour[3] = { 250, 150, 0 };
    for (int t = 0; t < 2; ++t)
    {
        const dtNavTile* tile = mesh->getTile(t);
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const dtNavPoly& poly = tile->polys[p];
            float verts[6 * 3];
            for (int k = 0; k < poly.vertCount; ++k)
                for (int a = 0; a < 3; ++a)
                    verts[k * 3 + a] = tile->verts[poly.verts[k] * 3 + a];
            // The tile's grid column picks the colour, so it has to be 0 or 1.
            pic.fillPolygon(verts, poly.vertCount, tileColour[tile->header->x]);
            for (int k = 0; k < poly.vertCount; ++k)
                pic.line(&verts[k * 3], &verts[((k + 1) % poly.vertCount) * 3], edgeColour);
        }
    }
    for (int i = 0; i + 1 < pathCount; ++i)
    {
        float left[3], right[3];
        uint8_t ft, tt;
        if (query->portalPoints(path[i], path[i + 1], left, right, ft, tt) == DT_NAV_SUCCESS)
            pic.line(left, right, portalColour, 3);
    }
    // Later layers cover earlier ones: the thin straight path goes over the wide trail, so both
    // stay visible.
    for (size_t i = 3; i < trail.size(); i += 3)
        pic.line(&trail[i - 3], &trail[i], trailColour, 3);
    for (int i = 1; i < straightCount; ++i)
        pic.line(&straight[(i - 1) * 3], &straight[i * 3], pathColour);
    for (int i = 0; i < straightCount; ++i)
        pic.dot(&straight[i * 3], pathColour, 3);

    PNGFixture png;
    png.width = pic.width;
    png.height = pic.height;
    png.pixels = pic.rgb;
    const std::vector<uint8_t> bytes = EncodePNG(png);
    const std::string file = std::string(directory) + "/navmesh_corridor.png";
    // Binary mode keeps Windows from rewriting newline bytes, which would break the PNG.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << file;
}
