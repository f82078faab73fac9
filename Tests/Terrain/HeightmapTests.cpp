// The heightmap: grid sizes, clamped writes, patch errors after delayed edits, interpolated
// heights, normals and steepness, and what users hear of each change.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Tests/Terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using terraintest::Changes;
using terraintest::TerrainChange;
using terraintest::TerrainTest;

namespace
{
using HeightmapTest = TerrainTest;

// Grid sizes are 16 times a power of two plus one, held between 33 and 32769. The rows fit this
// reckoning: divide by 17, round up to a power of two, multiply by 16 and add one. So 50 gives 2
// and then 33, 51 gives 3, then 4 and 65, and 600 gives 35, then 64 and 1025. Zero and negative
// requests end at the lower limit.
TEST(HeightmapSize, AdjustedSizeRoundsToPatchGrids)
{
    const struct
    {
        int size;
        int expected;
    } cases[] = {{0, 33}, {16, 33}, {17, 33}, {50, 33}, {51, 65}, {129, 129}, {513, 513}, {514, 513},
                 {600, 1025}, {2049, 2049}, {-5, 33}, {40000, 32769}, {std::numeric_limits<int>::max(), 32769}};
    for (const auto& c : cases)
        EXPECT_EQ(Heightmap::GetAdjustedSize(c.size), c.expected) << c.size;
}

// Each level halves the patches along both axes until one root is left. A request of 40 gives 2 x
// 2 patches and the root, with one error and a pair of height bounds per patch. The change list
// must hold exactly one entry, so adding the user reports nothing by itself.
TEST_F(HeightmapTest, ResolutionGivesAFlatGridAndTellsUsers)
{
    TerrainData* terrain = NewTerrain();
    GameObject* user = NewUser("user");
    terrain->AddUser(user);
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetResolution(40);
    EXPECT_EQ(heightmap.GetLevels(), 1);
    EXPECT_EQ(heightmap.GetWidth(), 33);
    EXPECT_EQ(heightmap.GetHeight(), 33);
    EXPECT_EQ(heightmap.GetPatchCount(), 5);
    EXPECT_EQ(heightmap.GetPrecomputedErrors(), std::vector<float>(5, 0.0f));
    EXPECT_EQ(heightmap.GetMinMaxPatchHeights(), std::vector<float>(10, 0.0f));
    EXPECT_EQ(heightmap.GetHeightSamples(), std::vector<SInt16>(33 * 33, 0));
    EXPECT_EQ(Changes(), (std::vector<TerrainChange>{{user->GetInstanceID(), 1}}));

    heightmap.SetResolution(200);
    EXPECT_EQ(heightmap.GetLevels(), 4);
    EXPECT_EQ(heightmap.GetWidth(), 257);
    EXPECT_EQ(heightmap.GetPatchCount(), 341);
    // Patches are numbered level by level, finest first, and row by row within a level. The levels
    // hold 256, 64, 16, 4 and 1 patches, so the root is 340, and patch (3, 2) of level 1 follows
    // the 256 fine ones in rows of 8: 275.
    EXPECT_EQ(heightmap.GetPatchIndex(0, 0, 4), 340);
    EXPECT_EQ(heightmap.GetPatchIndex(3, 2, 1), 256 + 3 + 2 * 8);
}

// Heights are stored as value x 32766 plus a half, rounded down: 0.25 gives 8191.5 and is stored
// as 8192. NaN needs its own row because it compares false with both limits and could slip through
// a plain clamp.
TEST_F(HeightmapTest, WritesAreRoundedAndClamped)
{
    const struct
    {
        float value;
        SInt16 stored;
    } cases[] = {{1.0f, 32766}, {1.5f, 32766}, {-0.2f, 0}, {0.5f, 16383}, {0.25f, 8192},
                 {std::numeric_limits<float>::quiet_NaN(), 0}, {-std::numeric_limits<float>::infinity(), 0},
                 {std::numeric_limits<float>::infinity(), 32766}};
    TerrainData* terrain = NewTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    for (const auto& c : cases)
    {
        heightmap.SetHeights(3, 4, 1, 1, &c.value, false);
        EXPECT_EQ(heightmap.GetHeightSamples()[3 * 33 + 4], c.stored) << c.value;
    }
}

TEST_F(HeightmapTest, BlocksKeepTheirLayoutBothWays)
{
    TerrainData* terrain = NewTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    // Two rows (y) of three columns (x).
    const float block[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    heightmap.SetHeights(5, 7, 3, 2, block, false);
    // Blocks run along x first, the store along y first. Element 1 of the block is therefore
    // sample (6, 7) at 6 * 33 + 7, and element 3 is (5, 8) at 5 * 33 + 8.
    EXPECT_EQ(heightmap.GetHeightSamples()[6 * 33 + 7], SInt16(std::floor(0.2f * 32766 + 0.5f)));
    EXPECT_EQ(heightmap.GetHeightSamples()[5 * 33 + 8], SInt16(std::floor(0.4f * 32766 + 0.5f)));
    float back[6];
    heightmap.GetHeights(5, 7, 3, 2, back);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(back[i], block[i], 0.5f / 32766) << i;
}

TEST_F(HeightmapTest, DelayedEditInvalidatesTouchingPatchesUntilRecomputed)
{
    TerrainData* terrain = NewTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetResolution(65);
    GameObject* user = NewUser("user");
    terrain->AddUser(user);
    Changes().clear();
    const float one = 1.0f;
    // Sample (16, 16) is the corner shared by four patches of 16 cells, so all four lose their
    // error. The delayed edit leaves infinity there as the mark for the later recompute, and
    // reports 4 to users, not the 1 of a size or resolution change.
    heightmap.SetHeights(16, 16, 1, 1, &one, true);
    EXPECT_EQ(Changes(), (std::vector<TerrainChange>{{user->GetInstanceID(), 4}}));

    // Level 0 (4 x 4): patches (0..1, 0..1); level 1: (0, 0) only; level 2: the root.
    const std::vector<int> touched = {0, 1, 4, 5, 16, 20};
    for (int index = 0; index < heightmap.GetPatchCount(); ++index)
    {
        const bool invalid = std::isinf(heightmap.GetPrecomputedErrors()[size_t(index)]);
        EXPECT_EQ(invalid, std::find(touched.begin(), touched.end(), index) != touched.end()) << index;
    }
    // Bounds are up to date at once: the patches holding the sample reach height 1.
    EXPECT_EQ(heightmap.GetMinMaxPatchHeights()[2 * 0 + 1], 1.0f);
    EXPECT_EQ(heightmap.GetMinMaxPatchHeights()[2 * 20 + 1], 1.0f);

    std::vector<int> recomputed;
    heightmap.RecomputeInvalidPatches(recomputed);
    EXPECT_EQ(recomputed, touched);
    // The spike is a sample of every level; coarser levels miss the slopes around it.
    EXPECT_EQ(heightmap.GetMaximumHeightError(0, 0, 0), 0.0f);
    // One sample beside the spike the ground is 0, but level 1 draws a line over two samples and
    // is at half height there. Level 2 spans four samples and is still at three quarters.
    EXPECT_FLOAT_EQ(heightmap.GetMaximumHeightError(0, 0, 1), 0.5f);
    EXPECT_FLOAT_EQ(heightmap.GetMaximumHeightError(0, 0, 2), 0.75f);
    heightmap.RecomputeInvalidPatches(recomputed);
    EXPECT_TRUE(recomputed.empty());
}

TEST_F(HeightmapTest, PatchErrorMeasuresWhatACoarseLevelMisses)
{
    TerrainData* terrain = NewTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetSize(Vector3f(32, 10, 32));
    // Sample (1, 1) lies between the samples of level 1.
    const float value = 0.5f;
    // The write is not delayed, so the errors can be read right away. Half of the height 10 is 5,
    // and level 1 leaves the sample out entirely, so its error is the full 5.
    heightmap.SetHeights(1, 1, 1, 1, &value, false);
    EXPECT_EQ(heightmap.GetMaximumHeightError(0, 0, 0), 0.0f);
    EXPECT_NEAR(heightmap.GetMaximumHeightError(0, 0, 1), 5.0f, 1e-3f);
    const AABB bounds = heightmap.GetPatchBounds(0, 0, 0);
    EXPECT_EQ(bounds.GetCenter(), Vector3f(8, 2.5f, 8));
    EXPECT_EQ(bounds.GetExtent(), Vector3f(8, 2.5f, 8));
    // Level 1 samples every other point: (1, 1) is not among them.
    EXPECT_EQ(heightmap.GetPatchBounds(0, 0, 1).GetExtent().y, 0.0f);
}

TEST_F(HeightmapTest, RootErrorSeesASpikeAnywhereInTheGrid)
{
    TerrainData* terrain = NewTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetResolution(129);
    heightmap.SetSize(Vector3f(128, 8, 128));
    ASSERT_EQ(heightmap.GetLevels(), 3);
    // The root samples every eighth point: a spike between them is missed whole; on one, the root
    // misses the slope down to the next sample (7/8 of it).
    const struct
    {
        int x, y;
        float error;
    } cases[] = {{5, 3, 8.0f}, {7, 126, 8.0f}, {127, 127, 8.0f}, {67, 1, 8.0f}, {0, 9, 8.0f}, {5, 128, 8.0f}, {128, 5, 8.0f}, {8, 16, 7.0f}, {128, 120, 7.0f}};
    std::vector<float> flat(129 * 129, 0.0f);
    for (const auto& c : cases)
    {
        // Each case starts from flat ground; a spike left from the row before could keep the root
        // error at 8 and hide a miss. The rows with 128 test the last row and column, which a scan
        // that stops one sample early would skip.
        heightmap.SetHeights(0, 0, 129, 129, flat.data(), false);
        const float one = 1.0f;
        heightmap.SetHeights(c.x, c.y, 1, 1, &one, false);
        EXPECT_FLOAT_EQ(heightmap.GetMaximumHeightError(0, 0, 3), c.error) << c.x << ", " << c.y;
    }
}

TEST_F(HeightmapTest, InterpolatedHeightFollowsTheCellDiagonal)
{
    TerrainData* terrain = NewTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    // With a height of 32766 one stored step is one world unit, so results can be compared with
    // the sample values themselves.
    heightmap.SetSize(Vector3f(32, 32766, 32));
    // Samples (x, y) store 100 x + y.
    std::vector<float> block(33 * 33);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            block[size_t(y * 33 + x)] = float(100 * x + y) / 32766.0f;
    heightmap.SetHeights(0, 0, 33, 33, block.data(), false);
    // The far corner (its neighbours clamped), a sample, and the two triangles of cell (2, 3).
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(1, 1), 3232);
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(0, 0), 0);
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(2.0f / 32, 3.0f / 32), 203);
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(2.5f / 32, 3.25f / 32), 203 + 50 + 0.25f);
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(2.25f / 32, 3.5f / 32), 203 + 25 + 0.5f);
    // A non-planar cell: sample (6, 6) lifted to 30000, each triangle takes its own three corners.
    const float spike = 30000.0f / 32766;
    heightmap.SetHeights(6, 6, 1, 1, &spike, false);
    // The cell is split from (5, 5) to (6, 6). With x ahead of y the path runs over corner (6, 5)
    // = 605: 505 + 75 + 0.25 * 29395 = 7928.75.
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(5.75f / 32, 5.25f / 32), 505 + 0.75f * 100 + 0.25f * (30000 - 605));
    // With y ahead of x the path runs over corner (5, 6) = 506 instead, which gives 7879.25.
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(5.25f / 32, 5.75f / 32), 505 + 0.75f * 1 + 0.25f * (30000 - 506));
    // Beyond the grid the border is flat; NaN reads as 0; nothing is undefined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(5, 0), 3200);
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(-1e30f, 0), 0);
    EXPECT_FLOAT_EQ(heightmap.GetInterpolatedHeight(nan, nan), 0);
    EXPECT_TRUE(std::isfinite(heightmap.GetSteepness(1e30f, -1e30f)));
}

TEST_F(HeightmapTest, NormalsAndSteepness)
{
    TerrainData* terrain = NewTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetSize(Vector3f(32, 32766, 32));
    EXPECT_EQ(heightmap.GetInterpolatedNormal(0.4f, 0.7f), Vector3f(0, 1, 0));
    EXPECT_EQ(heightmap.GetSteepness(0.4f, 0.7f), 0.0f);

    // A ramp rising one unit per sample along x.
    std::vector<float> block(33 * 33);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            block[size_t(y * 33 + x)] = float(x) / 32766.0f;
    heightmap.SetHeights(0, 0, 33, 33, block.data(), false);
    // The normal before scaling is in the ratio (-8, 5, 0), of length sqrt(64 + 25). Steepness is
    // the angle whose cosine is 5 / sqrt(89), about 58 degrees, although the ramp rises one unit
    // per one-unit cell.
    const float expected = std::acos(5.0f / std::sqrt(89.0f)) * 57.29577951f;
    EXPECT_NEAR(heightmap.GetSteepness(0.5f, 0.5f), expected, 1e-3f);
    EXPECT_NEAR(expected, 58.0f, 0.05f);
    const Vector3f normal = heightmap.GetInterpolatedNormal(0.5f, 0.5f);
    EXPECT_NEAR(normal.x, -8.0f / std::sqrt(89.0f), 1e-5f);
    EXPECT_NEAR(normal.z, 0.0f, 1e-6f);

    // A full-height step along x.
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            block[size_t(y * 33 + x)] = x < 16 ? 0.0f : 1.0f;
    heightmap.SetSize(Vector3f(0.001f, 1000, 0.001f));
    heightmap.SetHeights(0, 0, 33, 33, block.data(), false);
    // These are the two samples beside the step and the middle between them. EXPECT_GT also fails
    // on NaN, so a slope that overflows would show.
    for (float x : {15.0f / 32, 15.5f / 32, 16.0f / 32})
    {
        const float steepness = heightmap.GetSteepness(x, 0.5f);
        EXPECT_GT(steepness, 89.0f) << x;
        EXPECT_LE(steepness, 90.0f) << x;
    }
}

TEST_F(HeightmapTest, SizeSetsTheScaleAndTellsUsers)
{
    TerrainData* terrain = NewTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    GameObject* user = NewUser("user");
    terrain->AddUser(user);
    heightmap.SetSize(Vector3f(64, 20, 16));
    // The scale is the distance between samples: 64 / 32 = 2 and 16 / 32 = 0.5. Its y part is the
    // whole height, as samples are normalized.
    EXPECT_EQ(heightmap.GetScale(), Vector3f(2, 20, 0.5f));
    EXPECT_EQ(heightmap.GetSize(), Vector3f(64, 20, 16));
    EXPECT_EQ(Changes(), (std::vector<TerrainChange>{{user->GetInstanceID(), 1}}));
}
} // namespace
