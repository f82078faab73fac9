// Static and dynamic batching of the device base, on the OpenGL ES 2.0 device: static batches on a
// recording buffer, dynamic batches through the device's own dynamic buffer on llvmpipe.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/GfxDevice/PositionColorMesh.h"
#include "Tests/GfxDevice/RecordingVBO.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Points into the caller's vector instead of copying it, so the vector must outlive every use of
// the result. The offsets that the tests pass beside this data count bytes, not indices: 12 means
// the seventh 16-bit index.
IndexUploadData Indices(const std::vector<UInt16>& indices)
{
    IndexUploadData data;
    data.indices = indices.data();
    data.count = static_cast<UInt32>(indices.size());
    return data;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

// The values cycle through 64 numbers from first, so a long list still names few vertices:
// Sequence(0, 49148) stays within 0 to 63 and fits a mesh of 64 vertices.
std::vector<UInt16> Sequence(UInt16 first, size_t count)
{
    std::vector<UInt16> indices(count);
    for (size_t i = 0; i < count; ++i)
        indices[i] = static_cast<UInt16>(first + i % 64);
    return indices;
}

// Hands out a reference to the device's own counters, so each call sees the current totals, and a
// value needed for a later comparison must be copied first.
const GfxDeviceStats::DrawStats& Stats()
{
    return GetGfxDevice().GetFrameStats().GetDrawStats();
}

bool HasText(ConsoleCapture* console, const std::string& text)
{
    return console->Text().find(text) != std::string::npos;
}

// The search resumes one character after the start of the last match, so overlapping matches count
// as well: "aa" occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// These texts are looked up as substrings of the console output and must follow the device's
// wording. If they drift apart, the check that nothing overflowed would pass without proving
// anything, while the checks for exactly one message would fail.
const char* kStaticOverflow = "Static batching: a mesh's indices do not fit the batch index buffer";
const char* kDynamicOverflow = "Dynamic batching: a mesh does not fit the vertices and indices reserved for the batch";

class StaticBatchingTest : public GLES20DeviceTest
{
};

class DynamicBatchingTest : public GLES20DrawTest
{
protected:
    // A skip in the base SetUp returns from that function only, so this one still runs on and has
    // to ask before it touches the device. Clearing the shaders leaves no GPU program bound, and
    // each test starts from that state.
    void SetUp() override
    {
        GLES20DrawTest::SetUp();
        if (!IsSkipped())
            Device().SetShaders(nullptr, nullptr);
    }

    // The 16-bit indices the last chunk draw read from client memory.
    std::vector<UInt16> LastChunkIndices()
    {
        // Argument 1 of glDrawElements is the index count and argument 3 the index pointer. With
        // client-side indices that pointer is a real address, recorded as a number. It is followed
        // only after the draw, so call this before anything can reuse the chunk's memory.
        auto draws = hooks->CallsTo("glDrawElements");
        if (draws.empty())
            return {};
        const auto* indices = reinterpret_cast<const UInt16*>(static_cast<uintptr_t>(draws.back().args[3]));
        return std::vector<UInt16>(indices, indices + static_cast<size_t>(draws.back().args[1]));
    }

    // The chunk's client vertex memory, as the position attribute points at it.
    const UInt8* LastChunkVertices()
    {
        // Argument 0 is the attribute location, with position at 0, and argument 5 the pointer.
        // The first matching call wins, so the recording should cover a single batch. A null
        // result means that no position was set, and callers assert on it before reading.
        for (const RecordedGLCall& call : hooks->CallsTo("glVertexAttribPointer"))
            if (call.args[0] == 0)
                return reinterpret_cast<const UInt8*>(static_cast<uintptr_t>(call.args[5]));
        return nullptr;
    }
};
} // namespace

TEST_F(StaticBatchingTest, StatisticsCountPrimitivesByTopologyAndAddUpEveryBatch)
{
    struct Case
    {
        GfxPrimitiveType topology;
        UInt32 firstCount, secondCount; // 30 indices in the batch in all
        int triangles;
    };
    // The expected triangles follow from 30 indices each time: a list gives 30 / 3 = 10, a strip
    // 30 - 2 = 28 with the joining ones included, quads 7 whole quads and so 14, and points count
    // one per index.
    const Case cases[] = {
        {kPrimitiveTriangles, 15, 15, 10},
        {kPrimitiveTriangleStripDeprecated, 14, 14, 28}, // 14 + 2 joining + 14
        {kPrimitiveQuads, 16, 14, 14},
        {kPrimitivePoints, 10, 20, 30},
    };
    GfxDevice& device = GetGfxDevice();
    RecordingVBO vbo;
    const std::vector<UInt16> indices = Sequence(0, 64);
    const ChannelAssigns channels = PositionColorChannels();
    device.ResetFrameStats();
    // Running totals, because the statistics are reset once before the loop and not between cases.
    // Only the triangles are compared as a difference; batches, calls and vertices are compared as
    // sums.
    int batches = 0, tris = 0, verts = 0;
    UInt64 lastTicks = 0;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.topology);
        device.BeginStaticBatching(channels, test.topology);
        // The return value is the number of meshes in the batch so far, which is why the first
        // call gives 1 and the second 2.
        EXPECT_EQ(device.StaticBatchMesh(0, 40, Indices(indices), 0, test.firstCount), 1);
        // The offset of 2 bytes skips one 16-bit index, so this mesh reads from the second index
        // on.
        EXPECT_EQ(device.StaticBatchMesh(40, 24, Indices(indices), 2, test.secondCount), 2);
        // World matrix and source channels are given at the End, not at the Begin, since one draw
        // covers all meshes gathered in between.
        device.EndStaticBatching(vbo, Translation(1, 2, 3), kNoScaleTransform, channels.GetSourceMap());
        ASSERT_EQ(vbo.CallsTo("DrawCustomIndexed").back().indexCount, 30u);
        EXPECT_EQ(vbo.CallsTo("DrawCustomIndexed").back().primitive, test.topology);
        EXPECT_EQ(Stats().batchedTris - tris, test.triangles);
        ++batches;
        tris += test.triangles;
        // 40 + 24 vertices, the sum of the ranges passed for the two meshes.
        verts += 64;
        EXPECT_EQ(Stats().batches, batches);
        EXPECT_EQ(Stats().batchedCalls, 2 * batches);
        EXPECT_EQ(Stats().batchedVerts, verts);
        // Strictly greater: the ticks add up over the frame, and every batch has to contribute
        // some time of its own.
        EXPECT_GT(Stats().batchingTicks, lastTicks);
        lastTicks = Stats().batchingTicks;
    }
    // The batch draws with its world matrix.
    EXPECT_EQ(Matrix4x4f(device.GetWorldMatrix()).GetPosition(), Vector3f(1, 2, 3));
    EXPECT_FALSE(HasText(console, kStaticOverflow));
}

TEST_F(StaticBatchingTest, MeshesDrawInOneCallOverTheirVertexRangeFromOneIndexBuffer)
{
    GfxDevice& device = GetGfxDevice();
    RecordingVBO vbo;
    // The values are absolute positions in the shared vertex data: the first six lie in 100-149,
    // the last three in 20-39. A static batch joins them unchanged, so the drawn indices can be
    // compared with this very list.
    const std::vector<UInt16> meshIndices = {100, 101, 102, 147, 148, 149, 20, 21, 39};
    const ChannelAssigns channels = PositionColorChannels();
    std::vector<const UInt16*> buffers;
    for (int batch = 0; batch < 3; ++batch)
    {
        device.BeginStaticBatching(channels, kPrimitiveTriangles);
        device.StaticBatchMesh(100, 50, Indices(meshIndices), 0, 6);
        // Byte 12 is the seventh index, so this mesh draws 20, 21 and 39. Its vertices lie below
        // those of the first mesh, which makes the batch lower its range start and not just extend
        // the end.
        device.StaticBatchMesh(20, 20, Indices(meshIndices), 12, 3);
        // The buffer's indices are read during the draw: record where they came from.
        device.EndStaticBatching(vbo, Matrix4x4f(Matrix4x4f::kIdentity), kNoScaleTransform, channels.GetSourceMap());
    }
    const std::vector<RecordedVBOCall> draws = vbo.CallsTo("DrawCustomIndexed");
    ASSERT_EQ(draws.size(), 3u);
    for (const RecordedVBOCall& draw : draws)
    {
        EXPECT_EQ(draw.indices, meshIndices);
        // The range runs from min(100, 20) = 20 to max(100 + 50, 20 + 20) = 150. The vertex count
        // below is the sum 50 + 20 = 70, not the 130 vertices that the range spans.
        EXPECT_EQ(draw.firstVertex, 20u);
        EXPECT_EQ(draw.vertexEnd, 150u);
        EXPECT_EQ(draw.vertexCount, 70u);
        EXPECT_EQ(draw.sourceChannels, channels.GetSourceMap());
        EXPECT_EQ(draw.indexPointer, draws[0].indexPointer) << "the index buffer is made once";
    }
    // The index buffer has to start on a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(draws[0].indexPointer) % 32, 0u);
}

TEST_F(StaticBatchingTest, MeshesPastTheIndexCapacityAreLeftOutAndLoggedOncePerBatch)
{
    GfxDevice& device = GetGfxDevice();
    // The cases below are built around this exact capacity, so the test stops here if it changes,
    // rather than failing later with misleading counts.
    ASSERT_EQ(device.GetMaxStaticBatchIndices(), 49152);
    RecordingVBO vbo;
    const std::vector<UInt16> big = Sequence(0, 49148);
    // Four indices take 8 bytes. The last mesh below asks for 4 indices from byte 4, which would
    // end at byte 12, past the data.
    const std::vector<UInt16> small = Sequence(0, 4);
    const ChannelAssigns channels = PositionColorChannels();
    struct Case
    {
        GfxPrimitiveType topology;
        UInt32 drawn; // indices in the batch
    };
    // A list fills up to 49152 exactly; in a strip the joins count: 49148 + 2 + 4 passes it.
    const Case cases[] = {{kPrimitiveTriangles, 49152}, {kPrimitiveTriangleStripDeprecated, 49148}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.topology);
        // A fresh capture for each topology, so that the message count at the end belongs to one
        // batch alone.
        delete console;
        console = new ConsoleCapture();
        device.BeginStaticBatching(channels, test.topology);
        EXPECT_EQ(device.StaticBatchMesh(0, 64, Indices(big), 0, 49148), 1);
        // Kept in a variable because the two topologies differ. For the list 49148 + 4 = 49152
        // just fits and this gives 2; for the strip 49148 + 2 + 4 = 49154 does not, and it stays
        // 1.
        const int afterSecond = device.StaticBatchMesh(0, 64, Indices(small), 0, 4);
        EXPECT_EQ(device.StaticBatchMesh(0, 64, Indices(small), 0, 4), afterSecond) << "left out";
        // An index range outside its index data is left out the same way.
        EXPECT_EQ(device.StaticBatchMesh(0, 64, Indices(small), 4, 4), afterSecond);
        device.EndStaticBatching(vbo, Matrix4x4f(Matrix4x4f::kIdentity), kNoScaleTransform, 0);
        EXPECT_EQ(vbo.CallsTo("DrawCustomIndexed").back().indexCount, test.drawn);
        // The list leaves out two meshes and the strip three, yet each batch may log the message
        // only once.
        EXPECT_EQ(Occurrences(console->Text(), kStaticOverflow), 1u) << console->Text();
    }
}

TEST_F(DynamicBatchingTest, MeshesLandInOneChunkShiftedTransformedAndDrawnWithAnIdentityWorld)
{
    GfxDeviceGLES20& device = Device();
    // Two meshes of 10 vertices: vertices 0-9 and 50-59 of one mesh's data.
    std::vector<PositionColor> vertices(60);
    // Both x and the red byte equal the vertex number, so that a vertex found in the chunk tells
    // which source vertex it came from.
    for (size_t v = 0; v < vertices.size(); ++v)
        vertices[v] = {float(v), 0.0f, 0.0f, static_cast<unsigned char>(v), 2, 3, 255};
    std::vector<UInt16> indices = {0, 1, 2, 7, 8, 9, 50, 51, 52, 57, 58, 59};
    // The chunk takes texture coordinate 0 as well: the stride is 12 + 4 + 8.
    ChannelAssigns channels = PositionColorChannels();
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    std::vector<UInt8> withUV(60 * 24);
    VertexUploadData uvData = PositionColorUpload(vertices);
    uvData.channels[kShaderChannelTexCoord0] = {0, 16, kChannelFormatFloat, 2};
    // 0x0D is the position and colour mask 0x05 of the other tests with the bit of texture
    // coordinate 0 added. The chunk below is requested with the same mask.
    uvData.streams[0].channelMask = 0x0D;
    uvData.streams[0].stride = 24;
    for (size_t v = 0; v < vertices.size(); ++v)
    {
        // The first 16 bytes are the packed vertex, three position floats and the colour at byte
        // 12. The texture coordinates follow at byte 16, matching the channel described above.
        memcpy(&withUV[v * 24], &vertices[v], 16);
        const float uv[2] = {float(v) / 100.0f, 0.5f};
        memcpy(&withUV[v * 24 + 16], uv, 8);
    }
    // Up to here the description still points at the 16-byte vertices. Buffer and size must change
    // together with the stride, or the 24-byte steps would run over the wrong data.
    uvData.buffer = withUV.data();
    uvData.bufferSize = static_cast<UInt32>(withUV.size());

    BeginPlainFrame();
    // A world matrix that is clearly not identity, so that the identity found after the batch must
    // have been set by the batch.
    device.SetWorldMatrix(Translation(9, 9, 9));
    device.ResetFrameStats();
    hooks->StartRecording();
    // The reservation is exactly what the two meshes need, 2 x 10 vertices and 2 x 6 indices, so
    // this also covers a chunk filled to its limit.
    device.BeginDynamicBatching(channels, 0x0D, 20, 12, kPrimitiveTriangles);
    EXPECT_EQ(device.DynamicBatchMesh(Translation(100, 0, 0), uvData, 0, 10, Indices(indices), 0, 6), 1);
    // Vertices 50-59 with the six indices from byte 12 on. The mesh has its own matrix, which
    // works only because positions are transformed while they are copied into the chunk.
    EXPECT_EQ(device.DynamicBatchMesh(Translation(0, 200, 0), uvData, 50, 10, Indices(indices), 12, 6), 2);
    device.EndDynamicBatching(kUniformScaleTransform);
    hooks->StopRecording();

    EXPECT_EQ(hooks->Count("glDrawElements"), 1) << hooks->Describe();
    // 10 - 50 = -40: the second mesh's indices follow the first's vertices.
    EXPECT_EQ(LastChunkIndices(), (std::vector<UInt16>{0, 1, 2, 7, 8, 9, 10, 11, 12, 17, 18, 19}));
    for (const RecordedGLCall& call : hooks->CallsTo("glVertexAttribPointer"))
        EXPECT_EQ(call.args[4], 24) << "chunk stride";
    const UInt8* chunk = LastChunkVertices();
    ASSERT_NE(chunk, nullptr);
    float first[3], landed[3], uv[2];
    // Chunk vertex 3 is source vertex 3 moved by 100 in x, giving 103. Chunk vertex 12 is the
    // third vertex of the second mesh, source vertex 50 + 2 = 52, moved by 200 in y.
    memcpy(first, chunk + 3 * 24, 12);
    memcpy(landed, chunk + 12 * 24, 12);
    memcpy(uv, chunk + 12 * 24 + 16, 8);
    EXPECT_EQ(std::vector<float>(first, first + 3), (std::vector<float>{103, 0, 0}));
    EXPECT_EQ(std::vector<float>(landed, landed + 3), (std::vector<float>{52, 200, 0})) << "vertex 52 of the data";
    EXPECT_EQ(chunk[12 * 24 + 12], 52) << "colour copied";
    EXPECT_EQ(uv[0], 0.52f);
    EXPECT_TRUE(Matrix4x4f(device.GetWorldMatrix()).IsIdentity());

    EXPECT_EQ(Stats().batches, 1);
    EXPECT_EQ(Stats().batchedCalls, 2);
    EXPECT_EQ(Stats().batchedVerts, 20);
    EXPECT_EQ(Stats().batchedTris, 4);
    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    device.EndFrame();
}

// Meshes of one batch from different vertex data, one after the other and back: each is read with
// its own data's layout, also when the caller fills one description anew in place.
TEST_F(DynamicBatchingTest, EachMeshIsReadWithItsOwnDataLayoutWhenTheDataChangesWithinABatch)
{
    // The source layouts have different strides, offsets and value ranges, so a vertex read with
    // the wrong layout shows up as a wrong x, y or colour.
    GfxDeviceGLES20& device = Device();
    std::vector<PositionColor> packed(8);
    for (size_t v = 0; v < packed.size(); ++v)
        packed[v] = {float(v), 1.0f, 0.0f, static_cast<unsigned char>(10 + v), 0, 0, 255};
    // The same channels, colour first, in 20-byte vertices.
    std::vector<UInt8> wide(8 * 20, 0);
    for (size_t v = 0; v < 8; ++v)
    {
        const float position[3] = {float(100 + v), 2.0f, 0.0f};
        // Colour sits at byte 0 and position at byte 4, the reverse of the packed layout. Bytes 16
        // to 19 stay zero and only widen the stride to 20.
        wide[v * 20] = static_cast<UInt8>(50 + v);
        memcpy(&wide[v * 20 + 4], position, 12);
    }
    const VertexUploadData packedData = PositionColorUpload(packed);
    VertexUploadData wideData;
    wideData.channels[kShaderChannelVertex] = {0, 4, kChannelFormatFloat, 3};
    wideData.channels[kShaderChannelColor] = {0, 0, kChannelFormatColor, 1};
    wideData.streams[0].channelMask = packedData.streams[0].channelMask;
    wideData.streams[0].stride = 20;
    wideData.buffer = wide.data();
    wideData.bufferSize = static_cast<UInt32>(wide.size());
    wideData.vertexCount = 8;
    VertexUploadData noColor = packedData;
    // Only the channel's description is emptied; the stream's channel mask still names colour. The
    // mesh must be refused because of the missing description.
    noColor.channels[kShaderChannelColor] = {};
    // Each mesh's indices name its own vertices of the data.
    const std::vector<UInt16> indices = {0, 1, 2, 2, 3, 4, 5, 6, 7};

    BeginPlainFrame();
    hooks->StartRecording();
    device.BeginDynamicBatching(PositionColorChannels(), 0x05, 40, 30, kPrimitiveTriangles);
    // One object is filled twice, so its address stays the same while its layout changes. Anything
    // remembered by address alone would read the second mesh with the 16-byte layout of the first.
    VertexUploadData reused = packedData;
    EXPECT_EQ(device.DynamicBatchMesh(Matrix4x4f(Matrix4x4f::kIdentity), reused, 0, 3, Indices(indices), 0, 3), 1);
    reused = wideData;
    // Source vertices 2-4 with the indices from byte 6 on: 2, 3, 4. They land at chunk vertex 3,
    // so each index moves up by 3 - 2 = 1.
    EXPECT_EQ(device.DynamicBatchMesh(Matrix4x4f(Matrix4x4f::kIdentity), reused, 2, 3, Indices(indices), 6, 3), 2);
    EXPECT_EQ(device.DynamicBatchMesh(Matrix4x4f(Matrix4x4f::kIdentity), noColor, 0, 3, Indices(indices), 0, 3), 2)
        << "a mesh without the chunk's colour is left out after meshes that had it";
    // The refused mesh may not use up chunk space: this one has to start at chunk vertex 6,
    // turning its indices 5, 6, 7 into 6, 7, 8.
    EXPECT_EQ(device.DynamicBatchMesh(Matrix4x4f(Matrix4x4f::kIdentity), packedData, 5, 3, Indices(indices), 12, 3), 3);
    device.EndDynamicBatching(kNoScaleTransform);
    hooks->StopRecording();

    const UInt8* chunk = LastChunkVertices();
    ASSERT_NE(chunk, nullptr);
    // Three meshes of three vertices in batch order: 0-2 from the packed data, 2-4 of the wide
    // data with 100 added, then 5-7 from the packed data again.
    const float expectedX[9] = {0, 1, 2, 102, 103, 104, 5, 6, 7};
    const UInt8 expectedColor[9] = {10, 11, 12, 52, 53, 54, 15, 16, 17};
    for (int v = 0; v < 9; ++v)
    {
        float position[3];
        memcpy(position, chunk + v * 16, 12);
        EXPECT_EQ(position[0], expectedX[v]) << "chunk vertex " << v;
        EXPECT_EQ(position[1], v >= 3 && v < 6 ? 2.0f : 1.0f) << "chunk vertex " << v;
        EXPECT_EQ(chunk[v * 16 + 12], expectedColor[v]) << "chunk vertex " << v;
    }
    EXPECT_EQ(LastChunkIndices(), (std::vector<UInt16>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    device.EndFrame();
}

TEST_F(DynamicBatchingTest, TwoBatchedMeshesGiveThePixelsOfTheTwoDrawnSeparately)
{
    GfxDeviceGLES20& device = Device();
    // Two quads in one mesh's data (vertices 0-3 red-ish, 4-7 green-blue), each half a unit wide.
    std::vector<PositionColor> vertices;
    const float corners[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
    // Each quad has a colour of its own, so the pixel checks at the end can tell which one they
    // hit.
    for (int quad = 0; quad < 2; ++quad)
        for (const auto& corner : corners)
            vertices.push_back({corner[0], corner[1], 0.0f, UInt8(quad ? 20 : 230), UInt8(quad ? 200 : 40), UInt8(quad ? 180 : 60), 255});
    const VertexUploadData data = PositionColorUpload(vertices);
    const std::vector<UInt16> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    const ChannelAssigns channels = PositionColorChannels();
    Matrix4x4f left = Translation(-0.8f, -0.6f, 0.0f);
    Matrix4x4f right;
    right.SetScale(Vector3f(1.2f, 1.6f, 1.0f));
    // Scaled by 1.2 and 1.6, the half-unit quad covers 0.1 to 0.7 in x and -0.2 to 0.6 in y. The
    // left quad ends at x = -0.3, so the two never overlap and draw order does not matter.
    right.SetPosition(Vector3f(0.1f, -0.2f, 0.0f));

    VBO* vbo = device.CreateVBO();
    std::vector<PositionColor> copy = vertices;
    vbo->SetVertexData(PositionColorUpload(copy));
    vbo->SetIndexData(Indices(indices));
    std::vector<unsigned char> separate(64 * 64 * 4), batched(64 * 64 * 4);

    BeginPlainFrame();
    device.SetWorldMatrixWithType(left, kNoScaleTransform);
    // The reference picture: each quad is its own draw with its own world matrix, 6 indices from
    // byte 0 over vertices 0-3, then 6 from byte 12 over vertices 4-7.
    vbo->DrawIndexed(channels, 0, 6, kPrimitiveTriangles, 0, 4);
    device.SetWorldMatrixWithType(right, kNonUniformScaleTransform);
    vbo->DrawIndexed(channels, 12, 6, kPrimitiveTriangles, 4, 4);
    gGL.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, separate.data());

    // The separate picture has already been read back. Clearing here keeps its pixels from showing
    // through and hiding a quad that the batch failed to draw.
    device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device.BeginDynamicBatching(channels, 0x05, 8, 12, kPrimitiveTriangles);
    device.DynamicBatchMesh(left, data, 0, 4, Indices(indices), 0, 6);
    device.DynamicBatchMesh(right, data, 4, 4, Indices(indices), 12, 6);
    device.EndDynamicBatching(kNonUniformScaleTransform);
    gGL.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, batched.data());
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        SavePNG(std::string(directory) + "/dynamic_batch.png");
    device.EndFrame();
    device.DeleteVBO(vbo);

    // Both quads are on screen: (-0.8 .. -0.3) and (0.1 .. 0.7) in x.
    EXPECT_EQ(separate[(20 * 64 + 10) * 4], 230) << "first quad";
    // Pixel (45, 40) of 64 x 64 is at about (0.42, 0.27), inside the second quad; pixel (10, 20)
    // above is at about (-0.67, -0.36), inside the first. Without these two checks, two equally
    // empty pictures would pass the comparison below.
    EXPECT_EQ(separate[(40 * 64 + 45) * 4 + 1], 200) << "second quad";
    EXPECT_TRUE(separate == batched);
    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DynamicBatchingTest, MeshesPastTheReservationAreLeftOutAndAFailedChunkDrawsNothing)
{
    GfxDeviceGLES20& device = Device();
    std::vector<PositionColor> vertices(30);
    for (size_t v = 0; v < vertices.size(); ++v)
        vertices[v] = {float(v), 0, 0, 1, 2, 3, 4};
    const VertexUploadData data = PositionColorUpload(vertices);
    const std::vector<UInt16> indices = Sequence(0, 30);
    const ChannelAssigns channels = PositionColorChannels();
    BeginPlainFrame();

    struct Case
    {
        const char* name;
        UInt32 maxVertices, maxIndices;
        GfxPrimitiveType topology;
        UInt32 vertexCount, indexCount; // of each of three meshes
        int meshesDrawn;
    };
    // In the first case two meshes take 20 of 25 vertices and a third would need 30. In the second
    // they take 12 of 15 indices and a third would need 18. The other limit is roomy each time, so
    // only the named one can stop the batch.
    const Case cases[] = {
        {"vertices run out", 25, 100, kPrimitiveTriangles, 10, 6, 2},
        {"indices run out", 100, 15, kPrimitiveTriangles, 10, 6, 2},
        // Strip joins count: 4, then 2 + 4 = 10, then 16 passes 12.
        {"strip joins run out", 100, 12, kPrimitiveTriangleStripDeprecated, 10, 4, 2},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        delete console;
        console = new ConsoleCapture();
        device.ResetFrameStats();
        device.BeginDynamicBatching(channels, 0x05, test.maxVertices, test.maxIndices, test.topology);
        int meshes = 0;
        // Ranges 0-9, 10-19 and 20-29 all lie within the 30 vertices, so the third mesh can be
        // refused only for lack of reserved space. The last return value is kept, and a refused
        // mesh leaves it at 2.
        for (UInt32 first : {0u, 10u, 20u})
            meshes = device.DynamicBatchMesh(Matrix4x4f(Matrix4x4f::kIdentity), data, first, test.vertexCount, Indices(indices), 0,
                                             test.indexCount);
        EXPECT_EQ(meshes, test.meshesDrawn);
        device.EndDynamicBatching(kNoScaleTransform);
        EXPECT_EQ(Stats().batchedCalls, test.meshesDrawn);
        EXPECT_EQ(Stats().batchedVerts, 20);
        EXPECT_EQ(Occurrences(console->Text(), kDynamicOverflow), 1u) << console->Text();
    }

    // A mesh that lacks a channel of the chunk, or whose vertices lie outside its data, is left out.
    device.BeginDynamicBatching(channels, 0x0D, 100, 100, kPrimitiveTriangles);
    // The chunk asks for texture coordinate 0 through 0x0D, which this data does not have. The
    // count of 0 shows that nothing was added, and the Begin is still paired with an End.
    EXPECT_EQ(device.DynamicBatchMesh(Matrix4x4f(Matrix4x4f::kIdentity), data, 0, 10, Indices(indices), 0, 6), 0);
    device.EndDynamicBatching(kNoScaleTransform);
    device.BeginDynamicBatching(channels, 0x05, 100, 100, kPrimitiveTriangles);
    // Vertices 25 to 34 are requested, but the data ends at 29.
    EXPECT_EQ(device.DynamicBatchMesh(Matrix4x4f(Matrix4x4f::kIdentity), data, 25, 10, Indices(indices), 0, 6), 0);
    device.EndDynamicBatching(kNoScaleTransform);

    // No chunk (more than 2 GB of vertices asked for): the Mesh calls write nothing and the End
    // draws and counts nothing.
    device.ResetFrameStats();
    hooks->StartRecording();
    // 0x10000000 vertices of 16 bytes come to 2^32 bytes. A 32-bit product would wrap to 0 and
    // look like a tiny request, so the size must be judged before it can wrap.
    device.BeginDynamicBatching(channels, 0x05, 0x10000000u, 100, kPrimitiveTriangles);
    EXPECT_EQ(device.DynamicBatchMesh(Matrix4x4f(Matrix4x4f::kIdentity), data, 0, 10, Indices(indices), 0, 6), 0);
    device.EndDynamicBatching(kNoScaleTransform);
    hooks->StopRecording();
    EXPECT_EQ(hooks->Count("glDrawElements"), 0);
    EXPECT_EQ(Stats().batches, 0);
    EXPECT_EQ(Stats().calls, 0);
    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    device.EndFrame();
}
