// Wheel colliders and character controllers over the recording kit: their streams and defaults,
// the values they hand the kit, and what moves keep, report and write back.

#include "Tests/Dynamics/PhysicsTestSupport.h"

#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cmath>

namespace
{
// Runs the components against a kit that logs calls as text. Tests set the kit's answers
// beforehand with SetMoveAnswer or SetWheelReadout, act on a component, then check its state and
// the logged strings. Numbers in those strings must therefore match the kit's formatting exactly.
class WheelsAndControllers : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        EnsurePhysicsClasses(TestKit::Recording);
        PhysicsFixture::SetUp();
        // Drops whatever the base set-up recorded, so counts start from the test's own calls.
        RecordingKit().ClearCalls();
    }
    // The field names after "m_GameObject" and the stream version of an object's class.
    static std::pair<std::vector<std::string>, int> Stream(Object& object)
    {
        // Builds a type tree from the object's transfer code and reads the names off its direct
        // children, so they come out in stream order. Nested fields, such as those of a spring or
        // a curve, are not listed.
        TypeTree tree;
        TypeTreeBuilder builder(tree, 0);
        object.TransferTypeTree(builder);
        std::vector<std::string> names;
        for (const TypeTree& child : tree.m_Children)
            if (std::string(child.m_Name.c_str()) != "m_GameObject")
                names.push_back(child.m_Name.c_str());
        return {names, int(tree.m_Version)};
    }
    // The Rigidbody goes on first because the wheel looks for a body as it is added; without one
    // it gets no shape.
    WheelCollider& WheelOnBody(GameObject& gameObject)
    {
        Add<Rigidbody>(gameObject);
        return Add<WheelCollider>(gameObject);
    }
    size_t Count(const std::string& prefix) { return RecordingKit().CallsStartingWith(prefix).size(); }
};

// Same order as ExpectCurve reads the fields: extremum slip and value, asymptote slip and value,
// stiffness.
constexpr float kDefaultCurve[5] = {1.0f, 20000.0f, 2.0f, 10000.0f, 1.0f};

// Compares exactly, without tolerance. The array reference fixes the length at five, so a shorter
// table does not compile.
void ExpectCurve(const WheelFrictionCurve& c, const float (&expected)[5], const char* what)
{
    EXPECT_EQ((std::vector<float>{c.extremumSlip, c.extremumValue, c.asymptoteSlip, c.asymptoteValue, c.stiffnessFactor}),
              std::vector<float>(expected, expected + 5))
        << what;
}

TEST_F(WheelsAndControllers, StreamsSkipTheColliderFieldsTheKindsDoNotKeep)
{
    WheelCollider& wheel = Add<WheelCollider>(Make("Wheel"));
    // The whole ordered list is compared, so adding, dropping or moving a streamed field fails
    // here, as does a change of version.
    EXPECT_EQ(Stream(wheel), std::make_pair(std::vector<std::string>{"m_Center", "m_Radius", "m_SuspensionDistance", "m_SuspensionSpring", "m_Mass",
                                                                     "m_ForwardFriction", "m_SidewaysFriction", "m_Enabled"},
                                            1));
    CharacterController& controller = Add<CharacterController>(Make("Controller"));
    // Unlike the wheel, the controller streams no enabled flag.
    EXPECT_EQ(Stream(controller), std::make_pair(std::vector<std::string>{"m_Height", "m_Radius", "m_SlopeLimit", "m_StepOffset", "m_SkinWidth",
                                                                          "m_MinMoveDistance", "m_Center"},
                                                 2));

    // The binary form reads back into a fresh object, the enabled flag too.
    wheel.SetSuspensionSpring(JointSpring{5.0f, 2.0f, 0.5f});
    wheel.SetEnabled(false);
    WheelCollider& copy = Add<WheelCollider>(Make("Copy"));
    Read(copy, Write(wheel));
    EXPECT_EQ(copy.GetSuspensionSpring().damper, 2.0f);
    EXPECT_FALSE(copy.GetEnabled());
    ExpectCurve(copy.GetSidewaysFriction(), kDefaultCurve, "curve read back");
}

TEST_F(WheelsAndControllers, ConstructionResetAndContextDefaults)
{
    // Created without a GameObject and before Reset, so the values seen are the constructor's own.
    WheelCollider* bare = static_cast<WheelCollider*>(Object::CreateByClassID(ClassID(WheelCollider)));
    // Value times stiffness matches the reset curve: 0.02 x 1000000 = 20000 and 0.01 x 1000000 =
    // 10000, with stiffness 1 there.
    const float construction[5] = {1.0f, 0.02f, 2.0f, 0.01f, 1000000.0f};
    ExpectCurve(bare->GetForwardFriction(), construction, "construction");
    // With no GameObject there are no bounds to fit, so Reset must manage with fixed defaults.
    bare->Reset();
    EXPECT_EQ(bare->GetRadius(), 1.0f);
    EXPECT_EQ(bare->GetSuspensionDistance(), 0.1f);
    EXPECT_EQ(bare->GetSuspensionSpring().spring, 1.0f);
    EXPECT_EQ(bare->GetMass(), 1.0f);
    ExpectCurve(bare->GetSidewaysFriction(), kDefaultCurve, "reset");
    // No GameObject owns this object, so the test destroys it itself.
    DestroySingleObject(bare);

    CharacterController* controller = static_cast<CharacterController*>(Object::CreateByClassID(ClassID(CharacterController)));
    controller->Reset();
    // The radius is 0.3 here, while a controller added to a GameObject without bounds gets 0.5, as
    // checked further down.
    EXPECT_EQ((std::vector<float>{controller->GetSkinWidth(), controller->GetSlopeLimit(), controller->GetStepOffset(), controller->GetHeight(),
                                  controller->GetRadius(), controller->GetMinMoveDistance()}),
              (std::vector<float>{0.08f, 45.0f, 0.3f, 2.0f, 0.3f, 0.0f}));
    EXPECT_TRUE(controller->GetEnabled());
    DestroySingleObject(controller);

    // Stands in for the bounds lookup: objects named "Fitted" get a box, others report failure and
    // keep the plain defaults.
    SetCalculateLocalBoundsFunction([](GameObject& gameObject, Vector3f& center, Vector3f& extents) {
        if (std::string(gameObject.GetName()) != "Fitted")
            return false;
        center = Vector3f(0.25f, 1.0f, 0.0f);
        extents = Vector3f(0.5f, 2.0f, 1.0f);
        return true;
    });
    WheelCollider& fitted = Add<WheelCollider>(Make("Fitted"));
    EXPECT_EQ(fitted.GetCenter(), Vector3f(0.25f, 1.0f, 0.0f));
    // The radius is the y extent, 2, which is also the largest of the three. The suspension
    // distance of 0.2 is a tenth of it, just as the plain wheel has 0.1 for radius 1.
    EXPECT_EQ(fitted.GetRadius(), 2.0f);
    EXPECT_FLOAT_EQ(fitted.GetSuspensionDistance(), 0.2f);
    WheelCollider& plain = Add<WheelCollider>(Make("Plain"));
    EXPECT_EQ(plain.GetRadius(), 1.0f);
    EXPECT_FLOAT_EQ(plain.GetSuspensionDistance(), 0.1f);
    CharacterController& fittedController = Add<CharacterController>(Make("Fitted"));
    EXPECT_EQ(fittedController.GetRadius(), 1.0f);  // max(0.25 + 0.5, 0 + 1)
    // The centre stays at the origin, so the height must cover the bounds' offset too: 2 x (1 + 2)
    // = 6.
    EXPECT_EQ(fittedController.GetHeight(), 6.0f);
    EXPECT_EQ(fittedController.GetCenter(), Vector3f(0, 0, 0));
    CharacterController& plainController = Add<CharacterController>(Make("Plain"));
    EXPECT_EQ(plainController.GetRadius(), 0.5f);
    EXPECT_EQ(plainController.GetHeight(), 2.0f);
    // The hook is global; left in place, it would go on fitting components in later tests.
    SetCalculateLocalBoundsFunction(nullptr);
}

TEST_F(WheelsAndControllers, WheelHandsTheKitScaledConvertedValues)
{
    GameObject& car = Make("Car");
    // Y differs from x and z so the checks show which axis counts: radius 0.5 x 2 = 1 and travel
    // 0.2 x 2 = 0.4 both follow y.
    TransformOf(car).SetLocalScale(Vector3f(3, 2, 3));
    WheelCollider& wheel = WheelOnBody(car);
    wheel.SetRadius(0.5f);
    wheel.SetSuspensionDistance(0.2f);
    PhysicsKit& kit = RecordingKit();
    EXPECT_FLOAT_EQ(kit.GetRadius(wheel.GetShape()), 1.0f);
    EXPECT_FLOAT_EQ(kit.GetSuspensionTravel(wheel.GetShape()), 0.4f);
    EXPECT_EQ(kit.GetMaterial(wheel.GetShape()), 2);
    EXPECT_EQ(RecordingKit().GetShapeCount(kit.GetActor(wheel.GetShape())), 1u);

    wheel.SetSteerAngle(90.0f);
    // The component works in degrees and the kit in radians, so the getter has to convert back.
    EXPECT_FLOAT_EQ(kit.GetSteerAngle(wheel.GetShape()), float(M_PI / 2));
    EXPECT_NEAR(wheel.GetSteerAngle(), 90.0f, 1e-4f);
    // The readout is an axle speed in radians per second: 2 pi is one turn a second, or 60 a
    // minute.
    RecordingKit().SetWheelReadout(wheel.GetShape(), 2.0f * float(M_PI), KitShape{});
    EXPECT_NEAR(wheel.GetRpm(), 60.0f, 1e-4f);

    wheel.SetMotorTorque(50.0f);
    EXPECT_EQ(wheel.GetMotorTorque(), 50.0f);
    // Disabling loses the motor torque, and enabling again does not bring it back; a caller must
    // set it anew.
    wheel.SetEnabled(false);
    EXPECT_EQ(wheel.GetMotorTorque(), 0.0f);
    wheel.SetEnabled(true);
    EXPECT_EQ(wheel.GetMotorTorque(), 0.0f);

    // Mass is clamped to 1e-5 because the kit takes its inverse, which stays finite at 1e5.
    wheel.SetMass(-1.0f);
    EXPECT_EQ(wheel.GetMass(), 1e-5f);
    EXPECT_FLOAT_EQ(kit.GetInverseWheelMass(wheel.GetShape()), 1e5f);

    // Every setter wakes the body for twenty steps; an unchanged curve is not handed over again.
    const KitActor body = kit.GetActor(wheel.GetShape());
    RecordingKit().ClearCalls();
    wheel.SetSuspensionSpring(JointSpring{10.0f, 1.0f, 0.5f});
    // 0.4 is twenty steps of 0.02 s.
    EXPECT_EQ(RecordingKit().CallsStartingWith("WakeUp"), (std::vector<std::string>{"WakeUp(#" + std::to_string(body.index) + ", 0.4)"}));
    RecordingKit().ClearCalls();
    // Setting the curve it already has must be a complete no-op: no force function handed over and
    // no wake-up either.
    wheel.SetForwardFriction(wheel.GetForwardFriction());
    EXPECT_EQ(Count("SetLongitudinalTireForceFunction"), 0u);
    EXPECT_EQ(Count("WakeUp"), 0u);
}

TEST_F(WheelsAndControllers, AWheelWithoutABodyOrWithBadCurvesHasNoShape)
{
    GameObject& loose = Make("Loose");
    {
        // The block ends this capture before the second one below begins.
        ConsoleCapture capture;
        WheelCollider& wheel = Add<WheelCollider>(loose);
        EXPECT_TRUE(wheel.GetShape().IsNull());
        WheelHit hit;
        // A marker value: a failed GetGroundHit must leave the caller's struct untouched.
        hit.force = 7.0f;
        EXPECT_FALSE(wheel.GetGroundHit(hit));
        EXPECT_EQ(hit.force, 7.0f);
        EXPECT_FALSE(wheel.IsGrounded());
        EXPECT_EQ(wheel.GetRpm(), 0.0f);
        // Adding the component may log more than one entry, so the count is taken here and the
        // retry measured against it.
        const int logged = capture.EntryCount();
        EXPECT_GE(logged, 1);
        wheel.SetEnabled(false);
        // Enabling tries to create the shape again. The body is still absent, so it fails and logs
        // once more.
        wheel.SetEnabled(true);
        EXPECT_EQ(capture.EntryCount(), logged + 1);  // once per attempt
        EXPECT_NE(capture.Text().find("WheelCollider requires an attached Rigidbody to function."), std::string::npos);
    }
    WheelCollider& wheel = WheelOnBody(Make("Car"));
    ASSERT_FALSE(wheel.GetShape().IsNull());
    WheelFrictionCurve falling = wheel.GetForwardFriction();
    // Equal slips leave no stretch between the curve's peak and its asymptote, which the wheel
    // treats as illegal.
    falling.asymptoteSlip = falling.extremumSlip;
    wheel.SetForwardFriction(falling);
    // Starts after the setter, so the message found below comes from the re-creation on enabling.
    ConsoleCapture capture;
    wheel.SetEnabled(false);
    wheel.SetEnabled(true);
    EXPECT_TRUE(wheel.GetShape().IsNull());
    EXPECT_NE(capture.Text().find("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it."),
              std::string::npos);
}

TEST_F(WheelsAndControllers, ControllerCapsuleFollowsScaleAndSlopeLimit)
{
    GameObject& player = Make("Player", nullptr, Vector3f(1, 2, 3));
    // Uneven scale with a negative z shows that the radius uses absolute x and z, while the height
    // uses y.
    TransformOf(player).SetLocalScale(Vector3f(2, 3, -1));
    CharacterController& controller = Add<CharacterController>(player);
    controller.SetCenter(Vector3f(0, 1, 0));
    controller.SetRadius(0.5f);
    controller.SetHeight(4.0f);
    EXPECT_FLOAT_EQ(controller.GetScaledRadius(), 1.0f);   // 0.5 x max(|2|, |-1|)
    // The kit's height excludes the two round caps, so the scaled diameter is taken off: 12 - 2 =
    // 10.
    EXPECT_FLOAT_EQ(controller.GetScaledHeight(), 10.0f);  // 4 x 3 - 2 x 1
    // Earlier setters may have resized the capsule as well, so the last call is the one that
    // counts.
    EXPECT_EQ(RecordingKit().CallsStartingWith("SetControllerHeight").back(), "SetControllerHeight(#" +
                                                                                 std::to_string(controller.GetKitController().index) + ", 10)");
    RecordingKit().ClearCalls();
    // A new slope limit re-creates the kit controller, hence exactly one CreateController call.
    // The cosine of 100 degrees is about -0.17, which becomes 0. The centre's height is 2 + 1 x 3
    // = 5.
    controller.SetSlopeLimit(100.0f);
    const std::vector<std::string> created = RecordingKit().CallsStartingWith("CreateController");
    ASSERT_EQ(created.size(), 1u);
    // The centre's world point, the cosine clamped at 0, the skin and step unscaled.
    EXPECT_NE(created[0].find("{position (1, 5, 3) up 1 radius 1 height 10 slope 0 skin 0.08 step 0.3 interaction 2 climbing 1"),
              std::string::npos)
        << created[0];
}

TEST_F(WheelsAndControllers, MovesWriteBackKeepFlagsAndTeleportsResetTheFall)
{
    GameObject& player = Make("Player", nullptr, Vector3f(0, 5, 0));
    CharacterController& controller = Add<CharacterController>(player);
    controller.SetCenter(Vector3f(0, 1, 0));
    RecordingKit().SetMoveAnswer(kKitControllerDown);
    RecordingKit().ClearCalls();
    // The kit holds the capsule's centre, one unit above the transform. The move takes it from y =
    // 6 to 5.5, and writing back subtracts the offset to give 4.5.
    EXPECT_EQ(controller.Move(Vector3f(1, -0.5f, 0)), UInt32(kKitControllerDown));
    EXPECT_TRUE(controller.IsGrounded());
    EXPECT_EQ(TransformOf(player).GetPosition(), Vector3f(1, 4.5f, 0));
    // The controller does not hear its own write: no position goes back to the kit.
    EXPECT_EQ(Count("SetPosition"), 0u);
    EXPECT_NEAR(controller.GetVelocity().x, 50.0f, 1e-3f);  // over the 0.02 s frame
    EXPECT_NEAR(controller.GetVelocity().y, -25.0f, 1e-3f);

    // Falling builds up; moving the transform resets it and places the kit controller.
    RecordingKit().SetMoveAnswer(0);
    // Each call that does not land adds one frame of gravity, 9.81 x 0.02, so two calls make 0.04
    // s of falling.
    controller.SimpleMove(Vector3f(0, 0, 0));
    controller.SimpleMove(Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(controller.GetVerticalSpeed(), -9.81f * 0.04f);
    // A write from outside counts as a teleport, unlike the controller's own write after a move.
    // The kit receives the centre, (10, 0 + 1, 0).
    TransformOf(player).SetPosition(Vector3f(10, 0, 0));
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
    EXPECT_EQ(RecordingKit().CallsStartingWith("SetPosition").back(), "SetPosition(#" + std::to_string(controller.GetKitController().index) +
                                                                          ", (10, 1, 0))");
}

TEST_F(WheelsAndControllers, AirborneSimpleMoveKeepsTheLastGroundedSpeed)
{
    CharacterController& controller = Add<CharacterController>(Make("Player"));
    const std::string id = "#" + std::to_string(controller.GetKitController().index);
    RecordingKit().SetMoveAnswer(kKitControllerDown);
    controller.SimpleMove(Vector3f(9, 9, 9));  // not grounded yet: no horizontal speed, then lands
    RecordingKit().SetMoveAnswer(0);
    controller.SimpleMove(Vector3f(1, 5, 2));  // starts grounded: this speed is kept, ends airborne
    RecordingKit().ClearCalls();
    // In the air the argument (7, 0, 7) is ignored. The kept speed (1, 2) times 0.02 s gives
    // (0.02, 0.04), and the y of 5 passed earlier plays no part.
    EXPECT_FALSE(controller.SimpleMove(Vector3f(7, 0, 7)));
    // The speed is -0.3924 after two frames, and one frame at that speed moves -0.3924 x 0.02 =
    // -0.007848.
    const float fall = -9.81f * 0.02f * 2.0f;  // two airborne calls since the last landing
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Move(%s, (0.02, %g, 0.04)", id.c_str(), double(fall * 0.02f));
    // Asserted rather than expected, because the next line indexes the first entry.
    ASSERT_EQ(Count("Move("), 1u);
    EXPECT_EQ(RecordingKit().CallsStartingWith("Move(")[0].find(expected), 0u) << RecordingKit().CallsStartingWith("Move(")[0];
    RecordingKit().SetMoveAnswer(kKitControllerDown);
    // Landing makes SimpleMove return true and clears the built-up fall.
    EXPECT_TRUE(controller.SimpleMove(Vector3f(0, 0, 0)));
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
}

TEST_F(WheelsAndControllers, HitsReachReceiversAndADisablingReceiverStopsTheMove)
{
    GameObject& player = Make("Player");
    CharacterController& controller = Add<CharacterController>(player);
    GameObject& wall = Make("Wall");
    BoxCollider& box = Add<BoxCollider>(wall);
    KitControllerShapeHit hit;
    // The box's own shape goes into the hit, so the kit's answer refers to a real collider.
    hit.shape = box.GetShape();
    RecordingKit().SetMoveAnswer(kKitControllerSides, {hit, hit});
    controller.Move(Vector3f(1, 0, 0));
    EXPECT_EQ(ControllerHitListener::Heard(), 0);  // no receiver, no records

    Add<ControllerHitListener>(player);
    // The answer, with its two hits, is set anew for this move; now that a receiver exists, both
    // are delivered.
    RecordingKit().SetMoveAnswer(kKitControllerSides, {hit, hit});
    controller.Move(Vector3f(1, 0, 0));
    EXPECT_EQ(ControllerHitListener::Heard(), 2);

    // Heard returns a reference to a shared counter, so it is zeroed to count the next move alone.
    ControllerHitListener::Heard() = 0;
    // Disables the controller from inside its own hit callback, the case where the rest of the
    // move must be abandoned.
    ControllerHitListener::Action() = [](ControllerHitListener& listener) {
        listener.GetGameObject()->QueryComponent<CharacterController>()->SetEnabled(false);
    };
    const Vector3f before = TransformOf(player).GetPosition();
    RecordingKit().SetMoveAnswer(kKitControllerDown, {hit, hit});
    EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), UInt32(kKitControllerDown));
    // The second hit is dropped once the first has disabled the controller.
    EXPECT_EQ(ControllerHitListener::Heard(), 1);
    // Move returns the kit's fresh flags, but the stored ones still hold the previous move's
    // result, and the position is not written back either.
    EXPECT_EQ(controller.GetCollisionFlags(), UInt32(kKitControllerSides));
    EXPECT_EQ(TransformOf(player).GetPosition(), before);
    // Leaving the move early must still lift the ban on immediate destruction.
    EXPECT_FALSE(IsImmediateDestroyForbidden());

    // Disabled: no move, while SimpleMove still builds up the fall.
    EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), 0u);
    const float speed = controller.GetVerticalSpeed();
    EXPECT_FALSE(controller.SimpleMove(Vector3f(0, 0, 0)));
    // One more frame of gravity, 9.81 x 0.02 = 0.1962, is added even though nothing moves.
    EXPECT_FLOAT_EQ(controller.GetVerticalSpeed(), speed - 9.81f * 0.02f);
}

TEST_F(WheelsAndControllers, RootMotionBlendsGravityByItsWeight)
{
    GameObject& player = Make("Player");
    CharacterController& controller = Add<CharacterController>(player);
    const std::string id = "#" + std::to_string(controller.GetKitController().index);
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.5f, 0.4f, 0);
    motion.targetRotation = Quaternionf(0, 0.70710677f, 0, 0.70710677f);
    // A quarter of the vertical motion comes from gravity and three quarters from the animation; x
    // is passed on unblended.
    motion.gravityWeight = 0.25f;
    MessageData data;
    // The message carries a pointer, and the controller reports back through it by setting
    // didApply, so the struct must outlive the dispatch.
    data.SetPointer(&motion, kMessageParameterNavigationData);
    RecordingKit().ClearCalls();
    player.DispatchMessage(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(motion.didApply);
    // Gravity's share is 0.25 x -0.003924 = -0.000981 and the animation's 0.75 x 0.4 = 0.3,
    // together 0.299019.
    const float y = 0.25f * (-9.81f * 0.02f * 0.02f) + 0.75f * 0.4f;
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Move(%s, (0.5, %g, 0)", id.c_str(), double(y));
    ASSERT_EQ(Count("Move("), 1u);
    EXPECT_EQ(RecordingKit().CallsStartingWith("Move(")[0].find(expected), 0u) << RecordingKit().CallsStartingWith("Move(")[0];
    // The target rotation, a quarter turn about Y, goes to the transform directly rather than
    // through the kit's move.
    EXPECT_NEAR(TransformOf(player).GetRotation().y, 0.70710677f, 1e-5f);

    // A disabled controller leaves didApply false, so the sender can tell that its motion was not
    // used.
    controller.SetEnabled(false);
    RootMotionData ignored;
    data.SetPointer(&ignored, kMessageParameterNavigationData);
    player.DispatchMessage(kOnAnimatorMoveBuiltin, data);
    EXPECT_FALSE(ignored.didApply);
}
} // namespace
