// The mesh drawing helpers and the matrix stacks on the headless OpenGL ES 2.0 device.
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/MatrixStack.h"
#include "Runtime/Shaders/CurrentCamera.h"
#include "Tests/GfxDevice/FixedCamera.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/GfxDevice/RecordingVBO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A mesh of three subsets over one recording vertex buffer.
class TestMesh : public DrawableMesh
{
public:
    // Also notes the device's matrices the draw sees.
    VBO* GetVertexBufferForChannels(const ChannelAssigns&) override
    {
        // The copies are taken while the draw is asking for its buffer, because the view and world
        // matrices are put back once the draw returns and reading the device afterwards would show
        // only the restored ones.
        viewSeen = Matrix4x4f(GetGfxDevice().GetViewMatrix());
        worldSeen = Matrix4x4f(GetGfxDevice().GetWorldMatrix());
        // A null return plays a mesh that cannot supply a buffer for the channels; the draw must
        // then issue nothing.
        return hasBuffer ? &vbo : nullptr;
    }
    int GetSubsetCount() const override { return static_cast<int>(subsets.size()); }
    MeshSubset GetSubset(int index) const override { return subsets[index]; }

    RecordingVBO vbo;
    bool hasBuffer = true;
    Matrix4x4f viewSeen;
    Matrix4x4f worldSeen;
    // Each subset starts where the one before it ends: index 0 + 6 = 6, then 6 + 3 = 9. The last
    // two numbers run on in the same way, 0 + 4 = 4 and 4 + 3 = 7.
    std::vector<MeshSubset> subsets = {{0, 6, kPrimitiveTriangles, 0, 4}, {6, 3, kPrimitiveTriangles, 4, 3}, {9, 4, kPrimitiveQuads, 7, 4}};
};

bool SameMatrix(const float* a, const Matrix4x4f& b)
{
    // A bytewise comparison allows no rounding, and would even tell 0 from -0. That suits matrices
    // that are handed through or restored, not recomputed.
    return std::memcmp(a, b.GetPtr(), 16 * sizeof(float)) == 0;
}

class DrawUtilTest : public GLES20DeviceTest
{
protected:
    void TearDown() override
    {
        // The camera a test sets is a local of its body, so the pointer must not carry over into
        // the next test.
        SetCurrentCamera(nullptr);
        // The stacks are reached through static accessors and outlive the fixture. One test ends
        // with them full, and without the resets the next push would be refused.
        GL::GetWorldMatrixStack().Reset();
        GL::GetViewMatrixStack().Reset();
        GL::GetProjectionMatrixStack().Reset();
        GLES20DeviceTest::TearDown();
    }
};
} // namespace

TEST_F(DrawUtilTest, SubsetsAreClampedToTheMeshAndDrawFromItsBuffer)
{
    TestMesh mesh;
    const ChannelAssigns channels;
    const struct
    {
        int subset;
        UInt32 firstIndexByte;
        // Subset 7 is past the end and becomes the last one, 2: it starts at index 9, and at two
        // bytes an index that is byte 18, with 4 indices. Subset -4 becomes 0, and 1 is in range
        // and stays.
        UInt32 indexCount;
    } cases[] = {{7, 18, 4}, {1, 12, 3}, {-4, 0, 6}};
    for (const auto& c : cases)
    {
        // Calls add up in the recorder, so it is emptied to let the check below count this draw
        // alone.
        mesh.vbo.Clear();
        DrawMeshSubset(channels, mesh, c.subset);
        const std::vector<RecordedVBOCall> draws = mesh.vbo.CallsTo("DrawIndexed");
        ASSERT_EQ(draws.size(), 1u) << c.subset;
        EXPECT_EQ(draws[0].firstIndexByte, c.firstIndexByte) << c.subset;
        EXPECT_EQ(draws[0].indexCount, c.indexCount) << c.subset;
    }
    mesh.vbo.Clear();
    mesh.hasBuffer = false;
    DrawMeshSubset(channels, mesh, 0);
    mesh.hasBuffer = true;
    EXPECT_EQ(mesh.vbo.Count("DrawIndexed"), 0);
}

TEST_F(DrawUtilTest, MeshesDrawNowThroughTheCamerasViewAndRestoreTheMatrices)
{
    TestMesh mesh;
    Matrix4x4f cameraView;
    // The scales 2, 3, (1, 5, 1) and 4 all differ, so a matrix used in place of another fails a
    // comparison.
    cameraView.SetScale(Vector3f(2, 2, 2));
    FixedCamera camera(Rectf(0, 0, 64, 64), Rectf(0, 0, 64, 64), cameraView);
    SetCurrentCamera(&camera);
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f view;
    view.SetScale(Vector3f(3, 3, 3));
    device.SetViewMatrix(view);
    Matrix4x4f world;
    world.SetScale(Vector3f(1, 5, 1));
    device.SetWorldMatrix(world);

    Matrix4x4f placement;
    placement.SetScale(Vector3f(4, 4, 4));
    // A subset of -1 draws the whole mesh here, one call for each of the three subsets; it is not
    // clamped to 0 as in DrawMeshSubset.
    DrawMeshNowMatrix(ChannelAssigns(), mesh, placement, -1);
    EXPECT_EQ(mesh.vbo.Count("DrawIndexed"), 3);
    EXPECT_TRUE(SameMatrix(mesh.viewSeen.GetPtr(), camera.GetWorldToCameraMatrix()));
    EXPECT_TRUE(SameMatrix(mesh.worldSeen.GetPtr(), placement));
    // Naming subset 2 adds a single draw, taking the count from 3 to 4.
    DrawMeshNow(ChannelAssigns(), mesh, Vector3f(1, 2, 3), Quaternionf::identity, 2);
    EXPECT_EQ(mesh.vbo.Count("DrawIndexed"), 4);
    // Elements 12 and 14 hold the x and z of the translation, so the position (1, 2, 3) shows up
    // as 1 and 3.
    EXPECT_EQ(mesh.worldSeen[12], 1.0f);
    EXPECT_EQ(mesh.worldSeen[14], 3.0f);
    EXPECT_TRUE(SameMatrix(device.GetViewMatrix(), view));
    EXPECT_TRUE(SameMatrix(device.GetWorldMatrix(), world));
}

TEST_F(DrawUtilTest, ProceduralDrawsNeedInstancingForInstances)
{
    // The reference follows the live counters, while the number of calls is copied to compare
    // against.
    GfxDeviceStats::DrawStats& stats = GetGfxDevice().GetFrameStats().GetDrawStats();
    const int calls = stats.calls;
    // Four instances are refused with a message and leave the call count alone; a single instance
    // needs no instancing and goes through below.
    DrawProcedural(kPrimitiveTriangles, 6, 4);
    EXPECT_NE(console->Text().find("Can't do instanced Graphics.DrawProcedural"), std::string::npos);
    EXPECT_EQ(stats.calls, calls);
    DrawProcedural(kPrimitiveTriangles, 6, 1);
    EXPECT_EQ(stats.calls, calls + 1);
    // The vertex count is compared outright, not as a difference, so nothing may have been drawn
    // earlier in the frame.
    EXPECT_EQ(stats.verts, 6);
    DrawProceduralIndirect(kPrimitiveTriangles, nullptr, 0);
    EXPECT_NE(console->Text().find("Can't do indirect Graphics.DrawProcedural"), std::string::npos);
}

TEST_F(DrawUtilTest, TheMatrixStacksNestFifteenPushesAndRestoreTheMatchingPush)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    projection.SetScale(Vector3f(1, 2, 3));
    device.SetProjectionMatrix(projection);
    GL::PushMatrix();
    Matrix4x4f other;
    other.SetScale(Vector3f(9, 9, 9));
    device.SetProjectionMatrix(other);
    GL::PopMatrix();
    EXPECT_TRUE(SameMatrix(device.GetProjectionMatrix(), projection));

    // A pop without a push reports it and leaves the matrices alone.
    device.SetProjectionMatrix(other);
    GL::PopMatrix();
    EXPECT_NE(console->Text().find("Matrix stack empty"), std::string::npos);
    // The device was set back to the other matrix before this pop, so a stale entry being restored
    // would bring the first projection back and fail here.
    EXPECT_TRUE(SameMatrix(device.GetProjectionMatrix(), other));

    for (int i = 0; i < 15; ++i)
        GL::PushMatrix();
    EXPECT_EQ(console->Text().find("Matrix stack full depth reached"), std::string::npos);
    // The sixteenth push is the first to be reported. The depths below stay at the maximum, so a
    // refused push does not grow the stacks.
    GL::PushMatrix();
    EXPECT_NE(console->Text().find("Matrix stack full depth reached"), std::string::npos);
    EXPECT_EQ(GL::GetViewMatrixStack().GetDepth(), MatrixStack::kMaxDepth);
    EXPECT_EQ(GL::GetWorldMatrixStack().GetDepth(), MatrixStack::kMaxDepth);
}
