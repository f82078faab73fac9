// Particle drawing: the renderer component (serialized form, checks, mesh cache, bounds), chunks and
// batches through a capturing dynamic buffer, sorting and merged children, billboard and mesh
// geometry, the render-time modules, and fast-forward, prewarm and culling.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using objectmodeltest::DestroyGameObject;
using objectmodeltest::MakeGameObject;
using objectmodeltest::TransformOf;

namespace
{
// Dynamic chunks are kept (vertices and indices of every draw), not drawn.
class CapturedChunks : public DynamicVBO
{
public:
    // One recorded draw, with its own copy of the bytes, because the working buffers below are
    // refilled by the next AcquireChunk. The stride is kept as well, since billboard and mesh
    // tests may ask for different channel sets.
    struct Draw
    {
        std::vector<UInt8> vertices;
        std::vector<UInt16> indices;
        UInt32 vertexCount;
        UInt32 stride;
    };
    // Lends the member buffers instead of device memory. The expected order is AcquireChunk,
    // ReleaseChunk, DrawChunk: the release fixes how much of the buffer was used, and the draw
    // copies just that part. On refusal it returns false and leaves both output pointers
    // untouched.
    bool AcquireChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, DynamicChunkMode, void** outVertices,
                      void** outIndices) override
    {
        // Recorded before the refusal check, so `acquired` counts attempts, refused ones included.
        // That lets a test tell "asked and was refused" from "never asked".
        acquired.push_back(channelMask);
        if (refuse)
            return false;
        UInt32 stride = 0;
        // Bytes per channel, indexed by bit number in the mask. Mask 0x2F has bits 0, 1, 2, 3 and
        // 5 set, which gives 12 + 12 + 4 + 8 + 16 = 52 bytes per vertex.
        const UInt32 sizes[] = {12, 12, 4, 8, 8, 16};
        for (int channel = 0; channel < 6; ++channel)
            stride += (channelMask & (1u << channel)) ? sizes[channel] : 0;
        chunkStride = stride;
        // The whole chunk is refilled with 0xEE, so a field the renderer forgets to write shows up
        // as junk and not as a plausible zero or a leftover of the previous chunk. The assignment
        // may also move the storage, which ends the use of pointers lent earlier.
        vertices.assign(size_t(maxVertices) * stride, 0xEE);
        indices.assign(maxIndices, 0);
        *outVertices = vertices.data();
        *outIndices = indices.data();
        lendedChunk = true;
        return true;
    }
    void ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices) override
    {
        // The counts actually written can be lower than the maximum asked for in AcquireChunk.
        // DrawChunk relies on them to cut off the unused tail.
        lastChunkVertices = actualVertices;
        lastChunkIndices = actualIndices;
        lendedChunk = false;
    }
    // Copies the used front part of both buffers into a new Draw. The channel assignment is
    // ignored, as nothing reaches the GPU. The released counts must not exceed what was acquired,
    // or the ranges would run past the buffers.
    void DrawChunk(const ChannelAssigns&) override
    {
        Draw draw;
        draw.vertices.assign(vertices.begin(), vertices.begin() + std::ptrdiff_t(lastChunkVertices * chunkStride));
        draw.indices.assign(indices.begin(), indices.begin() + std::ptrdiff_t(lastChunkIndices));
        draw.vertexCount = lastChunkVertices;
        draw.stride = chunkStride;
        draws.push_back(draw);
    }
    // Steps in units of ParticleVertex, not of the recorded stride, so it fits draws whose channel
    // layout is exactly that struct. The reference points into `draws` and dies when that vector
    // is cleared or grows.
    const ParticleVertex& Vertex(size_t draw, size_t vertex) const
    {
        return reinterpret_cast<const ParticleVertex*>(draws[draw].vertices.data())[vertex];
    }

    // Working storage of the chunk lent last; finished draws live in `draws`.
    std::vector<UInt8> vertices;
    std::vector<UInt16> indices;
    std::vector<Draw> draws;
    std::vector<UInt32> acquired;
    // Set by a test to make AcquireChunk fail, which exercises the renderer's path without a
    // chunk.
    bool refuse = false;
};

// A GLES20 device that hands out the capturing buffer and notes two calls on the way through. The
// overrides forward to the base class, so GetViewMatrix still answers with what was set and the
// restore checks compare real state.
class CapturingDevice : public GfxDeviceGLES20
{
public:
    DynamicVBO& GetDynamicVBO() override { return chunks; }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        // SetUp already sets the view once, so a test compares this counter with a value taken
        // earlier and not with zero.
        ++viewSets;
        GfxDeviceGLES20::SetViewMatrix(matrix);
    }
    void AddBatchingStats(int triangles, int vertices, int calls) override
    {
        // Stored in the order triangles, vertices, calls; the batch test compares whole entries in
        // that order.
        stats.push_back({triangles, vertices, calls});
        GfxDeviceGLES20::AddBatchingStats(triangles, vertices, calls);
    }
    CapturedChunks chunks;
    int viewSets = 0;
    std::vector<std::vector<int>> stats;
};

// Compares component by component, so the tolerance bounds the error on every axis and not the
// distance between the two points.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Colour falls from white to black and alpha from 1 to 0 over the same span. Halfway, both are
// about 0.5, so red and alpha tests can expect values near 128 from one gradient.
Gradient WhiteToTransparentBlack()
{
    Gradient gradient;
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(0, 0, 0, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    gradient.SetKeys(colors, 2, alphas, 2);
    return gradient;
}

// Bitwise comparison without tolerance: a view matrix that was recomputed instead of put back
// would fail on the last bit, and 0 differs from -0. `a` must point to as many floats as m_Data
// holds.
bool SameMatrix(const float* a, const Matrix4x4f& b)
{
    return std::memcmp(a, b.m_Data, sizeof(b.m_Data)) == 0;
}

// Particles at rest, size 1, white, lifetime 5 of 5, seeds 1, 2, ...
void Fill(ParticleStore& store, size_t count, const Vector3f& position = Vector3f(0, 0, -10))
{
    // The axis of rotation is not among the arrays filled here; a test that needs one sets it
    // itself. The default position z = -10 lies in front of the identity view, which looks along
    // -z.
    store.Resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        store.position[i] = position;
        store.velocity[i] = Vector3f::zero;
        store.animatedVelocity[i] = Vector3f::zero;
        store.rotation[i] = 0.0f;
        store.size[i] = 1.0f;
        store.color[i] = ColorRGBA32(255, 255, 255, 255);
        // Seeds begin at 1 and differ between particles, so choices drawn from the seed vary
        // within one store yet repeat from one run to the next.
        store.randomSeed[i] = UInt32(i + 1);
        store.lifetime[i] = 5.0f;
        store.startLifetime[i] = 5.0f;
    }
}

// Fixture that swaps the real GLES device for a CapturingDevice during each test. Objects are
// remembered by instance ID and taken down before the devices are switched back.
class ParticleDrawTest : public GLES20DeviceTest
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }

    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        if (IsSkipped())
            return;
        // The real device belongs to the base fixture; its pointer is kept so that TearDown can
        // reinstall it before the base class shuts down. When the base skips, `device` stays null
        // and TearDown leaves this part out.
        realDevice = &GetGfxDevice();
        device = new CapturingDevice();
        SetGfxDevice(device);
        device->SetViewMatrix(Matrix4x4f::identity);
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            // Ends any frame update still open before the systems are destroyed, for example after
            // an ASSERT that left a test between BeginFrameUpdate and EndFrameUpdate.
            ParticleSystem::EndFrameUpdate();
            // IDs are looked up again because a test may have destroyed an object already, and a
            // stored pointer would then dangle. Meshes in the list fail the cast and are passed
            // over. Detaching comes first, so no listed game object still hangs under another when
            // the list is destroyed.
            for (SInt32 id : objects)
                if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id)))
                    TransformOf(*gameObject).SetParent(nullptr);
            objectmodeltest::DestroyObjectsNewestFirst(objects);
            if (manager != nullptr)
            {
                // The slot is emptied before the manager goes, so a lookup cannot find a deleted
                // object. The cameras were destroyed above while their manager still existed.
                SetManagerSlot(ManagerContext::kRenderManager, nullptr);
                DestroySingleObject(manager);
            }
            // The global device pointer must leave the capturing device before that device is
            // deleted.
            SetGfxDevice(realDevice);
            delete device;
            device = nullptr;
        }
        GLES20DeviceTest::TearDown();
    }

    // An active, paused system (nothing emits) with its renderer.
    ParticleSystem& NewSystem(size_t particles = 0, Transform* parent = nullptr, bool withRenderer = true)
    {
        // Adding a ParticleSystem brings a renderer along, so `withRenderer == false` means
        // removing it again, and this happens before activation. Such a system is the kind whose
        // particles a parent's renderer draws. The reference stays valid until the component is
        // destroyed.
        GameObject* gameObject = MakeGameObject("Particles");
        objects.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            TransformOf(*gameObject).SetParent(parent);
        ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(*gameObject, ClassID(ParticleSystem)));
        if (!withRenderer)
            if (ParticleSystemRenderer* renderer = FindParticleSystemRenderer(gameObject))
                DestroyObjectChecked(renderer);
        gameObject->Activate();
        // World space makes the stored positions the drawn ones, whatever the transform says;
        // tests of local space switch it back on.
        system->GetReadOnlyState().useLocalSpace = false;
        Fill(system->GetParticles(), particles);
        return *system;
    }
    static ParticleSystemRenderer& RendererOf(ParticleSystem& system)
    {
        return *FindParticleSystemRenderer(system.GetGameObject());
    }
    Mesh* NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        mesh->Reset();
        objects.push_back(mesh->GetInstanceID());
        return mesh;
    }
    // A cube of 24 vertices and 36 indices, or any count of vertices with count / 5 triangles.
    Mesh* NewMeshOf(UInt32 vertexCount, UInt32 indexCount)
    {
        Mesh* mesh = NewMesh();
        std::vector<Vector3f> positions(vertexCount, Vector3f(0, 0, 0));
        // Positions cycle through the corners of a unit square: v = 0, 1, 2, 3 give (0,0), (1,0),
        // (0,1), (1,1), then it starts over. Vertex 1 is thus (1, 0, 0), which the rotation check
        // in the mesh test builds on.
        for (UInt32 v = 0; v < vertexCount; ++v)
            positions[v] = Vector3f(float(v % 2), float((v / 2) % 2), 0);
        mesh->SetVertices(positions.data(), vertexCount);
        std::vector<UInt32> indices(indexCount);
        // Indices count up and wrap at the vertex count, so 24 vertices and 36 indices give 0 to
        // 23 and then 0 to 11. The vertex count must not be zero when indices are asked for, and
        // the index count should be a multiple of three.
        for (UInt32 i = 0; i < indexCount; ++i)
            indices[i] = i % vertexCount;
        EXPECT_TRUE(mesh->SetIndices(indices.data(), indexCount, 0, kPrimitiveTriangles));
        return mesh;
    }
    // Makes a camera and sets it as the current one. The render manager is created on the first
    // call and reused afterwards. With a 90 degree field of view, aspect 1 and far 100, the far
    // plane is 200 across; orthographic size 5 gives a view 10 across.
    Camera& NewCamera(bool orthographic)
    {
        if (manager == nullptr)
        {
            manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
            SetManagerSlot(ManagerContext::kRenderManager, manager);
        }
        GameObject* gameObject = MakeGameObject("Camera");
        objects.push_back(gameObject->GetInstanceID());
        Camera* camera = static_cast<Camera*>(AddComponent(*gameObject, ClassID(Camera)));
        camera->SetOrthographic(orthographic);
        camera->SetAspect(1.0f);
        camera->SetFov(90.0f);
        camera->SetFar(100.0f);
        camera->SetOrthographicSize(5.0f);
        manager->SetCurrentCamera(camera);
        return *camera;
    }

    // Nothing is bound by default; the one test that asks for tangents builds its own assignment.
    ChannelAssigns channels;
    GfxDevice* realDevice = nullptr;
    CapturingDevice* device = nullptr;
    RenderManager* manager = nullptr;
    std::vector<SInt32> objects;
};

TEST_F(ParticleDrawTest, SerializedFormChecksAndDefaults)
{
    ParticleSystemRenderer& renderer = RendererOf(NewSystem());
    EXPECT_EQ(renderer.GetRendererType(), kRendererParticleSystem);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.5f);
    EXPECT_EQ(renderer.GetLengthScale(), 2.0f);
    EXPECT_EQ(renderer.GetNormalDirection(), 1.0f);

    TypeTree tree;
    GenerateTypeTree(renderer, tree);
    std::string names;
    // Fields inherited from the base renderer come first in the tree. Collecting starts at
    // m_RenderMode, so the expected string covers the particle fields alone and does not change
    // with the base class.
    bool afterRenderer = false;
    for (const TypeTree& child : tree.m_Children)
    {
        if (child.m_Name == "m_RenderMode")
            afterRenderer = true;
        if (afterRenderer)
            names += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str() + " ";
    }
    // Names, types and order together form the stored layout, so a reordered or renamed field
    // fails here even if its value still works.
    EXPECT_EQ(names, "m_RenderMode:int m_MaxParticleSize:float m_CameraVelocityScale:float m_VelocityScale:float "
                     "m_LengthScale:float m_SortingFudge:float m_NormalDirection:float m_SortMode:int m_Mesh:PPtr<Mesh> "
                     "m_Mesh1:PPtr<Mesh> m_Mesh2:PPtr<Mesh> m_Mesh3:PPtr<Mesh> ");

    // Scripts store unchecked; the check clamps.
    struct Case
    {
        // The normal direction is held in 0 to 1 (1.5 becomes 1, -0.2 becomes 0). The size has a
        // lower bound of 0 but keeps 2.0, so it has no upper bound at 1; NaN turns into 0.
        float normal, size, normalAfter, sizeAfter;
    } cases[] = {{1.5f, -1.0f, 1.0f, 0.0f}, {-0.2f, 2.0f, 0.0f, 2.0f}, {0.5f, std::nanf(""), 0.5f, 0.0f}};
    for (const Case& c : cases)
    {
        renderer.SetNormalDirection(c.normal);
        renderer.SetMaxParticleSize(c.size);
        // NaN never equals itself, so that case is let through by the second half of the
        // condition; the other cases must read back exactly what was set.
        EXPECT_TRUE(c.size == renderer.GetMaxParticleSize() || std::isnan(c.size));
        renderer.CheckConsistency();
        EXPECT_EQ(renderer.GetNormalDirection(), c.normalAfter);
        EXPECT_EQ(renderer.GetMaxParticleSize(), c.sizeAfter);
    }

    // Written and read back: the sort mode and the render mode (which the batcher reads) follow.
    renderer.SetRenderMode(kParticleRenderMesh);
    renderer.SetSortMode(kParticleSortOldestFirst);
    ParticleSystemRenderer& target = RendererOf(NewSystem());
    const std::vector<UInt8> bytes = WriteObjectBytes(renderer);
    // The reader must consume exactly as many bytes as were written; a field read with the wrong
    // width would shift the count even where the values happen to match.
    EXPECT_EQ(ReadObjectBytes(target, bytes), bytes.size());
    EXPECT_EQ(target.GetSortMode(), kParticleSortOldestFirst);
    EXPECT_EQ(target.GetParticleRenderMode(), kParticleRenderModeMesh);
}

TEST_F(ParticleDrawTest, MeshCachePacksUsableMeshesAndEndsAtDegenerateOrDestroyedOnes)
{
    ParticleSystemRenderer& renderer = RendererOf(NewSystem());
    Mesh* cube = NewMeshOf(24, 36);
    Mesh* twoSubMeshes = NewMeshOf(4, 6);
    twoSubMeshes->SetSubMeshCount(2);
    Mesh* degenerate = NewMesh();
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    degenerate->SetVertices(positions, 4);
    // The strip 0, 0, 1, 1 stands for the triangles (0,0,1) and (0,1,1). Both repeat an index and
    // have no area, so the triangle list made from it is empty.
    const UInt32 strip[4] = {0, 0, 1, 1};
    ASSERT_TRUE(degenerate->SetIndices(strip, 4, 0, kPrimitiveTriangleStripDeprecated));

    // Null "m_Mesh", a valid "m_Mesh1": slot 0; the two-submesh mesh is not used.
    renderer.SetMesh(1, cube);
    // Slots are packed while the cache is built: null and the two-submesh mesh are left out, so
    // the cube from slot 1 lands at 0 and the degenerate mesh from slot 3 at 1. A mesh without
    // usable triangles keeps its place with an empty index list.
    renderer.SetMesh(2, twoSubMeshes);
    renderer.SetMesh(3, degenerate);
    renderer.UpdateCachedMesh();
    EXPECT_EQ(renderer.GetCachedMesh(0), cube);
    EXPECT_EQ(renderer.GetCachedIndices(0).size(), 36u);
    EXPECT_EQ(renderer.GetCachedMesh(1), degenerate);
    EXPECT_TRUE(renderer.GetCachedIndices(1).empty());
    EXPECT_EQ(renderer.GetCachedMesh(2), nullptr);

    // Mesh particles draw the cube only: the empty list ends the meshes.
    ParticleSystem& system = *FindParticleSystem(renderer.GetGameObject());
    Fill(system.GetParticles(), 3);
    renderer.SetRenderMode(kParticleRenderMesh);
    renderer.Render(0, channels);
    ASSERT_EQ(device->chunks.draws.size(), 1u);
    // Three particles times 24 vertices make 72, and three times 36 indices make 108.
    EXPECT_EQ(device->chunks.draws[0].vertexCount, 72u);
    EXPECT_EQ(device->chunks.draws[0].indices.size(), 108u);

    // A mesh destroyed since the cache was built ends the list at its slot: nothing is drawn.
    DestroySingleObject(cube);
    // No UpdateCachedMesh in between: the cache itself has to notice that the mesh is gone. The
    // draw count below stays at 1, which is the draw made before, as `draws` is not cleared here.
    EXPECT_EQ(renderer.GetCachedMesh(0), nullptr);
    renderer.Render(0, channels);
    EXPECT_EQ(device->chunks.draws.size(), 1u);
}

TEST_F(ParticleDrawTest, CombinedBoundsTakeChildrenWithoutTheirOwnRenderer)
{
    ParticleSystem& parent = NewSystem(1, nullptr);
    parent.GetParticles().position[0] = Vector3f(0, 0, 0);
    ParticleSystem& drawsItself = NewSystem(1, &TransformOf(*parent.GetGameObject()), true);
    drawsItself.GetParticles().position[0] = Vector3f(100, 0, 0);
    ParticleSystem& merged = NewSystem(1, &TransformOf(*parent.GetGameObject()), false);
    merged.GetParticles().position[0] = Vector3f(0, 50, 0);
    // Each system needs its own bounds first, since FinishUpdate on the parent merges what the
    // children have already computed.
    for (ParticleSystem* system : {&parent, &drawsItself, &merged})
        system->UpdateBounds(system->GetParticles());
    parent.FinishUpdate();
    const AABB& box = RendererOf(parent).GetStoredLocalAABB();
    // The child at x = 100 has a renderer and answers for its own bounds, so the parent's box
    // stays small in x. The child at y = 50 has none, so the parent's box must reach up to it, or
    // its particles could be culled while in view.
    EXPECT_LT(box.GetMax().x, 10.0f);
    EXPECT_GT(box.GetMax().y, 49.0f);
    EXPECT_TRUE(RendererOf(parent).IsInUpdateList());
}

TEST_F(ParticleDrawTest, ChunksBatchesAndTheViewMatrixRestored)
{
    Matrix4x4f view;
    // A view other than the identity set in SetUp, so that a renderer which resets the view to
    // identity instead of restoring it is caught.
    view.SetTranslate(Vector3f(1, 2, 3));
    device->SetViewMatrix(view);

    // A chunk takes at most 5333 billboards of four vertices. With 5333 particles there is one
    // chunk of 21332 vertices; particle 5334 opens a second one with 4 vertices.
    struct Case
    {
        size_t particles;
        std::vector<UInt32> chunks;
    } cases[] = {{5333, {4 * 5333}}, {5334, {4 * 5333, 4}}};
    for (const Case& c : cases)
    {
        device->chunks.draws.clear();
        ParticleSystem& system = NewSystem(c.particles);
        RendererOf(system).Render(0, channels);
        ASSERT_EQ(device->chunks.draws.size(), c.chunks.size());
        for (size_t i = 0; i < c.chunks.size(); ++i)
            EXPECT_EQ(device->chunks.draws[i].vertexCount, c.chunks[i]);
        // The channels of the billboard layout, bits 0, 1, 2, 3 and 5. Vertex() depends on this
        // set, because it reads the bytes as ParticleVertex.
        EXPECT_EQ(device->chunks.acquired.back(), 0x2Fu);
        EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), view));
        system.GetParticles().Clear();
    }

    // Batches: 2000 + 3000 share one chunk, 3000 + 3000 are two batches, a lone 6000 draws itself.
    auto batch = [&](std::vector<size_t> counts) {
        std::vector<BatchInstanceData> entries;
        std::vector<ParticleSystem*> systems;
        for (size_t count : counts)
        {
            ParticleSystem& system = NewSystem(count);
            systems.push_back(&system);
            BatchInstanceData entry;
            entry.renderer = static_cast<BaseRenderer*>(&RendererOf(system));
            entries.push_back(entry);
        }
        // Earlier draws and statistics are dropped, so the checks after each call see that batch
        // alone.
        device->chunks.draws.clear();
        device->stats.clear();
        ParticleSystemRenderer::RenderMultiple(entries.data(), entries.size(), channels);
        for (ParticleSystem* system : systems)
            system->GetParticles().Clear();
    };
    batch({2000, 3000});
    ASSERT_EQ(device->chunks.draws.size(), 1u);
    EXPECT_EQ(device->chunks.draws[0].vertexCount, 20000u);
    ASSERT_EQ(device->stats.size(), 1u);
    // 5000 quads are 10000 triangles and 20000 vertices, and the last number is the two systems
    // that went into the draw.
    EXPECT_EQ(device->stats[0], (std::vector<int>{10000, 20000, 2}));
    // Together they would be 6000 particles, more than the 5333 of one chunk, so each system is
    // drawn apart. A batch of one saves nothing and reports no statistics.
    batch({3000, 3000});
    ASSERT_EQ(device->chunks.draws.size(), 2u);
    EXPECT_TRUE(device->stats.empty());
    // A single system larger than a chunk is split like in Render: 5333 and the remaining 667.
    batch({6000});
    ASSERT_EQ(device->chunks.draws.size(), 2u);
    EXPECT_EQ(device->chunks.draws[0].vertexCount, 4u * 5333u);
    EXPECT_EQ(device->chunks.draws[1].vertexCount, 4u * 667u);
    EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), view));

    // A refused chunk draws nothing and leaves the view; no system, no device call at all.
    device->chunks.refuse = true;
    ParticleSystem& refused = NewSystem(10);
    RendererOf(refused).Render(0, channels);
    EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), view));
    device->chunks.refuse = false;
    // The reference is taken while the system still exists, because RendererOf goes through it.
    // Afterwards the renderer remains on the game object without a system.
    ParticleSystemRenderer& lonely = RendererOf(refused);
    DestroyObjectChecked(&refused);
    // Snapshots taken after the destruction, so the comparison below covers just the lone Render
    // call. Refused or not, an acquire would have raised the second number.
    const int viewSets = device->viewSets;
    const size_t acquired = device->chunks.acquired.size();
    lonely.Render(0, channels);
    EXPECT_EQ(device->viewSets, viewSets);
    EXPECT_EQ(device->chunks.acquired.size(), acquired);
}

TEST_F(ParticleDrawTest, SortModesAndMergedChildren)
{
    ParticleSystem& system = NewSystem(2);
    ParticleStore& store = system.GetParticles();
    ParticleSystemRenderer& renderer = RendererOf(system);
    store.position[0] = Vector3f(0, 0, -2);
    // The second particle is both farther away and younger than the first, so two modes agree on
    // -10; oldest-first must give -2 instead. Mode 7 is not a known mode and leaves the order of
    // the store alone, which also yields -2.
    store.position[1] = Vector3f(0, 0, -10);
    store.lifetime[0] = 3.0f; // age 2
    store.lifetime[1] = 4.5f; // age 0.5
    struct Case
    {
        int mode;
        float firstZ;
    } cases[] = {{kParticleSortByDistance, -10.0f}, {kParticleSortYoungestFirst, -10.0f}, {kParticleSortOldestFirst, -2.0f},
                 {7, -2.0f}};
    for (const Case& c : cases)
    {
        // Start from the same order every time (sorting reorders the store).
        if (store.position[0].z != -2.0f)
            store.Swap(0, 1);
        renderer.SetSortMode(c.mode);
        device->chunks.draws.clear();
        renderer.Render(0, channels);
        ASSERT_EQ(device->chunks.draws.size(), 1u);
        // The first vertex written belongs to the particle drawn first. The quad faces the
        // identity view, so its corners have exactly the z of the particle.
        EXPECT_EQ(device->chunks.Vertex(0, 0).position.z, c.firstZ) << c.mode;
    }

    // A renderer-less child in local space is merged in world space with its own colours and sizes.
    if (store.position[0].z != -2.0f)
        store.Swap(0, 1);
    renderer.SetSortMode(kParticleSortByDistance);
    ParticleSystem& child = NewSystem(1, &TransformOf(*system.GetGameObject()), false);
    // The child's particle sits at its local origin, so z = -20 can come only from the child's
    // transform. The red colour and the size of 4 come from the child's own store and module,
    // which shows that the parent's settings are not applied to it.
    child.GetReadOnlyState().useLocalSpace = true;
    TransformOf(*child.GetGameObject()).SetPosition(Vector3f(0, 0, -20));
    child.GetParticles().position[0] = Vector3f(0, 0, 0);
    child.GetParticles().color[0] = ColorRGBA32(255, 0, 0, 255);
    child.GetSizeModule().SetEnabled(true);
    child.GetSizeModule().GetCurve().SetScalar(4.0f);
    device->chunks.draws.clear();
    renderer.Render(0, channels);
    ASSERT_EQ(device->chunks.draws.size(), 1u);
    // Two particles of the parent and one of the child share a draw: 3 x 4 = 12 vertices. Sorting
    // runs across both systems, so the order is -20, -10, -2, and vertex 4 opens the parent's quad
    // at -10.
    EXPECT_EQ(device->chunks.draws[0].vertexCount, 12u);
    const ParticleVertex& farthest = device->chunks.Vertex(0, 0);
    EXPECT_EQ(farthest.position.z, -20.0f);
    EXPECT_EQ(farthest.color, ColorRGBA32(255, 0, 0, 255));
    EXPECT_FLOAT_EQ(device->chunks.Vertex(0, 1).position.x - farthest.position.x, 4.0f);
    EXPECT_EQ(device->chunks.Vertex(0, 4).position.z, -10.0f);

    // Mesh mode: the child's particles get axes of rotation too.
    renderer.SetRenderMode(kParticleRenderMesh);
    // The axis array is needed by mesh drawing but not by billboards, so it is switched on on
    // demand, for the parent's store and for the merged child's.
    renderer.Render(0, channels);
    EXPECT_TRUE(child.GetParticles().UsesAxisOfRotation());
    EXPECT_TRUE(store.UsesAxisOfRotation());
}

TEST_F(ParticleDrawTest, BillboardGeometry)
{
    ParticleSystem& system = NewSystem(1);
    ParticleSystemRenderer& renderer = RendererOf(system);
    ParticleStore& store = system.GetParticles();
    renderer.Render(0, channels);
    ASSERT_EQ(device->chunks.draws.size(), 1u);
    // Corner order is top left, top right, bottom right, bottom left, with v = 1 along the top
    // edge. The later checks of edges 0-1 and 0-3 rely on this order.
    const Vector3f quad[4] = {{-0.5f, 0.5f, -10}, {0.5f, 0.5f, -10}, {0.5f, -0.5f, -10}, {-0.5f, -0.5f, -10}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k)
    {
        const ParticleVertex& v = device->chunks.Vertex(0, size_t(k));
        ExpectNear(quad[k], v.position);
        EXPECT_EQ(v.uv[0], uv[k][0]);
        EXPECT_EQ(v.uv[1], uv[k][1]);
        // Normal direction 1: the camera's backward axis (identity view: +z).
        ExpectNear(Vector3f(0, 0, 1), v.normal, 1e-5f);
    }

    // Normal direction 0: corner directions scaled to unit length.
    renderer.SetNormalDirection(0.0f);
    renderer.Render(0, channels);
    // Draw 1, as the first draw was not cleared. The corner (-0.5, 0.5) divided by its length of
    // about 0.7071 gives (-0.7071, 0.7071).
    ExpectNear(Vector3f(-0.70710677f, 0.70710677f, 0), device->chunks.Vertex(1, 0).normal, 1e-5f);
    renderer.SetNormalDirection(1.0f);

    // Size clamp: perspective 0.5 x W / f at distance 1 and twice at 2; orthographic W x m.
    store.size[0] = 100.0f;
    Camera& camera = NewCamera(false);
    // Width of the view at the far plane, 2 x 100 x tan 45 degrees = 200. With the maximum size
    // 0.5 the limit is 0.5 x 200 / 100 = 1 unit per unit of distance, so the size of 100 shrinks
    // to 1 at distance 1 and to 2 at distance 2.
    const float W = 2.0f * 100.0f * std::tan(45.0f * 0.017453292f);
    for (float distance : {1.0f, 2.0f})
    {
        store.position[0] = Vector3f(0, 0, -distance);
        device->chunks.draws.clear();
        renderer.Render(0, channels);
        const float side = device->chunks.Vertex(0, 1).position.x - device->chunks.Vertex(0, 0).position.x;
        EXPECT_NEAR(side, 0.5f * W / 100.0f * distance, 1e-4f);
    }
    camera.SetOrthographic(true);
    device->chunks.draws.clear();
    renderer.Render(0, channels);
    // The orthographic view is 10 across at any depth, so half of it, 5, is the limit regardless
    // of distance.
    EXPECT_NEAR(device->chunks.Vertex(0, 1).position.x - device->chunks.Vertex(0, 0).position.x, 10.0f * 0.5f, 1e-4f);
    // Without a current camera the steps below go back to the plain identity view, and the
    // particle returns to size 1 at z = -10.
    manager->SetCurrentCamera(nullptr);
    store.size[0] = 1.0f;
    store.position[0] = Vector3f(0, 0, -10);

    // Stretched: at rest a zero-area quad along x; velocity scale 0, length scale 2: 2 long, 1 wide.
    renderer.SetRenderMode(kParticleRenderStretched);
    device->chunks.draws.clear();
    renderer.Render(0, channels);
    ExpectNear(device->chunks.Vertex(0, 0).position, device->chunks.Vertex(0, 1).position);
    ExpectNear(Vector3f(0.5f, 0, -10), device->chunks.Vertex(0, 0).position);
    // The speed of 7 must not show up in the length, because the velocity scale is 0: the quad is
    // length scale 2 times size 1. The velocity just supplies the direction.
    store.velocity[0] = Vector3f(7, 0, 0);
    device->chunks.draws.clear();
    renderer.Render(0, channels);
    const ParticleVertex* q = &device->chunks.Vertex(0, 0);
    EXPECT_NEAR(Magnitude(q[0].position - q[1].position), 2.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(q[0].position - q[3].position), 1.0f, 1e-4f);
    store.velocity[0] = Vector3f::zero;

    // A 4 x 4 sheet at 0.3: frames 4 and 5, blend about 0.8.
    renderer.SetRenderMode(kParticleRenderBillboard);
    // 0.3 x 16 frames = 4.8, so frame 4 blends into frame 5 with weight 0.8. Frame 4 is column 0
    // of the second row: u from 0 to 0.25, v from 0.75 down to 0.5. The tangent carries the corner
    // in frame 5, one column further at u = 0.25, and the weight.
    UVModule& sheet = system.GetUVModule();
    sheet.SetEnabled(true);
    sheet.SetTiles(4, 4);
    sheet.GetCurve().SetScalar(0.3f);
    device->chunks.draws.clear();
    renderer.Render(0, channels);
    q = &device->chunks.Vertex(0, 0);
    EXPECT_NEAR(q[0].uv[0], 0.0f, 1e-6f);
    EXPECT_NEAR(q[0].uv[1], 0.75f, 1e-6f);
    EXPECT_NEAR(q[2].uv[0], 0.25f, 1e-6f);
    EXPECT_NEAR(q[2].uv[1], 0.5f, 1e-6f);
    EXPECT_NEAR(q[0].tangent[0], 0.25f, 1e-6f);
    EXPECT_NEAR(q[0].tangent[1], 0.75f, 1e-6f);
    EXPECT_NEAR(q[0].tangent[2], 0.8f, 1e-4f);

    // Horizontal, size 2, 5 in front of an identity-rotation camera: corners (-1, 0, 0), (0, 0, 1),
    // (1, 0, 0), (0, 0, -1) around the particle in world axes, normals the world up axis.
    sheet.SetEnabled(false);
    store.size[0] = 2.0f;
    store.position[0] = Vector3f(0, 0, -5);
    renderer.SetRenderMode(kParticleRenderHorizontal);
    device->chunks.draws.clear();
    renderer.Render(0, channels);
    q = &device->chunks.Vertex(0, 0);
    // The corners lie on the world x and z axes at half the size, 1 unit from the particle, so the
    // flat quad appears as a diamond seen from above.
    const Vector3f horizontal[4] = {{-1, 0, -5}, {0, 0, -4}, {1, 0, -5}, {0, 0, -6}};
    for (int k = 0; k < 4; ++k)
    {
        ExpectNear(horizontal[k], q[k].position);
        ExpectNear(Vector3f(0, 1, 0), q[k].normal, 1e-5f);
    }
    // Vertical: upright, facing the camera.
    renderer.SetRenderMode(kParticleRenderVertical);
    device->chunks.draws.clear();
    renderer.Render(0, channels);
    q = &device->chunks.Vertex(0, 0);
    ExpectNear(Vector3f(0, 1, -5), q[1].position);
    ExpectNear(Vector3f(0, -1, -5), q[3].position);
    // Absolute values leave open which side comes first and whether the normal points to +z or -z;
    // just the width and the orientation are checked.
    EXPECT_NEAR(std::fabs(q[0].position.x), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(q[0].normal.z), 1.0f, 1e-5f);

    // A mode without a generator draws nothing.
    renderer.SetRenderMode(9);
    device->chunks.draws.clear();
    renderer.Render(0, channels);
    EXPECT_TRUE(device->chunks.draws.empty());
}

TEST_F(ParticleDrawTest, MeshParticlesChooseBatchAndColour)
{
    ParticleSystem& system = NewSystem(2000);
    ParticleSystemRenderer& renderer = RendererOf(system);
    renderer.SetRenderMode(kParticleRenderMesh);
    renderer.SetMesh(0, NewMeshOf(24, 36));
    renderer.UpdateCachedMesh();
    renderer.Render(0, channels);
    ASSERT_EQ(device->chunks.draws.size(), 3u);
    // 888 x 36 = 31968 indices fit in a chunk, while 889 would need 32004. The 888 x 24 = 21312
    // vertices are far from any limit, so here the indices close the batch. The third batch takes
    // the remaining 224.
    const UInt32 batches[3] = {888, 888, 224};
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ(device->chunks.draws[size_t(b)].vertexCount, batches[b] * 24);
        EXPECT_EQ(device->chunks.draws[size_t(b)].indices.size(), batches[b] * 36);
    }
    // The first index of the second particle. The mesh index 0 has been raised by the 24 vertices
    // of the particle before it.
    EXPECT_EQ(device->chunks.draws[0].indices[36], 24u);

    renderer.SetMesh(0, NewMeshOf(300, 60));
    renderer.UpdateCachedMesh();
    device->chunks.draws.clear();
    renderer.Render(0, channels);
    // With 300 vertices per mesh the vertices decide: 218 x 300 = 65400 can be reached by a 16-bit
    // index, 219 x 300 = 65700 cannot.
    EXPECT_EQ(device->chunks.draws[0].vertexCount, 218u * 300u);

    // Two meshes: the seed picks; the choice repeats in every frame.
    Mesh* a = NewMeshOf(3, 3);
    Mesh* b = NewMeshOf(6, 6);
    renderer.SetMesh(0, a);
    renderer.SetMesh(1, b);
    renderer.UpdateCachedMesh();
    Fill(system.GetParticles(), 50);
    UInt32 expected = 0;
    // Repeats the renderer's choice: the particle's seed plus this constant starts a generator,
    // and a first value up to 0.5 takes mesh 0 with 3 vertices, above that mesh 1 with 6. The
    // constant must stay equal to the one the renderer uses.
    for (UInt32 seed = 1; seed <= 50; ++seed)
        expected += Rand(seed + 0xBC524E5Fu).GetFloat() <= 0.5f ? 3 : 6;
    for (int frame = 0; frame < 2; ++frame)
    {
        device->chunks.draws.clear();
        renderer.Render(0, channels);
        ASSERT_EQ(device->chunks.draws.size(), 1u);
        EXPECT_EQ(device->chunks.draws[0].vertexCount, expected);
    }

    // Size 2 turned half a turn about y: the vertex (1, 0, 0) lands at (-2, 0, 0) from the particle.
    Fill(system.GetParticles(), 1, Vector3f(0, 0, 0));
    system.GetParticles().size[0] = 2.0f;
    system.GetParticles().rotation[0] = 3.14159265f;
    // Fill does not set an axis. The array is there to be written because the system has been in
    // mesh mode since the start of this test.
    system.GetParticles().axisOfRotation[0] = Vector3f(0, 1, 0);
    renderer.SetMesh(1, PPtr<Mesh>());
    renderer.UpdateCachedMesh();
    device->chunks.draws.clear();
    renderer.Render(0, channels);
    ASSERT_EQ(device->chunks.draws.size(), 1u);
    Vector3f turned;
    // Vertex 1 of the mesh, one stride into the draw, with its position in the first 12 bytes. (1,
    // 0, 0) doubled is (2, 0, 0), and half a turn about y makes it (-2, 0, 0). Copying avoids
    // assuming anything about the mesh vertex layout beyond the offset.
    std::memcpy(&turned, device->chunks.draws[0].vertices.data() + size_t(device->chunks.draws[0].stride), 12);
    ExpectNear(Vector3f(-2, 0, 0), turned);

    // Tangents asked for, none in the mesh: (0, 0, 0, 0); colour (255, 128, 0, 255) on (255, 255, 255, 127).
    Mesh* coloured = NewMeshOf(3, 3);
    const ColorRGBA32 colors[3] = {ColorRGBA32(255, 255, 255, 127), ColorRGBA32(255, 255, 255, 127), ColorRGBA32(255, 255, 255, 127)};
    coloured->SetColors32(colors, 3);
    renderer.SetMesh(0, coloured);
    renderer.SetMesh(1, PPtr<Mesh>());
    renderer.UpdateCachedMesh();
    Fill(system.GetParticles(), 1);
    system.GetParticles().color[0] = ColorRGBA32(255, 128, 0, 255);
    ChannelAssigns tangents;
    tangents.Bind(kShaderChannelTangent, VertexComponent(kVertexCompTexCoord0 + 2));
    tangents.Bind(kShaderChannelVertex, kVertexCompVertex);
    device->chunks.draws.clear();
    renderer.Render(0, tangents);
    ASSERT_EQ(device->chunks.draws.size(), 1u);
    // Position 12, normal 12, colour 4, texture coordinates 8 and tangent 16 add up to 52. The
    // colour therefore begins at byte 24 and the tangent at byte 36, the offsets used below.
    EXPECT_EQ(device->chunks.draws[0].stride, 52u);
    const UInt8* vertex = device->chunks.draws[0].vertices.data();
    ColorRGBA32 color;
    std::memcpy(&color, vertex + 24, 4);
    EXPECT_EQ(color, ColorRGBA32(255, 128, 0, 127));
    float tangent[4];
    // The chunk was filled with 0xEE, so zeros here prove that the tangent was written and not
    // just skipped.
    std::memcpy(tangent, vertex + 36, 16);
    for (float t : tangent)
        EXPECT_EQ(t, 0.0f);
}

TEST_F(ParticleDrawTest, RenderTimeModules)
{
    ParticleSystem& system = NewSystem(3);
    ParticleStore& store = system.GetParticles();
    std::vector<ColorRGBA32> colors(3);
    std::vector<float> sizes(3);
    // The results go into arrays owned by the test; the store is the input. `capacity` tells how
    // many entries these arrays hold, and the ranges passed below stay within it.
    ParticleSystemRenderData data;
    data.color = colors.data();
    data.size = sizes.data();
    data.capacity = 3;

    // White gradient: nothing changes; white to transparent black at age 0.5 weighs 128.
    ColorModule& color = system.GetColorModule();
    color.SetEnabled(true);
    store.color[0] = ColorRGBA32(200, 100, 50, 255);
    system.ApplyRenderTimeModules(store, data, 0, 3);
    EXPECT_EQ(colors[0], ColorRGBA32(200, 100, 50, 255));
    color.GetGradient().GetMaxGradient() = WhiteToTransparentBlack();
    color.GetGradient().SetMinMaxState(kMMGGradient);
    // 2.5 of 5 seconds left is half the life. The expected values use weight 128 + 1: (200 x 129)
    // >> 8 = 100 and (255 x 129) >> 8 = 128.
    store.lifetime[0] = 2.5f;
    system.ApplyRenderTimeModules(store, data, 0, 1);
    EXPECT_NEAR(colors[0].r, (200 * 129) >> 8, 1);
    EXPECT_NEAR(colors[0].a, (255 * 129) >> 8, 1);
    color.SetEnabled(false);

    // By speed (2, 4): rest takes the start, 3 the middle, 10 the end.
    ColorBySpeedModule& bySpeed = system.GetColorBySpeedModule();
    bySpeed.SetEnabled(true);
    bySpeed.GetGradient().GetMaxGradient() = WhiteToTransparentBlack();
    bySpeed.GetGradient().SetMinMaxState(kMMGGradient);
    // The speed is mapped onto the gradient and held at its ends: 0 lies below the range and gives
    // white, 3 is halfway, 10 lies above it and gives black. The third particle moves along y, so
    // the length of the velocity counts and not its x part.
    bySpeed.SetRange(Vector2f(2, 4));
    store.color[0] = ColorRGBA32(255, 255, 255, 255);
    store.velocity[0] = Vector3f::zero;
    store.velocity[1] = Vector3f(3, 0, 0);
    store.velocity[2] = Vector3f(0, 10, 0);
    system.ApplyRenderTimeModules(store, data, 0, 3);
    EXPECT_EQ(colors[0].r, 255);
    EXPECT_NEAR(colors[1].r, 128, 1);
    EXPECT_EQ(colors[2].r, 0);
    bySpeed.SetEnabled(false);

    // Negative sizes draw 0; both modules multiply; the store keeps its sizes.
    SizeModule& size = system.GetSizeModule();
    SizeBySpeedModule& sizeBySpeed = system.GetSizeBySpeedModule();
    size.SetEnabled(true);
    size.GetCurve().SetScalar(-1.0f);
    system.ApplyRenderTimeModules(store, data, 0, 3);
    EXPECT_EQ(sizes[0], 0.0f);
    size.GetCurve().SetScalar(2.0f);
    sizeBySpeed.SetEnabled(true);
    sizeBySpeed.GetCurve().SetScalar(3.0f);
    system.ApplyRenderTimeModules(store, data, 0, 3);
    // Store size 1 times 2 from the size module times 3 from the by-speed module.
    EXPECT_EQ(sizes[1], 6.0f);
    EXPECT_EQ(store.size[1], 1.0f);

    // The texture sheet: a straight line on 4 x 4 at half life is 0.5; rowIndex 2 stays in [0.5, 0.75).
    UVModule& sheet = system.GetUVModule();
    sheet.SetEnabled(true);
    sheet.SetTiles(4, 4);
    MinMaxCurve& curve = sheet.GetCurve();
    curve.SetMinMaxState(kMMCCurve);
    AnimationCurve line;
    // Both keys have the value of their time and slope 1, so the curve is the line value = time
    // and the expected index can be read off the age directly.
    line.AddKey(Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
    line.AddKey(Keyframe(1.0f, 1.0f, 1.0f, 1.0f));
    curve.GetMaxCurve() = line;
    curve.BakeCurves();
    // Starts at -1, a value outside the sheet, so an entry that was never written cannot pass for
    // a result.
    std::vector<float> sheetIndex(3, -1.0f);
    data.sheetIndex = sheetIndex.data();
    store.lifetime[0] = 2.5f;
    system.ApplyRenderTimeModules(store, data, 0, 1);
    EXPECT_NEAR(sheetIndex[0], 0.5f, 1e-5f);
    sheet.SetAnimation(1, 2, false);
    // Ages from birth to just before death. Row 2 of 4 covers 2/4 up to, but not including, 3/4;
    // reaching 0.75 would show the first frame of the next row.
    for (float remaining : {5.0f, 4.0f, 2.5f, 0.01f})
    {
        store.lifetime[0] = remaining;
        system.ApplyRenderTimeModules(store, data, 0, 1);
        EXPECT_GE(sheetIndex[0], 0.5f);
        EXPECT_LT(sheetIndex[0], 0.75f);
    }
    // Disabled with an array: zeros.
    sheet.SetEnabled(false);
    system.ApplyRenderTimeModules(store, data, 0, 3);
    EXPECT_EQ(sheetIndex[0], 0.0f);
}

// Drawing while the frame's jobs simulate on four workers: every draw waits for them first, and the
// bounds handed over come from the finished update.
TEST_F(ParticleDrawTest, DrawsWaitForTheFrameJobs)
{
    CreateJobScheduler(4);
    std::vector<ParticleSystem*> systems;
    for (int s = 0; s < 4; ++s)
    {
        ParticleSystem& system = NewSystem(500);
        ParticleStore& store = system.GetParticles();
        for (size_t i = 0; i < store.GetCount(); ++i)
            store.velocity[i] = Vector3f(float(s), 1.0f, 0.0f);
        // The last system is stretched, which reads the velocities in addition to the positions,
        // so both kinds of geometry run against the simulation jobs.
        RendererOf(system).SetRenderMode(s == 3 ? kParticleRenderStretched : kParticleRenderBillboard);
        system.Play(false);
        systems.push_back(&system);
    }
    for (int frame = 0; frame < 5; ++frame)
    {
        // Starts the jobs and returns; drawing follows at once without an explicit wait.
        // JobsPending is checked before EndFrameUpdate, so it must be the draws that waited.
        ParticleSystem::BeginFrameUpdate(0.02f);
        device->chunks.draws.clear();
        for (ParticleSystem* system : systems)
            RendererOf(*system).Render(0, channels);
        EXPECT_FALSE(ParticleSystem::JobsPending());
        ASSERT_EQ(device->chunks.draws.size(), systems.size());
        ParticleSystem::EndFrameUpdate();
    }
    // Five frames of 0.02 s at speed 1 upward: the box rose with the particles.
    EXPECT_NEAR(RendererOf(*systems[0]).GetStoredLocalAABB().GetCenter().y, 0.1f, 1e-3f);
    DestroyJobScheduler();
}

// Adds a time manager to the drawing fixture for tests that run the simulation itself. It is
// created after the base SetUp and removed before the base TearDown.
class ParticleSimulateTest : public ParticleDrawTest
{
protected:
    void SetUp() override
    {
        ParticleDrawTest::SetUp();
        if (IsSkipped())
            return;
        time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
        SetManagerSlot(ManagerContext::kTimeManager, time);
    }
    void TearDown() override
    {
        if (time != nullptr)
        {
            SetManagerSlot(ManagerContext::kTimeManager, nullptr);
            DestroySingleObject(time);
        }
        ParticleDrawTest::TearDown();
    }
    // Duration 5, lifetime 2, rate 10, local space, not looping.
    ParticleSystem& Emitting(bool looping = false)
    {
        ParticleSystem& system = NewSystem();
        system.GetParticles().Clear();
        ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
        settings.useLocalSpace = true;
        settings.looping = looping;
        settings.lengthInSec = 5.0f;
        system.GetInitialModule().GetLifeTimeCurve().SetScalar(2.0f);
        system.GetEmissionModule().SetEnabled(true);
        system.GetEmissionModule().GetEmissionData().rate.SetScalar(10.0f);
        system.GetShapeModule().SetEnabled(false);
        return system;
    }
    TimeManager* time = nullptr;
};

TEST_F(ParticleSimulateTest, SimulateWithRestartSkipsToTheLastLivingStretch)
{
    ParticleSystem& system = Emitting();
    ASSERT_TRUE(system.CanUseAnalytic());
    // Emission ends at 5 s and the last particle dies at 7 s, so at 8 s nothing can be alive and
    // the system counts as stopped.
    system.Simulate(8.0f, true);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetParticleCount(), 0u);

    system.Simulate(6.0f, true);
    EXPECT_TRUE(system.IsPaused());
    // At 6 s the system time rests at the duration of 5. The survivors were emitted between 4 and
    // 5 s, about ten of them, aged 1 to 2 s.
    EXPECT_NEAR(system.GetState().t, 5.0f, 0.05f);
    // Only the last two seconds were simulated: the particles are at most 2 s old.
    EXPECT_GT(system.GetParticleCount(), 5u);
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
        EXPECT_LE(system.GetParticles().startLifetime[i] - system.GetParticles().lifetime[i], 2.0f + 1e-3f);

    // Start delay 1, t 0.5: nothing simulated, 0.5 s of delay left.
    system.GetReadOnlyState().startDelay = 1.0f;
    system.Simulate(0.5f, true);
    EXPECT_NEAR(system.GetState().delayT, 0.5f, 1e-5f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    system.GetReadOnlyState().startDelay = 0.0f;

    // A fixed seed gives equal particles twice.
    system.GetReadOnlyState().randomSeed = 77;
    // With a constant size both runs would match whatever the seed; a random size between two
    // constants makes the comparison depend on it.
    system.GetInitialModule().GetSizeCurve().SetMinMaxState(kMMCTwoConstants);
    system.Simulate(3.0f, true);
    // A copy, because the next Simulate refills the store it is taken from.
    const std::vector<float> first = system.GetParticles().size;
    system.Simulate(3.0f, true);
    EXPECT_EQ(system.GetParticles().size, first);

#if !defined(ILVAR_SANITIZER_BUILD)
    // A huge looping restart returns (its emission catch-up counts 5e7 fixed steps: seconds here,
    // minutes under the sanitizers).
    system.GetReadOnlyState().looping = true;
    system.Simulate(1e6f, true);
    EXPECT_TRUE(system.IsPaused());
#endif
}

TEST_F(ParticleSimulateTest, PrewarmAndCulling)
{
    ParticleSystem& system = Emitting(true);
    system.GetReadOnlyState().prewarm = true;
    // Stopping first makes the following Play a fresh start, where prewarming applies. It runs the
    // effect ahead so that it looks established at time 0, with ages spread over nearly the whole
    // 2 s.
    system.Stop();
    system.Play(true);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_EQ(system.GetState().t, 0.0f);
    // Starting values outside the expected result: with no particles at all, `youngest` would stay
    // at 10 and fail the check below.
    float youngest = 10.0f, oldest = 0.0f;
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
    {
        const float age = system.GetParticles().startLifetime[i] - system.GetParticles().lifetime[i];
        youngest = std::min(youngest, age);
        oldest = std::max(oldest, age);
    }
    EXPECT_LT(youngest, 0.2f);
    EXPECT_GT(oldest, 1.7f);

    // Invisible: culled, empty, unlisted; visible again: caught up.
    system.BecameInvisible();
    EXPECT_TRUE(system.GetState().culled);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsInManager());
    // Play on a culled system must not put it back into the update list; becoming visible is what
    // brings it back.
    system.Play(true);
    EXPECT_FALSE(system.IsInManager());
    system.BecameVisible();
    EXPECT_FALSE(system.GetState().culled);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_GT(system.GetParticleCount(), 10u);

    // Collision, a stretched renderer or a scripted change: never culled.
    system.GetCollisionModule().SetEnabled(true);
    system.BecameInvisible();
    EXPECT_FALSE(system.GetState().culled);
    system.GetCollisionModule().SetEnabled(false);
    RendererOf(system).SetRenderMode(kParticleRenderStretched);
    system.BecameInvisible();
    EXPECT_FALSE(system.GetState().culled);
    RendererOf(system).SetRenderMode(kParticleRenderBillboard);
    system.GetState().invalidateAnalytic = true;
    system.BecameInvisible();
    EXPECT_FALSE(system.GetState().culled);
}
TEST_F(ParticleSimulateTest, AnalyticFormsOfTheForceVelocityAndRotationModules)
{
    ParticleSystem& system = Emitting();
    // A separate store, so the modules are called directly on one known particle and the system's
    // own particles are not involved. Its age is 2 - 1 = 1 s.
    ParticleStore store;
    Fill(store, 1, Vector3f(0, 0, 0));
    store.startLifetime[0] = 2.0f;
    store.lifetime[0] = 1.0f; // age 1 s, normalized 0.5

    // A constant force a adds a x 1 s to the velocity and a x 0.5 to the position.
    ForceModule& force = system.GetForceModule();
    force.GetXCurve().SetScalar(0.0f);
    force.GetYCurve().SetScalar(2.0f);
    force.GetZCurve().SetScalar(0.0f);
    force.UpdateAnalytic(system.GetReadOnlyState(), system.GetState(), store);
    ExpectNear(Vector3f(0, 2, 0), store.velocity[0]);
    ExpectNear(Vector3f(0, 1, 0), store.position[0]);

    // A constant velocity moves by itself times the age and shows as animated velocity.
    Fill(store, 1, Vector3f(0, 0, 0));
    store.startLifetime[0] = 2.0f;
    store.lifetime[0] = 1.0f;
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.GetXCurve().SetScalar(3.0f);
    velocity.GetYCurve().SetScalar(0.0f);
    velocity.GetZCurve().SetScalar(0.0f);
    velocity.UpdateAnalytic(system.GetReadOnlyState(), system.GetState(), store);
    ExpectNear(Vector3f(3, 0, 0), store.position[0]);
    ExpectNear(Vector3f(3, 0, 0), store.animatedVelocity[0]);

    // A rotation speed rising linearly from 0 to 1 over the life: 2 s x 0.5^2 / 2.
    MinMaxCurve& rotation = system.GetRotationModule().GetCurve();
    AnimationCurve line;
    line.AddKey(Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
    line.AddKey(Keyframe(1.0f, 1.0f, 1.0f, 1.0f));
    rotation.GetMaxCurve() = line;
    rotation.SetMinMaxState(kMMCCurve);
    // Scales the curve, so the speed runs from 0 to 1 over 2 s. After 1 s it is 0.5, and the area
    // under the line is 1 x 0.5 / 2 = 0.25.
    rotation.SetScalar(1.0f);
    store.rotation[0] = 0.0f;
    system.GetRotationModule().UpdateAnalytic(store);
    EXPECT_NEAR(store.rotation[0], 0.25f, 1e-4f);

    // They keep the analytic mode; a force drawn per frame does not.
    system.GetRotationModule().SetEnabled(true);
    velocity.SetEnabled(true);
    force.SetEnabled(true);
    EXPECT_TRUE(system.CanUseAnalytic());
    // A force redrawn every frame depends on the sequence of steps, so no formula in the age alone
    // can give the result.
    force.SetRandomizePerFrame(true);
    EXPECT_FALSE(system.CanUseAnalytic());
    force.SetRandomizePerFrame(false);

    // A restart with the velocity module runs analytically and moves the particles along x.
    force.SetEnabled(false);
    system.GetRotationModule().SetEnabled(false);
    // The start speed acts along z and the velocity module along x, so x shows the module's share
    // by itself: 3 units per second of age.
    system.GetInitialModule().GetSpeedCurve().SetScalar(5.0f);
    system.Simulate(3.0f, true);
    ASSERT_GT(system.GetParticleCount(), 5u);
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
    {
        const ParticleStore& particles = system.GetParticles();
        const float age = particles.startLifetime[i] - particles.lifetime[i];
        EXPECT_NEAR(particles.position[i].x, 3.0f * age, 0.05f);
    }
    // Its bounds are the analytic estimate: speed 5 over 2 s along z, 3 x 2 s along x, the size margin.
    const ParticleSystemState& state = system.GetState();
    // Particles start at the origin and move toward +x and +z, so the lower corner is just the
    // margin of 0.71. The upper one adds it to 3 x 2 = 6 and 5 x 2 = 10. The full lifetime is
    // used, not the ages currently alive.
    ExpectNear(Vector3f(-0.71f, -0.71f, -0.71f), state.minBounds, 1e-3f);
    ExpectNear(Vector3f(6.71f, 0.71f, 10.71f), state.maxBounds, 1e-3f);
}
} // namespace
