// The physics world over Bullet: bodies fall, rest, sleep, pass through ignored layers, bounce by
// their materials, keep their motion through deactivation, and the reports reach game objects.

#include "Tests/Dynamics/PhysicsTestSupport.h"

#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Utilities/Format.h"
#include "Tests/Serialize/LogRecorder.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace
{
class PhysicsSimulation : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        // Comes before the base SetUp, so the physics classes are registered with the Bullet kit
        // by the time the fixture starts its work.
        EnsurePhysicsClasses(TestKit::Bullet);
        PhysicsFixture::SetUp();
    }
    // A box 1 high centred at y = -0.5, so its top lies at y = 0 and the heights in the tests can
    // be read as heights above the ground. It has no Rigidbody and therefore stays put.
    GameObject& Ground(int layer = 0)
    {
        GameObject& ground = Make("Ground", nullptr, Vector3f(0, -0.5f, 0));
        ground.SetLayer(layer);
        Add<BoxCollider>(ground).SetSize(Vector3f(20, 1, 20));
        return ground;
    }
    // Makes a box of the default size with a body. The layer is set before the collider and the
    // body are added, so both start out in it.
    Rigidbody& FallingBox(const char* name, const Vector3f& at, int layer = 0)
    {
        GameObject& box = Make(name, nullptr, at);
        box.SetLayer(layer);
        Add<BoxCollider>(box);
        return Add<Rigidbody>(box);
    }
};

TEST_F(PhysicsSimulation, ABoxFallsOntoAStaticBoxRestsAndSleeps)
{
    Ground();
    Rigidbody& body = FallingBox("Box", Vector3f(0, 3, 0));
    Add<PhysicsListener>(*body.GetGameObject());
    Transform& transform = TransformOf(*body.GetGameObject());
    // 20 steps of 0.02 s are 0.4 s, in which free fall covers 0.5 * 9.81 * 0.16 = 0.785, leaving
    // the box near 2.215. Stepwise integration lands slightly off this, about 0.04 if velocity is
    // updated first, hence the tolerance.
    Step(20);
    EXPECT_NEAR(transform.GetPosition().y, 3.0f - 0.5f * 9.81f * 0.4f * 0.4f, 0.05f);
    // One message for each step, as the falling box is awake and written back every time.
    EXPECT_EQ(HeardPhysicsMessages().size(), 20u);
    EXPECT_EQ(HeardPhysicsMessages().front(), "Box OnDidVelocityChange");
    // Brings the total to 300 steps, or 6 s, enough to land, settle and fall asleep. The centre
    // then rests half a box above the ground, at 0.5.
    Step(280);
    EXPECT_NEAR(transform.GetPosition().y, 0.5f, 0.02f);
    EXPECT_NEAR(transform.GetPosition().x, 0.0f, 0.01f);
    EXPECT_TRUE(body.IsSleeping());
    // Asleep: no more writes, so nothing more heard.
    HeardPhysicsMessages().clear();
    Step(5);
    EXPECT_TRUE(HeardPhysicsMessages().empty());
}

// Bodies that go and come between steps change the order of the write-back; each step still
// writes every awake body its own pose, whatever the last step's order was.
TEST_F(PhysicsSimulation, BodiesComingAndGoingBetweenStepsGetTheirOwnPoses)
{
    std::vector<Rigidbody*> bodies;
    // The boxes are 2 apart and there is no ground, so they fall without touching and stay awake.
    // Each has its own x, which makes a pose written to the wrong body easy to spot.
    for (int i = 0; i < 12; ++i)
        bodies.push_back(&FallingBox("Box", Vector3f(2.0f * float(i), 5.0f, 0.0f)));
    // Compares exactly, without a tolerance: the Transform should hold the same floats the body
    // reports, and not merely close ones.
    const auto expectOwnPoses = [&bodies](int step) {
        for (Rigidbody* body : bodies)
        {
            const Vector3f written = TransformOf(*body->GetGameObject()).GetPosition();
            const Vector3f actual = body->GetPosition();
            EXPECT_EQ(written.x, actual.x) << step;
            EXPECT_EQ(written.y, actual.y) << step;
        }
    };
    for (int step = 0; step < 6; ++step)
    {
        Step(1);
        expectOwnPoses(step);
        // Every third body goes and two new ones join.
        for (size_t i = 0; i < bodies.size(); i += 3)
            Remove(*bodies[i]);
        // Drops the same indices as the loop above, working from the back so that an erase does
        // not shift those still to come. In the first round 0, 3, 6 and 9 go, leaving 8 of 12, and
        // the two new boxes make 10.
        for (size_t i = bodies.size(); i-- > 0;)
            if (i % 3 == 0)
                bodies.erase(bodies.begin() + std::ptrdiff_t(i));
        // One newcomer goes to the front of the list and one to the back. The front one has index
        // 0 and so is removed again in the next round.
        bodies.insert(bodies.begin(), &FallingBox("Early", Vector3f(-3.0f, 8.0f, float(step))));
        bodies.push_back(&FallingBox("Late", Vector3f(40.0f, 8.0f, float(step))));
    }
}

TEST_F(PhysicsSimulation, IgnoredLayersPassThroughEachOther)
{
    m_Manager->IgnoreLayerCollision(3, 5, true);
    // The ground is in layer 3, so the box in layer 5 is ignored while the one in layer 4 must
    // still land, which shows that only the given pair is affected.
    Ground(3);
    Rigidbody& ignored = FallingBox("Ignored", Vector3f(-2, 2, 0), 5);
    Rigidbody& colliding = FallingBox("Colliding", Vector3f(2, 2, 0), 4);
    Step(60);
    // The ground reaches down to y = -1, so a centre below that has gone right through it.
    EXPECT_LT(TransformOf(*ignored.GetGameObject()).GetPosition().y, -1.0f);
    EXPECT_NEAR(TransformOf(*colliding.GetGameObject()).GetPosition().y, 0.5f, 0.05f);
    // Set back so that the pair does not stay ignored for later tests.
    m_Manager->IgnoreLayerCollision(3, 5, false);
}

TEST_F(PhysicsSimulation, BouncinessCombinesWithTheLargerModeOnRealContacts)
{
    // A skin lets contacts start early, which eats into the rebound of a single step.
    m_Manager->SetMinPenetrationForPenalty(0.0f);
    TestClock::fixedDeltaTime = 0.01f;
    // When the two modes differ, one of them decides for both. Max and min win over average:
    // bounciness 1 and 0 give 1 and 0 where averaging would give 0.5. Multiply wins over min: 0.8
    // * 0.5 = 0.4, where min would give 0.5.
    const struct { int modeA; float a; int modeB; float b; float expected; } cases[] = {
        {kKitCombineAverage, 1.0f, kKitCombineAverage, 0.0f, 0.5f},
        {kKitCombineMax, 1.0f, kKitCombineAverage, 0.0f, 1.0f},
        {kKitCombineMin, 1.0f, kKitCombineAverage, 0.0f, 0.0f},
        {kKitCombineMin, 0.8f, kKitCombineMultiply, 0.5f, 0.4f},
    };
    for (const auto& c : cases)
    {
        PhysicMaterial& ballMaterial = MakeMaterial("Ball");
        ballMaterial.SetBounciness(c.a);
        ballMaterial.SetBounceCombine(c.modeA);
        PhysicMaterial& floorMaterial = MakeMaterial("Floor");
        floorMaterial.SetBounciness(c.b);
        floorMaterial.SetBounceCombine(c.modeB);
        GameObject& floor = Make("Floor", nullptr, Vector3f(0, -0.5f, 0));
        BoxCollider& floorBox = Add<BoxCollider>(floor);
        floorBox.SetSize(Vector3f(10, 1, 10));
        floorBox.SetMaterial(&floorMaterial);
        // With a radius of 0.25 the ball starts 0.001 above the floor. At 6 m/s it moves 0.06 in
        // one step, so it hits at once and gravity hardly changes its speed.
        GameObject& ball = Make("Ball", nullptr, Vector3f(0, 0.251f, 0));
        SphereCollider& sphere = Add<SphereCollider>(ball);
        sphere.SetRadius(0.25f);
        sphere.SetMaterial(&ballMaterial);
        Rigidbody& body = Add<Rigidbody>(ball);
        body.SetVelocity(Vector3f(0, -6, 0));
        // The highest upward speed within 10 steps, divided by the impact speed of 6, is the
        // bounciness that took effect. It starts at 0, so a ball that never rises counts as 0.
        float rebound = 0.0f;
        for (int i = 0; i < 10; ++i)
        {
            Step(1);
            rebound = std::max(rebound, body.GetVelocity().y);
        }
        EXPECT_NEAR(rebound / 6.0f, c.expected, 0.06f) << c.modeA << " " << c.modeB;
        // The next case puts its floor and ball in the same place, so these two must leave the
        // simulation first.
        floor.Deactivate();
        ball.Deactivate();
    }
}

TEST_F(PhysicsSimulation, DeactivatedBodiesKeepTheirMotionInTheHoldingScene)
{
    Rigidbody& body = FallingBox("Drifter", Vector3f(0, 5, 0));
    // Without gravity the speed of 3 along z should stay constant, so any change comes from the
    // deactivation.
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(0, 0, 3));
    Step(10);
    GameObject& gameObject = *body.GetGameObject();
    gameObject.Deactivate();
    EXPECT_EQ(GetPhysicsSDK()->GetScene(body.GetActor()), GetHoldingScene());
    // These steps run while the body is in the holding scene and must not alter its velocity.
    Step(10);
    gameObject.Activate();
    EXPECT_EQ(GetPhysicsSDK()->GetScene(body.GetActor()), GetMainScene());
    EXPECT_NEAR(body.GetVelocity().z, 3.0f, 1e-4f);
    const float z = TransformOf(gameObject).GetPosition().z;
    Step(10);
    // 3 m/s over 10 steps of 0.02 s is 0.6, so the body moves on as before and does not merely
    // report the old velocity.
    EXPECT_NEAR(TransformOf(gameObject).GetPosition().z, z + 0.6f, 1e-3f);
}

TEST_F(PhysicsSimulation, ConstantForcesWakeTheirBodyEveryStep)
{
    Ground();
    Rigidbody& body = FallingBox("Box", Vector3f(0, 0.5f, 0));
    ConstantForce& force = Add<ConstantForce>(*body.GetGameObject());
    Step(200);
    // Asserted, because the check after FixedUpdate proves nothing unless the body was asleep
    // before it.
    ASSERT_TRUE(body.IsSleeping());
    // Zero vectors still wake it.
    force.FixedUpdate();
    EXPECT_FALSE(body.IsSleeping());
    force.m_Force = Vector3f(0, 30, 0);
    // The test calls FixedUpdate itself ahead of each step. For a mass of 1, a force of 30 against
    // a weight of 9.81 gives about 20 m/s² upwards, which is some 2.5 m in the 0.5 s simulated,
    // well past the limit of 1.
    for (int i = 0; i < 25; ++i)
    {
        force.FixedUpdate();
        Step(1);
    }
    EXPECT_GT(TransformOf(*body.GetGameObject()).GetPosition().y, 1.0f);
}

TEST_F(PhysicsSimulation, TriggersReachBothGameObjectsAfterTheWriteBack)
{
    GameObject& zone = Make("Zone");
    Add<BoxCollider>(zone).SetIsTrigger(true);
    Add<PhysicsListener>(zone);
    GameObject& ball = Make("Ball", nullptr, Vector3f(0, 1.2f, 0));
    Add<SphereCollider>(ball).SetRadius(0.25f);
    Add<Rigidbody>(ball).SetVelocity(Vector3f(0, -5, 0));
    Add<PhysicsListener>(ball);
    Step(10);
    // The ball also hears of its velocity changes, so the trigger messages are picked out, keeping
    // their order.
    std::vector<std::string> triggers;
    for (const std::string& heard : HeardPhysicsMessages())
        if (heard.find("Trigger") != std::string::npos)
            triggers.push_back(heard);
    // Asserted, since the two lines below index the vector.
    ASSERT_GE(triggers.size(), 2u);
    EXPECT_EQ(triggers[0], "Zone OnTriggerEnter");
    EXPECT_EQ(triggers[1], "Ball OnTriggerEnter");
}

TEST_F(PhysicsSimulation, ColliderQueriesAnswerFromTheRealShape)
{
    GameObject& wall = Make("Wall", nullptr, Vector3f(0, 0, 0));
    BoxCollider& box = Add<BoxCollider>(wall);
    box.SetSize(Vector3f(2, 2, 2));
    RaycastHit hit;
    // The top of the box is at y = 1, so the ray from y = 5 travels 4. The same ray limited to 3
    // ends before it and misses.
    ASSERT_TRUE(box.Raycast(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), std::numeric_limits<float>::infinity(), hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_EQ(hit.collider, &box);
    EXPECT_FALSE(box.Raycast(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), 3.0f, hit));
    Vector3f closest;
    float sqrDistance;
    // A point inside the bounds is its own closest point, at distance 0. From (4, 0, 0) the
    // closest is (1, 0, 0), 3 away, and the result is the square, 9.
    box.ClosestPointOnBounds(Vector3f(0.5f, 0.5f, 0), closest, sqrDistance);
    EXPECT_EQ(closest, Vector3f(0.5f, 0.5f, 0));
    EXPECT_EQ(sqrDistance, 0.0f);
    box.ClosestPointOnBounds(Vector3f(4, 0, 0), closest, sqrDistance);
    EXPECT_NEAR(closest.x, 1.0f, 1e-4f);
    EXPECT_NEAR(sqrDistance, 9.0f, 1e-3f);
    // The last argument is a layer mask. -1 has all bits set and finds the wall, while ~1 leaves
    // out layer 0, where the wall is.
    EXPECT_TRUE(m_Manager->RaycastAny(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), std::numeric_limits<float>::infinity(), -1));
    EXPECT_FALSE(m_Manager->RaycastAny(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), 100.0f, ~1));
}
// A density gives the body the mass of its solid shapes' volume; one that gives no mass (0, below,
// not a number) is refused with the body's own error, before the kit, and the mass stays.
TEST_F(PhysicsSimulation, ADensityGivesTheShapesMassAndOneThatGivesNoneIsRefused)
{
    GameObject& box = Make("Box", nullptr, Vector3f(0, 3, 0));
    Add<BoxCollider>(box).SetSize(Vector3f(2, 2, 2));
    Rigidbody& body = Add<Rigidbody>(box);
    LogRecorder log;
    // The box has a volume of 2 * 2 * 2 = 8, so a density of 0.5 gives a mass of 4. The refused
    // densities below must leave that value in place.
    body.SetDensity(0.5f);
    EXPECT_NEAR(body.GetMass(), 4.0f, 1e-4f);
    EXPECT_TRUE(log.Messages().empty());
    for (float density : {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity()})
    {
        log.Clear();
        body.SetDensity(density);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Rigidbody.SetDensity: the density must be a finite number above 0"}) << density;
        EXPECT_NEAR(body.GetMass(), 4.0f, 1e-4f) << density;
    }
    // One that gives more than the kit's largest mass says so (the kit's refusal named no shape
    // giving mass), and the mass stays too.
    const char* const tooHeavy = "Rigidbody.SetDensity: a density of %s gives the body a mass of %s, above 1e+06, the most whose "
                                 "contacts with static colliders hold (a heavier body falls through them); the density is ignored.";
    // With a volume of 8, 2e5 gives 1.6e6, just above the limit. 1e38 gives 8e38, more than a
    // float can hold, so the message names the mass as inf although the density itself is finite.
    const std::pair<float, const char*> heavy[] = {{2e5f, "1.6e+06"}, {1e38f, "inf"}};
    for (const auto& [density, mass] : heavy)
    {
        log.Clear();
        body.SetDensity(density);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{Format(tooHeavy, Format("%g", density).c_str(), mass)}) << density;
        EXPECT_NEAR(body.GetMass(), 4.0f, 1e-4f) << density;
    }
    log.Clear();
    // 1e5 * 8 = 8e5 lies below the limit and is accepted without a message, so the limit applies
    // to the mass and not to the density.
    body.SetDensity(1e5f);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_NEAR(body.GetMass(), 8e5f, 1.0f);
}
} // namespace

// Needles: capsules of the smallest radius (a radius of 0 is kept at 1e-5) dropped across each
// other onto the ground come to rest there. The solver turned a touch off such a needle's axis,
// about which its inertia was 1e-10 of the others, into a spin that threw it off at up to 1e5 m/s.
TEST_F(PhysicsSimulation, NeedlesDroppedAcrossEachOtherComeToRest)
{
    Ground();
    // Angles are in radians; 1.5708 is a quarter turn. The different tilts make the needles meet
    // at varying angles.
    const Vector3f euler[] = {Vector3f(1.5708f, 0, 0), Vector3f(0.7f, 0.5f, 0.35f), Vector3f(0, 0.5f, 0.8f), Vector3f(1.5708f, 1.0f, 0)};
    std::vector<Rigidbody*> needles;
    for (size_t i = 0; i < std::size(euler); ++i)
    {
        // Starting heights rise from 0.2 to 1.7 in steps of 0.5 while z alternates between 0 and
        // 0.3, so the needles land one after another and close enough to cross.
        GameObject& needle = Make("Needle", nullptr, Vector3f(0.2f * float(i), 0.2f + 0.5f * float(i), 0.3f * float(i % 2)));
        TransformOf(needle).SetRotation(EulerToQuaternion(euler[i]));
        CapsuleCollider& capsule = Add<CapsuleCollider>(needle);
        capsule.SetHeight(2.0f);
        capsule.SetRadius(0.0f);
        needles.push_back(&Add<Rigidbody>(needle));
    }
    // Taken over all steps and not just at the end, so a needle that is thrown off briefly and
    // then settles still fails the test.
    float fastest = 0.0f;
    for (int step = 0; step < 200; ++step)
    {
        Step(1);
        for (Rigidbody* needle : needles)
            fastest = std::max(fastest, Magnitude(needle->GetVelocity()));
    }
    // A fall from the greatest starting height, 1.7, reaches about 5.8 m/s, so 10 leaves room for
    // ordinary motion while catching a needle that is flung away.
    EXPECT_LT(fastest, 10.0f);
    // A needle has almost no thickness, so one lying flat has its centre practically at the
    // ground's top, y = 0.
    for (Rigidbody* needle : needles)
        EXPECT_NEAR(needle->GetPosition().y, 0.0f, 0.05f);
}
