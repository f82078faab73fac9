// The terrain surface renderer: the shared patch index strips, level-of-detail selection, the
// neighbour constraint across terrains, mesh upkeep, the draws queued with the camera, and the
// terrain manager's height answers.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainIndexGenerator.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using terraintest::TerrainTest;

namespace
{
using Triangle = std::array<UInt32, 3>;

// Rotated so the smallest index comes first, keeping the winding.
Triangle Canonical(UInt32 a, UInt32 b, UInt32 c)
{
    // Only rotations are returned, since swapping two corners would flip the winding. For example
    // (5, 2, 9) becomes (2, 9, 5), which is still the same cycle.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// Sorting makes the result independent of the order in which triangles were emitted, while a
// triangle listed twice still appears twice. The bound i + 2 < size also copes with an empty list,
// where size - 2 would wrap around.
std::vector<Triangle> ListTriangles(const std::vector<UInt32>& list)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        triangles.push_back(Canonical(list[i], list[i + 1], list[i + 2]));
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// Every odd step of a strip has reversed winding, so two corners are swapped back: 0, 1, 2, 3
// gives (0, 1, 2) and then (1, 3, 2). Triangles with a repeated index only join runs and are
// dropped, but they still advance i, because the parity counts from the start of the strip.
std::vector<Triangle> StripTriangles(const UInt16* strip, UInt32 count)
{
    std::vector<Triangle> triangles;
    for (UInt32 i = 0; i + 2 < count; ++i)
    {
        UInt32 a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || b == c || a == c)
            continue;
        if ((i & 1) != 0)
            std::swap(b, c);
        triangles.push_back(Canonical(a, b, c));
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

struct Point
{
    double i;
    double j;
};

// A patch has 17 vertices a side, numbered 17 * i + j, so index 20 is the point (1, 3).
Point Grid(UInt32 index)
{
    return {double(index / 17), double(index % 17)};
}

// Twice the signed area of the triangle. The tests below take a negative value as clockwise from
// above, so the order of the arguments matters.
double Cross(Point a, Point b, Point c)
{
    return (b.i - a.i) * (c.j - a.j) - (b.j - a.j) * (c.i - a.i);
}

TEST(TerrainIndexGenerator, EveryMaskTilesThePatchClockwiseAndItsStripMatches)
{
    // Sample points inside each quad, placed off every edge the fans and diagonals use.
    const Point offsets[] = {{0.23, 0.41}, {0.71, 0.17}, {0.37, 0.83}, {0.88, 0.62}};
    // The low four bits stand for the four patch edges, and a clear bit means that edge is
    // stitched to a coarser neighbour. A full patch has 16 * 16 quads of 6 indices, 1536 in all,
    // and each stitched edge saves 8 triangles or 24 indices, so mask 0 leaves 1440.
    for (int mask = 0; mask < 16; ++mask)
    {
        std::vector<UInt32> list;
        TerrainIndexGenerator::CreateIndexBuffer(mask, list);
        const int stitched = 4 - __builtin_popcount(unsigned(mask));
        EXPECT_EQ(list.size(), size_t(1536 - 24 * stitched)) << mask;

        // The area sum and the sample points back each other up. A gap and an overlap of equal
        // size would cancel out in the area, but would leave some sample covered zero times or
        // twice.
        double area = 0.0;
        std::vector<int> covered(256 * 4, 0);
        for (size_t t = 0; t + 2 < list.size(); t += 3)
        {
            const Point a = Grid(list[t]), b = Grid(list[t + 1]), c = Grid(list[t + 2]);
            const double cross = Cross(a, b, c);
            EXPECT_LT(cross, 0.0) << "mask " << mask << " triangle " << t / 3 << " is not clockwise from above";
            area -= cross * 0.5;
            for (int qi = 0; qi < 16; ++qi)
                for (int qj = 0; qj < 16; ++qj)
                    for (int k = 0; k < 4; ++k)
                    {
                        // A point inside a clockwise triangle gives three negative cross products.
                        // The comparisons are strict, so a sample lying on a shared edge would
                        // count for neither triangle and look like a gap, which is why the offsets
                        // must stay off the edges.
                        const Point p{qi + offsets[k].i, qj + offsets[k].j};
                        if (Cross(a, b, p) < 0.0 && Cross(b, c, p) < 0.0 && Cross(c, a, p) < 0.0)
                            ++covered[size_t((qi * 16 + qj) * 4 + k)];
                    }
        }
        EXPECT_DOUBLE_EQ(area, 256.0) << mask;
        EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), 256 * 4) << "mask " << mask << " leaves gaps or overlaps";

        UInt32 count = 0;
        int topology = -1;
        // The two extra bits above the edge mask must not change the answer: the later call with
        // the plain mask has to return the very same pointer.
        const UInt16* strip = TerrainIndexGenerator::GetIndexBuffer(mask | 0x30, count, &topology);
        EXPECT_EQ(topology, 1) << mask;
        // The strip holds 16-bit indices and the list 32-bit ones, so both are reduced to sorted,
        // rotated triangles. They match only if the strip has the same triangles, with the same
        // winding and no extras.
        EXPECT_EQ(StripTriangles(strip, count), ListTriangles(list)) << mask;
        UInt32 again = 0;
        EXPECT_EQ(TerrainIndexGenerator::GetIndexBuffer(mask, again), strip) << "the strip is cached";
    }
}

// Fixture that keeps the renderers and cameras a test makes, so that the draws queued on a camera
// can be released before the objects behind them go away.
class TerrainRendererTest : public TerrainTest
{
protected:
    // The order matters: renderers clean up first, then each camera's queue is emptied through its
    // raw pointer, and the base teardown comes last so that those pointers are still usable here.
    void TearDown() override
    {
        for (auto& renderer : m_Renderers)
            renderer->Cleanup();
        m_Renderers.clear();
        for (Camera* camera : m_Cameras)
            ClearIntermediateRenderers(camera->GetIntermediateRenderers());
        m_Cameras.clear();
        TerrainTest::TearDown();
    }

    // The wave keeps samples between 0.25 and 0.75, which is 12.5 to 37.5 units at a height of 50,
    // so a camera at y = 30 lies within that range. The roughness gives coarser levels a real
    // error to measure. The loops use the side read back from the heightmap, not the requested
    // resolution.
    TerrainData* NewRoughTerrain(int resolution, float size)
    {
        TerrainData* terrain = NewTerrain();
        Heightmap& heightmap = terrain->GetHeightmap();
        heightmap.SetResolution(resolution);
        heightmap.SetSize(Vector3f(size, 50.0f, size));
        const int side = heightmap.GetWidth();
        std::vector<float> heights(size_t(side) * size_t(side));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                heights[size_t(y * side + x)] = 0.5f + 0.25f * std::sin(float(x) * 1.7f) * std::cos(float(y) * 2.3f);
        heightmap.SetHeights(0, 0, side, side, heights.data(), false);
        return terrain;
    }

    // The vector holds pointers, so a returned reference stays valid when a later call makes the
    // vector grow.
    TerrainRenderer& NewRenderer(TerrainData* terrain, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        m_Renderers.push_back(std::make_unique<TerrainRenderer>(0, PPtr<TerrainData>(terrain), position, -1));
        return *m_Renderers.back();
    }

    // The object's ID goes to the base fixture's list, while the camera pointer is kept apart so
    // that TearDown can empty its queue.
    Camera& NewCamera(const Vector3f& position)
    {
        GameObject* gameObject = objectmodeltest::MakeGameObject("camera");
        m_Objects.push_back(gameObject->GetInstanceID());
        Camera& camera = *static_cast<Camera*>(AddComponent(*gameObject, ClassID(Camera)));
        objectmodeltest::TransformOf(*gameObject).SetPosition(position);
        m_Cameras.push_back(&camera);
        return camera;
    }

    // The steps depend on each other: the first picks the levels, the second splits nodes that are
    // too coarse beside their neighbours, and the third queues the draws with the camera. Tests
    // that involve two terrains or check a state in between call the steps themselves.
    static void Render(TerrainRenderer& renderer, Camera& camera, int maxLod, float pixelError, float baseMapDistance = 1000.0f)
    {
        renderer.RenderStep1(camera, maxLod, pixelError, baseMapDistance);
        renderer.RenderStep2();
        renderer.RenderStep3(camera, 0, false, nullptr);
    }

    // Levels come out in node storage order, finest level first and root last. Level 0 is the
    // finest, so a fully split terrain of 33 samples gives four zeros and an unsplit one gives a
    // single 1.
    static std::vector<int> DrawnLevels(const TerrainRenderer& renderer)
    {
        std::vector<int> levels;
        for (const QuadTreeNode& node : renderer.GetNodes())
            if (node.state == QuadTreeNode::kDrawn)
                levels.push_back(node.level);
        return levels;
    }

    std::vector<std::unique_ptr<TerrainRenderer>> m_Renderers;
    std::vector<Camera*> m_Cameras;
};

TEST_F(TerrainRendererTest, LevelOfDetailFollowsTheLimitsTheDistanceAndThePixelError)
{
    TerrainData* terrain = NewRoughTerrain(33, 100.0f);
    TerrainRenderer& renderer = NewRenderer(terrain);
    ASSERT_EQ(renderer.GetLevels(), 1);
    // 33 samples span 32 quads, or 2 by 2 patches of 16. That makes four leaves plus the root.
    ASSERT_EQ(renderer.GetNodes().size(), 5u);

    // A limit beyond the tree is clamped, so 7 becomes 1 and -3 becomes 0.
    const struct
    {
        Vector3f camera;
        int maxLod;
        float pixelError;
        int expectedMaxLod;
        std::vector<int> drawn;
    } cases[] = {
        // Only the root may draw.
        {Vector3f(50, 30, 50), 1, 0.0001f, 1, {1}},
        {Vector3f(50, 30, 50), 7, 0.0001f, 1, {1}},
        // Inside the bounds (distance 0) or a pixel error near 0: split down to the limit.
        {Vector3f(20, 30, 20), 0, 5.0f, 0, {0, 0, 0, 0}},
        {Vector3f(20, 30, 20), -3, 5.0f, 0, {0, 0, 0, 0}},
        {Vector3f(5000, 30, 5000), 0, 1e-9f, 0, {0, 0, 0, 0}},
        // Far away with a loose tolerance: the root is enough.
        {Vector3f(50000, 30, 50000), 0, 5.0f, 0, {1}},
    };
    // The renderer is shared by the cases while the camera is new each time, so the selection must
    // not depend on the levels the previous case left behind.
    for (const auto& c : cases)
    {
        Camera& camera = NewCamera(c.camera);
        Render(renderer, camera, c.maxLod, c.pixelError);
        EXPECT_EQ(renderer.GetMaxLodLevel(), c.expectedMaxLod) << c.maxLod;
        EXPECT_EQ(DrawnLevels(renderer), c.drawn) << c.camera.x << " " << c.maxLod << " " << c.pixelError;
    }
}

TEST_F(TerrainRendererTest, ProjectionFactorIsPixelsOverTwiceTheErrorAndTheHalfAngleTangent)
{
    TerrainRenderer& renderer = NewRenderer(NewRoughTerrain(33, 100.0f));
    Camera& camera = NewCamera(Vector3f(0, 0, 0));
    camera.SetFov(60.0f);
    // With a 60 degree field of view and an error of 4, the factor is the pixel height over 8 *
    // tan(30), about 4.62. The first step alone computes it. The tolerance is relative because the
    // value scales with the viewport height.
    renderer.RenderStep1(camera, 0, 4.0f, 10.0f);
    const double expected = camera.GetPixelRect().height / (2.0 * 4.0 * std::tan(30.0 * 3.14159265358979 / 180.0));
    EXPECT_NEAR(renderer.GetLodFactor(), expected, expected * 1e-5);
}

TEST_F(TerrainRendererTest, ACoarserNeighbourAcrossXIsSplitToOneLevelAndOnlyTheKnowingSideLooksAcross)
{
    TerrainData* fine = NewRoughTerrain(65, 100.0f);
    TerrainData* coarse = NewTerrain();
    coarse->GetHeightmap().SetResolution(65);
    coarse->GetHeightmap().SetSize(Vector3f(100.0f, 50.0f, 100.0f));
    TerrainRenderer& left = NewRenderer(fine);
    TerrainRenderer& right = NewRenderer(coarse, Vector3f(100.0f, 0.0f, 0.0f));
    // Only the left terrain knows its neighbour.
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    Camera& camera = NewCamera(Vector3f(90.0f, 30.0f, 50.0f));

    // Both terrains must have chosen their levels before either runs its second step, because that
    // step reads and splits nodes in the neighbour. The settings force opposite extremes: all 16
    // leaves on the left, the level 2 root alone on the right.
    left.RenderStep1(camera, 0, 1e-9f, 1000.0f);
    right.RenderStep1(camera, 5, 1e9f, 1000.0f);
    EXPECT_EQ(DrawnLevels(right), std::vector<int>{2});
    EXPECT_EQ(DrawnLevels(left), std::vector<int>(16, 0));
    right.RenderStep2();
    EXPECT_EQ(DrawnLevels(right), std::vector<int>{2}) << "the right terrain does not look across";
    // Level 0 patches may only touch level 0 or 1, so the left terrain splits the right one's root
    // into its four children. The root, stored last, then counts as split and no longer draws.
    left.RenderStep2();
    EXPECT_EQ(DrawnLevels(right), std::vector<int>(4, 1));
    EXPECT_EQ(right.GetNodes().back().state, QuadTreeNode::kSplit);

    // Column 3 is the last of the four leaf columns, so its neighbour in x is a level 1 node of
    // the right terrain and bit 1 is cleared, giving 13. The patch in column 2 has only level 0
    // neighbours and keeps all four bits.
    QuadTreeNode* border = left.FindNode(3, 1, 0);
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(TerrainRenderer::ComputeEdgeMask(left, *border), 15 & ~2);
    EXPECT_EQ(TerrainRenderer::ComputeEdgeMask(left, *left.FindNode(2, 1, 0)), 15);
    // Across: the left terrain reaches the right one's nodes; the right one sees no neighbour.
    EXPECT_EQ(left.FindNode(2, 1, 1), &right.GetNodes()[size_t(16 + 0 + 1 * 2)]);
    // These lookups find nothing: the right terrain was given no neighbour, column 3 at level 1 is
    // two past the left terrain's last column, and there is no level below 0. A missing neighbour
    // leaves its edge bit set, as the mask of 15 shows.
    EXPECT_EQ(right.FindNode(-1, 0, 0), nullptr);
    EXPECT_EQ(left.FindNode(3, 0, 1), nullptr);
    EXPECT_EQ(left.FindNode(0, 0, -1), nullptr);
    EXPECT_EQ(TerrainRenderer::ComputeEdgeMask(right, *right.FindNode(0, 0, 1)), 15);
}

TEST_F(TerrainRendererTest, ASteadyCameraReusesMeshesAndDelayedErrorsDrawFineAndRefill)
{
    TerrainData* terrain = NewRoughTerrain(65, 100.0f);
    TerrainRenderer& renderer = NewRenderer(terrain);
    Camera& camera = NewCamera(Vector3f(5000.0f, 30.0f, 5000.0f));
    Render(renderer, camera, 0, 5.0f);
    const int created = renderer.GetCreatedMeshCount();
    ASSERT_GT(created, 0);
    // The queue is emptied by hand between renders, so draws from the previous frame do not pile
    // up.
    ClearIntermediateRenderers(camera.GetIntermediateRenderers());
    Render(renderer, camera, 0, 5.0f);
    EXPECT_EQ(renderer.GetCreatedMeshCount(), created) << "a steady camera creates no meshes";
    EXPECT_EQ(DrawnLevels(renderer), std::vector<int>{2});

    // A delayed edit of one sample: the patches around it draw at the limit until the errors are
    // reloaded, and their vertices follow every later edit.
    Heightmap& heightmap = terrain->GetHeightmap();
    const float raised = 0.9f;
    heightmap.SetHeights(8, 8, 1, 1, &raised, true);
    renderer.ReloadPrecomputedError();
    ClearIntermediateRenderers(camera.GetIntermediateRenderers());
    Render(renderer, camera, 0, 5.0f);
    // At this distance the root was enough before the edit. An infinite error exceeds any
    // tolerance, so the leaf holding sample (8, 8) is now drawn and has a mesh.
    QuadTreeNode* edited = renderer.FindNode(0, 0, 0);
    ASSERT_NE(edited, nullptr);
    ASSERT_EQ(edited->state, QuadTreeNode::kDrawn);
    ASSERT_NE(edited->mesh, nullptr);
    const int afterSplit = renderer.GetCreatedMeshCount();

    const float lowered = 0.1f;
    heightmap.SetHeights(8, 8, 1, 1, &lowered, true);
    ClearIntermediateRenderers(camera.GetIntermediateRenderers());
    Render(renderer, camera, 0, 5.0f);
    // The second edit must refill the existing mesh, so the count of created meshes stays the same
    // while the vertex moves.
    EXPECT_EQ(renderer.GetCreatedMeshCount(), afterSplit);
    // Vertices are found by byte stride, as other channels may sit between positions. Vertex (8,
    // 8) is number 17 * 8 + 8 = 144, and a height of 0.1 comes out as 5 units.
    auto vertexHeight = [&](int i, int j) {
        const VertexData& data = edited->mesh->GetVertexData();
        const UInt8* first = data.GetChannelDataPtr(kShaderChannelVertex);
        return reinterpret_cast<const Vector3f*>(first + size_t(17 * i + j) * data.GetChannelStride(kShaderChannelVertex))->y;
    };
    EXPECT_NEAR(vertexHeight(8, 8), 0.1f * 50.0f, 1e-3f) << "refilled while the error is infinite";

    // Recomputing replaces the infinite errors in the heightmap, and the reload then brings the
    // finite values into the renderer's nodes.
    std::vector<int> recomputed;
    heightmap.RecomputeInvalidPatches(recomputed);
    renderer.ReloadPrecomputedError();
    EXPECT_FALSE(std::isinf(edited->lodError));
    const float again = 0.7f;
    heightmap.SetHeights(8, 8, 1, 1, &again, false);
    ClearIntermediateRenderers(camera.GetIntermediateRenderers());
    // With finite errors the far camera would no longer need the leaf, so a tiny pixel error
    // forces it to be drawn. Its vertex stays at 5 instead of moving to 35 (0.7 * 50), which shows
    // the mesh was kept as it was.
    renderer.RenderStep1(camera, 0, 1e-9f, 1000.0f);
    renderer.RenderStep2();
    renderer.RenderStep3(camera, 0, false, nullptr);
    ASSERT_NE(edited->mesh, nullptr);
    EXPECT_NEAR(vertexHeight(8, 8), 0.1f * 50.0f, 1e-3f) << "no refill once the errors are finite";
}

TEST_F(TerrainRendererTest, NearPatchesDrawPerPassMaterialAndFarOnesWithTheBaseMap)
{
    TerrainData* terrain = NewRoughTerrain(33, 100.0f);
    TerrainRenderer& renderer = NewRenderer(terrain, Vector3f(10.0f, 0.0f, 0.0f));
    renderer.SetLightmapIndex(3);
    Camera& camera = NewCamera(Vector3f(20.0f, 30.0f, 20.0f));
    // Level-0 patches: the one under the camera is near, the far corner beyond 40 units.
    Render(renderer, camera, 0, 1e-9f, 40.0f);
    ASSERT_EQ(DrawnLevels(renderer), std::vector<int>(4, 0));
    // Patches are 50 units wide and the terrain starts at x = 10, so the far corner patch begins
    // 40 and 30 units from the camera, 50 in all. The number of near patches is read from the
    // nodes, and both kinds must occur for the counts below to mean anything.
    int near = 0;
    for (const QuadTreeNode& node : renderer.GetNodes())
        near += node.state == QuadTreeNode::kDrawn && node.useSplatMaterials ? 1 : 0;
    ASSERT_GT(near, 0);
    ASSERT_LT(near, 4);
    ASSERT_GE(renderer.GetPassMaterialCount(), 1);
    // A near patch queues one draw per pass material and a far one a single draw. With two near
    // patches and two passes that would be 2 * 2 + 2 = 6.
    const auto& queued = camera.GetIntermediateRenderers();
    EXPECT_EQ(queued.size(), size_t(near * renderer.GetPassMaterialCount() + (4 - near)));
    int baseMapDraws = 0;
    for (IntermediateRenderer* draw : queued)
    {
        baseMapDraws += draw->GetMaterial(0) == PPtr<Material>(renderer.GetBaseMapMaterial()) ? 1 : 0;
        EXPECT_EQ(draw->GetLightmapIndex(), 3);
    }
    EXPECT_EQ(baseMapDraws, 4 - near);
}

TEST_F(TerrainRendererTest, TerrainManagerAnswersInsideTheRectangleOnly)
{
    ITerrainManager* manager = GetITerrainManager();
    ASSERT_NE(manager, nullptr);
    TerrainData* terrain = NewRoughTerrain(33, 64.0f);
    const Vector3f position(100.0f, 5.0f, -20.0f);
    const Heightmap& heightmap = terrain->GetHeightmap();
    // The rectangle runs from 100 to 164 in x and from -20 to 44 in z, with both borders included.
    // The third point gives u = 32 / 64 = 0.5 and v = 24 / 64 = 0.375.
    const struct
    {
        Vector3f point;
        bool inside;
        float u;
        float v;
    } cases[] = {
        {Vector3f(100.0f, 0, -20.0f), true, 0.0f, 0.0f},
        {Vector3f(164.0f, 0, 44.0f), true, 1.0f, 1.0f},
        {Vector3f(132.0f, 0, 4.0f), true, 0.5f, 0.375f},
        {Vector3f(99.9f, 0, 0.0f), false, 0, 0},
        {Vector3f(120.0f, 0, 44.1f), false, 0, 0},
        {Vector3f(164.1f, 0, 0.0f), false, 0, 0},
    };
    for (const auto& c : cases)
    {
        float height = -123.0f;
        EXPECT_EQ(manager->GetInterpolatedHeight(terrain, position, c.point, height), c.inside) << c.point.x << " " << c.point.z;
        // A hit adds the terrain's own y of 5 to the sampled height. A miss must leave the
        // caller's variable untouched, hence the marker value.
        const float expected = c.inside ? 5.0f + heightmap.GetInterpolatedHeight(c.u, c.v) : -123.0f;
        EXPECT_FLOAT_EQ(height, expected);
    }
    // The point lies inside the rectangle, so only the wrong object type can cause the refusal.
    GameObject* other = NewUser("not terrain data");
    float height = -123.0f;
    EXPECT_FALSE(manager->GetInterpolatedHeight(other, position, Vector3f(110.0f, 0, 0), height));
    EXPECT_EQ(height, -123.0f);
}
} // namespace
