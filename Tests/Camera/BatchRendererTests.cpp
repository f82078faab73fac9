// The batch renderer on the OpenGL ES 2.0 device, with test renderers and multi-draw routines that
// record what reaches them.
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Free multi-draw routines get no fixture pointer, so they log through this global. SetUp points
// it at the fixture's list and TearDown sets it back to null, so drawing is only valid between the
// two.
std::vector<std::string>* gEvents = nullptr;

// A renderer that logs "<name> <subset> at <world x>" when drawn alone.
class TestRenderer : public BaseRenderer
{
public:
    TestRenderer(RendererType type, const std::string& name, int renderMode = 0) : BaseRenderer(type), name(name)
    {
        m_ParticleRenderMode = renderMode;
    }
    void Render(int subsetIndex, const ChannelAssigns&) override
    {
        // Element 12 is the x translation, so the logged number tells which world matrix the
        // device held when Render ran. Truncation to int loses nothing, since the tests place
        // renderers at whole numbers.
        const float x = GetGfxDevice().GetWorldMatrix()[12];
        gEvents->push_back(name + " " + std::to_string(subsetIndex) + " at " + std::to_string(static_cast<int>(x)));
    }
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    const std::string name;
};

// Logs "batch <kind>: <name> <subset> at <x>, ..." for a multi-draw.
void LogBatch(int kind, const BatchInstanceData* entries, size_t count)
{
    // The kind is printed as its enum value, which is why the expected texts read "batch 1" for
    // meshes and "batch 7" for particle systems.
    std::string line = "batch " + std::to_string(kind) + ":";
    // The cast holds because these tests gather only TestRenderer objects. An asterisk after the
    // position marks an entry whose transform type is not 0.
    for (size_t i = 0; i < count; ++i)
        line += " " + static_cast<TestRenderer*>(entries[i].renderer)->name + " " + std::to_string(entries[i].subsetIndex) + " at " +
                std::to_string(static_cast<int>(entries[i].xform[12])) + (entries[i].xformType != 0 ? "*" : "");
    gEvents->push_back(line);
}

// A multi-draw routine is not told which kind it serves, so each kind registers its own wrapper. A
// batch sent to the wrong routine then shows up as a wrong number in the log.
void DrawMeshEntries(const BatchInstanceData* entries, size_t count, const ChannelAssigns&)
{
    LogBatch(kRendererMesh, entries, count);
}

void DrawParticleEntries(const BatchInstanceData* entries, size_t count, const ChannelAssigns&)
{
    LogBatch(kRendererParticleSystem, entries, count);
}

Matrix4x4f At(float x)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, 0, 0));
    return matrix;
}

class BatchRendererTest : public GLES20DeviceTest
{
protected:
    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        gEvents = &events;
        SetBatchDrawFunction(kRendererMesh, DrawMeshEntries);
        SetBatchDrawFunction(kRendererParticleSystem, DrawParticleEntries);
        pass.Bind(kShaderChannelVertex, kVertexCompVertex);
        pass.Bind(kShaderChannelNormal, kVertexCompNormal);
        // Copied after both binds, so it has the same contents as pass at another address. The
        // pass-change test thus shows that equal contents do not keep a batch together.
        otherPass = pass;
        // Binds a texture coordinate but no position, unlike the two passes above.
        noVertexInput.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    }
    void TearDown() override
    {
        // The routines are registered outside the fixture and write through gEvents, so they are
        // removed before that pointer becomes null.
        SetBatchDrawFunction(kRendererMesh, nullptr);
        SetBatchDrawFunction(kRendererParticleSystem, nullptr);
        gEvents = nullptr;
        GLES20DeviceTest::TearDown();
    }

    std::vector<std::string> events;
    ChannelAssigns pass, otherPass, noVertexInput;
    TestRenderer meshA{kRendererMesh, "meshA"}, meshB{kRendererMesh, "meshB"}, meshC{kRendererMesh, "meshC"};
};
} // namespace

TEST_F(BatchRendererTest, RenderersOfOnePassAndKindDrawInOneMultiDraw)
{
    BatchRenderer batch;
    batch.Add(&meshA, 0, &pass, At(1), 0);
    // A different subset or transform type does not split a batch. Both travel with the entry, and
    // this one is logged as "meshB 2 at 2*".
    batch.Add(&meshB, 2, &pass, At(2), kUniformScaleTransform);
    batch.Add(&meshC, 1, &pass, At(3), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(batch.GetEntryCount(), 3u);
    batch.Flush();
    EXPECT_EQ(events, std::vector<std::string>{"batch 1: meshA 0 at 1 meshB 2 at 2* meshC 1 at 3"});
    // Flush also empties the list, which is what makes the second Flush below draw nothing.
    EXPECT_EQ(batch.GetEntryCount(), 0u);
    batch.Flush();
    EXPECT_EQ(events.size(), 1u) << "an empty flush draws nothing";
}

TEST_F(BatchRendererTest, AChangeOfPassOrKindFlushesWhatWasGathered)
{
    BatchRenderer batch;
    // A pass change: the first renderer draws alone with its own world matrix.
    batch.Add(&meshA, 0, &pass, At(1), 0);
    // The flush happens inside this Add, before meshB is gathered. A batch of one entry goes
    // through Render and not through the multi-draw routine, so the log has no "batch 1:" prefix.
    batch.Add(&meshB, 0, &otherPass, At(2), 0);
    EXPECT_EQ(events, std::vector<std::string>{"meshA 0 at 1"});
    batch.Add(&meshC, 0, &otherPass, At(3), 0);
    batch.Flush();
    EXPECT_EQ(events.back(), "batch 1: meshB 0 at 2 meshC 0 at 3");

    // A particle renderer drawing meshes is drawn at once; the mesh renderers after it start a
    // new batch of their own kind.
    events.clear();
    TestRenderer meshParticles(kRendererParticleSystem, "meshParticles", kParticleRenderModeMesh);
    batch.Add(&meshParticles, 0, &pass, At(4), 0);
    EXPECT_EQ(events, std::vector<std::string>{"meshParticles 0 at 4"});
    // Nothing is left over from the particle renderer, so these two meshes form a batch holding
    // only themselves.
    batch.Add(&meshA, 0, &pass, At(5), 0);
    batch.Add(&meshB, 0, &pass, At(6), 0);
    batch.Flush();
    EXPECT_EQ(events.back(), "batch 1: meshA 0 at 5 meshB 0 at 6");

    // Gathered particle renderers draw before a particle renderer drawn at once after them.
    events.clear();
    TestRenderer billboardsA(kRendererParticleSystem, "billboardsA"), billboardsB(kRendererParticleSystem, "billboardsB");
    batch.Add(&billboardsA, 0, &pass, At(7), 0);
    batch.Add(&billboardsB, 0, &pass, At(8), 0);
    // This renderer draws at once, so Add has to flush the two billboards first or the draw order
    // would turn round. The closing Flush then has nothing to add.
    batch.Add(&meshParticles, 0, &pass, At(9), 0);
    batch.Flush();
    EXPECT_EQ(events, (std::vector<std::string>{"batch 7: billboardsA 0 at 7 billboardsB 0 at 8", "meshParticles 0 at 9"}));
}

TEST_F(BatchRendererTest, DrawsThatCannotBeBatchedHappenAtOnceInOrder)
{
    GfxDevice& device = GetGfxDevice();
    TestRenderer skinned(kRendererSkinnedMesh, "skinned");
    struct Case
    {
        const char* name;
        TexGenMode texGen; // on unit 1
        const ChannelAssigns* channels;
    };
    // The first two cases use the pass that batches in the other tests, so coordinate generation
    // alone must keep the draws apart. The third turns generation off and relies on the missing
    // position input.
    const Case cases[] = {
        {"coordinates from positions", kTexGenObject, &pass},
        {"coordinates from normals", kTexGenSphereMap, &pass},
        {"no vertex input", kTexGenDisabled, &noVertexInput},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        events.clear();
        // Set again for each case, so the third does not inherit sphere mapping from the second.
        device.SetTextureTransform(1, kTexDim2D, test.texGen, true, Matrix4x4f(Matrix4x4f::kIdentity));
        BatchRenderer batch;
        batch.Add(&meshA, 0, test.channels, At(1), 0);
        batch.Add(&meshB, 1, test.channels, At(2), 0);
        batch.Add(&meshC, 2, test.channels, At(3), 0);
        EXPECT_EQ(events, (std::vector<std::string>{"meshA 0 at 1", "meshB 1 at 2", "meshC 2 at 3"}));
        batch.Flush();
        EXPECT_EQ(events.size(), 3u);
    }
    // Generation must be off here, or the skinned draws below might stay apart because of it and
    // not because of their kind.
    device.SetTextureTransform(1, kTexDim2D, kTexGenDisabled, true, Matrix4x4f(Matrix4x4f::kIdentity));

    // Renderer kinds other than mesh and particle system renderers are never gathered.
    events.clear();
    BatchRenderer batch;
    batch.Add(&skinned, 0, &pass, At(1), 0);
    batch.Add(&skinned, 1, &pass, At(2), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"skinned 0 at 1", "skinned 1 at 2"}));
}

TEST_F(BatchRendererTest, AKindWithoutAMultiDrawRoutineDrawsItsEntriesOneByOne)
{
    // Undoes the registration made in SetUp. Flush then falls back to Render for each entry and
    // sets each entry's own matrix first, hence x 1 and x 2 in the log.
    SetBatchDrawFunction(kRendererMesh, nullptr);
    BatchRenderer batch;
    batch.Add(&meshA, 0, &pass, At(1), 0);
    batch.Add(&meshB, 0, &pass, At(2), 0);
    batch.Flush();
    EXPECT_EQ(events, (std::vector<std::string>{"meshA 0 at 1", "meshB 0 at 2"}));
}
