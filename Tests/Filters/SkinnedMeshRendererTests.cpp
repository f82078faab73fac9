// The skinned mesh renderer on the OpenGL ES 2.0 device (headless): preparation and its refusals,
// the per-frame pass on the job scheduler's workers, visibility, transform types and bounds, blend
// shape weights and baking.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Filters/MeshSupport.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/GfxDevice/RawGlslProgram.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

namespace
{
// The blend weight setting as the tests see it. The function installed in SetUp returns this
// variable, so a test changes the setting by assigning here, and SetUp puts 4 back so that no
// value is carried from one test into the next.
int gBlendWeights = 4;

// Builds meshes, bones and renderers on the headless device and takes them down again. What Make
// and Quad create is noted in made, so a test may leave early through a failed ASSERT and still be
// cleaned up by TearDown.
class SkinnedRenderers : public GLES20DeviceTest
{
protected:
    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        // The return leaves only this function. TearDown still runs for a skipped test, and then
        // finds made empty.
        if (IsSkipped())
            return;
        meshtest::StartObjectModel([] { RegisterClass_SkinnedMeshRenderer(); });
        SkinnedMeshRenderer::SetQualityBlendWeightsFunction([] { return gBlendWeights; });
        gBlendWeights = 4;
    }
    void TearDown() override
    {
        // Newest first: in these tests the mesh is made before the game objects that use it, so a
        // renderer is destroyed before its mesh. An ID that no longer resolves to an object is
        // passed over.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
            {
                // A game object takes its components and children with it, which is why renderers
                // and transforms are not recorded on their own. A mesh stands alone and is
                // destroyed singly.
                if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
                    DestroyGameObjectHierarchy(*gameObject);
                else
                    DestroySingleObject(object);
            }
        // The scene goes after the renderers that may be registered in it and before the device is
        // torn down.
        DestroyRendererScene();
        GLES20DeviceTest::TearDown();
    }
    // Creates an active game object with a Transform. The Transform has to be added before the
    // position is set, because TransformOf dereferences the component without a check.
    GameObject& Make(const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, ClassID(Transform));
        TransformOf(*gameObject).SetPosition(position);
        gameObject->Activate();
        made.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    static Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.GetTransformComponent()); }
    // A unit quad in z = 0 whose lower vertices follow bone 0 and upper ones bone 1.
    Mesh& Quad(bool skinned = true)
    {
        // The expected values in the tests rest on this vertex order: (0, 0, 0), (1, 0, 0), (1, 1,
        // 0), (0, 1, 0).
        Mesh* mesh = meshtest::NewMesh("Quad");
        made.push_back(mesh->GetInstanceID());
        meshtest::MakeQuad(*mesh);
        const Vector3f normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        mesh->SetNormals(normals, 4);
        if (skinned)
        {
            BoneInfluence weights[4];
            for (int v = 0; v < 4; ++v)
            {
                // One influence of full weight per vertex, so a vertex follows exactly one bone
                // and the expected positions need no blending.
                weights[v].weight[0] = 1.0f;
                weights[v].boneIndex[0] = v < 2 ? 0 : 1;
            }
            EXPECT_TRUE(mesh->SetBoneWeights(weights, 4));
            // With identity bind poses a bone's own matrix is what moves its vertices: a bone at
            // (0, 1, 0) takes (1, 1, 0) to (1, 2, 0).
            const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
            mesh->SetBindposes(poses, 2);
        }
        mesh->CompleteLoad(4);
        return *mesh;
    }
    // A renderer over the mesh with two bones at the origin and one unit up.
    SkinnedMeshRenderer& Renderer(Mesh& mesh, Transform** upper = nullptr)
    {
        GameObject& owner = Make("Skinned");
        GameObject& lower = Make("Lower");
        GameObject& top = Make("Upper");
        SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(AddComponent(owner, ClassID(SkinnedMeshRenderer)));
        // The order fixes the indices the quad's weights refer to: lower is bone 0, top is bone 1.
        // Both start at the origin, so the pose leaves the quad unchanged until a test moves the
        // upper one through the returned transform.
        renderer.SetBones({&TransformOf(lower), &TransformOf(top)});
        renderer.SetMesh(&mesh);
        if (upper != nullptr)
            *upper = &TransformOf(top);
        return renderer;
    }
    // Bakes the current pose into a temporary mesh and returns its positions. The temporary is
    // destroyed here and so is not entered in made; the vector is sized from the baked mesh, which
    // lets a caller check the vertex count too.
    static std::vector<Vector3f> Baked(SkinnedMeshRenderer& renderer)
    {
        Mesh* target = meshtest::NewMesh("Baked");
        renderer.BakeMesh(*target);
        std::vector<Vector3f> positions(target->GetVertexCount());
        EXPECT_TRUE(target->GetVertices(positions.data()));
        DestroySingleObject(target);
        return positions;
    }
    // Instance IDs in order of creation. IDs rather than pointers, so that TearDown can ask
    // whether an object still exists before touching it.
    std::vector<SInt32> made;
};
} // namespace

TEST_F(SkinnedRenderers, BakingWritesThePosedVerticesAndAMissingBoneIsTheIdentity)
{
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = Renderer(Quad(), &upper);
    // Vertices 2 and 3 follow this bone, so vertex 2 goes from (1, 1, 0) to (1, 2, 0) while vertex
    // 0, on the lower bone, stays at the origin.
    upper->SetPosition(Vector3f(0, 1, 0));
    std::vector<Vector3f> positions = Baked(renderer);
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(positions[0], Vector3f(0, 0, 0));
    EXPECT_EQ(positions[2], Vector3f(1, 2, 0));

    std::vector<PPtr<Transform>> bones = renderer.GetBones();
    // The upper transform itself still stands at y = 1; only the renderer's reference is emptied.
    // Vertex 2 falling back to (1, 1, 0) therefore shows that the identity took the bone's place.
    bones[1] = PPtr<Transform>();
    renderer.SetBones(bones);
    positions = Baked(renderer);
    EXPECT_EQ(positions[2], Vector3f(1, 1, 0)) << "the identity for the missing bone";
}

TEST_F(SkinnedRenderers, PreparationRefusesInfluencesThePosesCannotServe)
{
    Mesh& mesh = Quad();
    SkinnedMeshRenderer& renderer = Renderer(mesh);
    BoneInfluence weights[4];
    // With two bones the valid indices are 0 and 1. SetBoneWeights accepts the index 2, so the
    // range is enforced when the skin is prepared, not when the weights are stored.
    for (BoneInfluence& w : weights)
    {
        w.weight[0] = 1.0f;
        w.boneIndex[0] = 2; // equal to the bone count
    }
    ASSERT_TRUE(mesh.SetBoneWeights(weights, 4));
    LogRecorder log;
    SkinMeshInfo info;
    EXPECT_FALSE(renderer.PrepareSkin(info, 0, 0));
    // The other three vertices get a valid index, so the refusal can come from the negative one
    // alone. It sits on the last vertex, which means a check that stopped early would miss it.
    weights[3].boneIndex[0] = -1;
    weights[0].boneIndex[0] = weights[1].boneIndex[0] = weights[2].boneIndex[0] = 0;
    ASSERT_TRUE(mesh.SetBoneWeights(weights, 4));
    EXPECT_FALSE(renderer.PrepareSkin(info, 0, 0)) << "a negative index";
    // One message for each of the two refused preparations.
    EXPECT_EQ(log.Count("Number of bind poses doesn't match number of bones in skinned mesh."), 2);

    SkinnedMeshRenderer& plain = Renderer(Quad(false));
    // Neither weights, blend shapes nor bones remain, which leaves the renderer nothing to skin
    // with.
    plain.SetBones({});
    // Emptied so that the next comparison can demand the exact list of messages and not just the
    // presence of one.
    log.Clear();
    ChannelAssigns channels;
    plain.Render(0, channels);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"SkinnedMeshRenderer requires a mesh with skinning or blendshape information."});
    // The mesh has no blend shapes, so the weight array has size 0 and even index 0 lies outside
    // it.
    plain.SetBlendShapeWeight(0, 1.0f);
    EXPECT_EQ(log.Messages().back(), "Array index (0) is out of bounds (size=0)");
}

TEST_F(SkinnedRenderers, QualityZeroFollowsTheSettingsAndOneBoneLeavesTheNonUniformBitOut)
{
    SkinnedMeshRenderer& renderer = Renderer(Quad());
    // Quality 0 takes the number from the settings, as the first three rows show with 1, 2 and 4.
    // A quality above 0 wins over the settings in both directions: 1 under a setting of 4 gives 1,
    // and 4 under a setting of 1 gives 4.
    const struct
    {
        int quality, settings, bones;
    } cases[] = {{0, 1, 1}, {0, 2, 2}, {0, 4, 4}, {1, 4, 1}, {4, 1, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.quality << " " << c.settings);
        gBlendWeights = c.settings;
        renderer.SetQuality(c.quality);
        EXPECT_EQ(renderer.GetBonesPerVertex(), c.bones);
        // Run after the quality is set and before the type is read, so that the type belongs to
        // this case. The bit is expected for two and four bones and absent for one.
        renderer.UpdateTransformInfo();
        EXPECT_EQ((renderer.GetTransformType() & kNonUniformScaleTransform) != 0, c.bones != 1);
    }
}

TEST_F(SkinnedRenderers, OnlySeenRenderersAreSkinnedAndTheFirstDrawSkinsAtOnce)
{
    SkinnedMeshRenderer& renderer = Renderer(Quad());
    renderer.CompleteLoad(0);
    // The renderer is loaded but has not been reported visible, so this pass must go by without
    // giving it a vertex buffer.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true);
    EXPECT_FALSE(renderer.IsInActiveSkinList());
    EXPECT_EQ(renderer.GetSkinVBO(), nullptr) << "never prepared";

    renderer.BecameVisible();
    EXPECT_TRUE(renderer.IsInActiveSkinList());
    ChannelAssigns channels;
    // No update pass runs between becoming visible and this draw, so the buffer found afterwards
    // can only have come from Render itself.
    renderer.Render(0, channels);
    EXPECT_NE(renderer.GetSkinVBO(), nullptr) << "skinned before its first draw";
    renderer.BecameInvisible();
    EXPECT_FALSE(renderer.IsInActiveSkinList());
}

TEST_F(SkinnedRenderers, SeveralRenderersSkinOnTheWorkers)
{
    CreateJobScheduler(4);
    std::vector<SkinnedMeshRenderer*> renderers;
    // Each renderer gets a mesh, bones and an owner of its own, and is made visible because the
    // pass leaves out those that are not in the active list.
    for (int i = 0; i < 5; ++i)
    {
        SkinnedMeshRenderer& renderer = Renderer(Quad());
        renderer.CompleteLoad(0);
        renderer.BecameVisible();
        renderers.push_back(&renderer);
    }
    // Several passes, so that the later ones work on renderers that have been through the pass
    // before.
    for (int frame = 0; frame < 3; ++frame)
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true);
    for (SkinnedMeshRenderer* renderer : renderers)
        EXPECT_NE(renderer->GetSkinVBO(), nullptr);
    // The checks above are EXPECTs, so a failing one still reaches this call and the scheduler
    // does not outlive the test. TearDown then destroys the renderers with the scheduler gone.
    DestroyJobScheduler();
}

TEST_F(SkinnedRenderers, BoundsFollowTheBonesOrTheStoredBox)
{
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = Renderer(Quad(), &upper);
    // The bone at y = 3 plus the upper vertices' own y = 1 gives the expected top of 4.
    upper->SetPosition(Vector3f(0, 3, 0));
    renderer.SetUpdateWhenOffscreen(true);
    AABB world;
    renderer.GetWorldAABB(world);
    EXPECT_NEAR(world.GetMax().y, 4.0f, 1e-5f) << "the upper vertices one unit above their bone";

    renderer.SetUpdateWhenOffscreen(false);
    // The second argument is the extent, measured from the centre, so this box reaches from -2 to
    // 2 on each axis and the same extent is read back.
    renderer.SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)));
    EXPECT_EQ(renderer.GetLocalBounds().GetExtent(), Vector3f(2, 2, 2));
}

// A mesh with blend shapes and no bones: its vertices are copied as they stand, and the shapes'
// bounds deltas, times their weights, widen the bounds (under a scaled root, from the mesh's own).
TEST_F(SkinnedRenderers, BlendShapesWithoutBonesCopyTheVerticesAndWidenTheBounds)
{
    Mesh& mesh = Quad(false);
    MeshBlendShape shape;
    shape.name = "Bulge";
    shape.vertexCount = 1;
    // No minimum delta is set, so the shape widens the box towards positive z and leaves the lower
    // side at 0.
    shape.aabbMaxDelta = Vector3f(0, 0, 1);
    MeshBlendShapeVertex moved;
    moved.vertex = Vector3f(0, 0, 1);
    moved.index = 2;
    {
        LogRecorder log;
        MeshBlendShapeVertex outside = moved;
        outside.index = 4;
        EXPECT_FALSE(mesh.SetBlendShapes({shape}, {outside})) << "vertex 4 of 4";
        EXPECT_FALSE(mesh.SetBlendShapes({shape}, {})) << "the shape runs past its vertices";
        EXPECT_EQ(log.Messages().size(), 2u);
        // A refused call stores nothing: the mesh still has no shapes after both attempts.
        EXPECT_TRUE(mesh.GetBlendShapes().empty());
    }
    ASSERT_TRUE(mesh.SetBlendShapes({shape}, {moved}));

    GameObject& owner = Make("Shaped");
    // The scale shows in the world bounds below but not in the baked positions, which are compared
    // with the mesh's own.
    TransformOf(owner).SetLocalScale(Vector3f(2, 2, 2));
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(AddComponent(owner, ClassID(SkinnedMeshRenderer)));
    renderer.SetMesh(&mesh);
    renderer.CompleteLoad(0);
    {
        LogRecorder log;
        renderer.SetBlendShapeWeight(0, 0.5f);
        EXPECT_TRUE(log.Messages().empty()) << "the weights follow the mesh's shape count";
    }

    const std::vector<Vector3f> positions = Baked(renderer);
    std::vector<Vector3f> source(mesh.GetVertexCount());
    ASSERT_TRUE(mesh.GetVertices(source.data()));
    // Exact equality: neither the weight of 0.5 nor the owner's scale of 2 appears in the baked
    // positions.
    EXPECT_EQ(positions, source);

    AABB world;
    renderer.GetWorldAABB(world);
    // Depth 1 x weight 0.5 x scale 2 = 1. In x no shape contributes, so the quad's width of 1 is
    // merely doubled to 2.
    EXPECT_NEAR(world.GetMax().z, 1.0f, 1e-5f) << "half the shape's depth, scaled by 2";
    EXPECT_NEAR(world.GetMax().x, 2.0f, 1e-5f);
    EXPECT_NEAR(world.GetMin().z, 0.0f, 1e-5f);
}

// A skinned stream that holds another channel (colours beside the positions, as a file may lay it
// out) is reported, and skinned by the strided kernels: the positions still follow the bones.
TEST_F(SkinnedRenderers, AStreamWithOtherChannelsIsReportedAndStillSkinned)
{
    Transform* upper = nullptr;
    Mesh& mesh = Quad();
    const ColorRGBA32 white[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    // The colours go in before the vertices are laid out again, so that GetAvailableChannels
    // includes them in the mask passed below.
    mesh.SetColors32(white, 4);
    const VertexStreamsLayout mixed = {{(1u << kShaderChannelVertex) | (1u << kShaderChannelColor), 0, 0, 0}};
    mesh.ResizeVertices(4, mesh.GetAvailableChannels(), mixed, GetVertexFormatTable(0));
    // Makes sure the colours really share stream 0 with the positions. Otherwise the rest of the
    // test would run on an ordinary stream and prove nothing about mixed ones.
    ASSERT_EQ(mesh.GetVertexData().GetStream(0).channelMask & (1u << kShaderChannelColor), 1u << kShaderChannelColor);
    SkinnedMeshRenderer& renderer = Renderer(mesh, &upper);
    upper->SetPosition(Vector3f(0, 1, 0));
    LogRecorder log;
    const std::vector<Vector3f> positions = Baked(renderer);
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(positions[1], Vector3f(1, 0, 0));
    EXPECT_EQ(positions[2], Vector3f(1, 2, 0));
    EXPECT_EQ(positions[3], Vector3f(0, 2, 0));
    ASSERT_EQ(log.Messages().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the message may go on with details.
    EXPECT_EQ(log.Messages()[0].rfind("Skinned mesh stream should contain only positions, normals and tangents.", 0), 0u) << log.Messages()[0];
}

// On the device: the quad's upper edge follows its bone turned a quarter about z (positions are
// clip coordinates here), so the drawn shape leaves the upper right and reaches the upper left.
TEST_F(SkinnedRenderers, TheDrawnMeshFollowsARotatedBone)
{
    RawGlslProgram program("attribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n",
                           "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_TRUE(program.IsLinked()) << program.GetLog();
    GfxDeviceGLES20& device = Device();
    // The one linked program holds both the vertex and the fragment stage, so a single slot is
    // filled.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program, nullptr, nullptr, nullptr, nullptr};
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = Renderer(Quad(), &upper);
    renderer.CompleteLoad(0);
    renderer.BecameVisible();
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    // One whole frame. The skinning pass comes before the frame's drawing, so Render draws the
    // pose the bones have at this moment.
    auto draw = [&] {
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true);
        BeginPlainFrameOn(device);
        device.SetShaders(programs, nullptr);
        renderer.Render(0, channels);
        device.EndFrame();
    };
    draw();
    EXPECT_EQ(ReadPixel(48, 48)[0], 255) << "the unbent quad covers (0.5, 0.5)";
    EXPECT_EQ(ReadPixel(8, 44)[0], 0);

    // The quarter turn takes (1, 1) to (-1, 1) and (0, 1) to (-1, 0). The slanted edge then runs
    // from (1, 0) to (-1, 1) along x + 2y = 1: (0.5, 0.5) gives 1.5 and lies outside, (-0.75, 0.4)
    // gives 0.05 and lies inside.
    upper->SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 3.14159265f * 0.5f));
    draw();
    EXPECT_EQ(ReadPixel(48, 48)[0], 0) << "the upper right is left";
    EXPECT_EQ(ReadPixel(8, 44)[0], 255) << "(-0.75, 0.4) is reached";
    EXPECT_EQ(ReadPixel(40, 4)[0], 0) << "nothing below the lower edge";
    // The program is a local of this test, so the device has to let go of it before it is
    // destroyed.
    device.SetShaders(nullptr, nullptr);
}
