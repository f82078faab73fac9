// What the scene queries hand to the kit (distances, masks, shape kinds, hit counts) and how a kit
// hit becomes a RaycastHit, over the recording kit.

#include "Tests/Dynamics/ReportTestSupport.h"

#include "Runtime/Dynamics/PhysXRaycast.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"

#include <functional>
#include <limits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Each test starts and ends with the kit answering every raycast with a miss. The answer is set
// again in TearDown as well, so a hit that one test plants cannot reach the next user of the
// recording kit.
class QueryArguments : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        EnsureReportTestClasses(TestKit::Recording);
        PhysicsFixture::SetUp();
        // Drops whatever the base set-up logged, because the tests compare the whole call list and
        // not just its last entry.
        RecordingKit().ClearCalls();
        RecordingKit().SetRaycastAnswer(false);
    }
    void TearDown() override
    {
        RecordingKit().SetRaycastAnswer(false);
        PhysicsFixture::TearDown();
    }
    static std::string Main() { return "#" + std::to_string(GetMainScene().index); }
};

// Runs each query once and compares the text of the kit call it makes. Masks arrive as unsigned
// 32-bit numbers: -5 becomes 4294967296 - 5 = 4294967291, and -1 becomes 4294967295. An infinite
// raycast is sent as the largest finite float, 3.40282e+38. A capsule cast has no separate
// distance: its motion is direction times distance, so (0, -1, 0) over 3 gives (0, -3, 0), and an
// infinite one is cut to 1e+06. The single cast leaves room for 1 hit, the collecting one for 128.
TEST_F(QueryArguments, DistancesMasksAndHitCountsReachTheKit)
{
    PhysicsManager& m = *m_Manager;
    const Ray ray(Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    const Vector3f p0(0, 0, 0), p1(0, 2, 0), down(0, -1, 0);
    RaycastHit hit;
    struct Case
    {
        std::function<void()> query;
        std::string call;
    };
    const std::string rayText = "(0, 1, 0) (1, 0, 0)";
    const std::string capsule = "(0, 0, 0) (0, 2, 0) 0.5";
    const Case cases[] = {
        {[&] { m.Raycast(ray, kInfinity, hit, -5); }, "RaycastClosestShape(" + Main() + ", " + rayText + ", 3, 4294967291, 3.40282e+38)"},
        {[&] { m.Raycast(ray, 7.5f, hit, 1 << 4); }, "RaycastClosestShape(" + Main() + ", " + rayText + ", 3, 16, 7.5)"},
        {[&] { m.RaycastTest(ray, kInfinity, -1); }, "RaycastAnyShape(" + Main() + ", " + rayText + ", 3, 4294967295, 3.40282e+38)"},
        {[&] { m.RaycastAll(ray, 20.0f, -5); }, "RaycastAllShapes(" + Main() + ", " + rayText + ", 3, 4294967291, 20)"},
        {[&] { m.CapsuleCast(p0, p1, 0.5f, down, kInfinity, hit, -5); },
         "LinearCapsuleSweep(" + Main() + ", " + capsule + ", (0, -1e+06, 0), 3, 4294967291, 1)"},
        {[&] { m.CapsuleCastAll(p0, p1, 0.5f, down, 3.0f, -1); },
         "LinearCapsuleSweep(" + Main() + ", " + capsule + ", (0, -3, 0), 11, 4294967295, 128)"},
        {[&] { m.OverlapSphere(p1, 2.0f, -1); }, "OverlapSphereShapes(" + Main() + ", (0, 2, 0), 2, 3, 4294967295)"},
        {[&] { m.CheckSphere(p1, 2.0f, 6); }, "CheckOverlapSphere(" + Main() + ", (0, 2, 0), 2, 3, 6)"},
        {[&] { m.CheckCapsule(p0, p1, 0.5f, -5); }, "CheckOverlapCapsule(" + Main() + ", " + capsule + ", 3, 4294967291)"},
    };
    for (const Case& c : cases)
    {
        // The log must be empty before each query, since the comparison with a one-element list
        // also proves that the query makes no second call.
        RecordingKit().ClearCalls();
        c.query();
        EXPECT_EQ(RecordingKit().Calls(), std::vector<std::string>{c.call});
    }
}

// Plants one kit hit with a different value in each field, so that a swapped or forgotten field
// shows, then turns the answer into a miss.
TEST_F(QueryArguments, AKitHitFillsEveryFieldAndAMissLeavesTheRecord)
{
    GameObject& wall = Make("Wall");
    BoxCollider& box = Add<BoxCollider>(wall);
    KitRaycastHit answer;
    // The kit hit names a shape, not a collider; the query has to find the collider again from it,
    // which the check against the box proves.
    answer.shape = box.GetShape();
    answer.worldImpact = KitVec3{1, 2, 3};
    answer.worldNormal = KitVec3{0, 0, -1};
    answer.faceID = 7;
    answer.distance = 4.5f;
    answer.u = 0.25f;
    answer.v = 0.5f;
    RecordingKit().SetRaycastAnswer(true, answer);

    RaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 10.0f, hit, -1));
    EXPECT_EQ(hit.point, Vector3f(1, 2, 3));
    EXPECT_EQ(hit.normal, Vector3f(0, 0, -1));
    EXPECT_EQ(hit.faceID, 7u);
    EXPECT_EQ(hit.distance, 4.5f);
    EXPECT_EQ(hit.barycentricCoordinate.x, 0.25f);
    EXPECT_EQ(hit.barycentricCoordinate.y, 0.5f);
    EXPECT_EQ(hit.collider, &box);
    const std::vector<RaycastHit>& all = m_Manager->RaycastAll(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 10.0f, -1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].collider, &box);

    RecordingKit().SetRaycastAnswer(false);
    RaycastHit untouched;
    // A value no query here would produce: it is still there after the miss only if Raycast leaves
    // the caller's record alone.
    untouched.distance = 99.0f;
    EXPECT_FALSE(m_Manager->Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 10.0f, untouched, -1));
    EXPECT_EQ(untouched.distance, 99.0f);
    EXPECT_EQ(untouched.collider, nullptr);
    EXPECT_TRUE(m_Manager->RaycastAll(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 10.0f, -1).empty());
}

// The two segments together span (0, -4, -1) to (2, 4, 3). Grown by 1e-05 on each side, that is
// the box in the expected call, so one overlap query serves both segments. The first 256 is the
// mask 1 << 8, the second the most shapes asked for.
TEST_F(QueryArguments, TheBatchedRaycastAsksOnceForAtMost256ShapesAroundTheGrownBounds)
{
    PhysXRaycast* raycast = GetPhysXRaycast();
    ASSERT_NE(raycast, nullptr);
    const std::vector<BatchedRaycast> segments = {{0, Vector3f(0, 4, 0), Vector3f(0, -4, 0)}, {1, Vector3f(2, 1, -1), Vector3f(2, 1, 3)}};
    // Starts with three stale results, so that the emptiness check shows that Raycast clears the
    // vector when nothing is hit.
    std::vector<BatchedRaycastResult> hits(3);
    for (bool staticOnly : {false, true})
    {
        RecordingKit().ClearCalls();
        EXPECT_EQ(raycast->Raycast(segments, hits, 1 << 8, staticOnly), 0);
        EXPECT_TRUE(hits.empty());
        EXPECT_EQ(RecordingKit().Calls(), std::vector<std::string>{"OverlapAABBShapes(" + Main() + ", (-1e-05, -4.00001, -1.00001) (2.00001, 4.00001, 3.00001), " +
                                                                  (staticOnly ? "1" : "3") + ", 256, 256)"});
    }
    RecordingKit().ClearCalls();
    // Without segments there are no bounds to ask about, and the kit is not called at all.
    EXPECT_EQ(raycast->Raycast({}, hits, -1, false), 0);
    EXPECT_TRUE(RecordingKit().Calls().empty());
}

} // namespace
