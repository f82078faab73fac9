// Mesh filters and mesh renderers: how the renderer follows its filter and its mesh, the scaled
// copy under non-uniform scale, and how runs of draws are batched (batching calls and buffer draws
// recorded over the real OpenGL ES 2.0 device).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Filters/MeshSupport.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/GfxDevice/RawGlslProgram.h"
#include "Tests/GfxDevice/RecordingVBO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// The real device with recording vertex buffers; the batching calls are recorded, not drawn.
class RecordingBatchDevice : public GfxDeviceGLES20
{
public:
    VBO* CreateVBO() override
    {
        RecordingVBO* vbo = new RecordingVBO();
        RegisterVBO(vbo);
        buffers.push_back(vbo);
        return vbo;
    }
    void DeleteVBO(VBO* vbo) override
    {
        if (vbo == nullptr)
            return;
        UnregisterVBO(vbo);
        buffers.erase(std::remove(buffers.begin(), buffers.end(), vbo), buffers.end());
        delete vbo;
    }
    void BeginStaticBatching(const ChannelAssigns&, GfxPrimitiveType) override { log.push_back("static"); }
    int StaticBatchMesh(UInt32, UInt32, const IndexUploadData&, UInt32, UInt32 indexCount) override
    {
        log.push_back("+" + std::to_string(indexCount));
        return 0;
    }
    void EndStaticBatching(VBO&, const Matrix4x4f&, int transformType, UInt32) override
    {
        log.push_back("end static type " + std::to_string(transformType));
    }
    void BeginDynamicBatching(const ChannelAssigns&, UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, GfxPrimitiveType) override
    {
        log.push_back("dynamic " + std::to_string(maxVertices) + "/" + std::to_string(maxIndices));
        batchChannels = channelMask;
    }
    int DynamicBatchMesh(const Matrix4x4f&, const VertexUploadData&, UInt32, UInt32 vertexCount, const IndexUploadData&, UInt32,
                         UInt32) override
    {
        log.push_back("+" + std::to_string(vertexCount));
        return 0;
    }
    void EndDynamicBatching(int transformType) override { log.push_back("end dynamic type " + std::to_string(transformType)); }

    // The batching calls, then one "draw" per buffer draw.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> all = log;
        for (RecordingVBO* vbo : buffers)
            for (int i = 0; i < vbo->Count("DrawIndexed"); ++i)
                all.push_back("draw");
        return all;
    }

    std::vector<RecordingVBO*> buffers;
    std::vector<std::string> log;
    UInt32 batchChannels = 0; // the last dynamic batch's layout
};

class MeshRendererTest : public GLES20DrawTest
{
protected:
    void SetUp() override
    {
        GLES20DrawTest::SetUp();
        if (IsSkipped())
            return;
        meshtest::StartObjectModel([] {
            RegisterMeshRendererClasses();
            RegisterClass_BuildSettings();
        });
        settings = static_cast<BuildSettings*>(Object::CreateByClassID(ClassID(BuildSettings)));
        settings->Reset();
        SetManagerSlot(ManagerContext::kBuildSettings, settings);
        realDevice = &GetGfxDevice();
        recorder = new RecordingBatchDevice();
        SetGfxDevice(recorder);
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    }
    void TearDown() override
    {
        if (recorder == nullptr)
        {
            GLES20DrawTest::TearDown();
            return;
        }
        for (GameObject* gameObject : gameObjects)
            DestroyGameObjectHierarchy(*gameObject);
        for (Object* mesh : meshes)
            DestroySingleObject(mesh);
        SetManagerSlot(ManagerContext::kBuildSettings, nullptr);
        DestroySingleObject(settings);
        SetGfxDevice(realDevice);
        delete recorder;
        GLES20DrawTest::TearDown();
    }

    // A mesh of `vertices` vertices (at least 3) with positions and normals, one triangle list.
    Mesh& MakeMesh(UInt32 vertices, bool withNormals = true)
    {
        Mesh& mesh = *meshtest::NewMesh("Shape");
        meshes.push_back(&mesh);
        std::vector<Vector3f> positions(vertices), normals(vertices, Vector3f(1, 0, 0));
        for (UInt32 i = 0; i < vertices; ++i)
            positions[i] = Vector3f(float(i % 7), float(i / 7), 0.0f);
        mesh.SetVertices(positions.data(), vertices);
        if (withNormals)
            mesh.SetNormals(normals.data(), vertices);
        std::vector<UInt32> triangles;
        for (UInt32 i = 0; i + 2 < vertices; i += 3)
            triangles.insert(triangles.end(), {i, i + 1, i + 2});
        // Every vertex used, so that the sub-mesh spans them all.
        if (vertices % 3 != 0)
            triangles.insert(triangles.end(), {vertices - 3, vertices - 2, vertices - 1});
        EXPECT_TRUE(mesh.SetIndices(triangles.data(), UInt32(triangles.size()), 0, kPrimitiveTriangles));
        return mesh;
    }
    MeshRenderer& MakeRenderer(Mesh* mesh, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject* gameObject = CreateGameObject("Shown", {"Transform", "MeshFilter", "MeshRenderer"});
        gameObjects.push_back(gameObject);
        gameObject->QueryComponent<Transform>()->SetLocalScale(scale);
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(mesh));
        return *gameObject->QueryComponent<MeshRenderer>();
    }
    BatchInstanceData Entry(MeshRenderer& renderer, int xformType = 0, int subset = 0)
    {
        BatchInstanceData entry;
        entry.renderer = &renderer;
        entry.xformType = xformType;
        entry.subsetIndex = subset;
        return entry;
    }
    std::vector<std::string> Draw(const std::vector<BatchInstanceData>& entries)
    {
        recorder->log.clear();
        for (RecordingVBO* vbo : recorder->buffers)
            vbo->Clear();
        MeshRenderer::RenderMultiple(entries.data(), entries.size(), channels);
        return recorder->Log();
    }

    BuildSettings* settings = nullptr;
    GfxDevice* realDevice = nullptr;
    RecordingBatchDevice* recorder = nullptr;
    ChannelAssigns channels;
    std::vector<GameObject*> gameObjects;
    std::vector<Object*> meshes;
};
} // namespace

TEST_F(MeshRendererTest, TheRendererFollowsItsFilterAndItsMesh)
{
    Mesh& mesh = MakeMesh(6);
    // A renderer added after the filter shows the filter's mesh without any call.
    GameObject* gameObject = CreateGameObject("Late", {"Transform", "MeshFilter"});
    gameObjects.push_back(gameObject);
    gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(&mesh));
    MeshRenderer& late = *static_cast<MeshRenderer*>(AddComponent(*gameObject, ClassID(MeshRenderer)));
    EXPECT_EQ(late.GetCachedMesh(), &mesh);
    AABB world;
    late.GetWorldAABB(world);
    EXPECT_EQ(world.GetExtent(), mesh.GetBounds().GetExtent());

    // Another mesh through the filter; then the mesh goes away: nothing is drawn, no batch key.
    Mesh& other = MakeMesh(9);
    gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(&other));
    EXPECT_EQ(late.GetCachedMesh(), &other);
    late.SetSubsetIndex(0, 0);
    EXPECT_EQ(late.GetStaticBatchIndex(), other.GetInstanceID());
    meshes.erase(std::find(meshes.begin(), meshes.end(), &other));
    DestroySingleObject(&other);
    EXPECT_EQ(late.GetCachedMesh(), nullptr);
    EXPECT_EQ(late.GetStaticBatchIndex(), 0);
    EXPECT_EQ(late.GetMeshUsedForRendering(), nullptr);
    EXPECT_TRUE(Draw({Entry(late)}).empty());
}

TEST_F(MeshRendererTest, NonUniformScaleDrawsARenormalisedScaledCopy)
{
    Mesh& mesh = MakeMesh(3);
    const Vector3f tilted[3] = {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}};
    mesh.SetNormals(tilted, 3);
    MeshRenderer& renderer = MakeRenderer(&mesh, Vector3f(1, 2, 1));
    Mesh* used = renderer.GetMeshUsedForRendering();
    ASSERT_NE(used, &mesh);
    ASSERT_EQ(used, renderer.GetScaledMesh());
    EXPECT_EQ(used->GetHideFlags(), 13);
    Vector3f normals[3];
    ASSERT_TRUE(used->GetNormals(normals));
    // The normal goes through the inverse transpose of the residual scale and is renormalised.
    const float length = std::sqrt(1.0f + 0.25f);
    EXPECT_NEAR(normals[0].x, 1.0f / length, 1e-5f);
    EXPECT_NEAR(normals[0].y, 0.5f / length, 1e-5f);
    // The same scale keeps the copy; a uniform scale drops it and draws the mesh itself.
    EXPECT_EQ(renderer.GetMeshUsedForRendering(), used);
    renderer.GetGameObject()->QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(renderer.GetMeshUsedForRendering(), &mesh);
    EXPECT_EQ(renderer.GetScaledMesh(), nullptr);
}

TEST_F(MeshRendererTest, RunsBatchDynamicallyStaticallyOrDrawSingly)
{
    Mesh& small = MakeMesh(200);
    Mesh& large = MakeMesh(301);
    MeshRenderer& a = MakeRenderer(&small);
    MeshRenderer& b = MakeRenderer(&small);
    MeshRenderer& c = MakeRenderer(&large);
    // Two 200-vertex meshes of position and normal (400 attributes each) make one dynamic batch,
    // drawn with the normals marked non-uniformly scaled.
    EXPECT_EQ(Draw({Entry(a, 1), Entry(b, 1)}),
              (std::vector<std::string>{"dynamic 400/402", "+200", "+200", "end dynamic type 2"}));
    // 301 vertices are too many: each draws alone.
    EXPECT_EQ(Draw({Entry(c), Entry(c)}), (std::vector<std::string>{"draw", "draw"}));
    // A pass reading five channels makes 1000 attributes of 200 vertices.
    ChannelAssigns five = channels;
    channels.Bind(kShaderChannelColor, kVertexCompColor);
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    channels.Bind(kShaderChannelTexCoord1, VertexComponent(kVertexCompTexCoord0 + 1));
    EXPECT_EQ(Draw({Entry(a), Entry(b)}), (std::vector<std::string>{"draw", "draw"}));
    channels = five;
    // After records of one sub-mesh, another mesh and another sub-mesh of the same mesh are
    // checked again: a 301-vertex mesh, and a second sub-mesh over 400 vertices, end the run.
    EXPECT_EQ(Draw({Entry(a), Entry(b), Entry(c), Entry(a)}),
              (std::vector<std::string>{"dynamic 400/402", "+200", "+200", "end dynamic type 0", "draw", "draw"}));
    Mesh& parts = MakeMesh(400);
    parts.SetSubMeshCount(2);
    std::vector<UInt32> firstPart, secondPart;
    for (UInt32 i = 0; i < 198; ++i)
        firstPart.push_back(i);
    for (UInt32 i = 0; i < 399; ++i)
        secondPart.push_back(i);
    ASSERT_TRUE(parts.SetIndices(firstPart.data(), UInt32(firstPart.size()), 0, kPrimitiveTriangles));
    ASSERT_TRUE(parts.SetIndices(secondPart.data(), UInt32(secondPart.size()), 1, kPrimitiveTriangles));
    MeshRenderer& d = MakeRenderer(&parts);
    MeshRenderer& e = MakeRenderer(&parts);
    EXPECT_EQ(Draw({Entry(d, 0, 0), Entry(e, 0, 0), Entry(d, 0, 1)}),
              (std::vector<std::string>{"dynamic 396/396", "+198", "+198", "end dynamic type 0", "draw"}));
    // Dynamic batching switched off in the build settings.
    settings->enableDynamicBatching = false;
    EXPECT_EQ(Draw({Entry(a), Entry(b)}), (std::vector<std::string>{"draw", "draw"}));
}

// A script's mesh without a channel the pass reads (here normals) draws alone, the channel left to
// the device's defaults: a batch copies the vertices into a layout of the channels they hold, and
// left such a mesh out of the batch, undrawn, with an error every frame.
TEST_F(MeshRendererTest, MeshesBatchOnlyWithMeshesHoldingTheSameChannels)
{
    Mesh& lit = MakeMesh(200);
    Mesh& bare = MakeMesh(200, false);
    MeshRenderer& a = MakeRenderer(&lit);
    MeshRenderer& b = MakeRenderer(&bare);
    MeshRenderer& c = MakeRenderer(&bare);
    EXPECT_EQ(Draw({Entry(a), Entry(b)}), (std::vector<std::string>{"draw", "draw"}));
    EXPECT_EQ(Draw({Entry(b), Entry(a)}), (std::vector<std::string>{"draw", "draw"}));
    EXPECT_EQ(Draw({Entry(b), Entry(c)}), (std::vector<std::string>{"dynamic 400/402", "+200", "+200", "end dynamic type 0"}));
    EXPECT_EQ(recorder->batchChannels, 1u << kShaderChannelVertex);
    EXPECT_EQ(Draw({Entry(a), Entry(a)}), (std::vector<std::string>{"dynamic 400/402", "+200", "+200", "end dynamic type 0"}));
    EXPECT_EQ(recorder->batchChannels, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
}

TEST_F(MeshRendererTest, RenderersOfOneCombinedMeshDrawAsOneStaticBatch)
{
    // A combined mesh of four parts; each renderer shows its own part.
    Mesh& combined = MakeMesh(12);
    combined.SetSubMeshCount(4);
    for (UInt32 part = 0; part < 4; ++part)
    {
        const UInt32 triangle[3] = {part * 3, part * 3 + 1, part * 3 + 2};
        ASSERT_TRUE(combined.SetIndices(triangle, 3, part, kPrimitiveTriangles));
    }
    std::vector<MeshRenderer*> parts;
    for (int part = 0; part < 4; ++part)
    {
        parts.push_back(&MakeRenderer(&combined));
        parts.back()->SetSubsetIndex(0, part);
    }
    EXPECT_EQ(parts[0]->GetStaticBatchIndex(), combined.GetInstanceID());
    // Three of one transform type make one batch; a fourth of another type starts a run of its own.
    EXPECT_EQ(Draw({Entry(*parts[0], 0, 0), Entry(*parts[1], 0, 1), Entry(*parts[2], 0, 2), Entry(*parts[3], 1, 3)}),
              (std::vector<std::string>{"static", "+3", "+3", "+3", "end static type 0", "draw"}));

    // The local box of a batched renderer is its parts' box (one part per material here).
    AABB box;
    parts[3]->GetWorldAABB(box);
    EXPECT_EQ(box.GetCenter(), combined.GetSubMesh(3).localAABB.GetCenter());
}

// Two triangles combined the way static batching combines them (the Internal pair: one shared,
// non-readable mesh with a sub-mesh per source) draw on the device in one indexed draw, each in
// its place.
TEST_F(MeshRendererTest, StaticallyCombinedRenderersDrawInOneCallOnTheDevice)
{
    SetGfxDevice(realDevice);
    RawGlslProgram program("attribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n",
                           "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_TRUE(program.IsLinked()) << program.GetLog();
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program, nullptr, nullptr, nullptr, nullptr};

    std::vector<Object*> made;
    auto triangle = [&](float x) {
        Mesh& mesh = *meshtest::NewMesh("Part");
        made.push_back(&mesh);
        const Vector3f positions[3] = {{x, -0.5f, 0}, {x + 0.5f, -0.5f, 0}, {x, 0.5f, 0}};
        mesh.SetVertices(positions, 3);
        const UInt32 indices[3] = {0, 1, 2};
        EXPECT_TRUE(mesh.SetIndices(indices, 3, 0, kPrimitiveTriangles));
        return &mesh;
    };
    std::vector<CombineInstance> instances(2);
    instances[0].mesh = triangle(-0.9f);
    instances[1].mesh = triangle(0.3f);
    instances[1].vertexOffset = 3;
    Mesh* combined = InternalCombineVertices(instances, "Combined Mesh (root: scene)");
    ASSERT_NE(combined, nullptr);
    made.push_back(combined);
    InternalCombineIndices(instances, *combined);
    ASSERT_EQ(combined->GetSubMeshCount(), 2u);

    std::vector<GameObject*> owners;
    std::vector<BatchInstanceData> entries;
    for (int part = 0; part < 2; ++part)
    {
        GameObject* owner = CreateGameObject("Batched", {"Transform", "MeshFilter", "MeshRenderer"});
        owners.push_back(owner);
        owner->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(combined));
        MeshRenderer& renderer = *owner->QueryComponent<MeshRenderer>();
        renderer.SetSubsetIndex(0, part);
        EXPECT_EQ(renderer.GetStaticBatchIndex(), combined->GetInstanceID());
        entries.push_back(Entry(renderer, 0, part));
    }

    BeginPlainFrame();
    GetGfxDevice().SetShaders(programs, nullptr);
    ChannelAssigns positions;
    positions.Bind(kShaderChannelVertex, kVertexCompVertex);
    hooks->Clear();
    hooks->StartRecording();
    MeshRenderer::RenderMultiple(entries.data(), entries.size(), positions);
    hooks->StopRecording();
    EXPECT_EQ(hooks->Count("glDrawElements"), 1) << hooks->Describe();
    EXPECT_EQ(ReadPixel(6, 24)[0], 255) << "the first part, about (-0.8, -0.2)";
    EXPECT_EQ(ReadPixel(44, 24)[0], 255) << "the second part, about (0.4, -0.2)";
    EXPECT_EQ(ReadPixel(32, 24)[0], 0) << "between them";
    GetGfxDevice().EndFrame();
    GetGfxDevice().SetShaders(nullptr, nullptr);

    for (GameObject* owner : owners)
        DestroyGameObjectHierarchy(*owner);
    for (Object* object : made)
        DestroySingleObject(object);
    SetGfxDevice(recorder);
}
