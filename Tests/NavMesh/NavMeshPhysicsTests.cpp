// Obstacles on rigid bodies over Bullet: the physics step hands each body's velocity to the
// crowd's obstacle slot.

#include "Runtime/NavMesh/NavMesh.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshModule.h"
#include "Runtime/NavMesh/NavMeshObstacle.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/Tiles/CrowdSystem.h"
#include "Tests/Dynamics/PhysicsTestSupport.h"
#include "Tools/databuilder/navtiles/NavFixtures.h"

namespace
{
// Drops a ball that carries both a rigid body and an obstacle, and compares the crowd's obstacle
// slot with the body after each fixed step. SetUp registers the navigation classes, starts the
// physics classes, then loads a mesh and activates it, so the crowd exists before an obstacle asks
// for a slot. Velocity and position travel from the body through the obstacle to the slot.
class ObstaclePhysics : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        // The static runs the registration once per process, ahead of the class setup below.
        static const bool registered = (AddModuleClassRegistration(&RegisterNavMeshClasses), true);
        (void)registered;
        EnsurePhysicsClasses(TestKit::Bullet);
        PhysicsFixture::SetUp();
        m_Mesh = static_cast<NavMesh*>(Object::CreateByClassID(ClassID(NavMesh)));
        const std::vector<uint8_t> bytes = navtiles::Blob(navtiles::TwoSquares());
        m_Mesh->GetMeshData().assign(bytes.begin(), bytes.end());
        m_Mesh->CompleteLoad(1);
        GetNavMeshManager()->SetNavMesh(m_Mesh->GetTileMesh(), nullptr);
    }
    void TearDown() override
    {
        // The manager was given this mesh's tile data, so the mesh is destroyed last.
        PhysicsFixture::TearDown();
        DestroySingleObject(m_Mesh);
    }
    NavMesh* m_Mesh = nullptr;
};

TEST_F(ObstaclePhysics, ABodysVelocityReachesTheObstacleAfterEveryFixedStep)
{
    GameObject& ball = Make("Ball", nullptr, Vector3f(5, 3, 5));
    Add<SphereCollider>(ball);
    Rigidbody& body = Add<Rigidbody>(ball);
    NavMeshObstacle& obstacle = Add<NavMeshObstacle>(ball);
    ASSERT_NE(obstacle.GetHandle(), -1);
    const dtCrowdObstacle* slot = GetNavMeshManager()->GetCrowd()->getObstacle(obstacle.GetHandle());
    body.SetVelocity(Vector3f(0, 0, 3));
    for (int step = 1; step <= 3; ++step)
    {
        Step(1);
        const Vector3f velocity = body.GetVelocity();
        // Gravity adds 9.81 x 0.02 = 0.196 per step, about -0.59 after three.
        EXPECT_NEAR(velocity.y, -9.81f * 0.02f * float(step), 0.01f) << step;
        // Exact equality, since the slot receives the body's value itself rather than an estimate.
        EXPECT_EQ(slot->vel[1], velocity.y) << step;
        EXPECT_EQ(slot->vel[2], velocity.z) << step;
        EXPECT_EQ(obstacle.GetVelocity().y, velocity.y) << step;
        // The write-back moved the transform, and the slot with it.
        EXPECT_EQ(slot->pos[1], TransformOf(ball).GetPosition().y) << step;
    }
}
} // namespace
