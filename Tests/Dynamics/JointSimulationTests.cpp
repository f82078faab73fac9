// Joints over Bullet: what they hold and when they let go.

#include "Tests/Dynamics/ReportTestSupport.h"

#include "Runtime/Dynamics/FixedJoint.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/SpringJoint.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class JointSimulation : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        EnsureReportTestClasses(TestKit::Bullet);
        PhysicsFixture::SetUp();
        HeardReports().clear();
    }
    void TearDown() override
    {
        AfterEachReport() = nullptr;
        PhysicsFixture::TearDown();
    }
    Rigidbody& Body(const char* name, const Vector3f& at, float mass = 1.0f)
    {
        GameObject& gameObject = Make(name, nullptr, at);
        Add<BoxCollider>(gameObject).SetSize(Vector3f(0.5f, 0.5f, 0.5f));
        Rigidbody& body = Add<Rigidbody>(gameObject);
        body.SetMass(mass);
        return body;
    }
};

TEST_F(JointSimulation, AFixedJointBreaksPastItsForceAndHoldsWithoutLimits)
{
    const struct { float force, torque; bool breaks; } cases[] = {
        {10.0f, kInfinity, true},
        {kInfinity, kInfinity, false},
        // Welded at the body's centre, its weight puts no torque on the joint.
        {kInfinity, 10.0f, false},
    };
    for (const auto& c : cases)
    {
        Rigidbody& body = Body("Weight", Vector3f(0, 5, 0), 10.0f);
        Add<ReportListener>(*body.GetGameObject());
        FixedJoint& joint = Add<FixedJoint>(*body.GetGameObject());
        const SInt32 id = joint.GetInstanceID();
        joint.SetBreakForce(c.force);
        joint.SetBreakTorque(c.torque);
        HeardReports().clear();
        Step(1);
        if (c.breaks)
        {
            ASSERT_EQ(HeardReportLines(), (std::vector<std::string>{"Weight OnJointBreak"}));
            // The force it broke at: the weight of 10 kg.
            EXPECT_NEAR(HeardReports()[0].impulse, 98.1f, 10.0f);
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
        }
        else
        {
            Step(299);
            EXPECT_TRUE(HeardReports().empty()) << c.torque;
            EXPECT_NE(Object::IDToPointer(id), nullptr);
            EXPECT_NEAR(TransformOf(*body.GetGameObject()).GetPosition().y, 5.0f, 0.01f) << c.torque;
        }
        TearDown();
        SetUp();
    }
}

// Two weights break their joints in one step; the first message deactivates both game objects, so
// the other joint goes without a message.
TEST_F(JointSimulation, AJointBrokenOnAnInactiveObjectIsDestroyedWithoutTheMessage)
{
    GameObject* weights[2];
    SInt32 ids[2];
    for (int i = 0; i < 2; ++i)
    {
        Rigidbody& body = Body(i == 0 ? "First" : "Second", Vector3f(float(i) * 3.0f, 5, 0), 10.0f);
        weights[i] = body.GetGameObject();
        Add<ReportListener>(*weights[i]);
        FixedJoint& joint = Add<FixedJoint>(*weights[i]);
        joint.SetBreakForce(10.0f);
        ids[i] = joint.GetInstanceID();
    }
    AfterEachReport() = [&weights](const HeardReport&) {
        for (GameObject* weight : weights)
            weight->Deactivate();
    };
    Step(1);
    EXPECT_EQ(HeardReports().size(), 1u);
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_EQ(Object::IDToPointer(ids[1]), nullptr);
}

TEST_F(JointSimulation, TwoWeldedBodiesKeepTheirRelativePoseAsTheyFall)
{
    Rigidbody& a = Body("A", Vector3f(0, 5, 0));
    Rigidbody& b = Body("B", Vector3f(1, 5.5f, 0));
    TransformOf(*b.GetGameObject()).SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f));
    FixedJoint& joint = Add<FixedJoint>(*a.GetGameObject());
    joint.SetConnectedBody(&b);
    // A push off-centre would spin them apart if they were not welded.
    a.AddForceAtPosition(Vector3f(0, 0, 200), Vector3f(0, 5, 1), 0);
    Step(40);
    Transform& ta = TransformOf(*a.GetGameObject());
    Transform& tb = TransformOf(*b.GetGameObject());
    EXPECT_LT(ta.GetPosition().y, 3.0f);
    const Vector3f relative = ta.InverseTransformPoint(tb.GetPosition());
    EXPECT_NEAR(relative.x, 1.0f, 0.02f);
    EXPECT_NEAR(relative.y, 0.5f, 0.02f);
    EXPECT_NEAR(relative.z, 0.0f, 0.02f);
}

TEST_F(JointSimulation, AHingeMotorReachesItsSpeedAndALimitStopsTheSwing)
{
    Rigidbody& wheel = Body("Wheel", Vector3f(0, 2, 0));
    wheel.SetUseGravity(false);
    HingeJoint& motorised = Add<HingeJoint>(*wheel.GetGameObject());
    motorised.SetAxis(Vector3f(0, 1, 0));
    JointMotor motor;
    motor.targetVelocity = 90.0f;
    motor.force = 50.0f;
    motorised.SetMotor(motor);
    motorised.SetUseMotor(true);
    Step(100);
    EXPECT_NEAR(motorised.GetVelocity(), 90.0f, 2.0f);

    // A pendulum hinged 1 m above its centre, let go sideways, limited to 20 degrees each way.
    Rigidbody& bob = Body("Bob", Vector3f(5, 2, 0));
    HingeJoint& hinge = Add<HingeJoint>(*bob.GetGameObject());
    hinge.SetAxis(Vector3f(0, 0, 1));
    hinge.SetAnchor(Vector3f(0, 1, 0));
    JointLimits limits;
    limits.min = -20.0f;
    limits.max = 20.0f;
    hinge.SetLimits(limits);
    hinge.SetUseLimits(true);
    bob.SetVelocity(Vector3f(6, 0, 0));
    float largest = 0.0f;
    for (int step = 0; step < 100; ++step)
    {
        Step(1);
        largest = std::max(largest, std::fabs(hinge.GetAngle()));
    }
    EXPECT_GT(largest, 15.0f);
    // Free, the push would carry it far past the top.
    EXPECT_LT(largest, 30.0f);
    const Vector3f at = TransformOf(*bob.GetGameObject()).GetPosition();
    EXPECT_NEAR(std::hypot(at.x - 5.0f, at.y - 3.0f), 1.0f, 0.02f);
}

// A wheel spun at 6 rad/s (about 344 degrees/s, below the body's angular speed cap) about its
// hinge, then given a motor of target 90 degrees/s in the spin's sense, against it, or from rest:
// a free-spinning motor only speeds the hinge toward its target, never brakes it; a plain motor
// holds the target either way.
TEST_F(JointSimulation, AFreeSpinningHingeMotorDrivesTowardItsTargetAndNeverBrakes)
{
    const struct
    {
        const char* name;
        bool freeSpin;
        float spin;   // rad/s about the axis before the motor starts
        float target; // degrees/s, in the spin's sense when positive
        float low, high; // the hinge's speed after 10 steps, in the spin's sense
    } kCases[] = {
        {"free spin, faster than its target", true, 6.0f, 90.0f, 330.0f, 350.0f},
        {"plain motor, faster than its target", false, 6.0f, 90.0f, 85.0f, 95.0f},
        {"free spin, turning against its target", true, 6.0f, -90.0f, -95.0f, -85.0f},
        {"free spin, from rest", true, 0.0f, 90.0f, 85.0f, 95.0f},
    };
    float apart = 0.0f; // each case's wheel far from the others'
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.name);
        Rigidbody& wheel = Body("Wheel", Vector3f(apart += 10.0f, 2, 0));
        wheel.SetUseGravity(false);
        wheel.SetAngularDrag(0.0f);
        HingeJoint& hinge = Add<HingeJoint>(*wheel.GetGameObject());
        hinge.SetAxis(Vector3f(0, 1, 0));
        wheel.SetAngularVelocity(Vector3f(0, test.spin, 0));
        Step(1);
        // The hinge's sense of the spin: the motor's target is given in it.
        const float sense = test.spin == 0.0f || hinge.GetVelocity() >= 0.0f ? 1.0f : -1.0f;
        JointMotor motor;
        motor.targetVelocity = sense * test.target;
        motor.force = 50.0f;
        motor.freeSpin = test.freeSpin ? 1 : 0;
        hinge.SetMotor(motor);
        hinge.SetUseMotor(true);
        Step(10);
        const float speed = sense * hinge.GetVelocity();
        EXPECT_GE(speed, test.low);
        EXPECT_LE(speed, test.high);
        hinge.SetUseMotor(false);
    }
}

TEST_F(JointSimulation, AHangingSpringStaysWithinItsRange)
{
    Rigidbody& weight = Body("Weight", Vector3f(0, 5, 0));
    SpringJoint& spring = Add<SpringJoint>(*weight.GetGameObject());
    spring.SetAnchor(Vector3f(0, 1, 0));
    spring.SetMinDistance(0.0f);
    spring.SetMaxDistance(0.5f);
    spring.SetSpring(2000.0f);
    spring.SetDamper(20.0f);
    float lowest = 5.0f;
    for (int step = 0; step < 200; ++step)
    {
        Step(1);
        lowest = std::min(lowest, TransformOf(*weight.GetGameObject()).GetPosition().y);
    }
    // Both anchors start at 6 m. The spring lets the range stretch a little as it catches the
    // falling body (about 7 cm for the 0.5 m fall) and then by weight / spring.
    EXPECT_GT(lowest, 4.5f - 0.1f);
    EXPECT_LT(lowest, 4.6f);
    EXPECT_NEAR(TransformOf(*weight.GetGameObject()).GetPosition().y, 4.5f - 9.81f / 2000.0f, 0.01f);
    // Still, the weight falls asleep on its stretched spring and stays where it hangs; a push
    // wakes it and it swings.
    Step(150);
    EXPECT_TRUE(weight.IsSleeping());
    const float resting = TransformOf(*weight.GetGameObject()).GetPosition().y;
    Step(50);
    EXPECT_TRUE(weight.IsSleeping());
    EXPECT_EQ(TransformOf(*weight.GetGameObject()).GetPosition().y, resting);
    weight.AddForce(Vector3f(0, 2, 0), kKitVelocityChange);
    Step(5);
    EXPECT_FALSE(weight.IsSleeping());
    EXPECT_GT(TransformOf(*weight.GetGameObject()).GetPosition().y, resting + 0.01f);
}
} // namespace
