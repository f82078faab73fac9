// A kit that cannot start: the world logs once and every physics operation does nothing.

#include "Tests/Dynamics/PhysicsTestSupport.h"

#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"

namespace
{
// Runs the physics world on a kit that fails to start and checks that it stays quiet. The suite
// starts the kit once under a console capture and keeps the text here for the first test. The
// other tests capture the console themselves and expect no entries while settings, steps and
// components are used.
std::string gStartUpLog;

class PhysicsOff : public PhysicsFixture
{
protected:
    // The kit starts once per process: a repeated run of the suite reads the log of that start.
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        // The capture has to be open before the kit is started, or the message would be missed.
        ConsoleCapture capture;
        EnsurePhysicsClasses(TestKit::Failing);
        gStartUpLog = capture.Text();
    }
};

TEST_F(PhysicsOff, StartingLogsCouldNotLoadPhysicsOnce)
{
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    size_t count = 0;
    // The search resumes one character after each match, so a second message would be counted too.
    for (size_t at = gStartUpLog.find("Couldn't load physics\n"); at != std::string::npos; at = gStartUpLog.find("Couldn't load physics\n", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << gStartUpLog;
}

TEST_F(PhysicsOff, SettingsAndHooksDoNothing)
{
    m_Manager->SetSolverIterationCount(50);
    // The setter is ignored and the getter still gives 6.
    EXPECT_EQ(m_Manager->GetSolverIterationCount(), 6);
    m_Manager->SetBounceThreshold(2.0f);
    EXPECT_EQ(m_Manager->GetBounceThreshold(), 0.0f);
    EXPECT_EQ(m_Manager->GetMinPenetrationForPenalty(), 1.0f);
    ConsoleCapture capture;
    m_Manager->StepWithZeroTime();
    m_Manager->ResetInterpolatedTransforms();
    m_Manager->FixedStep();
    m_Manager->Interpolate();
    m_Manager->RecreateSceneIfEmpty();
    EXPECT_FALSE(m_Manager->RaycastAny(Ray(Vector3f(0, 1, 0), Vector3f(0, -1, 0)), 10.0f, -1));
    EXPECT_EQ(capture.EntryCount(), 0);
}

TEST_F(PhysicsOff, ComponentsLiveWithoutKitObjects)
{
    GameObject& gameObject = Make("Box", nullptr, Vector3f(0, 2, 0));
    // One capture spans the whole life of the components, including the deactivation and
    // reactivation at the end.
    ConsoleCapture capture;
    Rigidbody& body = Add<Rigidbody>(gameObject);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    ConstantForce& force = Add<ConstantForce>(gameObject);
    PhysicMaterial& material = MakeMaterial("Ice");
    box.SetMaterial(&material);
    material.SetBounciness(0.5f);
    body.SetVelocity(Vector3f(1, 0, 0));
    body.AddExplosionForce(10.0f, Vector3f(0, 0, 0), 5.0f, 0.0f);
    force.FixedUpdate();
    body.SetMass(3.0f);
    TransformOf(gameObject).SetPosition(Vector3f(0, 5, 0));
    m_Manager->FixedStep();
    RaycastHit hit;
    EXPECT_FALSE(box.Raycast(Ray(Vector3f(0, 9, 0), Vector3f(0, -1, 0)), 100.0f, hit));
    EXPECT_EQ(capture.EntryCount(), 0);
    EXPECT_TRUE(body.GetActor().IsNull());
    EXPECT_TRUE(box.GetShape().IsNull());
    EXPECT_FALSE(material.HasKitMaterial());
    // Velocity is lost because there is no actor to hold it, while the mass is kept by the
    // component.
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 0));
    EXPECT_EQ(body.GetMass(), 3.0f);
    // The steps leave the transform where the test put it: no gravity and no velocity moves it.
    EXPECT_EQ(TransformOf(gameObject).GetPosition(), Vector3f(0, 5, 0));
    gameObject.Deactivate();
    gameObject.Activate();
    EXPECT_EQ(capture.EntryCount(), 0);
}
} // namespace
