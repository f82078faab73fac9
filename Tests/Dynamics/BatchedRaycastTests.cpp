// The batched segment raycast over Bullet: nearest hits, the shortest segments, the static-only and
// layer choices, the cap on candidates, four worker threads beside main-thread queries, and a
// failing semaphore under the lock.

#include "Tests/Dynamics/ReportTestSupport.h"

#include "Runtime/Dynamics/PhysXRaycast.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"

#include <limits>
#include <thread>

namespace
{
// Drives the batch raycast against real box colliders in the fixture's physics world and checks
// which segments report a hit and where. Box puts colliders into the scene, Floor pairs a row of
// them with segments, and Cast runs the batch. Results hold hits only, so a test matches a result
// to its segment by the index the segment was given, not by its place in the list. SetUp makes the
// classes before the base fixture starts, then requires the raycaster, which Cast dereferences
// unchecked.
class BatchedRaycasts : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        EnsureReportTestClasses(TestKit::Bullet);
        PhysicsFixture::SetUp();
        ASSERT_NE(GetPhysXRaycast(), nullptr);
    }
    BoxCollider& Box(const Vector3f& at, int layer = 0)
    {
        GameObject& gameObject = Make("Box", nullptr, at);
        gameObject.SetLayer(layer);
        return Add<BoxCollider>(gameObject);
    }
    static int Cast(const std::vector<BatchedRaycast>& segments, std::vector<BatchedRaycastResult>& hits, int mask = -1, bool staticOnly = false)
    {
        return GetPhysXRaycast()->Raycast(segments, hits, mask, staticOnly);
    }
    // A floor of boxes one metre apart with a falling segment over each; every box a candidate.
    std::vector<BatchedRaycast> Floor(int boxes)
    {
        std::vector<BatchedRaycast> segments;
        for (int i = 0; i < boxes; ++i)
        {
            Box(Vector3f(float(i) * 2.0f, 0, 0));
            // The index doubles as the box's number: segment 3 falls at x = 6 from y = 2 to y = -2
            // and meets the top of box 3 at y = 0.5.
            segments.push_back({i, Vector3f(float(i) * 2.0f, 2, 0), Vector3f(float(i) * 2.0f, -2, 0)});
        }
        return segments;
    }
};

TEST_F(BatchedRaycasts, EachSegmentGetsItsNearestHitAndMissesAreLeftOut)
{
    Box(Vector3f(0, 0, 0));
    Box(Vector3f(0, 3, 0));
    const std::vector<BatchedRaycast> segments = {
        {10, Vector3f(0, 6, 0), Vector3f(0, -6, 0)},     // through both: the upper box is nearer
        {11, Vector3f(5, 6, 0), Vector3f(5, -6, 0)},     // beside both
        {12, Vector3f(-3, 0, 0), Vector3f(3, 0, 0)},     // through the lower one, sideways
        {13, Vector3f(0, 1.6f, 0), Vector3f(0, 1.4f, 0)}, // between them
    };
    std::vector<BatchedRaycastResult> hits;
    // Segment 13 runs from y = 1.6 to 1.4, inside the gap between the lower box's top at 0.5 and
    // the upper one's bottom at 2.5, so only 10 and 12 remain.
    ASSERT_EQ(Cast(segments, hits), 2);
    EXPECT_EQ(hits[0].index, 10);
    EXPECT_NEAR(hits[0].point.y, 3.5f, 1e-4f);
    EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-4f);
    EXPECT_EQ(hits[1].index, 12);
    EXPECT_NEAR(hits[1].point.x, -0.5f, 1e-4f);
    EXPECT_NEAR(hits[1].normal.x, -1.0f, 1e-4f);
}

TEST_F(BatchedRaycasts, SegmentsOfAMicrometreOrLessNeverHit)
{
    // The box's top face lies at y = 0.
    Box(Vector3f(0, -0.5f, 0));
    struct Case
    {
        float length;
        bool hits;
    };
    // Half of each length lies above the face and half below, so even the 0.9e-6 segment crosses
    // it; its length alone keeps it from hitting.
    const Case cases[] = {{0.0f, false}, {0.9e-6f, false}, {2e-6f, true}, {1e-3f, true}};
    for (const Case& c : cases)
    {
        std::vector<BatchedRaycastResult> hits;
        const std::vector<BatchedRaycast> segments = {{0, Vector3f(0, c.length * 0.5f, 0), Vector3f(0, -c.length * 0.5f, 0)}};
        EXPECT_EQ(Cast(segments, hits), c.hits ? 1 : 0) << c.length;
    }
}

TEST_F(BatchedRaycasts, StaticOnlyAndTheLayerMaskChooseTheCandidates)
{
    Box(Vector3f(0, 0, 0), 3);
    GameObject& crate = Make("Crate", nullptr, Vector3f(0, 3, 0));
    Add<BoxCollider>(crate);
    // The kinematic body makes the crate a non-static candidate, while the box below has no body
    // and counts as static.
    Add<Rigidbody>(crate).SetIsKinematic(true);
    const std::vector<BatchedRaycast> segments = {{0, Vector3f(0, 6, 0), Vector3f(0, -6, 0)}};
    std::vector<BatchedRaycastResult> hits;
    ASSERT_EQ(Cast(segments, hits), 1);
    EXPECT_NEAR(hits[0].point.y, 3.5f, 1e-4f);
    ASSERT_EQ(Cast(segments, hits, -1, true), 1);
    EXPECT_NEAR(hits[0].point.y, 0.5f, 1e-4f);
    // Clearing bit 3 drops the box and static-only drops the crate. The list still holds the
    // previous cast's hit, so this also shows that a batch without hits empties it.
    EXPECT_EQ(Cast(segments, hits, ~(1 << 3), true), 0);
    EXPECT_TRUE(hits.empty());
}

TEST_F(BatchedRaycasts, AtMost256CandidatesAreTested)
{
    std::vector<BatchedRaycast> segments = Floor(300);
    std::vector<BatchedRaycastResult> hits;
    EXPECT_EQ(Cast(segments, hits), 256);
    // A batch whose bounds hold fewer boxes reaches each of them.
    segments.resize(40);
    // All 300 boxes are still in the world, but 40 segments span only x = 0 to 78, and box 40
    // starts at 79.5.
    EXPECT_EQ(Cast(segments, hits), 40);
}

TEST_F(BatchedRaycasts, FourWorkerThreadsAndTheMainThreadQueryTogether)
{
    const std::vector<BatchedRaycast> segments = Floor(24);
    std::vector<BatchedRaycastResult> expected;
    ASSERT_EQ(Cast(segments, expected), 24);

    constexpr int kRounds = 40;
    // One counter for each worker, so none of them writes another's element and no lock is needed.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            std::vector<BatchedRaycastResult> hits;
            for (int round = 0; round < kRounds; ++round)
            {
                if (Cast(segments, hits) != int(expected.size()))
                {
                    ++mismatches[size_t(w)];
                    // With a different number of hits, the comparison below could index past the
                    // end of the expected list.
                    continue;
                }
                for (size_t i = 0; i < hits.size(); ++i)
                    if (hits[i].index != expected[i].index || !(hits[i].point == expected[i].point))
                        ++mismatches[size_t(w)];
            }
        });
    int mainHits = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        RaycastHit hit;
        // A round adds one for the downward ray and one when the sideways ray meets all 24 boxes,
        // which gives the 80 checked below.
        mainHits += m_Manager->Raycast(Ray(Vector3f(float(round % 24) * 2.0f, 5, 0), Vector3f(0, -1, 0)), 10.0f, hit, -1);
        mainHits += int(m_Manager->RaycastAll(Ray(Vector3f(-1, 0, 0), Vector3f(1, 0, 0)), 100.0f, -1).size()) == 24;
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
    EXPECT_EQ(mainHits, 2 * kRounds);
}

TEST_F(BatchedRaycasts, AFailedWaitIsLoggedAndTheRaycastGoesOn)
{
    Box(Vector3f(0, 0, 0));
    const std::vector<BatchedRaycast> segments = {{0, Vector3f(0, 4, 0), Vector3f(0, -4, 0)}};
    SemaphoreMutex& mutex = GetPhysXRaycast()->GetMutex();
    ConsoleCapture console;
    mutex.GetSemaphore().Destroy();
    // Held here, so the worker has to wait for it: the wait fails at once instead.
    mutex.Lock();
    int count = -1;
    std::vector<BatchedRaycastResult> hits;
    std::thread worker([&] { count = Cast(segments, hits); });
    // Joined while the mutex is still held here: the worker can finish only because the failed
    // wait does not block it.
    worker.join();
    mutex.Unlock();
    // Created again before the next cast, which takes the same mutex.
    mutex.GetSemaphore().Create();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(console.Text(), ConsoleTextOfErrorWithoutFile("Failed to wait on a semaphore (errno:22)\n") +
                                  ConsoleTextOfErrorWithoutFile("Failed to post to a semaphore (errno:22)\n"));
    // Whole again: an uncontended batch logs nothing.
    EXPECT_EQ(Cast(segments, hits), 1);
    EXPECT_EQ(console.EntryCount(), 2);
}
} // namespace
