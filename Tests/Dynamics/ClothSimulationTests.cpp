// Cloth over Bullet soft bodies: a cloth hangs from what it is attached to, catches a falling body
// only when it pushes bodies, and tears under a heavy body without any drawn triangle spanning
// the tear.

#include "Tests/Dynamics/ClothTestSupport.h"

#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
class ClothSimulation : public ClothFixture
{
protected:
    void SetUp() override
    {
        EnsurePhysicsClasses(TestKit::Bullet);
        ClothFixture::SetUp();
    }
    BoxCollider& StaticBox(const Vector3f& at, const Vector3f& size)
    {
        GameObject& gameObject = Make("Holder", nullptr, at);
        BoxCollider& box = Add<BoxCollider>(gameObject);
        box.SetSize(size);
        return box;
    }
    // A 1 m cloth of 10 x 10 quads from (0, 0, 0): lying flat towards -z, or hanging down.
    InteractiveCloth& MakeCloth(bool flat, const std::vector<Collider*>& holders, const ClothMeshOptions& options = ClothMeshOptions(),
                                float tearFactor = 0.0f, float collisionResponse = 0.0f)
    {
        GameObject& gameObject = Make("Cloth");
        if (flat)
            TransformOf(gameObject).SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), float(M_PI) / 2.0f));
        InteractiveCloth& cloth = Add<InteractiveCloth>(gameObject);
        cloth.SetThickness(0.02f);
        cloth.SetTearFactor(tearFactor);
        cloth.SetCollisionResponse(collisionResponse);
        for (Collider* holder : holders)
        {
            ClothAttachment attachment;
            attachment.m_Collider = holder;
            attachment.m_TwoWayInteraction = holder->GetGameObject()->QueryComponent<Rigidbody>() != nullptr;
            cloth.m_AttachedColliders.push_back(attachment);
        }
        cloth.SetMesh(&Grid(10, options));
        EXPECT_FALSE(cloth.GetKitCloth().IsNull());
        return cloth;
    }
    // Fixed steps with the cloth's own fixed update before each, and its render data after.
    void Run(InteractiveCloth& cloth, int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            cloth.FixedUpdate();
            Step(1);
            cloth.UpdateRenderData();
            cloth.SetVertexCountWord(0);
        }
    }
    static float LowestY(const Cloth& cloth)
    {
        float lowest = INFINITY;
        for (UInt32 i = 0; i < cloth.GetSimulationVertexCount(); ++i)
            lowest = std::min(lowest, cloth.GetSimulationVertices()[i].y);
        return lowest;
    }
};

TEST_F(ClothSimulation, AClothAttachedAlongOneEdgeOfABoxHangsBelowIt)
{
    BoxCollider& box = StaticBox(Vector3f(0.5f, 0, 0), Vector3f(1.2f, 0.06f, 0.06f));
    InteractiveCloth& cloth = MakeCloth(true, {&box});
    EXPECT_NEAR(LowestY(cloth), 0.0f, 1e-5f);
    Run(cloth, 150);
    // Long enough to have swung down: the free edge lies about the cloth's length below the box.
    EXPECT_LT(LowestY(cloth), -0.8f);
    for (UInt32 i = 0; i <= 10; ++i)
        EXPECT_NEAR(cloth.GetSimulationVertices()[i].y, 0.0f, 1e-3f) << i;  // the held edge
    for (UInt32 i = 0; i < cloth.GetSimulationVertexCount(); ++i)
        EXPECT_LE(cloth.GetSimulationVertices()[i].y, 1e-3f);
}

// Values the components accept reach the kit as a valid description: an attachment tear factor of 0
// (1 for the kit), a collision response above 1, a tear factor just above 0.
TEST_F(ClothSimulation, EveryValueTheComponentAcceptsMakesAKitCloth)
{
    GameObject& gameObject = Make("Cloth");
    InteractiveCloth& cloth = Add<InteractiveCloth>(gameObject);
    cloth.SetAttachmentTearFactor(0.0f);
    cloth.SetCollisionResponse(2.0f);
    cloth.SetTearFactor(0.01f);
    cloth.SetPressure(5.0f);
    cloth.SetMesh(&Grid(3));
    EXPECT_FALSE(cloth.GetKitCloth().IsNull());
    PhysicsKit& kit = *GetPhysicsSDK();
    EXPECT_EQ(kit.GetClothValue(cloth.GetKitCloth(), KitClothValue::AttachmentTearFactor), 1.0f);
    EXPECT_EQ(kit.GetClothValue(cloth.GetKitCloth(), KitClothValue::CollisionResponseCoefficient), 2.0f);
    cloth.SetCollisionResponse(3.0f);
    EXPECT_EQ(kit.GetClothValue(cloth.GetKitCloth(), KitClothValue::CollisionResponseCoefficient), 3.0f);
}

TEST_F(ClothSimulation, AFallingSphereIsSlowedOnlyByAClothThatPushesBodies)
{
    float heights[2];
    for (int response = 0; response < 2; ++response)
    {
        BoxCollider& left = StaticBox(Vector3f(0.5f, 0, 0), Vector3f(1.2f, 0.06f, 0.06f));
        BoxCollider& right = StaticBox(Vector3f(0.5f, 0, -1.0f), Vector3f(1.2f, 0.06f, 0.06f));
        InteractiveCloth& cloth = MakeCloth(true, {&left, &right}, ClothMeshOptions(), 0.0f, float(response));
        GameObject& ball = Make("Ball", nullptr, Vector3f(0.5f, 0.4f, -0.5f));
        Add<SphereCollider>(ball).SetRadius(0.15f);
        Rigidbody& body = Add<Rigidbody>(ball);
        body.SetMass(0.2f);
        Run(cloth, 40);
        heights[response] = TransformOf(ball).GetPosition().y;
        // Each round builds its own scene objects.
        for (SInt32 id : m_Made)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id)); gameObject && gameObject->IsActive())
                gameObject->Deactivate(3);
    }
    // Bullet's step adds the velocity before it moves: after n steps the fall is g dt^2 n (n + 1) / 2.
    const float freeFall = 0.4f - 9.81f * 0.02f * 0.02f * 40.0f * 41.0f / 2.0f;
    EXPECT_NEAR(heights[0], freeFall, 0.05f);
    EXPECT_GT(heights[1], freeFall + 1.0f);
}

TEST_F(ClothSimulation, AHeavyBodyTearsATearableClothAndNoDrawnTriangleSpansTheTear)
{
    for (bool split : {false, true})
    {
        ClothMeshOptions options;
        options.separateQuads = split;
        options.colours = true;
        options.tangents = true;
        BoxCollider& top = StaticBox(Vector3f(0.5f, 0, 0), Vector3f(1.2f, 0.06f, 0.06f));
        GameObject& weight = Make("Weight", nullptr, Vector3f(0.5f, -1.0f, 0));
        BoxCollider& weightBox = Add<BoxCollider>(weight);
        weightBox.SetSize(Vector3f(1.2f, 0.06f, 0.06f));
        Add<Rigidbody>(weight).SetMass(100.0f);
        InteractiveCloth& cloth = MakeCloth(false, {&top, &weightBox}, options, 0.3f);
        const UInt32 unique = cloth.GetSimulationVertexCount();
        const UInt32 renderBefore = cloth.GetRenderVertexCount();
        Run(cloth, 100);
        EXPECT_TRUE(cloth.GetIsTeared()) << split;
        ASSERT_GT(cloth.GetSimulationVertexCount(), unique) << split;
        EXPECT_EQ(cloth.GetRenderVertexCount() - renderBefore, cloth.GetSimulationVertexCount() - unique);
        if (!split)
            for (UInt32 v = unique; v < cloth.GetSimulationVertexCount(); ++v)
            {
                const UInt16 parent = cloth.GetParentIndices()[v];
                ASSERT_LT(parent, unique);
                EXPECT_EQ(cloth.GetUV()[v], cloth.GetUV()[parent]);
                EXPECT_EQ(cloth.GetColors()[v], cloth.GetColors()[parent]);
                EXPECT_EQ(cloth.GetTangents()[v], cloth.GetTangents()[parent]);
            }
        // The weight fell away with the lower part: a triangle across the tear would be metres long.
        EXPECT_LT(TransformOf(weight).GetPosition().y, -2.0f) << split;
        const std::vector<UInt16>& indices = cloth.GetCurrentIndices();
        const std::vector<Vector3f>& vertices = cloth.GetCurrentVertices();
        float longest = 0.0f;
        for (UInt32 k = 0; k + 2 < cloth.GetIndexCursor(); k += 3)
            for (int e = 0; e < 3; ++e)
                longest = std::max(longest, Magnitude(vertices[indices[k + e]] - vertices[indices[k + (e + 1) % 3]]));
        EXPECT_LT(longest, 0.5f) << split;
        for (SInt32 id : m_Made)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id)); gameObject && gameObject->IsActive())
                gameObject->Deactivate(3);
    }
}
} // namespace

#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Threads/JobScheduler.h"

namespace
{
// Skinned cloths over Bullet, stepped by the cloth jobs on worker threads (also run under the
// thread checker): each vertex stays within its distance of the skinned target while the root moves.
class SkinnedClothSimulation : public ClothFixture
{
protected:
    void SetUp() override
    {
        EnsurePhysicsClasses(TestKit::Bullet);
        CreateJobScheduler(4);
        SetClothProcessorCount(2);
        ClothFixture::SetUp();
        m_Manager->RecreateSceneIfEmpty();
    }
    void TearDown() override
    {
        ClothFixture::TearDown();
        SetClothProcessorCount(0);
        DestroyJobScheduler();
    }
};

TEST_F(SkinnedClothSimulation, ASkinnedCharactersClothStaysWithinItsMaxDistances)
{
    ClothMeshOptions options;
    options.uv = false;
    struct Character
    {
        GameObject* gameObject;
        SkinnedMeshRenderer* renderer;
        SkinnedCloth* cloth;
        Mesh* mesh;
    };
    std::vector<Character> characters;
    for (int i = 0; i < 4; ++i)
    {
        GameObject& gameObject = Make("Character", nullptr, Vector3f(float(i) * 3.0f, 0, 0));
        SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(gameObject);
        Mesh& mesh = Grid(6 + i, options);
        renderer.SetMesh(&mesh);
        renderer.BecameVisible();
        SkinnedCloth& cloth = Add<SkinnedCloth>(gameObject);
        ASSERT_FALSE(cloth.GetKitCloth().IsNull());
        characters.push_back({&gameObject, &renderer, &cloth, &mesh});
    }
    TestClock::deltaTime = 0.02f;
    float largest = 0.0f;
    for (int frame = 0; frame < 40; ++frame)
    {
        for (size_t i = 0; i < characters.size(); ++i)
        {
            // The characters walk along x: their motion drags the cloth.
            TransformOf(*characters[i].gameObject).SetPosition(Vector3f(float(i) * 3.0f + 0.05f * float(frame), 0, 0));
            characters[i].cloth->LateUpdate();
        }
        m_Manager->UpdateCloth();
        for (const Character& c : characters)
        {
            const std::vector<UInt8>& skinned = c.renderer->GetSkinnedVertices();
            const UInt32 count = c.mesh->GetVertexCount();
            ASSERT_FALSE(skinned.empty());
            const size_t stride = skinned.size() / count;
            std::vector<Vector3f> rest(count);
            c.mesh->GetVertices(rest.data());
            for (UInt32 v = 0; v < count; ++v)
            {
                Vector3f p;
                std::memcpy(&p, skinned.data() + v * stride, sizeof(p));
                const float distance = Magnitude(p - rest[v]);
                EXPECT_LE(distance, 0.05f + 1e-4f) << frame << " " << v;
                largest = std::max(largest, distance);
            }
        }
    }
    // The cloth did move: gravity and the walk push the vertices out to their limits.
    EXPECT_GT(largest, 0.03f);
}
} // namespace
