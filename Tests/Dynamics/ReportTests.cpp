// Trigger, contact and joint-break reports over the recording kit: who hears each message, in which
// order, what the receiving side of a contact sees, and what becomes of a broken joint.

#include "Tests/Dynamics/ReportTestSupport.h"

namespace
{
// Tests queue events in the recording kit, run a step of the manager and read the messages from
// HeardReports. That list outlives a test, so SetUp empties it.
class Reports : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        EnsureReportTestClasses(TestKit::Recording);
        PhysicsFixture::SetUp();
        HeardReports().clear();
    }
    // The listener is added before any other component the test adds, which fixes the component
    // order that the joint test counts on.
    GameObject& Listening(const char* name, Transform* parent = nullptr)
    {
        GameObject& gameObject = Make(name, parent);
        Add<ReportListener>(gameObject);
        return gameObject;
    }
    // Needs a collider that has a shape at this moment. With a body the shape sits on the body's
    // actor, otherwise on a static one.
    static KitActor ActorOf(Collider& collider) { return GetPhysicsSDK()->GetActor(collider.GetShape()); }
    // The normal is stored as seen by a; the receiving side b gets it negated. Shape order must
    // match the actor order of the pair the point goes into.
    static KitContactPoint Point(Collider& a, Collider& b, const Vector3f& position, const Vector3f& normal)
    {
        KitContactPoint point;
        point.shape[0] = a.GetShape();
        point.shape[1] = b.GetShape();
        point.position = ToKit(position);
        point.normal = ToKit(normal);
        return point;
    }
    // Reads actors and their user data at once, so build the pair only after the bodies have been
    // added: a new body gathers the shapes onto its own actor, and an earlier pair would name the
    // old one.
    static KitContactPair Pair(Collider& a, Collider& b)
    {
        KitContactPair pair;
        pair.actor[0] = ActorOf(a);
        pair.actor[1] = ActorOf(b);
        pair.actorUserData[0] = GetPhysicsSDK()->GetUserData(pair.actor[0]);
        pair.actorUserData[1] = GetPhysicsSDK()->GetUserData(pair.actor[1]);
        return pair;
    }
    static KitVec3 ToKit(const Vector3f& v) { return KitVec3{v.x, v.y, v.z}; }
    // The step delivers everything queued so far, including contacts that a test queued before
    // calling this.
    void Trigger(Collider& trigger, Collider& other, uint32_t status = kKitTriggerOnEnter)
    {
        RecordingKit().QueueTrigger(GetMainScene(), trigger.GetShape(), other.GetShape(), status);
        m_Manager->FixedStep();
    }
};

// One pair with both the start and the touch flag gives two rounds of messages. Each round reaches
// side A (the ball) and then side B (the crate), and the enter round is finished before the stay
// round begins.
TEST_F(Reports, BeginAndContinueGiveEnterThenStayToBothSidesAThenB)
{
    GameObject& ball = Listening("Ball");
    SphereCollider& sphere = Add<SphereCollider>(ball);
    Add<Rigidbody>(ball).SetVelocity(Vector3f(0, -2, 0));
    GameObject& crate = Listening("Crate");
    BoxCollider& box = Add<BoxCollider>(crate);
    // With the ball at (0, -2, 0), the ball sees (1, 0, 0) - (0, -2, 0) = (1, 2, 0), and the crate
    // sees the negative of that.
    Add<Rigidbody>(crate).SetVelocity(Vector3f(1, 0, 0));

    KitContactPair pair = Pair(sphere, box);
    pair.points = {Point(sphere, box, Vector3f(0, 1, 0), Vector3f(0, 1, 0)), Point(sphere, box, Vector3f(0.5f, 1, 0), Vector3f(0, 1, 0))};
    RecordingKit().QueueContact(GetMainScene(), pair, kKitNotifyOnStartTouch | kKitNotifyOnTouch);
    m_Manager->FixedStep();

    EXPECT_EQ(HeardReportLines(), (std::vector<std::string>{"Ball OnCollisionEnter", "Crate OnCollisionEnter", "Ball OnCollisionStay",
                                                            "Crate OnCollisionStay"}));
    ASSERT_EQ(HeardReports().size(), 4u);
    const Collision& ballSees = HeardReports()[0].collision;
    const Collision& crateSees = HeardReports()[1].collision;
    EXPECT_EQ(ballSees.rigidbody, crate.QueryComponent<Rigidbody>());
    EXPECT_EQ(ballSees.collider, &box);
    EXPECT_EQ(crateSees.rigidbody, ball.QueryComponent<Rigidbody>());
    EXPECT_EQ(crateSees.collider, &sphere);
    // The other body's velocity minus the receiver's: opposite for the two sides.
    EXPECT_EQ(ballSees.relativeVelocity, Vector3f(1, 2, 0));
    EXPECT_EQ(crateSees.relativeVelocity, Vector3f(-1, -2, 0));
    ASSERT_EQ(ballSees.contacts.size(), 2u);
    ASSERT_EQ(crateSees.contacts.size(), 2u);
    // Both sides get the same points in the same order. Only the normal is turned round and the
    // two colliders are swapped for side B.
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(ballSees.contacts[i].point, crateSees.contacts[i].point);
        EXPECT_EQ(ballSees.contacts[i].normal, Vector3f(0, 1, 0));
        EXPECT_EQ(crateSees.contacts[i].normal, Vector3f(0, -1, 0));
        EXPECT_EQ(ballSees.contacts[i].thisCollider, &sphere);
        EXPECT_EQ(ballSees.contacts[i].otherCollider, &box);
        EXPECT_EQ(crateSees.contacts[i].thisCollider, &box);
        EXPECT_EQ(crateSees.contacts[i].otherCollider, &sphere);
    }
    EXPECT_EQ(ballSees.contacts[1].point, Vector3f(0.5f, 1, 0));
    // The step must leave no record behind, or the next one would deliver the same contact again.
    EXPECT_TRUE(m_Manager->GetContactQueue().empty());
}

// The ground has no Rigidbody, so its messages go to the collider's own game object, and the ball
// sees a null rigidbody but still a collider. A missing body counts as standing still: the ball
// sees 0 - (-3) = 3 along y.
TEST_F(Reports, AStaticSideHearsOnItsOwnGameObjectAndIsSeenWithoutABody)
{
    GameObject& ball = Listening("Ball");
    SphereCollider& sphere = Add<SphereCollider>(ball);
    Add<Rigidbody>(ball).SetVelocity(Vector3f(0, -3, 0));
    GameObject& ground = Listening("Ground");
    BoxCollider& floor = Add<BoxCollider>(ground);

    KitContactPair pair = Pair(sphere, floor);
    pair.points = {Point(sphere, floor, Vector3f(0, 0, 0), Vector3f(0, 1, 0))};
    // Start and end of touch in one report: enter reaches both sides before exit does, and without
    // the touch flag no stay is sent.
    RecordingKit().QueueContact(GetMainScene(), pair, kKitNotifyOnStartTouch | kKitNotifyOnEndTouch);
    m_Manager->FixedStep();

    EXPECT_EQ(HeardReportLines(), (std::vector<std::string>{"Ball OnCollisionEnter", "Ground OnCollisionEnter", "Ball OnCollisionExit",
                                                            "Ground OnCollisionExit"}));
    const Collision& ballSees = HeardReports()[0].collision;
    EXPECT_EQ(ballSees.rigidbody, nullptr);
    EXPECT_EQ(ballSees.collider, &floor);
    EXPECT_EQ(ballSees.relativeVelocity, Vector3f(0, 3, 0));
    const Collision& groundSees = HeardReports()[1].collision;
    EXPECT_EQ(groundSees.rigidbody, ball.QueryComponent<Rigidbody>());
    EXPECT_EQ(groundSees.relativeVelocity, Vector3f(0, -3, 0));
}

// The cart's body owns two colliders, the chassis on its own game object and the tyre on a child.
// The touch is made by the tyre, yet Collision::collider names the chassis; the collider that
// really touched is found only in the contact points.
TEST_F(Reports, TheCollisionsColliderIsTheOtherBodysFirstColliderNotTheToucher)
{
    GameObject& ball = Listening("Ball");
    SphereCollider& sphere = Add<SphereCollider>(ball);
    Add<Rigidbody>(ball);
    GameObject& cart = Listening("Cart");
    BoxCollider& chassis = Add<BoxCollider>(cart);
    Add<Rigidbody>(cart);
    GameObject& wheel = Make("Wheel", &TransformOf(cart));
    SphereCollider& tyre = Add<SphereCollider>(wheel);

    // Chassis and tyre share the cart's actor, so the pair is the same whichever of them is used
    // here. The tyre comes in through the point below.
    KitContactPair pair = Pair(sphere, chassis);
    pair.points = {Point(sphere, tyre, Vector3f(0, 0, 0), Vector3f(1, 0, 0))};
    RecordingKit().QueueContact(GetMainScene(), pair, kKitNotifyOnStartTouch);
    m_Manager->FixedStep();

    ASSERT_EQ(HeardReportLines(), (std::vector<std::string>{"Ball OnCollisionEnter", "Cart OnCollisionEnter"}));
    EXPECT_EQ(HeardReports()[0].collision.collider, &chassis);
    EXPECT_EQ(HeardReports()[0].collision.contacts[0].otherCollider, &tyre);
    EXPECT_EQ(HeardReports()[1].collision.contacts[0].thisCollider, &tyre);
}

// The zone's trigger meets a collider on a child of a body. The body hears in both cases; the
// child that carries the collider hears too only if that collider is itself a trigger.
TEST_F(Reports, WhoHearsATriggerOfACompoundBody)
{
    struct Case
    {
        const char* what;
        bool childIsTrigger;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"solid child collider", false, {"Zone OnTriggerEnter", "Body OnTriggerEnter"}},
        {"trigger child collider", true, {"Zone OnTriggerEnter", "Body OnTriggerEnter", "Child OnTriggerEnter"}},
    };
    for (const Case& c : cases)
    {
        GameObject& zone = Listening("Zone");
        BoxCollider& trigger = Add<BoxCollider>(zone);
        trigger.SetIsTrigger(true);
        GameObject& body = Listening("Body");
        Add<Rigidbody>(body);
        GameObject& child = Listening("Child", &TransformOf(body));
        BoxCollider& part = Add<BoxCollider>(child);
        part.SetIsTrigger(c.childIsTrigger);
        ASSERT_EQ(part.GetAttachedRigidbody(), body.QueryComponent<Rigidbody>()) << c.what;

        // Only messages of the queued trigger may count, not any heard while the objects were
        // built.
        HeardReports().clear();
        Trigger(trigger, part);
        EXPECT_EQ(HeardReportLines(), c.heard) << c.what;
        // The order of the reports matters here: the zone comes first and is told of the child's
        // collider, then the body is told of the zone's trigger.
        EXPECT_EQ(HeardReports()[0].other, &part) << c.what;
        EXPECT_EQ(HeardReports()[1].other, &trigger) << c.what;
        // Gives the next case a fresh world. The loop ends on SetUp because the test framework
        // still calls TearDown once after the test; the references taken above are dead from here
        // on.
        TearDown();
        SetUp();
    }
}

// The trigger now belongs to the child of a body. Its own game object hears first, then the other
// side, and the body of the trigger last. The same order holds for enter, exit and stay.
TEST_F(Reports, ATriggerOnAChildOfItsBodyHearsBeforeTheBody)
{
    GameObject& body = Listening("Body");
    Add<Rigidbody>(body);
    GameObject& sensor = Listening("Sensor", &TransformOf(body));
    BoxCollider& trigger = Add<BoxCollider>(sensor);
    trigger.SetIsTrigger(true);
    GameObject& rock = Listening("Rock");
    SphereCollider& stone = Add<SphereCollider>(rock);

    const struct
    {
        uint32_t status;
        const char* message;
    } statuses[] = {{kKitTriggerOnEnter, "OnTriggerEnter"}, {kKitTriggerOnLeave, "OnTriggerExit"}, {kKitTriggerOnStay, "OnTriggerStay"}};
    for (const auto& status : statuses)
    {
        // All three statuses run on the same objects, so only the list has to be reset between
        // them.
        HeardReports().clear();
        Trigger(trigger, stone, status.status);
        const std::string m = status.message;
        EXPECT_EQ(HeardReportLines(), (std::vector<std::string>{"Sensor " + m, "Rock " + m, "Body " + m}));
        // The third report is the body's: it is told of the stone, just as the sensor is.
        EXPECT_EQ(HeardReports()[2].other, &stone);
    }
}

// Checks contact and trigger messages in a single step. The flag must be set while each message is
// heard and be back to false once the step has returned.
TEST_F(Reports, CallbacksRunWithImmediateDestructionForbidden)
{
    GameObject& zone = Listening("Zone");
    BoxCollider& trigger = Add<BoxCollider>(zone);
    trigger.SetIsTrigger(true);
    GameObject& ball = Listening("Ball");
    SphereCollider& sphere = Add<SphereCollider>(ball);
    Add<Rigidbody>(ball);
    KitContactPair pair = Pair(sphere, trigger);
    // Not stepped here: the step inside Trigger delivers this contact as well, which makes two
    // contact messages and two trigger messages, four in all. The pair has no points and is still
    // reported.
    RecordingKit().QueueContact(GetMainScene(), pair, kKitNotifyOnStartTouch);
    Trigger(trigger, sphere);

    ASSERT_EQ(HeardReports().size(), 4u);
    for (const HeardReport& report : HeardReports())
        EXPECT_TRUE(report.immediateDestroyForbidden) << report.receiver << " " << report.message;
    EXPECT_FALSE(IsImmediateDestroyForbidden());
}

// The joint component is destroyed in both rounds. An active door hears OnJointBreak first, with
// the impulse; an inactive one hears nothing.
TEST_F(Reports, ABrokenJointIsDestroyedAfterOnJointBreakAndWithoutItWhenInactive)
{
    for (bool active : {true, false})
    {
        GameObject& door = Listening("Door");
        Rigidbody& body = Add<Rigidbody>(door);
        TestJoint& joint = Add<TestJoint>(door);
        // The component will be gone after the step, so its ID is kept: looking that up gives
        // null, where the reference could no longer be used.
        const SInt32 jointID = joint.GetInstanceID();
        // The kit joint holds another body: the door's deactivation releases its own actor's
        // joints, and this one must still report.
        GameObject& frame = Make("Frame");
        Rigidbody& frameBody = Add<Rigidbody>(frame);
        KitJointDesc desc;
        desc.actor[0] = frameBody.GetActor();
        desc.userData = &joint;
        const KitJoint kitJoint = RecordingKit().CreateJoint(GetMainScene(), desc);
        ASSERT_FALSE(kitJoint.IsNull());
        // Queued while the door is still active, so the second round covers a door that is
        // switched off between the break and its report.
        RecordingKit().QueueJointBreak(GetMainScene(), kitJoint, 12.5f);
        if (!active)
            door.Deactivate();
        HeardReports().clear();
        m_Manager->FixedStep();

        if (active)
        {
            ASSERT_EQ(HeardReportLines(), (std::vector<std::string>{"Door OnJointBreak"}));
            EXPECT_EQ(HeardReports()[0].impulse, 12.5f);
            EXPECT_TRUE(HeardReports()[0].immediateDestroyForbidden);
        }
        else
            EXPECT_TRUE(HeardReports().empty());
        EXPECT_EQ(Object::IDToPointer(jointID), nullptr) << active;
        // Only the joint has gone. What Make provides, the listener and the body remain, with the
        // body still at index 2.
        EXPECT_EQ(door.GetComponentIndex(&body), 2);
        EXPECT_EQ(door.GetComponentCount(), 3);
        EXPECT_FALSE(IsImmediateDestroyForbidden());
        TearDown();
        SetUp();
    }
}

// The component is removed between the break and the step that would report it. The later step
// must neither send the message nor leave the entry in the queue.
TEST_F(Reports, ABreakOfAJointDestroyedMeanwhileIsSkipped)
{
    GameObject& door = Listening("Door");
    Rigidbody& body = Add<Rigidbody>(door);
    TestJoint& joint = Add<TestJoint>(door);
    KitJointDesc desc;
    desc.actor[0] = body.GetActor();
    desc.userData = &joint;
    const KitJoint kitJoint = RecordingKit().CreateJoint(GetMainScene(), desc);
    RecordingKit().QueueJointBreak(GetMainScene(), kitJoint, 1.0f);
    // This step sends no OnJointBreak: nothing clears the list afterwards, so a message heard here
    // would fail the final check.
    m_Manager->StepWithZeroTime();
    Remove(joint);
    m_Manager->FixedStep();
    EXPECT_TRUE(HeardReports().empty());
    EXPECT_TRUE(m_Manager->GetBrokenJointQueue().empty());
}
} // namespace
