// Joints over the recording kit: the descriptors they hand on (frames, actors, limits, motors,
// ranges), when a kit joint exists, what the setters do to a live one and what they do without
// one, and the serialized forms.

#include "Tests/Dynamics/PhysicsTestSupport.h"

#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/FixedJoint.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace
{
// The default break thresholds are infinite too, so this value stands for "no limit" on the
// component's side; the kit gets the largest float in its place.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Pi in float precision, for the expected radians: the components take degrees and the kit takes
// radians.
constexpr float kPi = 3.1415927f;

// Runs the joints over the recording kit, which simulates nothing but keeps each descriptor and a
// log of its calls. A test changes a component, then reads the descriptor back through DescOf or
// counts the logged calls.
class Joints : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        // The classes are set up for the recording kit before the base fixture builds on them, so
        // this call has to come first.
        EnsurePhysicsClasses(TestKit::Recording);
        PhysicsFixture::SetUp();
        // The base set-up may call the kit itself; clearing last lets a test's log start from its
        // own calls.
        RecordingKit().ClearCalls();
    }
    // The body goes on before the joint, so the joint finds an actor as it is added. Tests rely on
    // this: they call DescOf straight after JointOn, which needs a live kit joint.
    template<class T>
    T& JointOn(GameObject& gameObject)
    {
        Add<Rigidbody>(gameObject);
        return Add<T>(gameObject);
    }
    // Reads what the kit holds, not what the component stores, so a setter that stores a value
    // without handing it on shows up here. A failed save is recorded with EXPECT, which does not
    // stop the test: the descriptor then comes back as it was before the call.
    static KitJointDesc DescOf(Joint& joint)
    {
        KitJointDesc desc;
        EXPECT_TRUE(RecordingKit().SaveJointToDesc(joint.GetLiveKitJoint(), desc));
        return desc;
    }
    // Matches by prefix, so whatever a log entry carries after the call's name does not matter.
    static size_t CallCount(const char* prefix) { return RecordingKit().CallsStartingWith(prefix).size(); }
    // A joint of the class on a new game object with a body, destroyed after the test.
    Object& JointOfClass(int classID)
    {
        GameObject& gameObject = Make("Joint");
        Add<Rigidbody>(gameObject);
        Object* joint = AddComponent(gameObject, classID);
        // AddComponent picks the class at run time and returns a plain Object, so the instance ID
        // is noted here for the clean-up. An ID can still be looked up if the object has gone by
        // then, where a pointer would dangle.
        m_Made.push_back(joint->GetInstanceID());
        return *joint;
    }
    // The object's type tree as the builder writes it without an instance.
    static void BuildTree(Object& object, TypeTree& tree)
    {
        // The builder fills the caller's tree through a reference, so the tree must outlive this
        // call, while the builder itself can go.
        TypeTreeBuilder builder(tree, 0);
        object.TransferTypeTree(builder);
    }
};

// Compares each component with an absolute tolerance of 1e-5, enough for the rounding of a quarter
// turn at the few-metre positions used here. A failure is reported at these lines, not at the
// caller's.
void ExpectNear(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Lets a descriptor's vectors be checked against engine vectors with the same tolerance.
void ExpectNear(const KitVec3& a, const Vector3f& b) { ExpectNear(Vector3f(a.x, a.y, a.z), b); }

TEST_F(Joints, ResetPutsTheAnchorOnTopOfTheLocalBounds)
{
    // Stands in for the real bounds calculation: the object named "Bounded" gets a box and for any
    // other name it returns false, which means no bounds.
    SetCalculateLocalBoundsFunction([](GameObject& gameObject, Vector3f& center, Vector3f& extents) {
        if (std::string(gameObject.GetName()) != "Bounded")
            return false;
        // The two vectors put the top at 1.0 + 0.25 = 1.25 in y. The centre's x of 0.5 is there to
        // show that the anchor does not take it: the expected anchor has x 0.
        center = Vector3f(0.5f, 1.0f, 0.0f);
        extents = Vector3f(1.0f, 0.25f, 1.0f);
        return true;
    });
    HingeJoint& bounded = JointOn<HingeJoint>(Make("Bounded"));
    HingeJoint& bare = JointOn<HingeJoint>(Make("Bare"));
    // The function is global, so it is taken out again before later tests. The anchors are already
    // set by now, because the joints worked them out as they were added.
    SetCalculateLocalBoundsFunction(nullptr);
    ExpectNear(bounded.GetAnchor(), Vector3f(0, 1.25f, 0));
    // Without bounds the anchor stays at the object's origin.
    ExpectNear(bare.GetAnchor(), Vector3f(0, 0, 0));
    ExpectNear(bounded.GetAxis(), Vector3f(1, 0, 0));
    // The spring's own defaults come on top of the base ones.
    SpringJoint& spring = JointOn<SpringJoint>(Make("Spring"));
    EXPECT_EQ(spring.GetMinDistance(), 0.0f);
    EXPECT_EQ(spring.GetMaxDistance(), 0.5f);
    EXPECT_EQ(spring.GetSpring(), 2.0f);
    EXPECT_EQ(spring.GetDamper(), 0.2f);
}

TEST_F(Joints, TheWorldFrameFallsBackForShortAxesAndAnchorsOnTheAxis)
{
    HingeJoint& joint = JointOn<HingeJoint>(Make("Door"));
    // The second axis is about 0.0014 long, too short to give a direction, so the x axis replaces
    // it. The third is scaled from length 2 to 1. With a zero anchor, axis x anchor is zero too,
    // so a perpendicular of the axis serves as the normal. In the last row (0,1,0) x (1,0,0) =
    // (0,0,-1).
    const struct { Vector3f axis, anchor, expectedAxis, expectedNormal; } cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0.001f, 0.001f, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, 2), Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        // The normal is axis x anchor: the anchor decides where a hinge angle counts from.
        {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1)},
    };
    for (const auto& c : cases)
    {
        // One joint serves all the rows, so each row sets both axis and anchor, leaving nothing
        // over from the row before.
        joint.SetAxis(c.axis);
        joint.SetAnchor(c.anchor);
        Vector3f anchor, axis, normal;
        joint.CalculateWorldFrame(anchor, axis, normal);
        ExpectNear(axis, c.expectedAxis);
        ExpectNear(normal, c.expectedNormal);
    }
}

TEST_F(Joints, LocalFramesLeaveScaleOutAndTheWorldSideIsInWorldSpace)
{
    GameObject& door = Make("Door", nullptr, Vector3f(1, 2, 3));
    // The scale of 2 and the quarter turn make the two sides of the joint differ, so a frame
    // worked out in the wrong space cannot pass by chance.
    TransformOf(door).SetLocalScale(Vector3f(2, 2, 2));
    TransformOf(door).SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), kPi / 2));
    Add<Rigidbody>(door);
    GameObject& frame = Make("Frame", nullptr, Vector3f(0, 2, 0));
    Rigidbody& frameBody = Add<Rigidbody>(frame);
    HingeJoint& joint = Add<HingeJoint>(door);
    joint.SetAnchor(Vector3f(0, 1, 0));
    joint.SetAxis(Vector3f(0, 0, 1));
    // Connecting to nothing, though nothing was connected, reloads the live joint, and the kit
    // gets frames made from the anchor and axis set just above.
    joint.SetConnectedBody(nullptr);

    KitJointDesc desc = DescOf(joint);
    EXPECT_EQ(desc.type, KitJointType::Revolute);
    // A null second actor means the joint holds to the world, so slot 1's frame is given in world
    // space.
    EXPECT_TRUE(desc.actor[1].IsNull());
    // The kit's actor has a pose but no scale, so the scale is multiplied into the anchor: (0,1,0)
    // * 2 = (0,2,0).
    ExpectNear(desc.localAnchor[0], Vector3f(0, 2, 0));
    ExpectNear(desc.localAxis[0], Vector3f(0, 0, 1));
    // The door's position plus the scaled anchor, (1,2,3) + (0,2,0); the turn about y leaves an
    // anchor on the y axis where it is.
    ExpectNear(desc.localAnchor[1], Vector3f(1, 4, 3));
    // A quarter turn about y carries the local z axis onto world x.
    ExpectNear(desc.localAxis[1], Vector3f(1, 0, 0));
    EXPECT_EQ(desc.userData, &joint);

    joint.SetConnectedBody(&frameBody);
    desc = DescOf(joint);
    EXPECT_EQ(desc.actor[1], frameBody.GetActor());
    // The same world point seen from the frame's body at (0,2,0), which is neither turned nor
    // scaled: (1,4,3) - (0,2,0) = (1,2,3).
    ExpectNear(desc.localAnchor[1], Vector3f(1, 2, 3));
}

TEST_F(Joints, ConnectedBodiesRebuildAndNeverTheJointsOwn)
{
    GameObject& door = Make("Door");
    HingeJoint& joint = JointOn<HingeJoint>(door);
    Rigidbody& own = *door.QueryComponent<Rigidbody>();
    // A joint cannot tie a body to itself. CheckConsistency drops such a reference, leaving the
    // null ID 0.
    joint.SetConnectedBody(&own);
    joint.CheckConsistency();
    EXPECT_EQ(joint.GetConnectedBodyPPtr().GetInstanceID(), 0);

    GameObject& frame = Make("Frame");
    Rigidbody& frameBody = Add<Rigidbody>(frame);
    joint.SetConnectedBody(&frameBody);
    // The log is cleared after the first connection, so the counts below belong to the repeated
    // one.
    RecordingKit().ClearCalls();
    // The same body again still rebuilds the live joint.
    joint.SetConnectedBody(&frameBody);
    // A rebuild of a live joint loads the new descriptor into the existing kit joint and does not
    // create another.
    EXPECT_EQ(CallCount("LoadJointFromDesc"), 1u);
    EXPECT_EQ(CallCount("CreateJoint"), 0u);
}

TEST_F(Joints, AnInactiveConnectedBodyLeavesTheJointOnTheWorld)
{
    GameObject& frame = Make("Frame", nullptr, Vector3f(0, 5, 0));
    Rigidbody& frameBody = Add<Rigidbody>(frame);
    // The body goes inactive before the joint is connected to it, so the joint has no usable actor
    // on that side.
    frame.Deactivate();
    GameObject& door = Make("Door");
    HingeJoint& joint = JointOn<HingeJoint>(door);
    joint.SetConnectedBody(&frameBody);
    KitJointDesc desc = DescOf(joint);
    EXPECT_TRUE(desc.actor[1].IsNull());
    frame.Activate();
    // Activating the connected body does not reach the joint: its kit joint goes on holding to the
    // world until something rebuilds it.
    EXPECT_TRUE(DescOf(joint).actor[1].IsNull());

    // Reactivating the joint's own object makes a new kit joint, with frames from the poses then.
    const KitJoint before = joint.GetLiveKitJoint();
    door.Deactivate();
    EXPECT_TRUE(joint.GetLiveKitJoint().IsNull());
    // With no kit joint to ask, the angle reads as 0.
    EXPECT_EQ(joint.GetAngle(), 0.0f);
    // Moved while no kit joint exists, so the new frames can be told from the old ones.
    TransformOf(door).SetPosition(Vector3f(0, 1, 0));
    door.Activate();
    ASSERT_FALSE(joint.GetLiveKitJoint().IsNull());
    EXPECT_NE(joint.GetLiveKitJoint().index, before.index);
    desc = DescOf(joint);
    EXPECT_EQ(desc.actor[1], frameBody.GetActor());
    // The door's anchor is now at y = 1 and the connected body at y = 5, which gives 1 - 5 = -4 in
    // that body's space.
    ExpectNear(desc.localAnchor[1], Vector3f(0, -4, 0));
}

TEST_F(Joints, InfiniteLimitsReachTheKitAsTheLargestFloat)
{
    HingeJoint& joint = JointOn<HingeJoint>(Make("Door"));
    KitJointDesc desc = DescOf(joint);
    // The literal is the largest finite float. The joint's thresholds are infinite by default and
    // are replaced on the way into the descriptor.
    EXPECT_EQ(desc.maxForce, 3.40282347e38f);
    EXPECT_EQ(desc.maxTorque, 3.40282347e38f);
    joint.SetBreakForce(10.0f);
    joint.SetBreakTorque(kInfinity);
    // The component keeps infinity as it was set; the replacement is made in the descriptor alone.
    EXPECT_EQ(joint.GetBreakTorque(), kInfinity);
    desc = DescOf(joint);
    EXPECT_EQ(desc.maxForce, 10.0f);
    EXPECT_EQ(desc.maxTorque, 3.40282347e38f);
    JointMotor motor;
    motor.force = kInfinity;
    joint.SetMotor(motor);
    // The motor's force goes through the same replacement, here on a live update with no rebuild.
    EXPECT_EQ(DescOf(joint).revolute.motorForce, 3.40282347e38f);
}

TEST_F(Joints, ARefusedDescriptorLeavesNoJointUntilTheNextCreate)
{
    GameObject& door = Make("Door");
    Add<Rigidbody>(door);
    ConsoleCapture console;
    HingeJoint& joint = Add<HingeJoint>(door);
    JointLimits limits;
    // A bounce of 2 makes the kit refuse the descriptor; the 0.5 used further down is accepted.
    limits.minBounce = 2.0f;
    joint.SetLimits(limits);
    // Going inactive and back creates the kit joint afresh, this time from the bad limits.
    door.Deactivate();
    door.Activate();
    EXPECT_TRUE(joint.GetLiveKitJoint().IsNull());
    // The refusal is silent: the joint simply has no kit joint, and nothing reaches the console.
    EXPECT_EQ(console.EntryCount(), 0) << console.Text();

    RecordingKit().ClearCalls();
    JointMotor motor;
    motor.targetVelocity = 90.0f;
    joint.SetMotor(motor);
    joint.SetUseMotor(true);
    joint.SetBreakForce(5.0f);
    // Without a live joint the setters store their values and leave the kit alone.
    EXPECT_TRUE(RecordingKit().Calls().empty());
    EXPECT_EQ(joint.GetMotor().targetVelocity, 90.0f);

    limits.minBounce = 0.5f;
    joint.SetLimits(limits);
    // SetConnectedBody also creates the kit joint when there is none, so no deactivation is needed
    // to recover.
    joint.SetConnectedBody(nullptr);
    ASSERT_FALSE(joint.GetLiveKitJoint().IsNull());
    const KitJointDesc desc = DescOf(joint);
    // Flag 2 is the motor's. It and the break force were set while no kit joint existed, which
    // shows that the create reads the stored fields.
    EXPECT_EQ(desc.revolute.flags, 2u);
    EXPECT_EQ(desc.maxForce, 5.0f);
    // A negative motor force is refused the same way.
    motor.force = -1.0f;
    joint.SetMotor(motor);
    // The bad motor force takes effect through a fresh create, like the bad bounce above.
    door.Deactivate();
    door.Activate();
    EXPECT_TRUE(joint.GetLiveKitJoint().IsNull());
}

TEST_F(Joints, AJointWhoseConnectedBodyGoesLosesItsKitJointAndRebuildsLater)
{
    GameObject& frame = Make("Frame");
    Rigidbody& frameBody = Add<Rigidbody>(frame);
    GameObject& door = Make("Door");
    HingeJoint& joint = JointOn<HingeJoint>(door);
    joint.SetConnectedBody(&frameBody);
    ASSERT_FALSE(joint.GetLiveKitJoint().IsNull());

    // The body's actor moves to the holding scene: its joints go with the old actor.
    frame.Deactivate();
    // The door is still active and its component still exists; just the kit's side of the joint is
    // gone.
    EXPECT_EQ(RecordingKit().GetJointCount(GetMainScene()), 0u);
    // The component must notice that its handle has died with the actor, or the setters below
    // would use a released joint.
    EXPECT_TRUE(joint.GetLiveKitJoint().IsNull());
    RecordingKit().ClearCalls();
    joint.SetMotor(JointMotor());
    joint.SetUseLimits(true);
    joint.SetAnchor(Vector3f(0, 1, 0));
    EXPECT_TRUE(RecordingKit().Calls().empty());

    frame.Activate();
    // Activating the frame does not bring the joint back; connecting the body again does, now
    // against its current actor.
    joint.SetConnectedBody(&frameBody);
    ASSERT_FALSE(joint.GetLiveKitJoint().IsNull());
    EXPECT_EQ(DescOf(joint).actor[1], frameBody.GetActor());
    // Flag 1 is the limits', set through SetUseLimits while there was no kit joint.
    EXPECT_EQ(DescOf(joint).revolute.flags, 1u);
}

TEST_F(Joints, HingeLimitsMotorAndSpringReachTheKitConverted)
{
    HingeJoint& joint = JointOn<HingeJoint>(Make("Door"));
    // The kit wants low before high. In the first row min 30 and max -30 change places and each
    // bounce goes with its own limit, so -30 keeps 0.2 and 30 keeps 0.1. Ordered or equal limits
    // stay as they are.
    const struct { float min, minBounce, max, maxBounce, low, lowBounce, high, highBounce; } cases[] = {
        {30, 0.1f, -30, 0.2f, -30, 0.2f, 30, 0.1f},
        {-45, 0.1f, 90, 0.2f, -45, 0.1f, 90, 0.2f},
        {20, 0.1f, 20, 0.2f, 20, 0.1f, 20, 0.2f},
    };
    for (const auto& c : cases)
    {
        JointLimits limits;
        limits.min = c.min;
        limits.minBounce = c.minBounce;
        limits.max = c.max;
        limits.maxBounce = c.maxBounce;
        joint.SetLimits(limits);
        // SetLimits has already updated the live joint; reconnecting loads a whole descriptor, so
        // what is read next comes from the rebuild, which must order the limits as well.
        joint.SetConnectedBody(nullptr);
        const KitRevoluteDesc r = DescOf(joint).revolute;
        // Degrees become radians: -45 / 360 * 2 * pi is about -0.785.
        EXPECT_FLOAT_EQ(r.low.value, c.low / 360.0f * 2.0f * kPi) << c.min;
        EXPECT_EQ(r.low.restitution, c.lowBounce) << c.min;
        EXPECT_FLOAT_EQ(r.high.value, c.high / 360.0f * 2.0f * kPi) << c.min;
        EXPECT_EQ(r.high.restitution, c.highBounce) << c.min;
        // Handed over though unused: the flag alone keeps them out.
        EXPECT_EQ(r.flags, 0u);
    }

    JointMotor motor;
    motor.targetVelocity = 180.0f;
    motor.force = 5.0f;
    joint.SetMotor(motor);
    // The motor's target is converted too: 180 degrees/s is pi rad/s.
    EXPECT_FLOAT_EQ(DescOf(joint).revolute.motorVelocity, kPi);
    JointSpring spring;
    spring.spring = 3.0f;
    spring.targetPosition = 90.0f;
    joint.SetSpring(spring);
    // The spring's target of 90 degrees arrives as pi / 2.
    EXPECT_FLOAT_EQ(DescOf(joint).revolute.springTarget, kPi / 2);

    // Setting limits sends the motor again; the use flags change only their own bit.
    RecordingKit().ClearCalls();
    joint.SetLimits(JointLimits());
    const std::vector<std::string> calls = RecordingKit().Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The order counts: the limits go first and the motor after them.
    EXPECT_EQ(calls[0].rfind("SetRevoluteLimits", 0), 0u);
    EXPECT_EQ(calls[1].rfind("SetRevoluteMotor", 0), 0u);
    // All four bits are planted straight in the kit. None of the three use setters owns bit 8, so
    // it shows whether they read the kit's flags and change one bit or write the whole set from
    // the component.
    RecordingKit().SetRevoluteFlags(joint.GetLiveKitJoint(), 1 | 2 | 4 | 8);
    joint.SetUseMotor(false);
    // Out of 15, switching the motor off clears 2 and leaves 13.
    EXPECT_EQ(RecordingKit().GetRevoluteFlags(joint.GetLiveKitJoint()), 1u | 4u | 8u);
    joint.SetUseSpring(false);
    joint.SetUseLimits(false);
    joint.SetUseMotor(true);
    // From 13, the spring clears 4, the limits clear 1 and the motor sets 2, which leaves 2 + 8 =
    // 10.
    EXPECT_EQ(RecordingKit().GetRevoluteFlags(joint.GetLiveKitJoint()), 2u | 8u);

    // Plants an angle and a velocity for the component to read back, since the recording kit does
    // not move anything.
    RecordingKit().SetRevoluteReadout(joint.GetLiveKitJoint(), kPi / 2, -kPi);
    EXPECT_FLOAT_EQ(joint.GetAngle(), 90.0f);
    // The sign survives the conversion to degrees: -pi rad/s reads as -180 degrees/s.
    EXPECT_FLOAT_EQ(joint.GetVelocity(), -180.0f);
}

TEST_F(Joints, ASpringJointHandsAnOrderedRangeWithAllItsFlags)
{
    SpringJoint& joint = JointOn<SpringJoint>(Make("Weight"));
    KitJointDesc desc = DescOf(joint);
    EXPECT_EQ(desc.type, KitJointType::Distance);
    // No setter has been called yet, so these flags come with every fresh spring joint; the joint
    // has no use switches like the hinge's.
    EXPECT_EQ(desc.distance.flags, 7u);
    EXPECT_EQ(desc.distance.spring, 2.0f);
    EXPECT_EQ(desc.distance.damper, 0.2f);
    // Puts the minimum of 3 above the default maximum of 0.5. The descriptor gets the two in
    // order, 0.5 and 3.
    joint.SetMinDistance(3.0f);
    desc = DescOf(joint);
    EXPECT_EQ(desc.distance.minDistance, 0.5f);
    EXPECT_EQ(desc.distance.maxDistance, 3.0f);
    joint.SetSpring(7.0f);
    joint.SetDamper(1.5f);
    desc = DescOf(joint);
    EXPECT_EQ(desc.distance.spring, 7.0f);
    EXPECT_EQ(desc.distance.damper, 1.5f);
    // Changing the spring and damper sends the range again or leaves it alone, but either way it
    // must stay ordered.
    EXPECT_EQ(desc.distance.minDistance, 0.5f);
    joint.SetMaxDistance(kInfinity);
    EXPECT_EQ(DescOf(joint).distance.maxDistance, 3.40282347e38f);
}

TEST_F(Joints, AFixedJointLocksEveryMotion)
{
    FixedJoint& joint = JointOn<FixedJoint>(Make("Weld"));
    // The kit has no fixed kind in use here: a weld is a six-degree joint with all six motions
    // locked.
    const KitD6Desc d6 = DescOf(joint).d6;
    for (int motion : {d6.xMotion, d6.yMotion, d6.zMotion, d6.swing1Motion, d6.swing2Motion, d6.twistMotion})
        EXPECT_EQ(motion, kKitMotionLocked);
}

TEST_F(Joints, AKitBreakClearsTheHandleAndDestroysTheJoint)
{
    GameObject& door = Make("Door");
    FixedJoint& joint = JointOn<FixedJoint>(door);
    // The break destroys the component, so its ID is taken first. The reference must not be used
    // after the step.
    const SInt32 id = joint.GetInstanceID();
    // Queues a break as the kit would report it; the manager handles it during the next fixed
    // step.
    RecordingKit().QueueJointBreak(GetMainScene(), joint.GetLiveKitJoint(), 12.0f);
    m_Manager->FixedStep();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(RecordingKit().GetJointCount(GetMainScene()), 0u);
}

TEST_F(Joints, ACharacterJointLimitsItsAnglesAndKeepsItsBodysRotationAsTarget)
{
    GameObject& arm = Make("Arm");
    const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 1, 0), kPi / 2);
    // The turn comes before the joint is added, because the joint takes its target rotation from
    // the body's rotation as it is created.
    TransformOf(arm).SetRotation(turned);
    CharacterJoint& joint = JointOn<CharacterJoint>(arm);
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -20.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 70.0f);
    EXPECT_EQ(joint.GetSwing1Limit().limit, 40.0f);
    EXPECT_EQ(joint.GetSwing2Limit().limit, 0.0f);
    EXPECT_EQ(joint.GetRotationDrive().positionSpring, 50.0f);
    EXPECT_EQ(joint.GetRotationDrive().positionDamper, 5.0f);
    EXPECT_EQ(joint.GetRotationDrive().maximumForce, 20.0f);

    KitD6Desc d6 = DescOf(joint).d6;
    EXPECT_EQ(d6.xMotion, kKitMotionLocked);
    EXPECT_EQ(d6.twistMotion, kKitMotionLimited);
    // Flag 1 goes with the slerp drive, which a character joint uses for its rotation; the stored
    // drive values appear in slerpDrive below.
    EXPECT_EQ(d6.flags, 1u);
    EXPECT_EQ(d6.slerpDrive.driveType, 0);
    EXPECT_EQ(d6.slerpDrive.spring, 50.0f);
    // The target is the pose the body started in, so the drive pulls toward that pose and not
    // toward identity.
    EXPECT_TRUE(CompareApproximately(joint.GetTargetRotation(), turned, 1e-4f));
    // With the default axes the drive frame is the body's inverse rotation, so the handed
    // orientation f * t^-1 * f^-1 is t^-1.
    const KitQuat handed = d6.driveOrientation;
    // For a unit quaternion the conjugate is the inverse, so a quarter turn about y is handed over
    // as a quarter turn the other way.
    EXPECT_TRUE(CompareApproximately(Quaternionf(handed.x, handed.y, handed.z, handed.w), Conjugate(turned), 1e-4f));

    SoftJointLimit low, high;
    low.limit = 30.0f;
    low.bounciness = 0.1f;
    high.limit = -10.0f;
    high.bounciness = 0.2f;
    // A low limit of 30 above a high of -10 is swapped for the kit, each with its own bounce: -10
    // degrees (about -0.175 rad) keeps 0.2.
    joint.SetLowTwistLimit(low);
    joint.SetHighTwistLimit(high);
    d6 = DescOf(joint).d6;
    EXPECT_FLOAT_EQ(d6.twistLow.value, -10.0f / 360.0f * 2.0f * kPi);
    EXPECT_EQ(d6.twistLow.restitution, 0.2f);
    EXPECT_FLOAT_EQ(d6.twistHigh.value, 30.0f / 360.0f * 2.0f * kPi);

    // An all-zero quaternion cannot be normalised and stands for no rotation, so identity is
    // stored in its place.
    joint.SetTargetRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf::identity);
    arm.Deactivate();
    // Unlike the hinge's setters, this one drops the value when there is no live joint: the target
    // read next is still identity.
    joint.SetTargetRotation(turned);
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf::identity);
    arm.Activate();

    // Loaded values are clamped; a swing axis along the axis falls back to the perpendicular.
    SoftJointLimit wild;
    wild.limit = -200.0f;
    joint.SetLowTwistLimit(wild);
    wild.limit = -5.0f;
    joint.SetSwing1Limit(wild);
    wild.limit = 270.0f;
    joint.SetSwing2Limit(wild);
    // Clamps what was set above: a twist limit stays within -180 to 180, so -200 becomes -180; a
    // swing limit stays within 0 to 180, so -5 becomes 0 and 270 becomes 180.
    joint.CheckConsistency();
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -180.0f);
    EXPECT_EQ(joint.GetSwing1Limit().limit, 0.0f);
    EXPECT_EQ(joint.GetSwing2Limit().limit, 180.0f);
    // With the body unturned, world axes equal local ones and the expected normal can be read
    // directly.
    TransformOf(arm).SetRotation(Quaternionf::identity);
    // This swing axis lies along the default axis, so the two span no plane; the length of 2 makes
    // no difference.
    joint.SetSwingAxis(Vector3f(2, 0, 0));
    Vector3f anchor, axis, normal;
    joint.CalculateWorldFrame(anchor, axis, normal);
    ExpectNear(normal, Vector3f(0, 1, 0));
}

TEST_F(Joints, ABrokenConfigurableJointSkipsLiveUpdatesAndTheRebuildTakesTheStoredFields)
{
    ConfigurableJoint& joint = JointOn<ConfigurableJoint>(Make("Broken"));
    const KitJoint broken = joint.GetLiveKitJoint();
    // Marks the joint broken inside the kit while the component still holds its handle, the state
    // between a break and its handling.
    RecordingKit().SetJointBroken(broken);
    RecordingKit().ClearCalls();
    // This joint's settings are plain public fields. Writing one changes nothing in the kit until
    // UpdateKitJoint hands them on.
    joint.m_XMotion = kKitMotionLocked;
    joint.m_ProjectionDistance = 0.5f;
    joint.UpdateKitJoint();
    // UpdateKitJoint checks for the broken state first and leaves such a joint untouched.
    EXPECT_EQ(CallCount("LoadJointFromDesc"), 0u);
    EXPECT_EQ(joint.m_XMotion, int(kKitMotionLocked));
    // A rebuild goes around the broken joint: a new one, from the fields stored meanwhile.
    joint.SetSwapBodies(false);
    // The handle differs, so the broken joint was not loaded again in place.
    EXPECT_FALSE(joint.GetLiveKitJoint() == broken);
    const KitD6Desc d6 = DescOf(joint).d6;
    EXPECT_EQ(d6.xMotion, kKitMotionLocked);
    EXPECT_EQ(d6.projectionDistance, 0.5f);
}

TEST_F(Joints, AConfigurableJointHandsItsFieldsAndPlacesSwappedFrames)
{
    GameObject& crane = Make("Crane", nullptr, Vector3f(1, 0, 0));
    TransformOf(crane).SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), kPi / 2));
    ConfigurableJoint& joint = JointOn<ConfigurableJoint>(crane);
    KitD6Desc d6 = DescOf(joint).d6;
    for (int motion : {d6.xMotion, d6.yMotion, d6.zMotion, d6.swing1Motion, d6.swing2Motion, d6.twistMotion})
        EXPECT_EQ(motion, kKitMotionFree);
    // The drives' default force limit also reaches the kit as the largest float.
    EXPECT_EQ(d6.xDrive.forceLimit, 3.40282347e38f);

    joint.m_LowAngularXLimit.limit = 60.0f;
    joint.m_LowAngularXLimit.bounciness = 0.1f;
    joint.m_HighAngularXLimit.limit = -30.0f;
    joint.m_HighAngularXLimit.bounciness = 0.2f;
    joint.m_RotationDriveMode = 1;
    // One call hands on all the fields written above, so they can be set in any order before it.
    joint.UpdateKitJoint();
    // Normalised here so that the exact comparison below is not upset by a normalisation on the
    // way to the kit.
    const Quaternionf target = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    joint.SetTargetRotation(target);
    d6 = DescOf(joint).d6;
    // The low limit of 60 and the high of -30 are swapped as on the other joints, bounce included.
    EXPECT_FLOAT_EQ(d6.twistLow.value, -30.0f / 360.0f * 2.0f * kPi);
    EXPECT_EQ(d6.twistLow.restitution, 0.2f);
    EXPECT_FLOAT_EQ(d6.twistHigh.value, 60.0f / 360.0f * 2.0f * kPi);
    EXPECT_EQ(d6.flags, 1u);
    // Handed over as given, with no change of frame, where a character joint converts its target
    // first.
    EXPECT_EQ(d6.driveOrientation, (KitQuat{target.x, target.y, target.z, target.w}));
    joint.m_RotationDriveMode = 0;
    joint.UpdateKitJoint();
    // The flag follows the rotation drive mode: 1 sets it and 0 clears it.
    EXPECT_EQ(DescOf(joint).d6.flags, 0u);

    // World-space axes ignore the body's turn; the anchor still follows it.
    joint.SetAnchor(Vector3f(0, 0, 1));
    joint.SetConfiguredInWorldSpace(true);
    KitJointDesc desc = DescOf(joint);
    // Turned with the body, the default x axis would have come out as (0,0,-1).
    ExpectNear(desc.localAxis[1], Vector3f(1, 0, 0));
    // The quarter turn carries the anchor (0,0,1) to (1,0,0), and the crane's position adds
    // another 1 in x.
    ExpectNear(desc.localAnchor[1], Vector3f(2, 0, 0));

    // Swapped, the own body takes slot 1 and the world frame sits in slot 0, at once.
    RecordingKit().ClearCalls();
    joint.SetSwapBodies(true);
    // Swapping changes which actor sits in which slot, so the kit joint is released and created
    // again, not loaded in place.
    EXPECT_EQ(CallCount("ReleaseJoint"), 1u);
    EXPECT_EQ(CallCount("CreateJoint"), 1u);
    desc = DescOf(joint);
    EXPECT_TRUE(desc.actor[0].IsNull());
    EXPECT_EQ(desc.actor[1], crane.QueryComponent<Rigidbody>()->GetActor());
    ExpectNear(desc.localAnchor[0], Vector3f(2, 0, 0));
    ExpectNear(desc.localAxis[0], Vector3f(1, 0, 0));
    // The same value still rebuilds; while inactive it only stores.
    RecordingKit().ClearCalls();
    joint.SetSwapBodies(true);
    EXPECT_EQ(CallCount("CreateJoint"), 1u);
    crane.Deactivate();
    RecordingKit().ClearCalls();
    joint.SetSwapBodies(false);
    // Deactivating has already released the kit joint and the log was cleared after that, so the
    // setter itself makes no call.
    EXPECT_TRUE(RecordingKit().Calls().empty());
    EXPECT_FALSE(joint.GetSwapBodies());
}

// Each kind's stream: the Component part, the base fields it carries, its middle, the limits.
TEST_F(Joints, EachKindSerializesItsOwnFieldsInOrder)
{
    // Each list is the end of a kind's stream, not all of it: the nodes before it are not
    // compared. For the configurable joint the list starts at m_TargetRotation, well into its
    // fields.
    const struct { int classID; std::vector<std::string> fields; } kinds[] = {
        {ClassID(FixedJoint), {"m_ConnectedBody", "m_BreakForce", "m_BreakTorque"}},
        {ClassID(SpringJoint), {"m_ConnectedBody", "m_Anchor", "m_Spring", "m_Damper", "m_MinDistance", "m_MaxDistance", "m_BreakForce", "m_BreakTorque"}},
        {ClassID(HingeJoint), {"m_ConnectedBody", "m_Anchor", "m_Axis", "m_UseSpring", "m_Spring", "m_UseMotor", "m_Motor", "m_UseLimits", "m_Limits", "m_BreakForce", "m_BreakTorque"}},
        {ClassID(ConfigurableJoint), {"m_TargetRotation", "m_TargetAngularVelocity", "m_RotationDriveMode", "m_AngularXDrive", "m_AngularYZDrive", "m_SlerpDrive", "m_ProjectionMode", "m_ProjectionDistance", "m_ProjectionAngle", "m_ConfiguredInWorldSpace", "m_SwapBodies", "m_BreakForce", "m_BreakTorque"}},
        {ClassID(CharacterJoint), {"m_ConnectedBody", "m_Anchor", "m_Axis", "m_SwingAxis", "m_LowTwistLimit", "m_HighTwistLimit", "m_Swing1Limit", "m_Swing2Limit", "m_BreakForce", "m_BreakTorque"}},
    };
    for (const auto& kind : kinds)
    {
        TypeTree tree;
        BuildTree(JointOfClass(kind.classID), tree);
        std::vector<std::string> names;
        for (const TypeTree& child : tree.m_Children)
            names.push_back(child.m_Name.c_str());
        // Has to stop the test: with fewer names than fields, the iterator below would fall before
        // the start of the vector.
        ASSERT_GE(names.size(), kind.fields.size());
        const std::vector<std::string> tail(names.end() - ptrdiff_t(kind.fields.size()), names.end());
        EXPECT_EQ(tail, kind.fields) << kind.classID;
        const TypeTree* body = FindTypeTreeNodeByPath(tree, "m_ConnectedBody");
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(std::string(body->m_Type.c_str()), "PPtr<Rigidbody>");
        // Masked, so other flags on the node would not fail the check; the pinned trees further
        // down compare the exact values.
        EXPECT_EQ(body->m_MetaFlag & 0x800, 0x800);
        // A fixed joint's stream has no anchor, so this is checked where the node exists.
        if (const TypeTree* anchor = FindTypeTreeNodeByPath(tree, "m_Anchor"))
        {
            EXPECT_EQ(anchor->m_MetaFlag & 0x200800, 0x200800);
        }
    }
    TypeTree tree;
    BuildTree(JointOn<HingeJoint>(Make("Hinge")), tree);
    const TypeTree* limits = FindTypeTreeNodeByPath(tree, "m_Limits");
    ASSERT_NE(limits, nullptr);
    std::vector<std::string> limitFields;
    for (const TypeTree& child : limits->m_Children)
        limitFields.push_back(child.m_Name.c_str());
    // Both limits come before both bounces in the stream, so a limit's bounce does not directly
    // follow it.
    EXPECT_EQ(limitFields, (std::vector<std::string>{"min", "max", "minBounce", "maxBounce"}));

    TypeTree configurableTree;
    BuildTree(JointOn<ConfigurableJoint>(Make("Configurable")), configurableTree);
    const TypeTree* drive = FindTypeTreeNodeByPath(configurableTree, "m_XDrive");
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(std::string(drive->m_Type.c_str()), "JointDrive");
    // The drive's layout carries version 2, where the other nodes pinned below have version 1.
    EXPECT_EQ(drive->m_Version, 2);
}

TEST_F(Joints, AFixedJointReadBackKeepsItsFieldsAndTheDefaultFrame)
{
    GameObject& frame = Make("Frame");
    Rigidbody& frameBody = Add<Rigidbody>(frame);
    GameObject& weld = Make("Weld");
    FixedJoint& joint = JointOn<FixedJoint>(weld);
    // A fixed joint does not serialize its anchor, so this value must not turn up in the joint
    // read back.
    joint.SetAnchor(Vector3f(1, 2, 3));
    joint.SetBreakForce(40.0f);
    joint.SetConnectedBody(&frameBody);
    const std::vector<UInt8> bytes = Write(joint);

    FixedJoint& other = JointOn<FixedJoint>(Make("Other"));
    Read(other, bytes);
    EXPECT_EQ(other.GetConnectedBodyPPtr().GetInstanceID(), frameBody.GetInstanceID());
    EXPECT_EQ(other.GetBreakForce(), 40.0f);
    // Infinity is written as it is; the largest float appears in the kit's descriptor and not in
    // the stream.
    EXPECT_EQ(other.GetBreakTorque(), kInfinity);
    ExpectNear(other.GetAnchor(), Vector3f(0, 0, 0));
    ExpectNear(other.GetAxis(), Vector3f(1, 0, 0));
    // Writing the second joint again gives the same bytes, so reading lost or changed nothing that
    // the stream holds.
    EXPECT_EQ(Write(other), bytes);
}
} // namespace

namespace
{
// Every node of a type tree, one line each in the order the file's metadata writes them: depth,
// type, name, byte size, array flag, version, meta flags.
void DumpTypeTree(const TypeTree& node, int depth, std::string& out)
{
    // A line holds at most 255 characters. A longer one would be cut and lose its newline, running
    // into the next node's line.
    char line[256];
    // The width before the empty string makes the indent, two spaces per level: a break threshold
    // at depth 1 gives "  float m_BreakForce 4 v1 0x0".
    snprintf(line, sizeof(line), "%*s%s %s %d%s v%d 0x%x\n", depth * 2, "", node.m_Type.c_str(), node.m_Name.c_str(), int(node.m_ByteSize),
             node.m_IsArray ? " array" : "", int(node.m_Version), unsigned(node.m_MetaFlag));
    out += line;
    // Children follow their parent directly, depth first, so the text order is the stream order.
    for (const TypeTree& child : node.m_Children)
        DumpTypeTree(child, depth + 1, out);
}

// The pieces that recur in the pinned trees: the head every joint starts with (its game object and
// connected body), the break thresholds every joint ends with, and the vector, soft-limit and
// drive fields.
const char kJointHead[] = "  PPtr<GameObject> m_GameObject 8 v1 0x10041\n"
                          "    SInt32 m_FileID 4 v1 0x10041\n"
                          "    SInt32 m_PathID 4 v1 0x10041\n"
                          "  PPtr<Rigidbody> m_ConnectedBody 8 v1 0x800\n"
                          "    SInt32 m_FileID 4 v1 0x801\n"
                          "    SInt32 m_PathID 4 v1 0x801\n";
// Two spaces of indent place these at depth 1, right under the root, as DumpTypeTree prints them.
const char kBreakTail[] = "  float m_BreakForce 4 v1 0x0\n"
                          "  float m_BreakTorque 4 v1 0x0\n";

// A Vector3f field whose x, y and z carry the same meta flags.
std::string VectorNode(const char* name, const char* flags)
{
    // The size is the sum of three 4-byte floats, and the line must match DumpTypeTree's format to
    // the character.
    std::string node = std::string("  Vector3f ") + name + " 12 v1 " + flags + "\n";
    for (const char* axis : {"x", "y", "z"})
        node += std::string("    float ") + axis + " 4 v1 " + flags + "\n";
    return node;
}

std::string SoftLimitNode(const char* name)
{
    // Four floats make the 16 bytes. The flags belong to the floats themselves, so the parent
    // keeps 0x0.
    return std::string("  SoftJointLimit ") + name + " 16 v1 0x0\n" +
           "    float limit 4 v1 0x800\n"
           "    float bounciness 4 v1 0x800\n"
           "    float spring 4 v1 0x800\n"
           "    float damper 4 v1 0x800\n";
}

std::string DriveNode(const char* name)
{
    // One int and three floats make the 16 bytes; the v2 belongs to the drive node alone.
    return std::string("  JointDrive ") + name + " 16 v2 0x0\n" +
           "    int mode 4 v1 0x800\n"
           "    float positionSpring 4 v1 0x800\n"
           "    float positionDamper 4 v1 0x800\n"
           "    float maximumForce 4 v1 0x800\n";
}

// The fields' own meta flags as the joints transfer them; the builder adds a node's flags to its
// children's (a vector's 0x200800 reaches x, y and z; a reference's 0x800 its file and path IDs).
TEST_F(Joints, EachKindsTypeTreeIsPinned)
{
    // A root's size is the plain sum of its fields, with no padding: 8 + 8 + 4 + 4 = 24 for the
    // fixed joint, and 91 for the hinge with its three 1-byte bools. A new field therefore changes
    // the root line as well as adding its own. The two roots with 0x8000 are those whose trees
    // hold a bool flagged 0x4000.
    const struct
    {
        int classID;
        // Each expected text starts from a std::string so that the pieces can be joined with +;
        // the literals on their own could not be.
        std::string tree;
    } kinds[] = {
        {ClassID(FixedJoint),
         std::string("\nFixedJoint Base 24 v1 0x0\n") +
             kJointHead +
             kBreakTail},
        {ClassID(HingeJoint),
         std::string("\nHingeJoint Base 91 v1 0x8000\n") +
             kJointHead +
             VectorNode("m_Anchor", "0x200800") +
             VectorNode("m_Axis", "0x200800") +
             "  bool m_UseSpring 1 v1 0x4000\n"
             "  JointSpring m_Spring 12 v1 0x0\n"
             "    float spring 4 v1 0x800\n"
             "    float damper 4 v1 0x800\n"
             "    float targetPosition 4 v1 0x800\n"
             "  bool m_UseMotor 1 v1 0x4000\n"
             "  JointMotor m_Motor 12 v1 0x0\n"
             "    float targetVelocity 4 v1 0x800\n"
             "    float force 4 v1 0x0\n"
             "    int freeSpin 4 v1 0x100\n"
             "  bool m_UseLimits 1 v1 0x4000\n"
             "  JointLimits m_Limits 16 v1 0x0\n"
             "    float min 4 v1 0x800\n"
             "    float max 4 v1 0x800\n"
             "    float minBounce 4 v1 0x800\n"
             "    float maxBounce 4 v1 0x800\n" +
             kBreakTail},
        {ClassID(SpringJoint),
         std::string("\nSpringJoint Base 52 v1 0x0\n") +
             kJointHead +
             VectorNode("m_Anchor", "0x200800") +
             "  float m_Spring 4 v1 0x800\n"
             "  float m_Damper 4 v1 0x800\n"
             "  float m_MinDistance 4 v1 0x800\n"
             "  float m_MaxDistance 4 v1 0x800\n" +
             kBreakTail},
        {ClassID(CharacterJoint),
         std::string("\nCharacterJoint Base 124 v1 0x0\n") +
             kJointHead +
             VectorNode("m_Anchor", "0x200800") +
             VectorNode("m_Axis", "0x200800") +
             VectorNode("m_SwingAxis", "0x200000") +
             SoftLimitNode("m_LowTwistLimit") +
             SoftLimitNode("m_HighTwistLimit") +
             SoftLimitNode("m_Swing1Limit") +
             SoftLimitNode("m_Swing2Limit") +
             kBreakTail},
        {ClassID(ConfigurableJoint),
         std::string("\nConfigurableJoint Base 330 v1 0x8000\n") +
             kJointHead +
             VectorNode("m_Anchor", "0x200800") +
             VectorNode("m_Axis", "0x200800") +
             VectorNode("m_SecondaryAxis", "0x200000") +
             "  int m_XMotion 4 v1 0x0\n"
             "  int m_YMotion 4 v1 0x0\n"
             "  int m_ZMotion 4 v1 0x0\n"
             "  int m_AngularXMotion 4 v1 0x0\n"
             "  int m_AngularYMotion 4 v1 0x0\n"
             "  int m_AngularZMotion 4 v1 0x0\n" +
             SoftLimitNode("m_LinearLimit") +
             SoftLimitNode("m_LowAngularXLimit") +
             SoftLimitNode("m_HighAngularXLimit") +
             SoftLimitNode("m_AngularYLimit") +
             SoftLimitNode("m_AngularZLimit") +
             VectorNode("m_TargetPosition", "0x200000") +
             VectorNode("m_TargetVelocity", "0x200000") +
             DriveNode("m_XDrive") +
             DriveNode("m_YDrive") +
             DriveNode("m_ZDrive") +
             "  Quaternionf m_TargetRotation 16 v1 0x200000\n"
             "    float x 4 v1 0x200000\n"
             "    float y 4 v1 0x200000\n"
             "    float z 4 v1 0x200000\n"
             "    float w 4 v1 0x200000\n" +
             VectorNode("m_TargetAngularVelocity", "0x200000") +
             "  int m_RotationDriveMode 4 v1 0x0\n" +
             DriveNode("m_AngularXDrive") +
             DriveNode("m_AngularYZDrive") +
             DriveNode("m_SlerpDrive") +
             "  int m_ProjectionMode 4 v1 0x0\n"
             "  float m_ProjectionDistance 4 v1 0x0\n"
             "  float m_ProjectionAngle 4 v1 0x0\n"
             "  bool m_ConfiguredInWorldSpace 1 v1 0x0\n"
             "  bool m_SwapBodies 1 v1 0x4000\n" +
             kBreakTail},
    };
    for (const auto& kind : kinds)
    {
        TypeTree tree;
        GenerateTypeTree(JointOfClass(kind.classID), tree);
        // Starts with a newline to match the expected texts, which puts the root on a line of its
        // own when a mismatch is printed.
        std::string dump = "\n";
        DumpTypeTree(tree, 0, dump);
        // Compares the whole text, so a changed name, order, size, version or flag anywhere fails;
        // the class ID tells which kind it was.
        EXPECT_EQ(dump, kind.tree) << kind.classID;
    }
}
} // namespace
