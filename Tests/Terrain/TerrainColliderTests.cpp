// The terrain collider over Bullet: rays and resting bodies on the height field and after edits,
// shape rebuilds, the asset going away, the pose rules and the tree capsules; refused sizes and
// resolutions, and fast bodies kept above the ground.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using terraintest::LogCapture;
using terraintest::TerrainTest;

namespace
{
// The time is static so that the lambdas in kClock, which have no captures, can read it.
struct Clock
{
    static inline double time = 0.0;
};
// Physics runs on this hand-driven clock. The step of 0.02 must agree with what Step adds to the
// time.
const PhysicsTimeSource kClock = {[] { return 0.02f; }, [] { return Clock::time; }, [] { return Clock::time; }, [] { return 0.02f; }};

// Fixture with a physics manager of its own for each test. The manager is not among the ids in
// m_Objects, so TearDown destroys it by hand.
class TerrainColliderTest : public TerrainTest
{
protected:
    // The time source and a zero clock come before the manager, and the manager is in its slot
    // before CompleteLoad, so code run from there can already find both.
    void SetUp() override
    {
        TerrainTest::SetUp();
        SetPhysicsTimeSource(&kClock);
        Clock::time = 0.0;
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
        SetManagerSlot(ManagerContext::kPhysicsManager, m_Manager);
        m_Manager->CompleteLoad(0);
    }
    // Order matters: objects are deactivated while the manager still exists, then destroyed, and
    // only then does the manager go, followed by its time source. Ids are looked up again because
    // a test may already have destroyed an object. The failure switch outlives a test, so it is
    // reset here to keep it from reaching the next one.
    void TearDown() override
    {
        for (SInt32 id : m_Objects)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id)); gameObject && gameObject->IsActive())
                gameObject->Deactivate(3);
        TerrainTest::TearDown();
        DestroySingleObject(m_Manager);
        SetPhysicsTimeSource(nullptr);
        SetTreeColliderCreationFailureForTesting(false);
    }

    // The position is set before activation, and tests add components afterwards, so on an active
    // object these start at the right place. Prefabs are made inactive. The caller gets a
    // reference but does not own the object, whose id is noted for clean-up.
    GameObject& Make(const char* name, const Vector3f& position, bool active = true)
    {
        GameObject* gameObject = objectmodeltest::MakeGameObject(name);
        m_Objects.push_back(gameObject->GetInstanceID());
        static_cast<Transform*>(gameObject->GetTransformComponent())->SetLocalPosition(position);
        if (active)
            gameObject->Activate();
        return *gameObject;
    }
    // A 33 x 33 terrain of the given world size whose samples (x, y) hold height(x, y) (normalized).
    TerrainData* MakeTerrain(const Vector3f& size, float (*height)(int x, int y))
    {
        TerrainData* terrain = NewTerrain();
        terrain->GetHeightmap().SetSize(size);
        std::vector<float> block(33 * 33);
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 33; ++x)
                block[size_t(y * 33 + x)] = height(x, y);
        terrain->GetHeightmap().SetHeights(0, 0, 33, 33, block.data(), false);
        return terrain;
    }
    TerrainCollider& AddCollider(GameObject& gameObject, TerrainData* terrain)
    {
        TerrainCollider* collider = static_cast<TerrainCollider*>(AddComponent(gameObject, ClassID(TerrainCollider)));
        collider->SetTerrainData(terrain);
        return *collider;
    }
    // The ray starts at y = 500 and reaches down to -500. It is cast against the one collider, so
    // bodies lying on the terrain do not get in the way.
    static bool HitDown(Collider& collider, float x, float z, RaycastHit& hit)
    {
        return collider.Raycast(Ray(Vector3f(x, 500, z), Vector3f(0, -1, 0)), 1000, hit);
    }
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            Clock::time += 0.02;
            m_Manager->FixedStep();
        }
    }

    PhysicsManager* m_Manager = nullptr;
};

// Gives heights from 0 to 0.5 in steps of 0.05. Neighbours along x differ by +0.35 or -0.2, as in
// 0, 0.35, 0.15, and where the remainder wraps inside a cell its four corners can be out of plane.
float Bumpy(int x, int y)
{
    return float((x * 7 + y * 13) % 11) / 20.0f;
}

float Ramp(int x, int)
{
    return float(x) / 32.0f;
}

TEST_F(TerrainColliderTest, RaysHitTheInterpolatedSurface)
{
    TerrainData* terrain = MakeTerrain(Vector3f(64, 10, 32), &Bumpy);
    GameObject& gameObject = Make("Terrain", Vector3f(10, 2, -5));
    TerrainCollider& collider = AddCollider(gameObject, terrain);
    ASSERT_FALSE(collider.GetShape().IsNull());
    const Heightmap& heightmap = terrain->GetHeightmap();
    for (const Vector2f& at : {Vector2f(0.1f, 0.2f), Vector2f(0.33f, 0.71f), Vector2f(0.52f, 0.49f), Vector2f(0.9f, 0.05f)})
    {
        RaycastHit hit;
        ASSERT_TRUE(HitDown(collider, 10 + 64 * at.x, -5 + 32 * at.y, hit)) << at.x << " " << at.y;
        // The ray must meet the same triangle the heightmap interpolates on. At (0.52, 0.49) the
        // cell (16, 15) has the corners 0.5, 0.3, 0.05 and 0.4. Split along the diagonal from its
        // first corner the height is 4.18, while the plane of the other triangle would give 4.4,
        // far outside the tolerance.
        EXPECT_NEAR(hit.point.y, 2 + heightmap.GetInterpolatedHeight(at.x, at.y), 1e-3f) << at.x << " " << at.y;
        EXPECT_EQ(hit.collider, &collider);
    }
    // A quarter across in x, half in z.
    RaycastHit hit;
    ASSERT_TRUE(HitDown(collider, 10 + 16, -5 + 16, hit));
    // The coordinate runs from 0 to 1 over the terrain, whatever its place in the world: 16 of 64
    // units in x and 16 of 32 in z.
    const Vector2f uv = CalculateRaycastTexCoord(hit.collider, hit.barycentricCoordinate, hit.point, hit.faceID, 0);
    EXPECT_NEAR(uv.x, 0.25f, 1e-5f);
    EXPECT_NEAR(uv.y, 0.5f, 1e-5f);
}

TEST_F(TerrainColliderTest, ARampRisesAlongXAndABallRestsOnEdits)
{
    TerrainData* terrain = MakeTerrain(Vector3f(32, 8, 32), &Ramp);
    GameObject& gameObject = Make("Terrain", Vector3f(0, 0, 0));
    TerrainCollider& collider = AddCollider(gameObject, terrain);
    RaycastHit low, high;
    ASSERT_TRUE(HitDown(collider, 4, 16, low));
    ASSERT_TRUE(HitDown(collider, 28, 16, high));
    EXPECT_NEAR(low.point.y, 1, 1e-3f);
    EXPECT_NEAR(high.point.y, 7, 1e-3f);

    // Flatten a block around (8, 8) to height 2 and drop a ball on it.
    std::vector<float> flat(9 * 9, 0.25f);
    // Samples 4 to 12 on both axes are one unit apart, and 0.25 of 8 gives height 2. Nothing is
    // called on the collider: the edit alone must reach its shape.
    terrain->GetHeightmap().SetHeights(4, 4, 9, 9, flat.data(), false);
    ASSERT_TRUE(HitDown(collider, 8, 8, low));
    EXPECT_NEAR(low.point.y, 2, 1e-3f);
    GameObject& ball = Make("Ball", Vector3f(8, 4, 8));
    AddComponent(ball, ClassID(SphereCollider));
    AddComponent(ball, ClassID(Rigidbody));
    Step(150);
    const float radius = 0.5f;
    EXPECT_NEAR(static_cast<Transform*>(ball.GetTransformComponent())->GetPosition().y, 2 + radius, 0.05f);
    // Raised under the ball: it rests on the new surface.
    std::fill(flat.begin(), flat.end(), 0.3f);
    // The ground rises from 2 to 2.4, which stays below the ball's centre at 2.5, so the contact
    // can still push the ball up.
    terrain->GetHeightmap().SetHeights(4, 4, 9, 9, flat.data(), false);
    Step(100);
    EXPECT_NEAR(static_cast<Transform*>(ball.GetTransformComponent())->GetPosition().y, 2.4f + radius, 0.05f);
}

TEST_F(TerrainColliderTest, ShapesFollowTheAssetAndTheTransformRules)
{
    LogCapture log;
    GameObject& gameObject = Make("Terrain", Vector3f(1, 2, 3));
    TerrainCollider& collider = *static_cast<TerrainCollider*>(AddComponent(gameObject, ClassID(TerrainCollider)));
    EXPECT_TRUE(collider.GetShape().IsNull());
    EXPECT_TRUE(log.Messages().empty());

    TerrainData* terrain = MakeTerrain(Vector3f(32, 4, 32), &Ramp);
    collider.SetTerrainData(terrain);
    const KitShape first = collider.GetShape();
    ASSERT_FALSE(first.IsNull());
    // Setting the same asset again, or hearing of a change when the field is as it was, must keep
    // the shape. The handles are compared, so a needless rebuild would show.
    collider.SetTerrainData(terrain);
    EXPECT_EQ(collider.GetShape(), first);
    collider.OnTerrainChanged(1);
    collider.OnTerrainChanged(8);
    EXPECT_EQ(collider.GetShape(), first);

    // Rotation and scale leave the field axis-aligned and unscaled; moving it moves the field.
    Transform& transform = *static_cast<Transform*>(gameObject.GetTransformComponent());
    transform.SetLocalEulerAngles(Vector3f(0, 45, 30));
    transform.SetLocalScale(Vector3f(3, 3, 3));
    transform.SetLocalPosition(Vector3f(5, 2, 3));
    RaycastHit hit;
    // The field now starts at (5, 3), so the ray falls on local x = 8, where the ramp is 8 / 32 *
    // 4 = 1. The miss at x = 4 proves the move: the field covered that point when it began at 1.
    ASSERT_TRUE(HitDown(collider, 5 + 8, 3 + 1, hit));
    EXPECT_NEAR(hit.point.y, 2 + 1, 1e-3f);
    EXPECT_FALSE(HitDown(collider, 4, 10, hit));

    // A second collider on the same asset: a new resolution rebuilds both.
    GameObject& other = Make("Other", Vector3f(100, 0, 0));
    TerrainCollider& second = AddCollider(other, terrain);
    const KitShape before[2] = {collider.GetShape(), second.GetShape()};
    // Neither game object has been added as a user of the asset at this point, so both colliders
    // must learn of the new grid without that list.
    terrain->GetHeightmap().SetResolution(65);
    EXPECT_NE(collider.GetShape(), before[0]);
    EXPECT_NE(second.GetShape(), before[1]);
    EXPECT_FALSE(collider.GetShape().IsNull());
    EXPECT_FALSE(second.GetShape().IsNull());
    EXPECT_TRUE(log.Messages().empty());

    // The asset going away drops both shapes before its height field goes: the user's on hearing
    // 256, the other's with the heightmap.
    terrain->AddUser(&gameObject);
    // The id leaves the fixture's list because the asset is destroyed here and not at the end.
    Forget(terrain->GetInstanceID());
    DestroySingleObject(terrain);
    EXPECT_TRUE(collider.GetShape().IsNull());
    EXPECT_TRUE(second.GetShape().IsNull());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TerrainColliderTest, TreesGetUprightStaticCapsules)
{
    TerrainData* terrain = MakeTerrain(Vector3f(100, 10, 50), [](int, int) { return 0.0f; });
    GameObject& prefab = Make("Tree", Vector3f(0, 0, 0), false);
    CapsuleCollider& capsule = *static_cast<CapsuleCollider*>(AddComponent(prefab, ClassID(CapsuleCollider)));
    capsule.SetRadius(0.5f);
    capsule.SetHeight(4);
    capsule.SetDirection(0);
    capsule.SetCenter(Vector3f(1, 2, 0));
    TreePrototype prototype;
    prototype.prefab = &prefab;
    terrain->GetTreeDatabase().GetTreePrototypes() = {prototype};
    TreeInstance upright, mirrored, squat, missing;
    upright.position = Vector3f(0.5f, 0, 0.5f);
    mirrored.position = Vector3f(0.2f, 0, 0.2f);
    mirrored.widthScale = -1;
    squat.position = Vector3f(0.8f, 0, 0.8f);
    squat.heightScale = 0.1f;
    // There is one prototype, so index 3 names none. The tree is skipped with one message, and as
    // it stands second, the shapes after it move down by one.
    missing.index = 3;
    terrain->GetTreeDatabase().GetInstances() = {upright, missing, mirrored, squat};

    LogCapture log;
    GameObject& gameObject = Make("Terrain", Vector3f(10, 0, 10));
    TerrainCollider& collider = AddCollider(gameObject, terrain);
    ASSERT_EQ(log.Messages(), std::vector<std::string>{"Prototype for tree missing."});
    ASSERT_EQ(collider.GetTreeShapes().size(), 3u);
    PhysicsKit& kit = *GetPhysicsSDK();
    // The kit's height is the straight part without the two caps: 4 - 2 * 0.5 = 3. A tree stands
    // at its share of the terrain size plus the scaled capsule centre, so the first has x = 10 +
    // 50 + 1 = 61, while the mirrored one subtracts 1 and keeps a positive radius. The squat one
    // would be 0.4 high, less than its caps, so the straight part is held at 0.00001.
    const struct
    {
        Vector3f position;
        float radius, height;
    } expected[] = {{Vector3f(10 + 50 + 1, 2, 10 + 25), 0.5f, 3}, {Vector3f(10 + 20 - 1, 2, 10 + 10), 0.5f, 3},
                    {Vector3f(10 + 80 + 1, 0.2f, 10 + 40), 0.5f, 0.00001f}};
    for (size_t i = 0; i < 3; ++i)
    {
        const KitShape shape = collider.GetTreeShapes()[i];
        EXPECT_EQ(kit.GetType(shape), KitShapeType::Capsule) << i;
        EXPECT_NEAR(kit.GetRadius(shape), expected[i].radius, 1e-6f) << i;
        EXPECT_NEAR(kit.GetHeight(shape), expected[i].height, 1e-6f) << i;
        const KitPose pose = kit.GetGlobalPose(shape);
        EXPECT_NEAR(pose.position.x, expected[i].position.x, 1e-4f) << i;
        EXPECT_NEAR(pose.position.y, expected[i].position.y, 1e-4f) << i;
        EXPECT_NEAR(pose.position.z, expected[i].position.z, 1e-4f) << i;
        // Upright: the kit's own axis, whatever the prefab capsule's direction.
        EXPECT_EQ(pose.rotation, KitQuat{}) << i;
    }
    // Moving the terrain leaves the trees where they are.
    static_cast<Transform*>(gameObject.GetTransformComponent())->SetLocalPosition(Vector3f(0, 0, 0));
    EXPECT_NEAR(kit.GetGlobalPose(collider.GetTreeShapes()[0]).position.x, 61, 1e-4f);

    // Failing actors: one error, every tree actor released, the field kept.
    SetTreeColliderCreationFailureForTesting(true);
    terrain->GetTreeDatabase().GetInstances() = {upright, mirrored};
    const uint32_t actorsBefore = kit.GetActorCount(GetMainScene());
    LogCapture failing;
    // Creation fails with two trees listed, but the error appears once. The actor count falls by
    // three, the trees of the earlier build, so no half-made tree stays behind and the terrain
    // still has its own actor.
    collider.CreateShape(nullptr);
    EXPECT_EQ(failing.Messages(), std::vector<std::string>{"Could not create tree colliders. Maybe there are more Trees then PhysX can handle?"});
    EXPECT_TRUE(collider.GetTreeShapes().empty());
    EXPECT_FALSE(collider.GetShape().IsNull());
    EXPECT_EQ(kit.GetActorCount(GetMainScene()), actorsBefore - 3);
}
} // namespace

TEST_F(TerrainColliderTest, RefusedSizesAndResolutionsLeaveTheGroundSolid)
{
    TerrainData* terrain = MakeTerrain(Vector3f(32, 8, 32), &Ramp);
    GameObject& gameObject = Make("Terrain", Vector3f(0, 0, 0));
    TerrainCollider& collider = AddCollider(gameObject, terrain);
    Heightmap& heightmap = terrain->GetHeightmap();
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // A size is refused whole, even when one component alone is bad. A fresh capture per size
    // checks that there is exactly one message, and the ray checks that the old shape is still in
    // place: 28 / 32 * 8 = 7.
    for (const Vector3f& size : {Vector3f(-100, -10, -100), Vector3f(0, 0, 0), Vector3f(nan, 8, 32), Vector3f(32, inf, 32),
                                 Vector3f(1e30f, 1e30f, 1e30f), Vector3f(32, -1, 32)})
    {
        LogCapture log;
        heightmap.SetSize(size);
        ASSERT_EQ(log.Messages().size(), 1u) << size.x << " " << size.y << " " << size.z;
        EXPECT_NE(log.Messages()[0].find("refused"), std::string::npos) << log.Messages()[0];
        EXPECT_EQ(heightmap.GetSize(), Vector3f(32, 8, 32));
        RaycastHit hit;
        ASSERT_TRUE(HitDown(collider, 28, 16, hit)) << size.x;
        EXPECT_NEAR(hit.point.y, 7, 1e-3f);
    }
    // A valid size and a new resolution afterwards reach the shape.
    heightmap.SetSize(Vector3f(64, 16, 64));
    RaycastHit hit;
    ASSERT_TRUE(HitDown(collider, 56, 16, hit));
    EXPECT_NEAR(hit.point.y, 14, 1e-3f);
    // The heights are written anew for the new grid. With 0.5 * 16 = 8 the ray also shows that the
    // world size outlives the change of resolution.
    heightmap.SetResolution(129);
    std::vector<float> raised(129 * 129, 0.5f);
    heightmap.SetHeights(0, 0, 129, 129, raised.data(), false);
    ASSERT_TRUE(HitDown(collider, 20, 20, hit));
    EXPECT_NEAR(hit.point.y, 8, 1e-3f);

    // A resolution the memory manager cannot give (2 GiB of samples) is refused by name; the old
    // grid stays, and the ground with it.
    {
        LogCapture log;
        // The request is first cut down to 32769, and the message names that size and not the
        // number asked for.
        heightmap.SetResolution(std::numeric_limits<int>::max());
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(log.Messages()[0].find("'" + std::string(terrain->GetName()) + "'"), std::string::npos) << log.Messages()[0];
        EXPECT_NE(log.Messages()[0].find("32769 x 32769"), std::string::npos) << log.Messages()[0];
    }
    EXPECT_EQ(heightmap.GetWidth(), 129);
    ASSERT_TRUE(HitDown(collider, 20, 20, hit));
    EXPECT_NEAR(hit.point.y, 8, 1e-3f);
}

TEST_F(TerrainColliderTest, AColliderWhoseBuildMadeNoShapeStaysLinked)
{
    // A terrain data whose heightmap has no samples yet gives no height field, so no shape.
    TerrainData* terrain = static_cast<TerrainData*>(Object::CreateByClassID(ClassID(TerrainData)));
    m_Objects.push_back(terrain->GetInstanceID());
    GameObject& gameObject = Make("Terrain", Vector3f(0, 0, 0));
    TerrainCollider& collider = AddCollider(gameObject, terrain);
    EXPECT_TRUE(collider.GetShape().IsNull());
    // The build without a shape must not have dropped the link to the heightmap, or the collider
    // would not hear that samples have arrived.
    terrain->GetHeightmap().SetResolution(33);
    terrain->GetHeightmap().SetSize(Vector3f(32, 8, 32));
    EXPECT_FALSE(collider.GetShape().IsNull());
    RaycastHit hit;
    EXPECT_TRUE(HitDown(collider, 16, 16, hit));
}

TEST_F(TerrainColliderTest, FastBodiesStayAboveTheGround)
{
    // Without continuous collision, each ball is dropped from 1 m above a bumpy terrain at the
    // given downward speed; every one ends up above the surface.
    TerrainData* terrain = MakeTerrain(Vector3f(64, 4, 64), &Bumpy);
    GameObject& ground = Make("Terrain", Vector3f(0, 0, 0));
    TerrainCollider& collider = AddCollider(ground, terrain);
    const struct
    {
        float radius, speed;
    } cases[] = {{0.1f, 10}, {0.1f, 30}, {0.1f, 100}, {0.1f, 300}, {0.5f, 80}, {0.5f, 1000}};
    std::vector<GameObject*> balls;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // The balls stand 8 units apart so that they do not touch, and adding the radius puts each
        // lower edge at y = 5. At 1000 m/s a ball covers 20 m in one step of 0.02 s, far more than
        // the bumps are high, so a check of end positions alone would miss the ground.
        const float x = 8 + 8 * float(i);
        GameObject& ball = Make("Ball", Vector3f(x, 5 + cases[i].radius, 20));
        static_cast<SphereCollider*>(AddComponent(ball, ClassID(SphereCollider)))->SetRadius(cases[i].radius);
        static_cast<Rigidbody*>(AddComponent(ball, ClassID(Rigidbody)))->SetVelocity(Vector3f(0, -cases[i].speed, 0));
        balls.push_back(&ball);
    }
    // A resting ball under a block raised 10 m.
    GameObject& resting = Make("Resting", Vector3f(40, 5, 40));
    static_cast<SphereCollider*>(AddComponent(resting, ClassID(SphereCollider)))->SetRadius(0.1f);
    AddComponent(resting, ClassID(Rigidbody));
    Step(60);
    std::vector<float> block(9 * 9, 1.0f);
    // The taller size also stretches the bumps from at most 2 to at most 7, under the other balls
    // as well. The block covers samples 16 to 24, two units apart, so 32 to 48 in the world, with
    // the resting ball dropped over its middle.
    terrain->GetHeightmap().SetSize(Vector3f(64, 14, 64));
    terrain->GetHeightmap().SetHeights(16, 16, 9, 9, block.data(), false);
    Step(60);
    // Gives the whole position: x and z are needed to aim the ray, as a ball may have rolled away
    // from where it was dropped.
    auto height = [](GameObject& object) { return static_cast<Transform*>(object.GetTransformComponent())->GetPosition(); };
    for (size_t i = 0; i < balls.size(); ++i)
    {
        const Vector3f at = height(*balls[i]);
        RaycastHit hit;
        ASSERT_TRUE(HitDown(collider, at.x, at.z, hit)) << i;
        EXPECT_GT(at.y, hit.point.y) << "radius " << cases[i].radius << " at " << cases[i].speed << " m/s";
    }
    const Vector3f at = height(resting);
    EXPECT_NEAR(at.y, 14 + 0.1f, 0.1f);
}

TEST_F(TerrainColliderTest, AHeightEditKeepsTheFieldAndRemakesOnlyTheTreesOnIt)
{
    TerrainData* terrain = MakeTerrain(Vector3f(64, 8, 64), [](int, int) { return 0.0f; });
    GameObject& prefab = Make("Tree", Vector3f(0, 0, 0), false);
    static_cast<CapsuleCollider*>(AddComponent(prefab, ClassID(CapsuleCollider)))->SetHeight(4);
    TreePrototype prototype;
    prototype.prefab = &prefab;
    terrain->GetTreeDatabase().GetTreePrototypes() = {prototype};
    TreeInstance near, far;
    near.position = Vector3f(0.25f, 0, 0.25f); // sample (8, 8)
    far.position = Vector3f(0.75f, 0, 0.75f);  // sample (24, 24)
    terrain->GetTreeDatabase().GetInstances() = {near, far};
    GameObject& gameObject = Make("Terrain", Vector3f(0, 0, 0));
    TerrainCollider& collider = AddCollider(gameObject, terrain);
    ASSERT_EQ(collider.GetTreeShapes().size(), 2u);
    const KitShape field = collider.GetShape();
    const KitShape farShape = collider.GetTreeShapes()[1];

    LogCapture log;
    std::vector<float> raised(5 * 5, 0.5f);
    Heightmap& heightmap = terrain->GetHeightmap();
    // Samples 6 to 10 include the near tree at 8 and leave out the far one at 24. The new ground
    // is 0.5 * 8 = 4.
    heightmap.SetHeights(6, 6, 5, 5, raised.data(), false);
    // Tree positions are brought up to the new ground first, so that the capsules made next can
    // stand on it.
    terrain->GetTreeDatabase().RecalculateTreePositions();
    heightmap.RefreshTreeColliders(6, 6, 5, 5);
    // The same field shape sees the new ground; the far tree keeps its capsule, the near one
    // stands on the raised ground.
    EXPECT_EQ(collider.GetShape(), field);
    RaycastHit hit;
    ASSERT_TRUE(HitDown(collider, 16, 16, hit));
    EXPECT_NEAR(hit.point.y, 4, 1e-3f);
    ASSERT_EQ(collider.GetTreeShapes().size(), 2u);
    // The remade shape goes to the end of the list, so the far tree moves from 1 to 0. After a
    // refresh, shapes cannot be matched to tree instances by index.
    EXPECT_EQ(collider.GetTreeShapes()[0], farShape);
    EXPECT_NEAR(GetPhysicsSDK()->GetGlobalPose(collider.GetTreeShapes()[1]).position.y, 4, 1e-3f);
    // An empty block is no edit: nothing is logged, nobody is told.
    terraintest::Changes().clear();
    heightmap.SetHeights(0, 0, 0, 0, nullptr, false);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_TRUE(terraintest::Changes().empty());
}
