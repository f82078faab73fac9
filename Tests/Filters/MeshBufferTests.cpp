// Meshes and their device buffers: uploads recorded on a test double buffer, and real draws on
// the OpenGL ES 2.0 device over llvmpipe.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Filters/MeshSupport.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/GfxDevice/PositionColorMesh.h"
#include "Tests/GfxDevice/RawGlslProgram.h"
#include "Tests/GfxDevice/RecordingVBO.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const UInt32 kPosition = 1u << kShaderChannelVertex;
const UInt32 kNormal = 1u << kShaderChannelNormal;
const UInt32 kColor = 1u << kShaderChannelColor;
const UInt32 kUV0 = 1u << kShaderChannelTexCoord0;

// The real device, except that its vertex buffers are recording test doubles.
class RecordingBufferDevice : public GfxDeviceGLES20
{
public:
    // The caller owns the buffer and returns it through DeleteVBO. The list keeps plain pointers
    // in creation order, so that a test can read the recorded calls.
    VBO* CreateVBO() override
    {
        RecordingVBO* vbo = new RecordingVBO();
        RegisterVBO(vbo);
        buffers.push_back(vbo);
        return vbo;
    }
    // Null is turned away before the count, so deletions counts real buffers. The pointer leaves
    // the registry and the list before the delete, which keeps the list free of dangling entries.
    void DeleteVBO(VBO* vbo) override
    {
        if (vbo == nullptr)
            return;
        UnregisterVBO(vbo);
        buffers.erase(std::remove(buffers.begin(), buffers.end(), vbo), buffers.end());
        ++deletions;
        delete vbo;
    }

    std::vector<RecordingVBO*> buffers;
    int deletions = 0;
};

// On the drawing fixture: a plain frame is one call away.
class MeshBufferTest : public GLES20DrawTest
{
protected:
    // A skip raised in the base SetUp returns from that function alone, so it is tested here
    // before the object model is started.
    void SetUp() override
    {
        GLES20DrawTest::SetUp();
        if (IsSkipped())
            return;
        meshtest::StartObjectModel(nullptr);
    }
    // The order matters. Meshes go first, while the device that made their buffers is still
    // installed. The real device is then put back before the recorder is deleted, so the global
    // device is never a freed one, and the base TearDown runs on the real device.
    void TearDown() override
    {
        for (Object* object : objects)
            DestroySingleObject(object);
        objects.clear();
        if (recorder != nullptr)
        {
            SetGfxDevice(realDevice);
            delete recorder;
            recorder = nullptr;
        }
        GLES20DrawTest::TearDown();
    }

    // Has to come before a mesh asks for its buffer, so that creation and deletion meet the same
    // device. TearDown takes a non-null recorder as the sign that the swap must be undone.
    void UseRecordingBuffers()
    {
        realDevice = &GetGfxDevice();
        recorder = new RecordingBufferDevice();
        SetGfxDevice(recorder);
    }

    Mesh& New(const char* name = "Mesh")
    {
        objects.push_back(meshtest::NewMesh(name));
        return *static_cast<Mesh*>(objects.back());
    }
    // The mesh as a file holds it, read into a new mesh and brought to its run-time state.
    Mesh& Load(Mesh& source)
    {
        const std::vector<UInt8> bytes = WriteObjectBytes(source);
        Mesh& mesh = New();
        EXPECT_EQ(ReadObjectBytes(mesh, bytes), bytes.size());
        mesh.CompleteLoad(0);
        return mesh;
    }
    // A quad over the left half of the viewport in clip space, red, with normals, in two
    // sub-meshes of one triangle each.
    Mesh& LeftHalf()
    {
        // Corners run from bottom left to bottom right, top right and top left, and the triangles
        // share the diagonal 0-2: sub-mesh 0 is the lower right one, sub-mesh 1 the upper left.
        // The six indices are 16-bit values, so sub-mesh 1 begins at byte 6.
        Mesh& mesh = New();
        const Vector3f positions[4] = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}};
        mesh.SetVertices(positions, 4);
        const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh.SetNormals(normals, 4);
        const ColorRGBA32 red[4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
        mesh.SetColors32(red, 4);
        mesh.SetSubMeshCount(2);
        const UInt32 first[3] = {0, 1, 2};
        const UInt32 second[3] = {0, 2, 3};
        EXPECT_TRUE(mesh.SetIndices(first, 3, 0, kPrimitiveTriangles));
        EXPECT_TRUE(mesh.SetIndices(second, 3, 1, kPrimitiveTriangles));
        return mesh;
    }
    // Needs a buffer to exist already: a failed EXPECT does not stop the function, and back()
    // needs an element. Take the reference before a second mesh is uploaded.
    RecordingVBO& OnlyBuffer()
    {
        EXPECT_EQ(recorder->buffers.size(), 1u);
        return *recorder->buffers.back();
    }

    std::vector<Object*> objects;
    RecordingBufferDevice* recorder = nullptr;
    GfxDevice* realDevice = nullptr;
};
} // namespace

TEST_F(MeshBufferTest, ChannelRequestsUploadOnlyWhatTheBufferLacks)
{
    UseRecordingBuffers();
    Mesh& mesh = LeftHalf();
    ASSERT_NE(mesh.GetSharedVBO(kPosition), nullptr);
    EXPECT_EQ(mesh.GetChannelsInVBO(), kPosition);
    mesh.GetSharedVBO(kNormal);
    EXPECT_EQ(mesh.GetChannelsInVBO(), kPosition | kNormal);
    mesh.GetSharedVBO(kPosition);
    RecordingVBO& vbo = OnlyBuffer();
    // Three requests give two uploads: position, then position with normal, while the last asks
    // for a subset of what is there. Six indices in one call show that both sub-meshes go up
    // together.
    EXPECT_EQ(vbo.Count("SetVertexData"), 2);
    EXPECT_EQ(vbo.Count("SetIndexData"), 1) << "indices only when they change";
    EXPECT_EQ(vbo.CallsTo("SetIndexData")[0].indexCount, 6u);

    // An edit refreshes the vertices at the next request, not the indices.
    const Vector3f normals[4] = {};
    mesh.SetNormals(normals, 4);
    // The request names position alone, yet the edited normals still cause an upload: an edit
    // makes the buffer's vertex contents stale as a whole, whichever channel is asked for next.
    mesh.GetSharedVBO(kPosition);
    EXPECT_EQ(vbo.Count("SetVertexData"), 3);
    EXPECT_EQ(vbo.Count("SetIndexData"), 1);
}

TEST_F(MeshBufferTest, AnEmptiedIndexBufferDeletesTheBuffer)
{
    UseRecordingBuffers();
    Mesh& mesh = LeftHalf();
    ASSERT_NE(mesh.GetSharedVBO(kPosition), nullptr);
    // Cutting to one sub-mesh removes the second triangle's indices, and the empty call then takes
    // the first's. Both steps are needed to empty the index buffer; the vertices are still there.
    mesh.SetSubMeshCount(1);
    ASSERT_TRUE(mesh.SetIndices(nullptr, 0, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh.GetSharedVBO(kPosition), nullptr);
    EXPECT_EQ(recorder->deletions, 1);
    EXPECT_FALSE(mesh.HasVBO());
    DrawMeshSubset(PositionColorChannels(), mesh, 0); // nothing to draw, nothing to fail
}

TEST_F(MeshBufferTest, BoneInfluencesLeaveTheUploadToTheSkinnedRenderer)
{
    UseRecordingBuffers();
    Mesh& source = LeftHalf();
    BoneInfluence weights[4];
    for (BoneInfluence& w : weights)
        w.weight[0] = 1.0f;
    ASSERT_TRUE(source.SetBoneWeights(weights, 4));
    // A loaded mesh without influences has its buffer once CompleteLoad returns, as the next test
    // shows; with them there is none. The source never asks for a buffer, so the empty list speaks
    // for both meshes.
    Mesh& mesh = Load(source);
    EXPECT_EQ(mesh.GetBoneWeights().size(), 4u);
    EXPECT_FALSE(mesh.HasVBO());
    EXPECT_TRUE(recorder->buffers.empty());
}

TEST_F(MeshBufferTest, NonReadableMeshesDropTheirCopiesAndNewChannelsOnlyRedescribe)
{
    UseRecordingBuffers();
    Mesh& source = LeftHalf();
    source.SetIsReadable(false);
    Mesh& mesh = Load(source);
    EXPECT_EQ(mesh.GetVertexData().GetDataPtr(), nullptr) << "the device holds the vertices";
    EXPECT_TRUE(mesh.GetIndexBuffer().empty());
    EXPECT_EQ(mesh.GetIndexBuffer().capacity(), 0u);
    EXPECT_EQ(mesh.GetChannelsInVBO(), kPosition | kNormal | kColor);
    RecordingVBO& vbo = OnlyBuffer();
    ASSERT_EQ(vbo.Count("SetVertexData"), 1);
    EXPECT_TRUE(vbo.CallsTo("SetVertexData")[0].withData);

    // UV0 is not in the buffer and the mesh has no bytes left to send. The second call therefore
    // describes 4 vertices without passing data, and the contents already on the device stay in
    // use.
    mesh.GetSharedVBO(kPosition | kUV0);
    ASSERT_EQ(vbo.Count("SetVertexData"), 2);
    EXPECT_FALSE(vbo.CallsTo("SetVertexData")[1].withData);
    EXPECT_EQ(vbo.CallsTo("SetVertexData")[1].vertexCount, 4u);
    EXPECT_EQ(vbo.Count("SetIndexData"), 1);

    // Sub-mesh 7 of two draws the last one.
    DrawMeshSubset(PositionColorChannels(), mesh, 7);
    ASSERT_EQ(vbo.Count("DrawIndexed"), 1);
    const RecordedVBOCall draw = vbo.CallsTo("DrawIndexed")[0];
    // The sub-mesh number is clamped to 0..1. 7 becomes sub-mesh 1, which begins after 3 x 2 = 6
    // bytes and whose indices 0, 2, 3 span vertices 0 to 3, hence a count of 4; -3 becomes
    // sub-mesh 0 at byte 0.
    EXPECT_EQ(draw.firstIndexByte, 6u);
    EXPECT_EQ(draw.indexCount, 3u);
    EXPECT_EQ(draw.firstVertex, 0u);
    EXPECT_EQ(draw.vertexCount, 4u);
    EXPECT_EQ(draw.sourceChannels, kPosition | kColor);
    DrawMeshSubset(PositionColorChannels(), mesh, -3);
    EXPECT_EQ(vbo.CallsTo("DrawIndexed")[1].firstIndexByte, 0u);
    // Quads are turned into triangles from the mesh's own indices at every draw: those stay.
    Mesh& quads = LeftHalf();
    const UInt32 quad[4] = {0, 1, 2, 3};
    ASSERT_TRUE(quads.SetIndices(quad, 4, 1, kPrimitiveQuads));
    quads.SetIsReadable(false);
    Mesh& loadedQuads = Load(quads);
    EXPECT_EQ(loadedQuads.GetVertexData().GetDataPtr(), nullptr);
    // Counted in bytes: 3 triangle indices and 4 quad indices make 7, at 2 bytes each 14.
    EXPECT_EQ(loadedQuads.GetIndexBuffer().size(), 14u);
}

TEST_F(MeshBufferTest, ANonReadableMeshStillDrawsOnTheDevice)
{
    const char vertexShader[] = "attribute vec4 _glesVertex;\nattribute vec4 _glesColor;\nvarying lowp vec4 color;\n"
                                "void main() { gl_Position = _glesVertex; color = _glesColor; }\n";
    const char fragmentShader[] = "varying lowp vec4 color;\nvoid main() { gl_FragColor = color; }\n";
    GfxDeviceGLES20& device = Device();
    RawGlslProgram program(vertexShader, fragmentShader);
    ASSERT_TRUE(program.IsLinked()) << program.GetLog();
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program, nullptr, nullptr, nullptr, nullptr};
    device.SetShaders(programs, nullptr);

    Mesh& source = LeftHalf();
    source.SetIsReadable(false);
    Mesh& mesh = Load(source);
    ASSERT_EQ(mesh.GetVertexData().GetDataPtr(), nullptr);

    BeginPlainFrame();
    DrawMeshSubset(PositionColorChannels(), mesh, 0);
    DrawMeshSubset(PositionColorChannels(), mesh, 1);
    // A channel the buffer never had: described again, and the mesh still draws.
    DrawMeshSubset(PositionColorChannels(), mesh, 1);
    mesh.GetSharedVBO(kPosition | kUV0);
    // Each red pixel tests one triangle. On a 64 x 64 target the quad's diagonal follows y = 2x:
    // (8, 8) is below it, in sub-mesh 0, and (24, 56) above it, in sub-mesh 1. (48, 32) is in the
    // right half and keeps the black background.
    EXPECT_EQ(ReadPixel(8, 8), (std::vector<unsigned char>{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(24, 56), (std::vector<unsigned char>{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(48, 32), (std::vector<unsigned char>{0, 0, 0, 255}));
    // Blue wipes out the red of the earlier draws, so red read afterwards has to come from the
    // draw that follows the re-description.
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    DrawMeshSubset(PositionColorChannels(), mesh, 1);
    EXPECT_EQ(ReadPixel(24, 56), (std::vector<unsigned char>{255, 0, 0, 255})) << "after the re-description";

    // A quad sub-mesh of a non-readable mesh draws from the indices the mesh kept.
    Mesh& quadSource = LeftHalf();
    const UInt32 quad[4] = {0, 1, 2, 3};
    ASSERT_TRUE(quadSource.SetIndices(quad, 4, 1, kPrimitiveQuads));
    quadSource.SetIsReadable(false);
    Mesh& quads = Load(quadSource);
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    DrawMeshSubset(PositionColorChannels(), quads, 1);
    EXPECT_EQ(ReadPixel(8, 8), (std::vector<unsigned char>{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(24, 56), (std::vector<unsigned char>{255, 0, 0, 255}));
    device.EndFrame();
    // Takes the program off the device before the local program object is destroyed at the end of
    // the test.
    device.SetShaders(nullptr, nullptr);
}

TEST_F(MeshBufferTest, StreamCompressionKeepsHalfFloatsOnlyWhereTheDeviceReadsThem)
{
    // The flag is global. Requiring it to be true here means that setting it to true further down
    // restores the value the test found.
    ASSERT_TRUE(gGraphicsCaps.hasHalfVertexFloats) << "llvmpipe offers GL_OES_vertex_half_float";
    Mesh& source = LeftHalf();
    // Half-float normals and texture coordinates, as a file of stream compression 1 holds them.
    source.ResizeVertices(4, kPosition | kNormal | kUV0, kVertexStreamsDefault, GetVertexFormatTable(1));
    const VertexData& data = source.GetVertexData();
    ASSERT_EQ(data.GetChannel(kShaderChannelNormal).format, kChannelFormatFloat16);
    // The exponent of a half float is biased by 15: 0x3800 has exponent 14, hence 2^-1 = 0.5, and
    // 0x4000 has 16, hence 2. These values are exact in both widths, so the checks below can use
    // equality. The fourth half fills the normal up to 8 bytes.
    const UInt16 normal[4] = {0x3800, 0xB800, 0x3C00, 0}; // 0.5, -0.5, 1
    const UInt16 uv[2] = {0x3400, 0x4000};                 // 0.25, 2
    for (UInt32 v = 0; v < 4; ++v)
    {
        memcpy(data.GetChannelDataPtr(kShaderChannelNormal) + v * data.GetChannelStride(kShaderChannelNormal), normal, 8);
        memcpy(data.GetChannelDataPtr(kShaderChannelTexCoord0) + v * data.GetChannelStride(kShaderChannelTexCoord0), uv, 4);
    }
    source.SetStreamCompression(1);

    Mesh& kept = Load(source);
    EXPECT_TRUE(kept.GetVertexData().ConformsToChannelsFormat(GetVertexFormatTable(1)));
    // With the capability present nothing is converted: the bytes match the source, padding
    // included.
    EXPECT_EQ(memcmp(kept.GetVertexData().GetDataPtr(), data.GetDataPtr(), data.GetDataSize()), 0);
    EXPECT_TRUE(kept.HasVBO());

    gGraphicsCaps.hasHalfVertexFloats = false;
    LogRecorder log;
    Mesh& converted = Load(source);
    EXPECT_TRUE(log.Messages().empty());
    ASSERT_TRUE(converted.GetVertexData().ConformsToChannelsFormat(GetVertexFormatTable(0)));
    Vector3f normals[4];
    Vector2f uvs[4];
    ASSERT_TRUE(converted.GetNormals(normals));
    ASSERT_TRUE(converted.GetUv(0, uvs));
    EXPECT_EQ(normals[3], Vector3f(0.5f, -0.5f, 1));
    EXPECT_EQ(uvs[2], Vector2f(0.25f, 2));
    Vector3f positions[4];
    ASSERT_TRUE(converted.GetVertices(positions));
    EXPECT_EQ(positions[2], Vector3f(0, 1, 0));

    // With bone influences the half floats are widened at load whatever the setting: skinning
    // reads and writes float32 positions and normals.
    gGraphicsCaps.hasHalfVertexFloats = true;
    Mesh& skinned = LeftHalf();
    BoneInfluence weights[4];
    for (BoneInfluence& w : weights)
        w.weight[0] = 1.0f;
    ASSERT_TRUE(skinned.SetBoneWeights(weights, 4));
    const Matrix4x4f pose = Matrix4x4f::identity;
    skinned.SetBindposes(&pose, 1);
    skinned.ResizeVertices(4, kPosition | kNormal | kUV0, kVertexStreamsSkin, GetVertexFormatTable(1));
    const VertexData& halves = skinned.GetVertexData();
    ASSERT_EQ(halves.GetChannel(kShaderChannelNormal).format, kChannelFormatFloat16);
    for (UInt32 v = 0; v < 4; ++v)
        memcpy(halves.GetChannelDataPtr(kShaderChannelNormal) + v * halves.GetChannelStride(kShaderChannelNormal), normal, 8);
    skinned.SetStreamCompression(1);
    // The capability is on again, so the widening seen here is owed to the bone influences.
    Mesh& widened = Load(skinned);
    EXPECT_TRUE(widened.GetVertexData().ConformsToChannelsFormat(GetVertexFormatTable(0)));
    ASSERT_TRUE(widened.GetNormals(normals));
    EXPECT_EQ(normals[0], Vector3f(0.5f, -0.5f, 1));
    EXPECT_EQ(widened.GetBoneWeights().size(), 4u);

    // Float data under a setting that asks for half floats is not narrowed: it stays as it is.
    Mesh& floats = LeftHalf();
    floats.SetStreamCompression(1);
    log.Clear();
    Mesh& loaded = Load(floats);
    // The streamed message is evaluated on failure only, so front() is not reached with an empty
    // log.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    EXPECT_EQ(loaded.GetVertexData().GetChannel(kShaderChannelNormal).format, kChannelFormatFloat);
    ASSERT_TRUE(loaded.GetNormals(normals));
    EXPECT_EQ(normals[1], Vector3f(0, 0, 1));
}
