/*
 * Packs integers, floats and quaternions into bit vectors, checks widths and some exact bytes,
 * then unpacks them and compares the values within the quantisation error. The last test damages
 * packed records or asks for too much, and expects unpacking to return false.
 */
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/PackedBitVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
std::vector<UInt8> Bytes(std::initializer_list<int> values)
{
    std::vector<UInt8> bytes;
    for (int v : values)
        bytes.push_back(UInt8(v));
    return bytes;
}
} // namespace

TEST(PackedBitVector, CodesFollowOneAnotherLeastSignificantBitFirst)
{
    PackedIntVector times;
    const UInt32 deltas[3] = {0, 50, 50};
    PackInts(times, deltas, 3);
    EXPECT_EQ(times.m_BitSize, 6) << "the width of 50";
    // 50 is 110010 in binary. After six zero bits its low two bits give 0x80, its upper four (12)
    // and the next 50's low four (2) give 0x2C, and the remaining 3 fills the last byte.
    EXPECT_EQ(times.m_Data, Bytes({0x80, 0x2C, 0x03}));

    PackedQuatVector quats;
    const Quaternionf identity(0, 0, 0, 1);
    PackQuats(quats, &identity, 1);
    // As a little-endian word this is 0x7FDFF7FB: 3 in the low three bits, then 255, 511 and 511.
    // Zero lies between two codes, so it comes back only approximately.
    EXPECT_EQ(quats.m_Data, Bytes({0xFB, 0xF7, 0xDF, 0x7F})) << "code 3, x in 9 bits, y and z in 10";
    Quaternionf back;
    ASSERT_TRUE(UnpackQuats(quats, &back));
    EXPECT_NEAR(back.x, 0, 0.002f);
    EXPECT_NEAR(back.w, 1, 1e-5f);

    PackedIntVector none;
    const UInt32 zeros[2] = {0, 0};
    PackInts(none, zeros, 2);
    EXPECT_EQ(none.m_BitSize, 0);
    EXPECT_TRUE(none.m_Data.empty());
    // Starts as sevens to show that unpacking writes the zeros even though no bytes are stored.
    UInt32 out[2] = {7, 7};
    ASSERT_TRUE(UnpackInts(none, out));
    EXPECT_EQ(out[1], 0u);
}

TEST(PackedBitVector, IntegersKeepTheirTopBitAtEveryWidth)
{
    // Widths taken from a float logarithm would drop the top bit of values above 2^24.
    const UInt32 values[] = {0x80000001u, 0xFFFFFFFFu, (1u << 25), 3};
    for (UInt32 largest : values)
    {
        SCOPED_TRACE(largest);
        const UInt32 source[2] = {largest, 1};
        PackedIntVector packed;
        PackInts(packed, source, 2);
        UInt32 back[2];
        ASSERT_TRUE(UnpackInts(packed, back));
        EXPECT_EQ(back[0], largest);
        EXPECT_EQ(back[1], 1u);
    }
}

TEST(PackedBitVector, FloatsQuantiseBetweenStartAndRange)
{
    PackedFloatVector same;
    const float equal[3] = {2.5f, 2.5f, 2.5f};
    PackFloats(same, equal, 1, 4, 3, 8, false);
    EXPECT_EQ(same.m_Range, 0.0f);
    float back[3] = {};
    ASSERT_TRUE(UnpackFloats(same, back, 1, 4));
    EXPECT_EQ(back[2], 2.5f) << "every code 0 decodes to the start";

    PackedFloatVector spread;
    const float uv[4] = {0, 0, 4, 1};
    PackFloats(spread, uv, 2, 8, 2, 8, true);
    EXPECT_EQ(spread.m_BitSize, 10) << "8 bits plus ceil(log2(4))";
    PackFloats(spread, equal, 1, 4, 3, 8, true);
    EXPECT_EQ(spread.m_BitSize, 8) << "no adjustment for a range of 0";

    PackedFloatVector empty;
    // With no items the start and range are what a minimum and maximum over nothing leave: +inf,
    // and -inf minus +inf.
    PackFloats(empty, nullptr, 1, 4, 0, 6, false);
    EXPECT_EQ(empty.m_Start, std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.m_Range, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.m_NumItems, 0u);

    // Chunks with a stride, decoded within one step of the quantisation.
    const float chunks[3][3] = {{-1, 9, 0.25f}, {3, 9, 0.5f}, {1, 9, 0.75f}};
    PackedFloatVector strided;
    // The stride of 12 bytes skips the other two columns, so only -1, 3 and 1 are packed. Their
    // range of 4 is split into 4095 steps, and 1 falls halfway between two codes (2047.5).
    PackFloats(strided, &chunks[0][0], 1, 12, 3, 12, false);
    ASSERT_EQ(strided.m_NumItems, 3u);
    float values[3];
    ASSERT_TRUE(UnpackFloats(strided, values, 1, 4));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(values[i], chunks[i][0], 4.0f / 4095);
    float second;
    // The last two arguments are the first item and the number of chunks. Item 1 is the maximum,
    // which has the top code, hence the tight tolerance.
    ASSERT_TRUE(UnpackFloats(strided, &second, 1, 4, 1, 1));
    EXPECT_NEAR(second, 3, 1e-6f);
}

TEST(PackedBitVector, TiesKeepTheFirstComponentAsTheImplicitOne)
{
    const Quaternionf values[2] = {{0.7071f, 0.7071f, 0, 0}, {0, -0.6f, 0, 0.8f}};
    PackedQuatVector packed;
    PackQuats(packed, values, 2);
    EXPECT_EQ(packed.m_Data[0] & 7, 0) << "x kept";
    EXPECT_EQ((packed.m_Data[4] & 7), 3) << "w, positive";
    Quaternionf back[2];
    ASSERT_TRUE(UnpackQuats(packed, back));
    for (int q = 0; q < 2; ++q)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(back[q][k], values[q][k], 0.004f) << q << " " << k;
}

TEST(PackedBitVector, RecordsThatDoNotHoldTheirItemsAreRefused)
{
    PackedIntVector ints;
    const UInt32 source[4] = {1, 2, 3, 4};
    PackInts(ints, source, 4);
    UInt32 out[8];
    // Four codes of 3 bits need 12 bits, so two bytes. The copies claim a width beyond 32 bits,
    // keep only 8 bits, or claim eight items, which need 24 bits.
    PackedIntVector wide = ints;
    wide.m_BitSize = 40;
    PackedIntVector shorter = ints;
    shorter.m_Data.pop_back();
    PackedIntVector more = ints;
    more.m_NumItems = 8;
    for (const PackedIntVector* bad : {&wide, &shorter, &more})
        EXPECT_FALSE(UnpackInts(*bad, out));

    PackedFloatVector floats;
    const float values[4] = {0, 1, 2, 3};
    PackFloats(floats, values, 2, 8, 2, 10, false);
    float dest[4];
    EXPECT_FALSE(UnpackFloats(floats, dest, 2, 8, 2, 2)) << "past the items";
    // A start beyond the four items is refused even when no chunks are asked for.
    EXPECT_FALSE(UnpackFloats(floats, dest, 2, 8, 5, 0));
    EXPECT_TRUE(UnpackFloats(floats, dest, 2, 8, 2, 1));

    PackedQuatVector quats;
    quats.m_NumItems = 2;
    // Two quaternions of 32 bits need eight bytes, so this is one short.
    quats.m_Data.assign(7, 0);
    Quaternionf q[2];
    EXPECT_FALSE(UnpackQuats(quats, q));
}
