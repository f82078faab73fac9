// Wheels and character controllers over Bullet: a four-wheeled body settles, drives, brakes and
// turns; controllers stand on the ground, stop at walls, and are seen as colliders by rays and
// wheels.

#include "Tests/Dynamics/PhysicsTestSupport.h"

#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Geometry/Ray.h"

#include <cmath>

namespace
{
class VehicleSimulation : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        EnsurePhysicsClasses(TestKit::Bullet);
        PhysicsFixture::SetUp();
        GameObject& ground = Make("Ground", nullptr, Vector3f(0, -0.5f, 0));
        Add<BoxCollider>(ground).SetSize(Vector3f(200, 1, 200));
    }
    // A 1000 kg body on four sprung wheels, front wheels first.
    Rigidbody& Car(std::vector<WheelCollider*>& wheels)
    {
        GameObject& car = Make("Car", nullptr, Vector3f(0, 0.9f, 0));
        Add<BoxCollider>(car).SetSize(Vector3f(2, 0.5f, 4));
        Rigidbody& body = Add<Rigidbody>(car);
        body.SetMass(1000.0f);
        const Vector3f corners[4] = {Vector3f(-1, -0.3f, 1.5f), Vector3f(1, -0.3f, 1.5f), Vector3f(-1, -0.3f, -1.5f), Vector3f(1, -0.3f, -1.5f)};
        for (const Vector3f& corner : corners)
        {
            WheelCollider& wheel = Add<WheelCollider>(Make("Wheel", &TransformOf(car), corner));
            wheel.SetRadius(0.4f);
            wheel.SetSuspensionDistance(0.3f);
            wheel.SetSuspensionSpring(JointSpring{35000.0f, 4500.0f, 0.5f});
            wheel.SetMass(20.0f);
            wheels.push_back(&wheel);
        }
        return body;
    }
    static void Each(std::vector<WheelCollider*>& wheels, void (WheelCollider::*set)(float), float value, size_t count = 4)
    {
        for (size_t i = 0; i < count; ++i)
            (wheels[i]->*set)(value);
    }
};

TEST_F(VehicleSimulation, AFourWheeledBodySettlesDrivesBrakesAndTurns)
{
    std::vector<WheelCollider*> wheels;
    Rigidbody& car = Car(wheels);
    Step(150);
    for (WheelCollider* wheel : wheels)
    {
        EXPECT_TRUE(wheel->IsGrounded());
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_NEAR(hit.force, 2452.5f, 250.0f);  // a quarter of the weight each
        EXPECT_STREQ(hit.collider->GetGameObject()->GetName(), "Ground");
    }
    const float rest = car.GetPosition().y;
    EXPECT_GT(rest, 0.55f);  // on its springs, the body clear of the ground
    EXPECT_LT(std::fabs(car.GetVelocity().y), 0.05f);

    Each(wheels, &WheelCollider::SetMotorTorque, 400.0f);
    Step(100);
    EXPECT_GT(car.GetVelocity().z, 2.0f);
    EXPECT_GT(wheels[0]->GetRpm(), 30.0f);
    EXPECT_LT(std::fabs(car.GetPosition().x), 0.2f);
    // A driven wheel with grip to spare rolls with the car: its rim is as fast as the ground and
    // it reports next to no slip.
    for (WheelCollider* wheel : wheels)
    {
        EXPECT_NEAR(wheel->GetRpm() / 60.0f * 2.0f * kPI * 0.4f, car.GetVelocity().z, 0.3f);
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_LT(std::fabs(hit.forwardSlip), 0.3f);
    }
    // The ground hit lies under the wheel where the step left it, not where the ray pass saw it
    // (a tyre placed at the point would trail its wheel by a step's travel).
    for (WheelCollider* wheel : wheels)
    {
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        const Vector3f at = wheel->GetTransformPtr()->GetPosition();
        EXPECT_NEAR(hit.point.x, at.x, 0.005f);
        EXPECT_NEAR(hit.point.z, at.z, 0.005f);
        EXPECT_NEAR(hit.point.y, 0.0f, 0.01f);
    }

    Each(wheels, &WheelCollider::SetMotorTorque, 0.0f);
    Each(wheels, &WheelCollider::SetBrakeTorque, 3000.0f);
    Step(200);
    EXPECT_LT(Magnitude(car.GetVelocity()), 0.3f);

    Each(wheels, &WheelCollider::SetBrakeTorque, 0.0f);
    Each(wheels, &WheelCollider::SetMotorTorque, 400.0f);
    Each(wheels, &WheelCollider::SetSteerAngle, 30.0f, 2);
    const Vector3f start = car.GetPosition();
    Step(150);
    EXPECT_GT(car.GetPosition().x - start.x, 1.0f);  // turned towards +x
    EXPECT_GT(std::fabs(car.GetAngularVelocity().y), 0.1f);
}

TEST_F(VehicleSimulation, ControllersStandStopAndAreSeenAsColliders)
{
    GameObject& wallObject = Make("Wall", nullptr, Vector3f(0, 1, 3));
    Add<BoxCollider>(wallObject).SetSize(Vector3f(6, 2, 1));
    GameObject& player = Make("Player", nullptr, Vector3f(0, 2, 0));
    CharacterController& controller = Add<CharacterController>(player);
    EXPECT_EQ(controller.Move(Vector3f(0, -2, 0)), UInt32(kKitControllerDown));
    EXPECT_TRUE(controller.IsGrounded());
    // The centre's world point sits at the kit position.
    const KitExtendedVec3 kit = GetPhysicsSDK()->GetPosition(controller.GetKitController());
    EXPECT_NEAR(TransformOf(player).TransformPoint(controller.GetCenter()).y, float(kit.y), 1e-5f);
    EXPECT_NEAR(TransformOf(player).GetPosition().y, 1.08f, 0.03f);
    EXPECT_EQ(controller.Move(Vector3f(0, 0, 5)) & kKitControllerSides, UInt32(kKitControllerSides));
    EXPECT_LT(TransformOf(player).GetPosition().z, 2.3f);
    Step(1);

    RaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(Ray(Vector3f(0, 10, TransformOf(player).GetPosition().z), Vector3f(0, -1, 0)), 20.0f, hit, -1));
    EXPECT_EQ(hit.collider, &controller);

    // A wheel resting on the controller's capsule reports the controller.
    GameObject& rider = Make("Rider", nullptr, TransformOf(player).GetPosition() + Vector3f(0, 1.5f, 0));
    Rigidbody& body = Add<Rigidbody>(rider);
    body.SetIsKinematic(true);
    WheelCollider& wheel = Add<WheelCollider>(rider);
    wheel.SetRadius(0.4f);
    wheel.SetSuspensionDistance(0.3f);
    Step(1);
    WheelHit wheelHit;
    ASSERT_TRUE(wheel.GetGroundHit(wheelHit));
    EXPECT_EQ(wheelHit.collider, &controller);
}
} // namespace
