// Height-field shapes over Bullet: rays land on the (r, c)-(r + 1, c + 1) triangles of each cell,
// block edits and reloads reach the shapes over the field, bodies rest on it, and moving bodies
// cannot carry one.
#include "Tests/PhysicsKit/KitTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// 4-byte samples (height, then two material bytes), row by row.
std::vector<uint32_t> Samples(uint32_t rows, uint32_t columns, int16_t (*height)(uint32_t row, uint32_t column))
{
    std::vector<uint32_t> samples(size_t(rows) * columns);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            samples[size_t(r) * columns + c] = uint32_t(uint16_t(height(r, c))) | (0x80u << 16);
    return samples;
}

KitHeightFieldDesc FieldDesc(uint32_t rows, uint32_t columns, const std::vector<uint32_t>& samples)
{
    KitHeightFieldDesc desc;
    desc.rows = rows;
    desc.columns = columns;
    desc.samples = samples.data();
    desc.convexEdgeThreshold = 4.0f;
    return desc;
}

KitShapeDesc FieldShape(KitHeightField field, float rowScale, float heightScale, float columnScale)
{
    KitShapeDesc shape;
    shape.type = KitShapeType::HeightField;
    shape.heightField = field;
    shape.rowScale = rowScale;
    shape.heightScale = heightScale;
    shape.columnScale = columnScale;
    return shape;
}

class HeightFieldTest : public KitTest
{
protected:
    // World height straight below (x, z), or NaN when the ray misses.
    float HeightAt(float x, float z)
    {
        KitRaycastHit hit;
        if (!kit->RaycastClosestShape(scene, KitRay{KitVec3{x, 1000, z}, KitVec3{0, -1, 0}}, kKitAllShapes, hit, 0xFFFFFFFFu, 5000.0f))
            return std::numeric_limits<float>::quiet_NaN();
        return hit.worldImpact.y;
    }
};

// Heights of a non-planar grid: h(r, c) = 10 r + c, with (1, 1) lifted to 40.
int16_t Bumpy(uint32_t r, uint32_t c)
{
    return r == 1 && c == 1 ? 40 : int16_t(10 * r + c);
}

// The diagonal split: u along rows, v along columns inside cell (r, c).
float Expected(int16_t (*h)(uint32_t, uint32_t), uint32_t r, uint32_t c, float u, float v)
{
    const float h00 = h(r, c), h10 = h(r + 1, c), h01 = h(r, c + 1), h11 = h(r + 1, c + 1);
    return u > v ? h00 + u * (h10 - h00) + v * (h11 - h10) : h00 + v * (h01 - h00) + u * (h11 - h01);
}

TEST_F(HeightFieldTest, RaysLandOnTheCellDiagonalTriangles)
{
    const std::vector<uint32_t> samples = Samples(3, 3, &Bumpy);
    const KitHeightField field = kit->CreateHeightField(FieldDesc(3, 3, samples));
    ASSERT_FALSE(field.IsNull());
    // Rows along x 2 apart, columns along z 3 apart, heights halved; the actor at (5, 1, -4).
    ASSERT_FALSE(Static(At(5, 1, -4), FieldShape(field, 2, 0.5f, 3)).IsNull());
    const struct
    {
        uint32_t r, c;
        float u, v;
    } cases[] = {{0, 0, 0.75f, 0.25f}, {0, 0, 0.25f, 0.75f}, {1, 0, 0.5f, 0.1f}, {1, 1, 0.2f, 0.6f}, {0, 1, 0.9f, 0.3f}, {1, 1, 0, 0}};
    for (const auto& c : cases)
    {
        const float x = 5 + 2 * (float(c.r) + c.u);
        const float z = -4 + 3 * (float(c.c) + c.v);
        EXPECT_NEAR(HeightAt(x, z), 1 + 0.5f * Expected(&Bumpy, c.r, c.c, c.u, c.v), 1e-3f) << c.r << " " << c.c << " " << c.u << " " << c.v;
    }
    // Outside the grid nothing is hit.
    EXPECT_TRUE(std::isnan(HeightAt(4.5f, -2)));
    int16_t lowest = 0, highest = 0;
    ASSERT_TRUE(kit->GetHeightFieldRange(field, lowest, highest));
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 40);
}

TEST_F(HeightFieldTest, BlockEditsAndReloadsReachTheShape)
{
    std::vector<uint32_t> samples = Samples(4, 4, [](uint32_t, uint32_t) { return int16_t(0); });
    const KitHeightField field = kit->CreateHeightField(FieldDesc(4, 4, samples));
    ASSERT_FALSE(Static(At(0, 0, 0), FieldShape(field, 1, 1, 1)).IsNull());
    EXPECT_EQ(kit->GetReferenceCount(field), 1u);
    EXPECT_NEAR(HeightAt(2, 2), 0, 1e-4f);
    // Rows 1..2, column 2 only: sample (2, 2) rises to 8.
    const uint32_t block[2] = {0x00800000u | 4u, 0x00800000u | 8u};
    ASSERT_TRUE(kit->ReplaceHeightFieldBlock(field, 1, 2, 2, 1, block, 4));
    EXPECT_NEAR(HeightAt(2, 2), 8, 1e-4f);
    EXPECT_NEAR(HeightAt(1, 2), 4, 1e-4f);
    EXPECT_NEAR(HeightAt(2, 1), 0, 1e-4f);
    int16_t lowest = 0, highest = 0;
    ASSERT_TRUE(kit->GetHeightFieldRange(field, lowest, highest));
    EXPECT_EQ(highest, 8);
    // A block outside the field is refused and changes nothing.
    EXPECT_FALSE(kit->ReplaceHeightFieldBlock(field, 3, 2, 2, 1, block, 4));
    EXPECT_NEAR(HeightAt(2, 2), 8, 1e-4f);

    // Reloaded at another size: the shape follows.
    const std::vector<uint32_t> bigger = Samples(6, 6, [](uint32_t r, uint32_t) { return int16_t(r); });
    ASSERT_TRUE(kit->LoadHeightField(field, FieldDesc(6, 6, bigger)));
    EXPECT_NEAR(HeightAt(4.5f, 1), 4.5f, 1e-4f);
    EXPECT_NEAR(HeightAt(4.5f, 4.5f), 4.5f, 1e-4f);

    // Released only once no shape uses it.
    errors.messages.clear();
    kit->ReleaseHeightField(field);
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "releaseHeightField: the height field is still used by shapes");
}

TEST_F(HeightFieldTest, ASphereRestsOnTheFieldAndFollowsAnEdit)
{
    // Heights 10 at scale 0.1: the surface at y = 1.
    const std::vector<uint32_t> samples = Samples(9, 9, [](uint32_t, uint32_t) { return int16_t(10); });
    const KitHeightField field = kit->CreateHeightField(FieldDesc(9, 9, samples));
    ASSERT_FALSE(Static(At(-4, 0, -4), FieldShape(field, 1, 0.1f, 1)).IsNull());
    const KitActor ball = Dynamic(At(0.3f, 3, 0.6f), SphereShape(0.5f), 1.0f);
    ASSERT_FALSE(ball.IsNull());
    Step(150);
    // Resting bodies sink by the skin width (0.025).
    EXPECT_NEAR(kit->GetGlobalPose(ball).position.y, 1.5f - 0.025f, 0.005f);
    // The whole field raised to 1.3 in place: the resting ball is lifted with it.
    const std::vector<uint32_t> raised = Samples(9, 9, [](uint32_t, uint32_t) { return int16_t(13); });
    ASSERT_TRUE(kit->ReplaceHeightFieldBlock(field, 0, 0, 9, 9, raised.data(), 9 * 4));
    Step(100);
    EXPECT_NEAR(kit->GetGlobalPose(ball).position.y, 1.8f - 0.025f, 0.005f);
}

TEST_F(HeightFieldTest, MovingBodiesCannotCarryAHeightField)
{
    const std::vector<uint32_t> samples = Samples(2, 2, [](uint32_t, uint32_t) { return int16_t(0); });
    const KitHeightField field = kit->CreateHeightField(FieldDesc(2, 2, samples));
    errors.messages.clear();
    EXPECT_TRUE(Dynamic(At(0, 0, 0), FieldShape(field, 1, 1, 1)).IsNull());
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "createActor: a height field shape needs a static or kinematic actor");
    EXPECT_EQ(kit->GetReferenceCount(field), 0u);
    // A kinematic body takes one, given its mass (a field has none).
    KitBodyDesc body;
    body.flags = kKitBodyKinematic;
    body.mass = 1;
    body.massSpaceInertia = KitVec3{1, 1, 1};
    KitActorDesc kinematic;
    kinematic.body = &body;
    kinematic.shapes.push_back(FieldShape(field, 1, 1, 1));
    errors.messages.clear();
    EXPECT_FALSE(kit->CreateActor(scene, kinematic).IsNull());
    EXPECT_EQ(errors.messages, std::vector<std::string>{});
}

TEST_F(HeightFieldTest, BadDescriptorsAreRefused)
{
    const std::vector<uint32_t> samples(4, 0);
    const struct
    {
        const char* what;
        uint32_t rows, columns, stride;
        bool withSamples;
    } cases[] = {{"one row", 1, 4, 4, true}, {"no columns", 4, 0, 4, true}, {"short stride", 2, 2, 2, true}, {"no samples", 2, 2, 4, false},
                 {"too many samples", 65536, 65536, 4, true}};
    for (const auto& c : cases)
    {
        KitHeightFieldDesc desc;
        desc.rows = c.rows;
        desc.columns = c.columns;
        desc.sampleStride = c.stride;
        desc.samples = c.withSamples ? samples.data() : nullptr;
        EXPECT_TRUE(kit->CreateHeightField(desc).IsNull()) << c.what;
    }
    // A shape needs a live field and positive row and column scales.
    EXPECT_TRUE(Static(At(0, 0, 0), FieldShape(KitHeightField{}, 1, 1, 1)).IsNull());
    const KitHeightField field = kit->CreateHeightField(FieldDesc(2, 2, samples));
    EXPECT_TRUE(Static(At(0, 0, 0), FieldShape(field, 0, 1, 1)).IsNull());
}
} // namespace
