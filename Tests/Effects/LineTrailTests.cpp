// Line and trail renderers: the exact ribbon each writes into the dynamic buffer for the current
// camera (positions in camera space, colours, uv), their setters and errors, bounds, and how a trail
// records, ages and destroys itself frame by frame.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Tests/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

using effectstest::CapturedChunks;

namespace
{
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

class LineTest : public EffectsTest
{
protected:
    LineRenderer& MakeLine(const std::vector<Vector3f>& points, const Vector3f& at = Vector3f(0, 0, 0))
    {
        GameObject& gameObject = Make({"Transform", "LineRenderer"}, at);
        LineRenderer& line = *gameObject.QueryComponent<LineRenderer>();
        line.SetVertexCount(int(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
            line.SetPosition(int(i), points[i]);
        return line;
    }
    // Draws through the renderer and answers the captured draw (null when nothing was drawn).
    const CapturedChunks::Draw* Draw(Renderer& renderer)
    {
        const size_t before = device->chunks.draws.size();
        renderer.Render(0, channels);
        return device->chunks.draws.size() > before ? &device->chunks.draws.back() : nullptr;
    }
    ChannelAssigns channels;
};

class TrailTest : public LineTest
{
protected:
    TrailRenderer& MakeTrail(GameObject*& owner)
    {
        owner = &Make({"Transform", "TrailRenderer"}, Vector3f(0, 0, 5));
        return *owner->QueryComponent<TrailRenderer>();
    }
    // One frame: the time advances, then the renderer update list runs.
    void Frame()
    {
        NextFrame();
        Renderer::UpdateRenderersOnList();
    }
};
} // namespace

TEST_F(LineTest, AThreePointLineWritesTheExactCameraFacingStrip)
{
    LineRenderer& line = MakeLine({Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(2, 0, 5)});
    line.SetUseWorldSpace(true);
    line.SetWidth(1.0f, 3.0f);
    line.SetColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    const CapturedChunks::Draw* draw = Draw(line);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->channelMask, 13u);
    EXPECT_EQ(draw->mode, kDrawTriangleStrip);
    ASSERT_EQ(draw->vertexCount, 6u);
    // The camera looks down +z: camera space has z flipped, and the side vector is +y.
    struct Expected { Vector3f position; ColorRGBA32 color; Vector2f uv; };
    const Expected expected[6] = {
        {Vector3f(0, -0.5f, -5), ColorRGBA32(255, 0, 0, 255), Vector2f(0, 1)},
        {Vector3f(0, 0.5f, -5), ColorRGBA32(255, 0, 0, 255), Vector2f(0, 0)},
        {Vector3f(1, -1.0f, -5), ColorRGBA32(128, 0, 128, 255), Vector2f(0.5f, 1)},
        {Vector3f(1, 1.0f, -5), ColorRGBA32(128, 0, 128, 255), Vector2f(0.5f, 0)},
        {Vector3f(2, -1.5f, -5), ColorRGBA32(0, 0, 255, 255), Vector2f(1, 1)},
        {Vector3f(2, 1.5f, -5), ColorRGBA32(0, 0, 255, 255), Vector2f(1, 0)},
    };
    for (int i = 0; i < 6; ++i)
    {
        ExpectNear(CapturedChunks::Position(*draw, i), expected[i].position, "position");
        EXPECT_EQ(CapturedChunks::Color(*draw, i), expected[i].color) << i;
        EXPECT_EQ(CapturedChunks::UV(*draw, i).x, expected[i].uv.x) << i;
        EXPECT_EQ(CapturedChunks::UV(*draw, i).y, expected[i].uv.y) << i;
    }
    // The camera-space vertices are drawn with the camera-to-world matrix.
    ASSERT_FALSE(device->worlds.empty());
    const Matrix4x4f toWorld = camera->GetCameraToWorldMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(device->worlds.back().GetPtr()[i], toWorld.GetPtr()[i]);
}

TEST_F(LineTest, DegenerateAndReversedWidths)
{
    struct Case { const char* name; Vector3f second; float startWidth, endWidth; Vector3f first0, first1, last0, last1; };
    const Case cases[] = {
        // Identical points: a zero side vector, both vertices at the point.
        {"identical", Vector3f(0, 0, 5), 1, 1, Vector3f(0, 0, -5), Vector3f(0, 0, -5), Vector3f(0, 0, -5), Vector3f(0, 0, -5)},
        // Width 0 at the end tapers to the point.
        {"taper", Vector3f(1, 0, 5), 2, 0, Vector3f(0, -1, -5), Vector3f(0, 1, -5), Vector3f(1, 0, -5), Vector3f(1, 0, -5)},
        // Negative widths swap the sides.
        {"negative", Vector3f(1, 0, 5), -2, -2, Vector3f(0, 1, -5), Vector3f(0, -1, -5), Vector3f(1, 1, -5), Vector3f(1, -1, -5)},
    };
    for (const Case& c : cases)
    {
        LineRenderer& line = MakeLine({Vector3f(0, 0, 5), c.second});
        line.SetWidth(c.startWidth, c.endWidth);
        const CapturedChunks::Draw* draw = Draw(line);
        ASSERT_NE(draw, nullptr) << c.name;
        ASSERT_EQ(draw->vertexCount, 4u) << c.name;
        ExpectNear(CapturedChunks::Position(*draw, 0), c.first0, c.name);
        ExpectNear(CapturedChunks::Position(*draw, 1), c.first1, c.name);
        ExpectNear(CapturedChunks::Position(*draw, 2), c.last0, c.name);
        ExpectNear(CapturedChunks::Position(*draw, 3), c.last1, c.name);
    }
}

TEST(LineStrip, AColourTableBlendsItsFiveKeysInIntegerSteps)
{
    const ColorRGBA32 table[5] = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0),
                                  ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 128, 64, 32)};
    LineVertex vertices[4];
    LineParameters parameters;
    parameters.outVertices = vertices;
    parameters.colorTable = table;
    const Vector3f points[2] = {Vector3f(0, 0, 1), Vector3f(0, 1, 1)};
    BuildLineStrip(parameters, points, 2);
    EXPECT_EQ(vertices[0].color, table[0]);
    EXPECT_EQ(vertices[1].color, table[0]);
    // t = 1 is entry 3 blended 255/256 of the way to entry 4.
    EXPECT_EQ(vertices[2].color, ColorRGBA32(254, 127, 63, 31));
    EXPECT_EQ(vertices[3].color, ColorRGBA32(254, 127, 63, 31));
}

TEST(LineStrip, TheBoundsOutputHoldsThePointsNotTheWidth)
{
    LineVertex vertices[6];
    MinMaxAABB bounds;
    LineParameters parameters;
    parameters.outVertices = vertices;
    parameters.outBounds = &bounds;
    parameters.startWidth = parameters.endWidth = 10.0f;
    const Vector3f points[3] = {Vector3f(-1, 2, 3), Vector3f(4, -5, 6), Vector3f(0, 0, 9)};
    BuildLineStrip(parameters, points, 3);
    ExpectNear(bounds.GetMin(), Vector3f(-1, -5, 3), "min");
    ExpectNear(bounds.GetMax(), Vector3f(4, 2, 9), "max");
}

TEST_F(LineTest, SettersCheckTheirArgumentsAndLog)
{
    LogMessages log;
    LineRenderer& line = MakeLine({Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    EXPECT_TRUE(line.GetVisible());
    line.SetPosition(2, Vector3f(9, 9, 9));
    line.SetPosition(-1, Vector3f(9, 9, 9));
    EXPECT_EQ(log.Count("LineRenderer.SetPosition index out of bounds!"), 2);
    ASSERT_EQ(line.GetVertexCount(), 2);
    EXPECT_EQ(line.GetPositions()[1], Vector3f(1, 0, 5));

    line.SetVertexCount(-3);
    EXPECT_EQ(log.Count("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"), 1);
    EXPECT_EQ(line.GetVertexCount(), 0);
    EXPECT_FALSE(line.GetVisible());
    EXPECT_FALSE(line.IsInScene());
    EXPECT_EQ(Draw(line), nullptr);

    // More points than the allocator serves in one block: refused, the line keeps its points.
    line.SetVertexCount(3);
    for (const int huge : {INT_MAX, 178956971})
    {
        line.SetVertexCount(huge);
        EXPECT_EQ(log.Count(Format("LineRenderer.SetVertexCount: Vertex count can't be set to %d, more points than can be allocated!", huge)), 1);
        EXPECT_EQ(line.GetVertexCount(), 3);
    }

    // One point draws nothing either; a refused chunk skips the draw.
    line.SetVertexCount(1);
    EXPECT_EQ(Draw(line), nullptr);
    line.SetVertexCount(2);
    device->chunks.refuse = true;
    EXPECT_EQ(Draw(line), nullptr);
}

TEST_F(LineTest, ResetGivesTwoWhitePointsAndTheFormerSpaceFieldNameIsKnown)
{
    LineRenderer& line = *Make({"Transform", "LineRenderer"}).QueryComponent<LineRenderer>();
    ASSERT_EQ(line.GetVertexCount(), 2);
    EXPECT_EQ(line.GetPositions()[0], Vector3f(0, 0, 0));
    EXPECT_EQ(line.GetPositions()[1], Vector3f(0, 0, 1));
    EXPECT_EQ(line.GetParameters().startColor, ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(line.GetParameters().endColor, ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(line.GetParameters().startWidth, 1.0f);
    EXPECT_TRUE(line.GetUseWorldSpace());
    EXPECT_TRUE(line.GetVisible());

    const TransferNameConversions::FieldRenames& renames = TransferNameConversions::Get().m_FieldRenames;
    auto found = renames.find(std::make_pair("LineRenderer", "m_UseWorldSpace"));
    ASSERT_NE(found, renames.end());
    EXPECT_EQ(found->second.count("m_WorldSpace"), 1u);
}

TEST_F(LineTest, LocalPointsFollowTheObjectAndWorldPointsDoNot)
{
    LineRenderer& line = MakeLine({Vector3f(0, 0, 5), Vector3f(2, 1, 5)}, Vector3f(10, 0, 0));
    line.SetWidth(10.0f, 10.0f);
    for (bool world : {false, true})
    {
        line.SetUseWorldSpace(world);
        AABB bounds;
        line.GetWorldAABB(bounds);
        const float shift = world ? 0.0f : 10.0f;
        // The box holds the points only, not the ribbon's width.
        ExpectNear(bounds.GetCenter(), Vector3f(1 + shift, 0.5f, 5), world ? "world center" : "local center");
        ExpectNear(bounds.GetExtent(), Vector3f(1, 0.5f, 0), "extent");
        ExpectNear(line.GetLocalAABB().GetCenter(), Vector3f(1 - (world ? 10.0f : 0.0f), 0.5f, 5), "local box");
        const CapturedChunks::Draw* draw = Draw(line);
        ASSERT_NE(draw, nullptr);
        const Vector3f first = (CapturedChunks::Position(*draw, 0) + CapturedChunks::Position(*draw, 1)) * 0.5f;
        ExpectNear(first, Vector3f(shift, 0, -5), "first point");
    }
}

TEST_F(TrailTest, AnObjectThatNeverMovesNeverDraws)
{
    GameObject* owner = nullptr;
    TrailRenderer& trail = MakeTrail(owner);
    for (int i = 0; i < 5; ++i)
    {
        Frame();
        EXPECT_EQ(Draw(trail), nullptr);
    }
    EXPECT_LE(trail.GetRecordedPositions().size(), 1u);
}

TEST_F(TrailTest, PointsAreAddedByDistanceAndExpireByTime)
{
    GameObject* owner = nullptr;
    TrailRenderer& trail = MakeTrail(owner);
    Transform& transform = TransformOf(*owner);
    trail.SetMinVertexDistance(0.0f);
    Frame();
    const size_t start = trail.GetRecordedPositions().size();
    // Distance 0: any move adds a point.
    for (int i = 1; i <= 3; ++i)
    {
        transform.SetPosition(Vector3f(0.001f * float(i), 0, 5));
        Frame();
        EXPECT_EQ(trail.GetRecordedPositions().size(), start + size_t(i));
    }
    // A larger distance ignores small moves.
    trail.SetMinVertexDistance(1.0f);
    transform.SetPosition(Vector3f(0.5f, 0, 5));
    Frame();
    EXPECT_EQ(trail.GetRecordedPositions().size(), start + 3);
    EXPECT_EQ(trail.GetRecordedPositions().front(), Vector3f(0.003f, 0, 5));

    // Lifetime 0: every point expires in the first later frame.
    trail.SetTime(0.0f);
    trail.SetMinVertexDistance(0.0f);
    transform.SetPosition(Vector3f(3, 0, 5));
    Frame();
    ASSERT_EQ(trail.GetRecordedPositions().size(), 1u);
    EXPECT_EQ(trail.GetRecordedPositions().front(), Vector3f(3, 0, 5));
    EXPECT_FLOAT_EQ(trail.GetRecordedTimes().front(), float(GetTimeManager().GetCurTime()));
    Frame();
    EXPECT_TRUE(trail.GetRecordedPositions().empty());
}

TEST_F(TrailTest, TheNewestPairSitsAtTheObjectAndTheBoxFollowsWidthAndExpiry)
{
    GameObject* owner = nullptr;
    TrailRenderer& trail = MakeTrail(owner);
    Transform& transform = TransformOf(*owner);
    trail.SetTime(0.1f);
    Frame();
    transform.SetPosition(Vector3f(2, 0, 5));
    Frame();
    // Moved less than the minimum distance: no point, yet the ribbon starts at the object.
    transform.SetPosition(Vector3f(2.05f, 0, 5));
    Frame();
    ASSERT_EQ(trail.GetRecordedPositions().size(), 2u);
    const CapturedChunks::Draw* draw = Draw(trail);
    ASSERT_NE(draw, nullptr);
    ASSERT_EQ(draw->vertexCount, 4u);
    const Vector3f head = (CapturedChunks::Position(*draw, 0) + CapturedChunks::Position(*draw, 1)) * 0.5f;
    ExpectNear(head, Vector3f(2.05f, 0, -5), "head");
    // The object end takes key 0 (opaque white), the tail end key 3 blended toward key 4.
    EXPECT_EQ(CapturedChunks::Color(*draw, 0), ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(CapturedChunks::Color(*draw, 3).a, 0u);
    ExpectNear(trail.GetBoundsBox().GetMin(), Vector3f(-0.5f, -0.5f, 4.5f), "box min");
    ExpectNear(trail.GetBoundsBox().GetMax(), Vector3f(2.55f, 0.5f, 5.5f), "box max");

    // A wider trail widens the culling box at the next draw.
    trail.SetStartWidth(4.0f);
    ASSERT_NE(Draw(trail), nullptr);
    ExpectNear(trail.GetBoundsBox().GetMin(), Vector3f(-2, -2, 3), "wide min");
    AABB bounds;
    trail.GetWorldAABB(bounds);
    ExpectNear(bounds.GetCenter(), Vector3f(1.025f, 0, 5), "culling center");

    // The oldest point expires: the box shrinks at the next draw.
    for (int i = 0; i < 5; ++i)
    {
        transform.SetPosition(Vector3f(2.0f + 0.2f * float(i + 1), 0, 5));
        Frame();
    }
    ASSERT_NE(Draw(trail), nullptr);
    EXPECT_GT(trail.GetBoundsBox().GetMin().x, 0.0f);
}

TEST_F(TrailTest, AutodestructWaitsForTwoPointsThenDestroysAtTheNextDelayedPass)
{
    GameObject* owner = nullptr;
    TrailRenderer& trail = MakeTrail(owner);
    trail.SetAutodestruct(true);
    trail.SetTime(0.05f);
    const int ownerID = owner->GetInstanceID();
    // A fresh trail with one point is not destroyed.
    Frame();
    delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    ASSERT_NE(Object::IDToPointer(ownerID), nullptr);
    TransformOf(*owner).SetPosition(Vector3f(1, 0, 5));
    Frame();
    ASSERT_EQ(trail.GetRecordedPositions().size(), 2u);
    // At rest the points expire; once fewer than two remain the object goes at the next pass.
    for (int i = 0; i < 10 && Object::IDToPointer(ownerID) != nullptr; ++i)
    {
        Frame();
        delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    EXPECT_EQ(Object::IDToPointer(ownerID), nullptr);
    made.erase(std::remove(made.begin(), made.end(), owner), made.end());
}
