/*
 * Checks the GLES20 device's static, dynamic and chunk vertex buffers against a live GL context,
 * mostly by counting the GL calls they cause. A test fills a buffer with SetVertexData and perhaps
 * SetIndexData, starts or clears the recording in hooks, draws or maps, and then compares recorded
 * calls, logged text, frame statistics or the CPU copy with what it expects. Stream modes and
 * gGraphicsCaps flags choose between client memory and GL buffers, so a test sets them before the
 * upload or draw they affect. The recording has to start after the set-up, or the set-up's own
 * calls would be counted too.
 */
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/GfxDevice/PositionColorMesh.h"
#include "Tests/GfxDevice/RawGlslProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Positions pass through untransformed, so vertex coordinates are clip space and -1 to 1 spans the
// viewport.
const char kVertexShader[] =
    "attribute vec4 _glesVertex;\n"
    "attribute vec4 _glesColor;\n"
    "varying lowp vec4 color;\n"
    "void main() { gl_Position = _glesVertex; color = _glesColor; }\n";
const char kFragmentShader[] =
    "varying lowp vec4 color;\n"
    "void main() { gl_FragColor = color; }\n";

// Keeps the buffers a test makes until TearDown, so a test that stops early at a failed ASSERT
// still gives them back. Tests must not delete a buffer from MakeVBO themselves, or it would be
// deleted twice.
class GLES20BufferTest : public GLES20HookedDeviceTest
{
protected:
    void TearDown() override
    {
        // The buffers go back through the device, so this comes before the base fixture's own
        // TearDown.
        for (VBO* vbo : made)
            GetGfxDevice().DeleteVBO(vbo);
        made.clear();
        GLES20HookedDeviceTest::TearDown();
    }

    GLES2VBO* MakeVBO()
    {
        // The downcast holds because the fixture runs on the GLES20 device; the tests need the
        // derived class for its inspection methods.
        VBO* vbo = GetGfxDevice().CreateVBO();
        made.push_back(vbo);
        return static_cast<GLES2VBO*>(vbo);
    }

    // The glBufferData calls recorded since the last Clear with that usage.
    int BufferDataCalls(GLenum usage)
    {
        int count = 0;
        // Argument 3 of glBufferData is the usage, after target, size and data; the comparison
        // adds 1 for a match and 0 otherwise.
        for (const RecordedGLCall& call : hooks->CallsTo("glBufferData"))
            count += call.args[3] == usage;
        return count;
    }

    std::vector<VBO*> made;
};

// The corners run bottom left, bottom right, top left, top right. The index lists in the tests
// depend on that order: {0, 1, 2, 2, 1, 3} gives the same two triangles as the strip, and {0, 1,
// 3, 2} walks round the outline as a quad. A vertex takes 16 bytes, so one call yields 64 bytes of
// data.
std::vector<PositionColor> Quad(float left, float right, unsigned char r, unsigned char g, unsigned char b)
{
    // A triangle strip over the full height between two x positions.
    return {{left, -1, 0, r, g, b, 255}, {right, -1, 0, r, g, b, 255}, {left, 1, 0, r, g, b, 255}, {right, 1, 0, r, g, b, 255}};
}
} // namespace

// Two streams go in and the sizes are worked out by hand. Stream 0 takes 10 x 24 = 240 bytes,
// which is already a multiple of 16, so stream 1 starts right there and ends at 240 + 80 = 320.
// The source block has the same layout, which lets one memcmp cover both streams.
TEST_F(GLES20BufferTest, CpuCopyPacksStreamsAtSixteenByteBoundaries)
{
    GLES2VBO* vbo = MakeVBO();
    std::vector<UInt8> block(10 * 24 + 10 * 8);
    // A counting pattern makes a copy that is shifted by a few bytes fail the memcmp below.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<UInt8>(i);
    VertexUploadData upload;
    // Channels are given as stream, byte offset within the vertex, format and component count. The
    // normal follows the three position floats at offset 12, which makes the stride of stream 0
    // come to 24.
    upload.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    upload.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
    upload.channels[kShaderChannelTexCoord0] = {1, 0, kChannelFormatFloat, 2};
    upload.streams[0] = {(1u << kShaderChannelVertex) | (1u << kShaderChannelNormal), 0, 0, 24, 0};
    upload.streams[1] = {1u << kShaderChannelTexCoord0, 240, 0, 8, 0};
    upload.buffer = block.data();
    upload.bufferSize = static_cast<UInt32>(block.size());
    upload.vertexCount = 10;
    vbo->SetVertexData(upload);
    EXPECT_EQ(vbo->GetBufferStream(0).offset, 0u);
    EXPECT_EQ(vbo->GetBufferStream(1).offset, 240u);
    EXPECT_EQ(vbo->GetDataSize(), 320u);
    // The buffered size is 16 bytes more than the data size, here 320 + 16 and in the small layout
    // below 48 + 16.
    EXPECT_EQ(vbo->GetBufferedDataSize(), 336);
    EXPECT_EQ(memcmp(vbo->GetData(), block.data(), block.size()), 0);

    // The same layout keeps the block; a different total reallocates it.
    const UInt8* first = vbo->GetData();
    vbo->SetVertexData(upload);
    EXPECT_EQ(vbo->GetData(), first);

    VertexUploadData small;
    small.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    small.streams[0] = {1u << kShaderChannelVertex, 0, 0, 12, 0};
    small.vertexCount = 3;
    vbo->SetVertexData(small); // no data: layout and block only
    // Three vertices of 12 bytes make 36, rounded up to the next multiple of 16. This layout shows
    // the rounding, which the 240-byte stream above could not.
    EXPECT_EQ(vbo->GetDataSize(), 48u);
    EXPECT_EQ(vbo->GetBufferedDataSize(), 64);
    // The new layout replaces the old one whole; stream 1 must not live on from the first upload.
    EXPECT_EQ(vbo->GetBufferStream(1).channelMask, 0u);
}

// A refused layout must change nothing: the old pointer, vertex count, size and stride are
// compared after each case, and no upload may reach GL. Since the cases share one buffer, they
// also show that one refusal does not disturb the next.
TEST_F(GLES20BufferTest, LayoutsBeyondWhatABufferHoldsAreRefusedAndTheCopyKept)
{
    GLES2VBO* vbo = MakeVBO();
    std::vector<PositionColor> vertices = Quad(-1, 1, 0, 0, 0);
    vbo->SetVertexData(PositionColorUpload(vertices));
    const UInt8* copy = vbo->GetData();
    ASSERT_NE(copy, nullptr);
    // The copy is the memory manager's, under "VertexData".
    EXPECT_EQ(GetMemoryManager().GetAllocatorContainingPtr(copy), GetMemoryManager().GetAllocator(kMemVertexData));

    // The sizes sit around the limits of 32-bit arithmetic. 255 x 16843010 is 2^32 + 254, and 4 x
    // 64 x 16777217 is 2^32 + 256, so both would look tiny after wrapping. 255 x 9000000 is
    // 2295000000, which fits unsigned but not signed 32 bits. 16 x 134217727 is 2^31 - 16, and the
    // 16 extra bytes of the block bring it to exactly 2^31.
    const struct
    {
        const char* what;
        UInt8 strides[kMaxVertexStreams];
        UInt32 vertexCount;
    } cases[] = {
        {"one stream that wraps 32 bits to 254 bytes", {255, 0, 0, 0}, 16843010},
        {"four streams whose sum wraps 32 bits", {64, 64, 64, 64}, 16777217},
        {"one stream over 2 GiB", {255, 0, 0, 0}, 9000000},
        {"just past the largest block", {16, 0, 0, 0}, 134217727},
    };
    for (const auto& c : cases)
    {
        // No source data is given, so the refusal has to come from the layout's arithmetic alone
        // and the test needs no gigabytes of memory.
        VertexUploadData upload;
        upload.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            // A stride of 0 marks an unused stream in the table, and an empty channel mask leaves
            // it out of the layout.
            upload.streams[s].channelMask = c.strides[s] != 0 ? 1u << kShaderChannelVertex : 0u;
            upload.streams[s].stride = c.strides[s];
        }
        upload.vertexCount = c.vertexCount;
        // The search below starts at this length, so a message logged by an earlier case cannot
        // satisfy a later one.
        const size_t logged = console->Text().size();
        hooks->StartRecording();
        vbo->SetVertexData(upload);
        EXPECT_NE(console->Text().find("is larger than a vertex buffer can hold; the vertex data is refused", logged), std::string::npos)
            << c.what << ": " << console->Text();
        EXPECT_EQ(hooks->Count("glBufferData") + hooks->Count("glBufferSubData"), 0) << c.what;
        EXPECT_EQ(vbo->GetData(), copy) << c.what;
        EXPECT_EQ(vbo->GetVertexCount(), 4u) << c.what;
        EXPECT_EQ(vbo->GetDataSize(), 64u) << c.what;
        EXPECT_EQ(vbo->GetBufferStream(0).stride, sizeof(PositionColor)) << c.what;
    }
}

// With client arrays GL reads vertices straight from CPU memory, so an index past the last vertex
// would read beyond the copy. The test sends such indices through DrawIndexed, DrawCustomIndexed,
// quads and chunks, and expects a logged message in place of the draw.
TEST_F(GLES20BufferTest, ClientArrayDrawsSkipIndicesPastTheVertices)
{
    // A dynamic buffer with client-side geometry draws from its CPU copy.
    GLES2VBO* vbo = MakeVBO();
    // The mode is set before the data, so that the upload already takes the client-side path.
    vbo->SetVertexStreamMode(0, kStreamModeDynamic);
    std::vector<PositionColor> vertices = Quad(-1, 1, 0, 0, 0);
    vbo->SetVertexData(PositionColorUpload(vertices));
    ASSERT_TRUE(vbo->UsesClientVertexData());
    const UInt16 triangles[6] = {0, 1, 2, 2, 1, 3};
    // The four vertices have indices 0 to 3, so the last entry here is one too far. The quad list
    // below uses 60000 in the same place.
    const UInt16 reaching[6] = {0, 1, 2, 2, 1, 4};
    const UInt16 quads[4] = {0, 1, 3, 60000};
    IndexUploadData indices;
    indices.indices = reaching;
    indices.count = 6;
    vbo->SetIndexData(indices);
    hooks->StartRecording();

    const std::string message = "Indices reach past the vertex buffer's 4 vertices; the draw is skipped";
    vbo->DrawIndexed(PositionColorChannels(), 0, 6, kPrimitiveTriangles, 0, 4);
    vbo->DrawIndexed(PositionColorChannels(), 0, 5, kPrimitiveTriangles, 0, 4); // the first five are fine
    vbo->DrawCustomIndexed(PositionColorChannels(), reaching, 6, kPrimitiveTriangles, 0, 4, 4);
    // On Mali the caller's index pointer goes to GL directly, so the check is needed on that path
    // as well. The flag stays set for the rest of this test.
    gGraphicsCaps.isMaliVBO = true;
    vbo->DrawCustomIndexed(PositionColorChannels(), reaching, 6, kPrimitiveTriangles, 0, 4, 4);
    indices.indices = quads;
    indices.count = 4;
    vbo->SetIndexData(indices);
    vbo->DrawIndexed(PositionColorChannels(), 0, 4, kPrimitiveQuads, 0, 4);
    // Five draws were asked for: the one with five indices goes through and the other four are
    // reported.
    EXPECT_EQ(hooks->Count("glDrawElements"), 1) << hooks->Describe();
    size_t reports = 0;
    // Searching again from at + 1 steps past the match just found, so repeated messages are
    // counted one by one.
    for (size_t at = console->Text().find(message); at != std::string::npos; at = console->Text().find(message, at + 1))
        ++reports;
    EXPECT_EQ(reports, 4u) << console->Text();

    hooks->Clear();
    // The same call with indices in range does draw, which ties the skips above to the index
    // values and not to the path.
    vbo->DrawCustomIndexed(PositionColorChannels(), triangles, 6, kPrimitiveTriangles, 0, 3, 4);
    EXPECT_EQ(hooks->Count("glDrawElements"), 1);

    // The device's chunks drawn from client memory: indices stay among the vertices written.
    DynamicVBO& chunks = GetGfxDevice().GetDynamicVBO();
    void* chunkVertices = nullptr;
    void* chunkIndices = nullptr;
    // The chunk has room for 8 vertices, but 4 are released as written. Index 4 is therefore
    // inside the reserved memory and still has to be refused: the limit is the count given to
    // ReleaseChunk, not the one given to AcquireChunk.
    for (UInt16 last : {UInt16(3), UInt16(4)})
    {
        hooks->Clear();
        const size_t logged = console->Text().size();
        ASSERT_TRUE(chunks.AcquireChunk((1u << kShaderChannelVertex) | (1u << kShaderChannelColor), 8, 6, kDrawIndexedTriangles,
                                        &chunkVertices, &chunkIndices));
        memcpy(chunkVertices, vertices.data(), 4 * sizeof(PositionColor));
        const UInt16 written[6] = {0, 1, 2, 2, 1, last};
        memcpy(chunkIndices, written, sizeof(written));
        chunks.ReleaseChunk(4, 6);
        chunks.DrawChunk(PositionColorChannels());
        EXPECT_EQ(hooks->Count("glDrawElements"), last < 4 ? 1 : 0) << "last index " << last;
        EXPECT_EQ(console->Text().find("Indices reach past the chunk's 4 vertices; the draw is skipped", logged) != std::string::npos,
                  last >= 4)
            << console->Text();
    }
    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Mapping depends on the stream's mode: with no mode set the map is refused, and with
// kStreamModeWritePersist it succeeds.
TEST_F(GLES20BufferTest, OnlyMappableStreamsMapAndMappingIsTracked)
{
    GLES2VBO* vbo = MakeVBO();
    std::vector<PositionColor> vertices = Quad(-1, 1, 0, 0, 0);
    vbo->SetVertexData(PositionColorUpload(vertices));
    VertexStreamData mapped;
    EXPECT_FALSE(vbo->MapVertexStream(mapped, 0));

    vbo->SetVertexStreamMode(0, kStreamModeDynamic);
    // Stream 1 gets the dynamic mode but has no channels in this layout. It is there to show, once
    // stream 0 changes mode, that a stream without channels does not count.
    vbo->SetVertexStreamMode(1, kStreamModeDynamic);
    EXPECT_TRUE(vbo->HasStreamWithMode(kStreamModeDynamic)); // stream 0 has channels
    vbo->SetVertexStreamMode(0, kStreamModeWritePersist);
    EXPECT_FALSE(vbo->HasStreamWithMode(kStreamModeDynamic)); // stream 1 has none
    // The data is given again after the mode changes, so the buffer that gets mapped was made
    // under the new mode.
    vbo->SetVertexData(PositionColorUpload(vertices));

    ASSERT_TRUE(vbo->MapVertexStream(mapped, 0));
    EXPECT_TRUE(vbo->IsVertexStreamMapped(0));
    EXPECT_EQ(mapped.stride, sizeof(PositionColor));
    EXPECT_EQ(mapped.vertexCount, 4u);
    EXPECT_EQ(mapped.channelMask, (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
    vbo->UnmapVertexStream(0);
    EXPECT_FALSE(vbo->IsVertexStreamMapped(0));
}

// A quad a, b, c, d becomes the triangles a, b, c and a, c, d. The second argument is the output
// size in bytes, and one quad needs 6 x 2 = 12 of them: 24 bytes hold two quads, 20 hold one and
// 11 hold none. The return value is the number of quads converted.
TEST(QuadsToTriangles, ConvertsWholeQuadsThatFit)
{
    const UInt16 quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    UInt16 out[12] = {};
    EXPECT_EQ(QuadsToTriangles(out, sizeof(out), quads, 2), 2);
    const UInt16 expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(memcmp(out, expected, sizeof(out)), 0);

    UInt16 small[12] = {};
    EXPECT_EQ(QuadsToTriangles(small, 20, quads, 2), 1);
    // A second quad begun in the remaining 8 bytes would have put 4 here, so the zero shows that
    // no partial quad is written.
    EXPECT_EQ(small[6], 0);
    EXPECT_EQ(QuadsToTriangles(small, 11, quads, 2), 0);
}

// The choice between glBufferSubData and glBufferData follows the total size. Four vertices given
// twice are 64 bytes both times and update in place; a fifth makes 80 bytes and needs new storage.
TEST_F(GLES20BufferTest, StaticMeshMakesOneStaticBufferAndSameSizeUpdatesInPlace)
{
    GLES2VBO* vbo = MakeVBO();
    std::vector<PositionColor> vertices = Quad(-1, 1, 0, 0, 0);
    hooks->StartRecording();
    vbo->SetVertexData(PositionColorUpload(vertices));
    // Recording began after MakeVBO, so this buffer name was generated by the upload.
    EXPECT_EQ(hooks->Count("glGenBuffers"), 1) << hooks->Describe();
    EXPECT_EQ(BufferDataCalls(GL_STATIC_DRAW), 1);
    EXPECT_EQ(GetGfxDevice().GetFrameStats().GetDrawStats().vertexBufferUploads, 1);

    hooks->Clear();
    vbo->SetVertexData(PositionColorUpload(vertices));
    EXPECT_EQ(hooks->Count("glBufferData"), 0);
    EXPECT_EQ(hooks->Count("glBufferSubData"), 1);
    EXPECT_EQ(hooks->Count("glGenBuffers"), 0);

    hooks->Clear();
    vertices.push_back(vertices[0]);
    vbo->SetVertexData(PositionColorUpload(vertices));
    EXPECT_EQ(BufferDataCalls(GL_STATIC_DRAW), 1);
    EXPECT_EQ(hooks->Count("glBufferSubData"), 0);
    EXPECT_FALSE(vbo->IsVertexBufferLost());
}

// Cycling lets a map write to a buffer other than the one used last, which GL may still be
// reading. The upload fills all three, so whichever is current holds valid data.
TEST_F(GLES20BufferTest, DynamicMeshWithoutClientGeometryCyclesThreeStreamBuffers)
{
    gGraphicsCaps.hasClientSideDynamicBuffers = false;
    GLES2VBO* vbo = MakeVBO();
    vbo->SetVertexStreamMode(0, kStreamModeDynamic);
    std::vector<PositionColor> vertices = Quad(-1, 1, 0, 0, 0);
    hooks->StartRecording();
    vbo->SetVertexData(PositionColorUpload(vertices));
    EXPECT_EQ(hooks->Count("glGenBuffers"), 3) << hooks->Describe();
    EXPECT_EQ(BufferDataCalls(GL_STREAM_DRAW), 3);

    std::vector<unsigned> bound;
    // Four maps are one more than there are buffers, so the last has to come back to the buffer of
    // the first.
    for (int i = 0; i < 4; ++i)
    {
        VertexStreamData mapped;
        ASSERT_TRUE(vbo->MapVertexStream(mapped, 0));
        bound.push_back(vbo->GetCurrentVertexBufferName());
        vbo->UnmapVertexStream(0);
    }
    // 1, 2, 0, 1: the first map moves on from the buffer just uploaded.
    EXPECT_NE(bound[0], bound[1]);
    EXPECT_NE(bound[1], bound[2]);
    EXPECT_NE(bound[0], bound[2]);
    EXPECT_EQ(bound[3], bound[0]);
    EXPECT_NE(bound[2], 0u);
}

// This is the counterpart of the test before: with client-side geometry allowed, the CPU copy is
// what gets drawn. Having no GL buffer is then the normal state and must not be reported as lost.
TEST_F(GLES20BufferTest, DynamicMeshWithClientGeometryKeepsNoLibraryBuffer)
{
    GLES2VBO* vbo = MakeVBO();
    vbo->SetVertexStreamMode(0, kStreamModeDynamic);
    std::vector<PositionColor> vertices = Quad(-1, 1, 0, 0, 0);
    hooks->StartRecording();
    vbo->SetVertexData(PositionColorUpload(vertices));
    EXPECT_EQ(hooks->Count("glGenBuffers"), 0);
    EXPECT_TRUE(vbo->UsesClientVertexData());
    EXPECT_FALSE(vbo->IsVertexBufferLost());
}

// GLES 2.0 has no quad primitive, so the indices are expanded before the draw. Eight indices are 2
// quads, which become 4 triangles and 12 indices.
TEST_F(GLES20BufferTest, QuadsDrawAsTrianglesAndCountTwoPerQuad)
{
    GLES2VBO* vbo = MakeVBO();
    std::vector<PositionColor> vertices = Quad(-1, 1, 0, 0, 0);
    vertices.insert(vertices.end(), vertices.begin(), vertices.end());
    vbo->SetVertexData(PositionColorUpload(vertices));
    const UInt16 quads[8] = {0, 1, 3, 2, 4, 5, 7, 6};
    IndexUploadData indices;
    indices.indices = quads;
    indices.count = 8;
    vbo->SetIndexData(indices);

    GetGfxDevice().ResetFrameStats();
    hooks->StartRecording();
    vbo->DrawIndexed(PositionColorChannels(), 0, 8, kPrimitiveQuads, 0, 8);
    auto draws = hooks->CallsTo("glDrawElements");
    ASSERT_EQ(draws.size(), 1u) << hooks->Describe();
    EXPECT_EQ(draws[0].args[0], GL_TRIANGLES);
    EXPECT_EQ(draws[0].args[1], 12);
    const GfxDeviceStats::DrawStats& stats = GetGfxDevice().GetFrameStats().GetDrawStats();
    EXPECT_EQ(stats.calls, 1);
    EXPECT_EQ(stats.tris, 4);
    // The vertex statistic stays at the 8 passed in and does not follow the 12 expanded indices.
    EXPECT_EQ(stats.verts, 8);
    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The same quads from a ring index buffer when dynamic geometry is not client-side.
    gGraphicsCaps.hasClientSideDynamicBuffers = false;
    hooks->Clear();
    vbo->DrawIndexed(PositionColorChannels(), 0, 8, kPrimitiveQuads, 0, 8);
    draws = hooks->CallsTo("glDrawElements");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[1], 12);
    EXPECT_EQ(draws[0].args[3], 0); // offset 0 of the bound ring buffer
    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A draw without index data is dropped for quads as well as triangles, so the quad conversion must
// not run on missing indices either.
TEST_F(GLES20BufferTest, DrawsWithoutIndexDataOrOutsideTheIndicesDrawNothing)
{
    GLES2VBO* vbo = MakeVBO();
    std::vector<PositionColor> vertices = Quad(-1, 1, 0, 0, 0);
    vbo->SetVertexData(PositionColorUpload(vertices));
    hooks->StartRecording();
    vbo->DrawIndexed(PositionColorChannels(), 0, 8, kPrimitiveQuads, 0, 4);
    vbo->DrawIndexed(PositionColorChannels(), 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(hooks->Count("glDrawElements"), 0);

    const UInt16 strip[4] = {0, 1, 2, 3};
    IndexUploadData indices;
    indices.indices = strip;
    indices.count = 4;
    vbo->SetIndexData(indices);
    // The figures fit a second argument that is a byte offset into 16-bit indices: 4 bytes is
    // index 2, and four indices from there run past the end. In the accepted draw below, 2 bytes
    // is index 1, and three indices from there end exactly at the last one.
    vbo->DrawIndexed(PositionColorChannels(), 4, 4, kPrimitiveTriangleStripDeprecated, 0, 4);
    EXPECT_EQ(hooks->Count("glDrawElements"), 0);
    EXPECT_NE(console->Text().find("Index range is outside the vertex buffer's indices"), std::string::npos);
    vbo->DrawIndexed(PositionColorChannels(), 2, 3, kPrimitiveTriangleStripDeprecated, 0, 4);
    EXPECT_EQ(hooks->Count("glDrawElements"), 1);
}

// Follows the CPU copy through its life: made by the upload, dropped by a direct map of the GL
// buffer, missed by a rebuild, and made again by the next upload. Code that calls GetData has to
// expect null after such a map.
TEST_F(GLES20BufferTest, AMappedBufferGivesUpItsCopySafely)
{
    GLES2VBO* vbo = MakeVBO();
    vbo->SetVertexStreamMode(0, kStreamModeWritePersist);
    std::vector<PositionColor> vertices = Quad(-1, 1, 0, 0, 0);
    vbo->SetVertexData(PositionColorUpload(vertices));
    VertexStreamData mapped;
    // The copy is dropped because the map writes straight into GL's buffer, so the test makes
    // sense just where that is supported.
    ASSERT_TRUE(gGraphicsCaps.hasMapBuffer);
    ASSERT_TRUE(vbo->MapVertexStream(mapped, 0));
    // The whole buffer is filled, so that GL has complete contents before the copy is given up.
    memcpy(mapped.buffer, vertices.data(), vertices.size() * sizeof(PositionColor));
    vbo->UnmapVertexStream(0);
    // The library buffer is the only copy now.
    EXPECT_EQ(vbo->GetData(), nullptr);
    EXPECT_EQ(vbo->GetBufferedDataSize(), 0);

    // A rebuild has nothing to rebuild from: the buffer reports itself lost.
    vbo->RecreateBuffers();
    EXPECT_TRUE(vbo->IsVertexBufferLost());

    // The owner gives the data again, of the same size: a new copy is made.
    vbo->SetVertexData(PositionColorUpload(vertices));
    ASSERT_NE(vbo->GetData(), nullptr);
    EXPECT_EQ(memcmp(vbo->GetData(), vertices.data(), vertices.size() * sizeof(PositionColor)), 0);
    EXPECT_FALSE(vbo->IsVertexBufferLost());

    // With its copy, a rebuild makes new library buffers from it.
    hooks->StartRecording();
    vbo->RecreateBuffers();
    EXPECT_EQ(hooks->Count("glGenBuffers"), 1);
    EXPECT_EQ(BufferDataCalls(GL_STATIC_DRAW), 1);
    EXPECT_FALSE(vbo->IsVertexBufferLost());
}

// Reserved space grows in steps of 1024 bytes. The strides are sums of the channels: position 12,
// colour 4 and a texture coordinate 8 make 24, and a normal of 12 with a second coordinate of 8
// bring that to 44.
TEST_F(GLES20BufferTest, ChunkSpaceIsReservedInKilobyteSteps)
{
    DynamicGLES2VBO& chunks = static_cast<DynamicGLES2VBO&>(GetGfxDevice().GetDynamicVBO());
    const UInt32 positionColorUV = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    void* vertices = nullptr;
    void* indices = nullptr;
    // Asking for 0 vertices still reserves room for 8, or 192 bytes, which rounds up to the first
    // step. A strip without indices gets no index memory, hence the null pointer.
    ASSERT_TRUE(chunks.AcquireChunk(positionColorUV, 0, 0, kDrawTriangleStrip, &vertices, &indices));
    EXPECT_EQ(chunks.GetReservedVertexBytes(), 1024u); // stride 24 x 8 vertices, rounded up
    EXPECT_EQ(indices, nullptr);
    chunks.ReleaseChunk(0, 0);

    const UInt32 allFiveChannels = positionColorUV | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord1);
    EXPECT_EQ(chunks.GetClientVertexCapacity(), 8096u);
    ASSERT_TRUE(chunks.AcquireChunk(allFiveChannels, 200, 30, kDrawIndexedTriangles, &vertices, &indices));
    // 8800 bytes do not fit in the 8096 available before, so the client memory grows to 9 x 1024.
    EXPECT_EQ(chunks.GetClientVertexCapacity(), 9216u); // 200 x 44 = 8800 bytes, rounded up
    EXPECT_NE(indices, nullptr);
    // Writes the full range that was asked for, to the last byte.
    memset(vertices, 0, 200 * 44);
    chunks.ReleaseChunk(0, 0);
}

// First a chunk with 10 vertices but no indices written, which must neither draw nor count in the
// statistics. Then quad chunks without indices of their own, drawn through glDrawElements as
// triangles.
TEST_F(GLES20BufferTest, EmptyChunksDrawNothingAndQuadChunksDrawTriangles)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& chunks = device.GetDynamicVBO();
    const UInt32 positionColor = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    void* vertices = nullptr;
    void* indices = nullptr;
    device.ResetFrameStats();
    hooks->StartRecording();

    ASSERT_TRUE(chunks.AcquireChunk(positionColor, 10, 12, kDrawIndexedTriangles, &vertices, &indices));
    chunks.ReleaseChunk(10, 0);
    chunks.DrawChunk(PositionColorChannels());
    EXPECT_EQ(hooks->Count("glDrawElements") + hooks->Count("glDrawArrays"), 0);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().calls, 0);

    // 8 vertices give 2 quads, 12 indices and 4 triangles; 6 give 1 quad, 6 indices and 2
    // triangles, with the last two vertices left out.
    for (UInt32 vertexCount : {8u, 6u})
    {
        hooks->Clear();
        device.ResetFrameStats();
        ASSERT_TRUE(chunks.AcquireChunk(positionColor, vertexCount, 0, kDrawQuads, &vertices, &indices));
        memset(vertices, 0, vertexCount * 16);
        chunks.ReleaseChunk(vertexCount, 0);
        chunks.DrawChunk(PositionColorChannels());
        auto draws = hooks->CallsTo("glDrawElements");
        ASSERT_EQ(draws.size(), 1u) << hooks->Describe();
        // Whole quads only: 6 vertices hold one quad.
        EXPECT_EQ(draws[0].args[1], vertexCount / 4 * 6);
        EXPECT_EQ(device.GetFrameStats().GetDrawStats().tris, static_cast<int>(vertexCount / 4 * 2));
    }
    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The other tests look at calls; this one looks at pixels. Red, green and blue areas of a 64 x 64
// target show whether the static buffer, the chunk and the clear each reached their place.
TEST_F(GLES20BufferTest, ARealFrameDrawsAVertexBufferWithARawProgram)
{
    GfxDeviceGLES20& device = Device();
    RawGlslProgram program(kVertexShader, kFragmentShader);
    ASSERT_TRUE(program.IsLinked()) << program.GetLog();
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program, nullptr, nullptr, nullptr, nullptr};
    device.SetShaders(programs, nullptr); // the draw preparation binds it through ApplyGpuProgram

    device.BeginFrame();
    device.SetViewport(0, 0, 64, 64);
    // With culling off and the depth test passing everywhere, neither winding order nor the shared
    // depth of 0 can hide a shape.
    device.SetRasterState(device.CreateRasterState(GfxRasterState{kCullOff, 0, 0.0f}));
    GfxDepthState noDepth;
    noDepth.depthFunc = kFuncAlways;
    device.SetDepthState(device.CreateDepthState(noDepth));
    device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);

    // A red strip over the left half from a static buffer.
    GLES2VBO* vbo = MakeVBO();
    std::vector<PositionColor> left = Quad(-1, 0, 255, 0, 0);
    vbo->SetVertexData(PositionColorUpload(left));
    const UInt16 strip[4] = {0, 1, 2, 3};
    IndexUploadData indices;
    indices.indices = strip;
    indices.count = 4;
    vbo->SetIndexData(indices);
    vbo->DrawIndexed(PositionColorChannels(), 0, 4, kPrimitiveTriangleStripDeprecated, 0, 4);
    // Drawn a second time through its cached vertex array object.
    vbo->DrawIndexed(PositionColorChannels(), 0, 4, kPrimitiveTriangleStripDeprecated, 0, 4);

    // A green quad over the top right quarter from a dynamic chunk.
    DynamicVBO& chunks = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* unused = nullptr;
    ASSERT_TRUE(chunks.AcquireChunk((1u << kShaderChannelVertex) | (1u << kShaderChannelColor), 4, 0, kDrawQuads, &vertices, &unused));
    // Quad order for the quad index buffer: v+1, v+2, v and v+2, v+3, v.
    const PositionColor quad[4] = {{0.0f, 0.0f, 0, 0, 255, 0, 255}, {1.0f, 0.0f, 0, 0, 255, 0, 255},
                                   {1.0f, 1.0f, 0, 0, 255, 0, 255}, {0.0f, 1.0f, 0, 0, 255, 0, 255}};
    memcpy(vertices, quad, sizeof(quad));
    chunks.ReleaseChunk(4, 0);
    chunks.DrawChunk(PositionColorChannels());
    device.EndFrame();

    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The strip from x = -1 to 0 covers pixel columns 0 to 31, and the quad from 0 to 1 covers
    // columns and rows 32 to 63. Pixel (16, 32) is thus red, (48, 48) green, and (48, 16) still
    // shows the blue clear colour.
    EXPECT_EQ(ReadPixel(16, 32), (std::vector<unsigned char>{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(48, 48), (std::vector<unsigned char>{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixel(48, 16), (std::vector<unsigned char>{0, 0, 255, 255}));
    std::vector<UInt8> screenshot(64 * 64 * 4);
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, 64, 64, screenshot.data()));
    // Red byte of pixel (16, 32) at four bytes per pixel. The red strip has full height, so the
    // result does not depend on which row comes first.
    EXPECT_EQ(screenshot[(32 * 64 + 16) * 4 + 0], 255);
    // The strip was drawn twice and the chunk once.
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().calls, 3);
    // The program is a local variable, so the device has to let go of it before it goes out of
    // scope.
    device.SetShaders(nullptr, nullptr);
}

// On Mali the draw receives the caller's own index pointer and nothing is uploaded. Otherwise the
// indices are copied to a ring buffer and the draw receives an offset into it.
TEST_F(GLES20BufferTest, CustomIndicesComeFromTheCallerOnMaliAndFromARingElsewhere)
{
    GLES2VBO* vbo = MakeVBO();
    std::vector<PositionColor> vertices = Quad(-1, 1, 0, 0, 0);
    vbo->SetVertexData(PositionColorUpload(vertices));
    const UInt16 triangles[6] = {0, 1, 2, 2, 1, 3};
    GetGfxDevice().GetDynamicVBO(); // its rings exist before recording starts
    hooks->StartRecording();

    gGraphicsCaps.isMaliVBO = true;
    vbo->DrawCustomIndexed(PositionColorChannels(), triangles, 6, kPrimitiveTriangles, 0, 3, 4);
    auto draws = hooks->CallsTo("glDrawElements");
    ASSERT_EQ(draws.size(), 1u) << hooks->Describe();
    // Recorded arguments are compared as doubles, so the pointer is converted the same way.
    EXPECT_EQ(draws[0].args[3], static_cast<double>(reinterpret_cast<uintptr_t>(triangles)));
    EXPECT_EQ(hooks->Count("glBufferSubData") + hooks->Count("glBufferData"), 0);

    gGraphicsCaps.isMaliVBO = false;
    hooks->Clear();
    vbo->DrawCustomIndexed(PositionColorChannels(), triangles, 6, kPrimitiveTriangles, 0, 3, 4);
    draws = hooks->CallsTo("glDrawElements");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[3], 0);
    // The ring may be filled by either call, so the sum is what has to be 1.
    EXPECT_EQ(hooks->Count("glBufferSubData") + hooks->Count("glBufferData"), 1) << hooks->Describe();
    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Both meshes were uploaded before recording starts, so the static uploads counted here come from
// the reload alone.
TEST_F(GLES20BufferTest, ReloadingResourcesRebuildsEveryListedBuffer)
{
    std::vector<PositionColor> vertices = Quad(-1, 1, 0, 0, 0);
    GLES2VBO* first = MakeVBO();
    GLES2VBO* second = MakeVBO();
    first->SetVertexData(PositionColorUpload(vertices));
    second->SetVertexData(PositionColorUpload(vertices));
    // Asking for the dynamic buffer makes sure that its rings exist and take part in the reload.
    GetGfxDevice().GetDynamicVBO();
    hooks->StartRecording();
    GetGfxDevice().ReloadResources();
    EXPECT_EQ(BufferDataCalls(GL_STATIC_DRAW), 2) << hooks->Describe();
    // The dynamic buffer's rings are made anew too (32 + 16 + 32 + 32 buffers).
    EXPECT_EQ(BufferDataCalls(GL_STREAM_DRAW), 112);
    EXPECT_FALSE(first->IsVertexBufferLost());
}
