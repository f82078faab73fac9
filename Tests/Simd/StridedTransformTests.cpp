/*
 * Checks the strided transform kernels, chosen by a group (position; with normal; with normal and
 * tangent) and by the number of floats copied through. A kernel steps through separate source,
 * copy and tangent streams with one stride and writes packed records: position, normal, copied
 * floats, tangent. The tests compare the vector table with the portable one on random vertices,
 * check one record type against numbers worked out by hand, and make sure that unusable strides,
 * empty ranges and indices out of range have no effect.
 */
#include "Runtime/Math/Simd/VectorKernels.h"
#include "Runtime/Math/Simd/VectorKernelsPortable.h"
#include "Tests/Simd/KernelTestSupport.h"

#include <gtest/gtest.h>

using namespace KernelTest;

namespace
{
// Interleaved source vertex: position (0), normal (12), tangent (24), 20 bytes to copy (40), 4 bytes
// of padding; sources are only 4-byte aligned.
constexpr size_t kTangentOffset = 24;
// The tangent has four floats, bytes 24 to 39, so the copied floats start at 40.
constexpr size_t kCopyOffset = 40;
// Five copied floats end at byte 60; the padding makes up the 64.
constexpr int kStride = 64;
constexpr size_t kSourceAlignment = 4;

// Destination bytes per vertex, by group and copied floats.
constexpr size_t kRecordSizes[3][6] = {{12, 16, 20, 24, 28, 32}, {24, 28, 32, 36, 40, 44}, {40, 44, 48, 52, 56, 60}};
} // namespace

TEST(StridedTransform, VectorPathMatchesPortableAndWritesExactlyItsRecords)
{
    std::mt19937 rng(77);
    float matrix[16];
    FillRandom(matrix, 16, rng);

    constexpr size_t kMaxVertices = 23;
    GuardedBuffer source(kMaxVertices * kStride, kSourceAlignment);
    FillRandom(source.Floats(), source.Size() / 4, rng);
    const uint8_t* begin = source.Data();

    // The end of the source is taken as given: a last stride cut short still counts as one vertex.
    struct Range
    {
        size_t vertices;
        size_t endOffset;
    };
    // The last range ends at byte 140, 12 bytes into the third stride, and still has to give three
    // records. The source holds 23 vertices, so what follows that end is real data.
    const Range ranges[] = {{1, kStride}, {2, 2 * kStride}, {kMaxVertices, kMaxVertices * kStride}, {3, 2 * kStride + 12}};
    for (int group = 0; group < kStridedTransformGroupCount; ++group)
        for (int copyFloats = 0; copyFloats < kStridedTransformCopyCounts; ++copyFloats)
            for (const Range& range : ranges)
            {
                SCOPED_TRACE(::testing::Message() << "group " << group << ", copy " << copyFloats << ", " << range.vertices << " vertices");
                // The first float count of a row is zero and each further one adds 4 bytes: group
                // 2 with 3 floats is 40 + 12 = 52.
                const size_t recordSize = kRecordSizes[group][copyFloats];
                // An assertion, because the buffers and offsets below are computed from this size.
                ASSERT_EQ(StridedTransformRecordSize(group, copyFloats), recordSize);
                const size_t bytes = range.vertices * recordSize;
                // A stream the kernel has no use for is null, so reading it would fault instead of
                // passing unnoticed.
                const uint8_t* copySource = copyFloats > 0 ? begin + kCopyOffset : nullptr;
                const uint8_t* tangentSource = group == 2 ? begin + kTangentOffset : nullptr;

                // Sixteen spare bytes, so a full vector store past the last record lands on canary
                // bytes.
                GuardedBuffer fast(bytes + 16), portable(bytes + 16);
                GetStridedTransformKernel(group, copyFloats)(begin, begin + range.endOffset, copySource, matrix, fast.Data(), kStride, tangentSource, 1.0f);
                // The table holds six copy counts per group: group 2 with 3 floats is entry 15.
                PortableKernels::StridedTransformTable[group * 6 + copyFloats](begin, begin + range.endOffset, copySource, matrix, portable.Data(), kStride, tangentSource, 1.0f);
                EXPECT_TRUE(fast.UntouchedFrom(bytes));
                EXPECT_TRUE(portable.UntouchedFrom(bytes));
                ASSERT_EQ(fast.Bytes(), portable.Bytes());
                // Scaled directions: both paths multiply after the matrix, lane by lane.
                GuardedBuffer fastScaled(bytes + 16), portableScaled(bytes + 16);
                GetStridedTransformKernel(group, copyFloats)(begin, begin + range.endOffset, copySource, matrix, fastScaled.Data(), kStride, tangentSource, 0.37f);
                PortableKernels::StridedTransformTable[group * 6 + copyFloats](begin, begin + range.endOffset, copySource, matrix, portableScaled.Data(), kStride, tangentSource, 0.37f);
                EXPECT_TRUE(fastScaled.UntouchedFrom(bytes));
                ASSERT_EQ(fastScaled.Bytes(), portableScaled.Bytes());
                // Group 0 writes no directions, so the scale has nothing to change there. In the
                // other groups equal bytes would mean that the factor was ignored.
                if (group >= 1 && range.vertices > 0)
                {
                    EXPECT_NE(fastScaled.Bytes(), fast.Bytes());
                }

                // The copied floats follow the position, or the normal where there is one; in
                // group 2 the tangent comes after them.
                const size_t copyAt = group >= 1 ? 24 : 12;
                for (size_t v = 0; v < range.vertices; ++v)
                {
                    const uint8_t* record = fast.Data() + v * recordSize;
                    const uint8_t* vertex = begin + v * kStride;
                    // A byte comparison, as these floats must pass through unchanged. With no
                    // floats to copy it compares zero bytes and holds.
                    EXPECT_EQ(memcmp(record + copyAt, vertex + kCopyOffset, 4 * copyFloats), 0) << "copied bytes of vertex " << v;
                    if (group == 2)
                    {
                        // The tangent ends the record, so its fourth float is the last 4 bytes; in
                        // the source it lies at 24 + 12 = 36. It must match even after the matrix
                        // has been applied to the other three.
                        EXPECT_EQ(memcmp(record + recordSize - 4, vertex + kTangentOffset + 12, 4), 0) << "tw of vertex " << v;
                    }
                }
            }
}

TEST(StridedTransform, PositionNormalTangentRecordWithTwoCopiedFloats)
{
    float matrix[16];
    TranslationScale(matrix, 10, 20, 30, 2);
    // A NaN with a payload: the byte comparison at the end shows whether its bits came through
    // unchanged.
    const float handedness = FromBits(0x7FC0F00Du);
    const uint32_t extra[2] = {0xDEADBEEFu, 0x01234567u};

    // Source: position and normal; the copied floats and the tangent come from their own streams,
    // all advancing by the same stride of 28 bytes.
    alignas(16) uint8_t source[2 * 28] = {};
    // Each vertex uses only the first 8 of its 28 bytes here, and 16 in the tangent stream; the
    // rest stays zero.
    alignas(16) uint8_t copies[2 * 28] = {};
    alignas(16) uint8_t tangents[2 * 28] = {};
    const float positionNormal[2][6] = {{1, 2, 3, 0, 1, 0}, {-1, 0, 0.5f, 1, 0, 0}};
    const float tangent[2][4] = {{1, 0, 0, handedness}, {0, 0, -1, -1.0f}};
    for (int v = 0; v < 2; ++v)
    {
        memcpy(source + 28 * v, positionNormal[v], 24);
        memcpy(copies + 28 * v, extra, 8);
        memcpy(tangents + 28 * v, tangent[v], 16);
    }

    // Position -1 becomes -1 x 2 + 10 = 8, while the tangent's -1 becomes -2: directions are
    // scaled but not moved. The fourth float of the tangent stays -1. The comparison is by bytes,
    // so the zeros have to come out as +0.
    const float expected[2][12] = {{12, 24, 36, 0, 2, 0, FromBits(extra[0]), FromBits(extra[1]), 2, 0, 0, handedness},
                                   {8, 20, 31, 2, 0, 0, FromBits(extra[0]), FromBits(extra[1]), 0, 0, -2, -1.0f}};
    for (TransformVerticesStridedFunc kernel : {GetStridedTransformKernel(2, 2), PortableKernels::StridedTransformTable[2 * 6 + 2]})
    {
        // A record is 12 + 12 + 8 + 16 = 48 bytes and there is no spare room, so a write past the
        // second record hits the guard.
        GuardedBuffer out(2 * 48);
        kernel(source, source + 2 * 28, copies, matrix, out.Data(), 28, tangents, 1.0f);
        EXPECT_TRUE(out.UntouchedFrom(2 * 48));
        EXPECT_EQ(memcmp(out.Data(), expected, sizeof(expected)), 0);
    }
}

TEST(StridedTransform, RefusesWhatItCannotStepThrough)
{
    float matrix[16];
    TranslationScale(matrix, 1, 2, 3, 1);
    alignas(16) uint8_t source[64] = {};
    struct Case
    {
        const char* what;
        size_t endOffset;
        int stride;
    };
    // Each case breaks one condition: the bad strides come with a range of 64 bytes, and the empty
    // range with a usable stride of 12.
    const Case cases[] = {{"stride 0", 64, 0}, {"negative stride", 64, -16}, {"empty range", 0, 12}};
    for (const Case& c : cases)
        for (int entry = 0; entry < kStridedTransformEntryCount; ++entry)
        {
            // Both tables write to the same buffer, and its whole range must still hold the canary
            // after both calls.
            GuardedBuffer out(64);
            StridedTransformTable[entry](source, source + c.endOffset, source, matrix, out.Data(), c.stride, source, 1.0f);
            PortableKernels::StridedTransformTable[entry](source, source + c.endOffset, source, matrix, out.Data(), c.stride, source, 1.0f);
            EXPECT_TRUE(out.UntouchedFrom(0)) << c.what << ", entry " << entry;
        }

    // One index of each pair is valid, so each bound is tested by itself: groups run from 0 to 2
    // and copy counts from 0 to 5.
    const int outOfRange[][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 6}};
    for (const auto& index : outOfRange)
        EXPECT_EQ(GetStridedTransformKernel(index[0], index[1]), nullptr) << index[0] << ", " << index[1];
    // The lookup has to return the entry of the vector table itself, here number 10.
    EXPECT_EQ(GetStridedTransformKernel(1, 4), StridedTransformTable[1 * 6 + 4]);
}
