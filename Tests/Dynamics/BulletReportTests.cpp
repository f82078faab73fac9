// Reports of real contacts and joint breaks over Bullet: a ball landing on the ground, pairs that
// report what either side asks for, and a joint pulled apart by gravity.

#include "Tests/Dynamics/ReportTestSupport.h"

#include <algorithm>

namespace
{
class BulletReports : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        EnsureReportTestClasses(TestKit::Bullet);
        PhysicsFixture::SetUp();
        HeardReports().clear();
    }
    ReportListener& Ground()
    {
        GameObject& ground = Make("Ground", nullptr, Vector3f(0, -0.5f, 0));
        m_Floor = &Add<BoxCollider>(ground);
        m_Floor->SetSize(Vector3f(20, 1, 20));
        m_GroundListener = &Add<ReportListener>(ground);
        return *m_GroundListener;
    }
    Rigidbody& Ball(float height)
    {
        GameObject& ball = Make("Ball", nullptr, Vector3f(0, height, 0));
        Add<SphereCollider>(ball).SetRadius(0.5f);
        return Add<Rigidbody>(ball);
    }
    BoxCollider* m_Floor = nullptr;
    ReportListener* m_GroundListener = nullptr;

    const HeardReport* First(const char* receiver, const char* message)
    {
        for (const HeardReport& report : HeardReports())
            if (report.receiver == receiver && report.message == message)
                return &report;
        return nullptr;
    }
};

TEST_F(BulletReports, ABallLandingOnTheGroundIsHeardOnBothSidesFacingEachOther)
{
    Ground();
    BoxCollider& floor = *m_Floor;
    Rigidbody& body = Ball(1.0f);
    body.SetVelocity(Vector3f(3, -4, 0));
    Add<ReportListener>(*body.GetGameObject());
    Step(20);

    const HeardReport* ballHeard = First("Ball", "OnCollisionEnter");
    const HeardReport* groundHeard = First("Ground", "OnCollisionEnter");
    ASSERT_NE(ballHeard, nullptr);
    ASSERT_NE(groundHeard, nullptr);
    const Collision& ballSees = ballHeard->collision;
    const Collision& groundSees = groundHeard->collision;
    EXPECT_EQ(ballSees.rigidbody, nullptr);
    EXPECT_EQ(ballSees.collider, &floor);
    EXPECT_EQ(groundSees.rigidbody, &body);
    // Read after the step has resolved the landing: the ball still slides along +X, so the ground
    // at rest moves along -X relative to it.
    EXPECT_LT(ballSees.relativeVelocity.x, -1.0f);
    EXPECT_EQ(groundSees.relativeVelocity, -ballSees.relativeVelocity);
    ASSERT_FALSE(ballSees.contacts.empty());
    ASSERT_EQ(groundSees.contacts.size(), ballSees.contacts.size());
    for (const ContactPoint& contact : ballSees.contacts)
    {
        EXPECT_NEAR(contact.normal.y, 1.0f, 1e-3f);
        EXPECT_NEAR(contact.point.y, 0.0f, 0.05f);
        EXPECT_EQ(contact.otherCollider, &floor);
    }
    EXPECT_NEAR(groundSees.contacts[0].normal.y, -1.0f, 1e-3f);
    EXPECT_EQ(groundSees.contacts[0].thisCollider, &floor);
    // Resting on the ground gives no further enter and, asked for enter and exit only, no stays.
    Step(10);
    int enters = 0;
    for (const HeardReport& report : HeardReports())
    {
        enters += report.receiver == "Ball" && report.message == "OnCollisionEnter";
        EXPECT_NE(report.message, "OnCollisionStay");
    }
    EXPECT_EQ(enters, 1);
}

TEST_F(BulletReports, APairReportsWhatEitherSideAsksFor)
{
    Ground().SetMask(0);
    Rigidbody& body = Ball(0.6f);
    Add<ReportListener>(*body.GetGameObject()).SetMask(0);
    Step(10);
    // Handlers alone do not make the kit report: nobody asked.
    EXPECT_TRUE(HeardReports().empty());
    // The static side asks for continued touches: both sides hear them, once a step each. Which
    // side of a pair hears first is the kit's pair order, which the scene's earlier bodies decide.
    m_GroundListener->SetMask(1);
    Step(2);
    std::vector<std::string> lines = HeardReportLines();
    ASSERT_EQ(lines.size(), 4u);
    for (size_t step = 0; step < 2; ++step)
        std::sort(lines.begin() + ptrdiff_t(2 * step), lines.begin() + ptrdiff_t(2 * step + 2));
    EXPECT_EQ(lines, (std::vector<std::string>{"Ball OnCollisionStay", "Ground OnCollisionStay", "Ball OnCollisionStay",
                                               "Ground OnCollisionStay"}));
}

TEST_F(BulletReports, AJointPulledApartIsHeardThenDestroyed)
{
    GameObject& lamp = Make("Lamp", nullptr, Vector3f(0, 5, 0));
    Add<SphereCollider>(lamp);
    Rigidbody& body = Add<Rigidbody>(lamp);
    Add<ReportListener>(lamp);
    TestJoint& joint = Add<TestJoint>(lamp);
    const SInt32 jointID = joint.GetInstanceID();
    KitJointDesc desc;
    desc.type = KitJointType::D6;
    desc.actor[0] = body.GetActor();
    desc.localAnchor[1] = KitVec3{0, 5, 0};
    desc.d6.xMotion = desc.d6.yMotion = desc.d6.zMotion = kKitMotionLocked;
    // Gravity pulls with 9.81 N on the 1 kg body.
    desc.maxForce = 2.0f;
    desc.userData = &joint;
    ASSERT_FALSE(GetPhysicsSDK()->CreateJoint(GetMainScene(), desc).IsNull());

    Step(5);
    ASSERT_EQ(HeardReportLines(), (std::vector<std::string>{"Lamp OnJointBreak"}));
    EXPECT_GE(HeardReports()[0].impulse, 2.0f * 0.999f);
    EXPECT_EQ(Object::IDToPointer(jointID), nullptr);
    EXPECT_EQ(GetPhysicsSDK()->GetJointCount(GetMainScene()), 0u);
    Step(10);
    EXPECT_LT(TransformOf(lamp).GetPosition().y, 4.9f);
}
} // namespace
