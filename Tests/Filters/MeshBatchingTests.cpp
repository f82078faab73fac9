// What batching takes from meshes: strips joined into one strip, index runs shifted to where their
// vertices land, and the vertex transform into a dynamic chunk.
#include "Runtime/Filters/Mesh/MeshBatching.h"
#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
std::vector<UInt16> Range(UInt16 first, UInt16 count)
{
    std::vector<UInt16> indices;
    for (UInt16 i = 0; i < count; ++i)
        indices.push_back(static_cast<UInt16>(first + i));
    return indices;
}

// Every channel of one vertex, interleaved.
struct FullVertex
{
    float position[3];
    float normal[3];
    UInt8 color[4];
    float uv0[2];
    float uv1[2];
    float tangent[4];
};

// The values are exact in binary floating point, so the tests can compare with equality. The
// normal lies along y and the tangent along x, so uneven scaling affects them differently.
const FullVertex kVertex = {{1, 2, 3}, {0, 1, 0}, {10, 20, 30, 40}, {0.25f, 0.5f}, {0.75f, 1.0f}, {1, 0, 0, -1}};

// The result scales first and then moves: x = 1 with scale 2 and translation 5 becomes 7.
Matrix4x4f Scaled(float x, float y, float z, const Vector3f& translation)
{
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(x, y, z));
    matrix.SetPosition(translation);
    return matrix;
}

// Copies the bytes out because reading them through a float pointer would break the aliasing rules
// and could be misaligned.
std::vector<float> Floats(const UInt8* bytes, size_t offset, int count)
{
    std::vector<float> values(count);
    memcpy(values.data(), bytes + offset, count * sizeof(float));
    return values;
}
} // namespace

TEST(MeshBatching, StripsOfFourAndFiveJoinIntoTwelveIndicesInJoinedOrder)
{
    // The filler shows whether anything is written past the joined strips.
    std::vector<UInt16> batch(32, 0xFFFF);
    const std::vector<UInt16> first = {0, 1, 2, 3};
    const std::vector<UInt16> second = {10, 11, 12, 13, 14};
    EXPECT_EQ(GetBatchIndexCount(0, 4, true), 4u);
    // The first argument is the number of indices already in the batch. Joining costs two extra
    // indices, and an odd strip one more at its end: 2 + 5 + 1 = 8. An even total makes the next
    // strip start at an even position, which keeps its triangles facing the same way.
    EXPECT_EQ(GetBatchIndexCount(4, 5, true), 8u);
    UInt32 written = AppendBatchIndices(batch.data(), 0, first.data(), 4, true);
    written += AppendBatchIndices(batch.data(), written, second.data(), 5, true);
    ASSERT_EQ(written, 12u); // 4 + 2 + 5 + 1
    // The join repeats the last index of the first strip and the first of the second (3, 10),
    // forming triangles without area. The second strip proper starts at position 6.
    EXPECT_EQ(std::vector<UInt16>(batch.begin(), batch.begin() + 12),
              (std::vector<UInt16>{0, 1, 2, 3, 3, 10, 10, 11, 12, 13, 14, 14}));
    EXPECT_EQ(batch[12], 0xFFFF);

    // A first strip of odd length also ends repeated; lists and empty runs add nothing extra.
    written = AppendBatchIndices(batch.data(), 0, second.data(), 5, true);
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(batch[5], 14);
    // An empty strip adds no joining indices either, even though the batch already holds six.
    EXPECT_EQ(GetBatchIndexCount(6, 0, true), 0u);
    EXPECT_EQ(AppendBatchIndices(batch.data(), 6, second.data(), 0, true), 0u);
    // As a list, the five indices are copied as they are, without joining or padding, starting at
    // position 6.
    EXPECT_EQ(AppendBatchIndices(batch.data(), 6, second.data(), 5, false), 5u);
    EXPECT_EQ(std::vector<UInt16>(batch.begin() + 6, batch.begin() + 11), second);
}

TEST(MeshBatching, OffsetCopyShiftsInSixteenBitArithmeticAndJoinsShiftedStrips)
{
    std::vector<UInt16> batch(16, 0);
    const std::vector<UInt16> first = Range(0, 3);
    const std::vector<UInt16> second = Range(50, 3);
    UInt32 written = CopyBatchIndicesWithOffset(batch.data(), 0, first.data(), 3, false, 0);
    // The second mesh's vertices land after the 10 of the first: 10 - 50 = -40.
    written += CopyBatchIndicesWithOffset(batch.data(), written, second.data(), 3, false, static_cast<UInt16>(10u - 50u));
    // The offset -40 is stored as 65496, so 50 + 65496 = 65546 wraps to 10 in sixteen bits.
    EXPECT_EQ(std::vector<UInt16>(batch.begin(), batch.begin() + written), (std::vector<UInt16>{0, 1, 2, 10, 11, 12}));

    written = CopyBatchIndicesWithOffset(batch.data(), 0, first.data(), 3, true, 0);
    written += CopyBatchIndicesWithOffset(batch.data(), written, second.data(), 3, true, static_cast<UInt16>(10u - 50u));
    // Each strip of three is padded to four by repeating its last index. In the join, the 2 is
    // taken as already written and the 10 is the second strip's first index after shifting, so
    // neither is left unshifted or shifted twice.
    EXPECT_EQ(std::vector<UInt16>(batch.begin(), batch.begin() + written),
              (std::vector<UInt16>{0, 1, 2, 2, 2, 10, 10, 11, 12, 12}));
}

// Runs shorter than, equal to and longer than the eight indices handled at once, with the
// wrapping offset landing in every position: each index of the run and nothing after it.
TEST(MeshBatching, OffsetCopyShiftsEveryIndexOfRunsAroundTheVectorWidth)
{
    for (UInt32 count : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 36u})
    {
        std::vector<UInt16> source(count);
        // The first index is 65530, and adding 9 wraps it to 3. The step of 7 makes neighbouring
        // values differ, so an index written to the wrong place is noticed.
        for (UInt32 i = 0; i < count; ++i)
            source[i] = static_cast<UInt16>(65530u + i * 7u);
        // Of the eight spare entries, three lie before the run and five after it, so stray writes
        // on both sides show.
        std::vector<UInt16> batch(count + 8, 0xBEEF);
        const UInt16 offset = 9;
        // Starting at 3 puts the output off a multiple of eight. The result is asserted because
        // the loops below rely on the full run having been written.
        ASSERT_EQ(CopyBatchIndicesWithOffset(batch.data(), 3, source.data(), count, false, offset), count);
        for (UInt32 i = 0; i < count; ++i)
            EXPECT_EQ(batch[3 + i], static_cast<UInt16>(source[i] + offset)) << "count " << count << ", index " << i;
        for (UInt32 i = 0; i < 3; ++i)
            EXPECT_EQ(batch[i], 0xBEEF) << "count " << count;
        for (UInt32 i = 3 + count; i < batch.size(); ++i)
            EXPECT_EQ(batch[i], 0xBEEF) << "count " << count;
    }
}

// The highest index decides, wherever it lies in a run around the vector width.
TEST(MeshBatching, IndicesBelowFindsTheHighestIndexAtEveryPosition)
{
    for (UInt32 count : {1u, 7u, 8u, 9u, 16u, 17u, 31u, 36u})
    {
        for (UInt32 at = 0; at < count; ++at)
        {
            std::vector<UInt16> indices(count, 3);
            // One large value moves through a run of threes. 40000 is above the signed sixteen-bit
            // range, so a signed comparison would take it for a negative number and miss it.
            indices[at] = 40000;
            // The limit is exclusive: 40000 is below 40001 but not below 40000.
            EXPECT_TRUE(AreIndicesBelow(indices.data(), count, 40001)) << count << " " << at;
            EXPECT_FALSE(AreIndicesBelow(indices.data(), count, 40000)) << count << " " << at;
        }
    }
    const UInt16 highest[] = {65535, 0};
    // The limit is wider than an index, so 65536 is allowed and admits every sixteen-bit value.
    EXPECT_TRUE(AreIndicesBelow(highest, 2, 65536));
    EXPECT_FALSE(AreIndicesBelow(highest, 2, 65535));
    // An empty run passes for any limit, even 0 and without a pointer. A null pointer with a count
    // above zero is refused.
    EXPECT_TRUE(AreIndicesBelow(nullptr, 0, 0));
    EXPECT_FALSE(AreIndicesBelow(nullptr, 1, 10));
}

TEST(MeshBatching, TransformWritesThePresentChannelsPackedAndScalesDirectionsByTheFirstColumn)
{
    struct Case
    {
        const char* name;
        Matrix4x4f matrix;
        UInt32 channels;
        // Left empty for channels the case does not have; the checks below test the channel bits
        // before using them.
        std::vector<float> position, normal, tangentXYZ; // expected
    };
    const UInt32 all = 0x3F;
    // The first case traced: x = 1 * 2 + 5 = 7, and the normal's y is 1 * 2 divided by the first
    // column's length 2, so 1. With scale (2, 3, 4) the divisor is still 2, so the normal's y
    // becomes 3 / 2 = 1.5. Mask 0x15 sets bits 0, 2 and 4.
    const Case cases[] = {
        // Uniform scale 2: normals come back at unit length, positions scale and move.
        {"uniform scale 2", Scaled(2, 2, 2, Vector3f(5, 6, 7)), all, {7, 10, 13}, {0, 1, 0}, {1, 0, 0}},
        // The factor comes from the first column alone; the result is not renormalised.
        {"non-uniform scale", Scaled(2, 3, 4, Vector3f(0, 0, 0)), all, {2, 6, 12}, {0, 1.5f, 0}, {1, 0, 0}},
        // A first column of length 1e-6 or less keeps the factor 1.
        {"zero first column", Scaled(0, 3, 1, Vector3f(0, 0, 0)), all, {0, 6, 3}, {0, 3, 0}, {0, 0, 0}},
        {"tiny first column", Scaled(5e-7f, 3, 1, Vector3f(0, 0, 0)), all, {5e-7f, 6, 3}, {0, 3, 0}, {5e-7f, 0, 0}},
        // Only the channels present are written, in channel order.
        {"position, colour, texture 1", Scaled(1, 1, 1, Vector3f(1, 1, 1)), 0x15, {2, 3, 4}, {}, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const UInt8* base = reinterpret_cast<const UInt8*>(&kVertex);
        // The order must match the channel numbers, since the same index picks the offset and the
        // bit in the mask.
        const size_t offsets[kShaderChannelCount] = {offsetof(FullVertex, position), offsetof(FullVertex, normal),
                                                     offsetof(FullVertex, color),    offsetof(FullVertex, uv0),
                                                     offsetof(FullVertex, uv1),      offsetof(FullVertex, tangent)};
        // A channel left as constructed counts as absent, both for the transform and for the size.
        StridedVertexChannel sources[kShaderChannelCount];
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            if (test.channels & (1u << channel))
                sources[channel] = {base + offsets[channel], sizeof(FullVertex)};
        // Four bytes more than the largest packed vertex, so the byte just after the output can be
        // checked in each case.
        std::vector<UInt8> out(sizeof(FullVertex) + 4, 0xEE);
        TransformVertices(sources, out.data(), test.matrix, 1, false);
        const UInt32 size = GetTransformedVertexSize(sources);
        EXPECT_EQ(out[size], 0xEE) << "nothing past the packed vertex";

        // Walks the packed output in channel order, moving on only for channels that are present.
        // Position, colour and the second texture coordinate are in every case's mask, so they
        // need no test.
        size_t at = 0;
        EXPECT_EQ(Floats(out.data(), at, 3), test.position);
        at += 12;
        if (test.channels & 2)
        {
            EXPECT_EQ(Floats(out.data(), at, 3), test.normal);
            at += 12;
        }
        EXPECT_EQ(memcmp(out.data() + at, kVertex.color, 4), 0);
        at += 4;
        if (test.channels & 8)
        {
            EXPECT_EQ(Floats(out.data(), at, 2), (std::vector<float>{0.25f, 0.5f}));
            at += 8;
        }
        EXPECT_EQ(Floats(out.data(), at, 2), (std::vector<float>{0.75f, 1.0f}));
        at += 8;
        if (test.channels & 32)
        {
            std::vector<float> tangent = Floats(out.data(), at, 4);
            EXPECT_EQ(std::vector<float>(tangent.begin(), tangent.begin() + 3), test.tangentXYZ);
            EXPECT_EQ(tangent[3], -1.0f) << "tangent w is copied";
            at += 16;
        }
        // The bytes walked must equal the reported size: 60 with all channels, 24 for mask 0x15.
        EXPECT_EQ(at, size);
    }
}

TEST(MeshBatching, BatchTransformReadsEachStreamAtItsStrideFromTheFirstVertex)
{
    // Stream 0: positions (12 bytes); stream 1 at byte 64: normal + texture 0 (20 bytes).
    std::vector<UInt8> block(64 + 4 * 20, 0);
    VertexUploadData data;
    // Each entry names its stream, the byte offset within one vertex of that stream, the format
    // and the number of components. Texture 0 starts at 12, behind the normal's three floats.
    data.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    data.channels[kShaderChannelNormal] = {1, 0, kChannelFormatFloat, 3};
    data.channels[kShaderChannelTexCoord0] = {1, 12, kChannelFormatFloat, 2};
    data.streams[0] = {1u << kShaderChannelVertex, 0, 0, 12, 0};
    // This stream starts at byte 64, past the 48 bytes of positions, and advances 20 bytes a
    // vertex.
    data.streams[1] = {(1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0), 64, 0, 20, 0};
    data.buffer = block.data();
    data.bufferSize = static_cast<UInt32>(block.size());
    data.vertexCount = 4;
    for (int v = 0; v < 4; ++v)
    {
        const float position[3] = {float(v), 0, 0};
        // Only the first texture coordinate changes with the vertex, at half its number, so a
        // wrong starting vertex or stride shows in the output.
        const float normalUV[5] = {0, 0, 1, float(v) * 0.5f, 1};
        memcpy(block.data() + v * 12, position, 12);
        memcpy(block.data() + 64 + v * 20, normalUV, 20);
    }
    // All six channels are asked for, but only those the mesh has come back: bits 0, 1 and 3.
    EXPECT_EQ(GetBatchSourceChannels(data, 0x3F), 0x0Bu);

    Matrix4x4f identity(Matrix4x4f::kIdentity);
    std::vector<UInt8> out(2 * 32, 0);
    // Two vertices are transformed from vertex 2 on. The result is the size of one packed vertex,
    // 12 + 12 + 8 = 32, not the bytes written in all.
    ASSERT_EQ(TransformBatchVertices(data, 0x0B, 2, 2, identity, out.data()), 32u);
    // Vertex 2 has position x = 2 and texture coordinate 2 * 0.5 = 1; vertex 3 follows at byte 32
    // with 3 and 1.5.
    EXPECT_EQ(Floats(out.data(), 0, 8), (std::vector<float>{2, 0, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(Floats(out.data(), 32, 8), (std::vector<float>{3, 0, 0, 0, 0, 1, 1.5f, 1}));
}
