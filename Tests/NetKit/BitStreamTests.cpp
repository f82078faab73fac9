/*
 * Checks that what is written to a bit stream comes back unchanged, and pins the exact bit layout
 * and sizes, which both ends of a connection must share. Numbers go through the plain, partial and
 * compressed forms, and texts through the string compressor on top of the stream. Reads that run
 * out of bits must fail and put the read position back where it was.
 */
#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/StringCompressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using netkit::BitStream;

TEST(BitStream, BitsPackMostSignificantFirstAndIntegersTravelBigEndian)
{
    BitStream s;
    s.Write1();
    s.Write0();
    s.Write1();
    uint32_t v = 0x12345678;
    s.Write(v);
    s.Write(uint16_t(0xABCD));
    ASSERT_EQ(s.GetNumberOfBitsUsed(), 3u + 32 + 16);
    // 101 then 0x12345678 then 0xABCD, shifted by three bits.
    const uint8_t expected[] = {0xA2, 0x46, 0x8A, 0xCF, 0x15, 0x79, 0xA0};
    // 3 + 32 + 16 = 51 bits fill six bytes and three bits of a seventh. The first byte is 101
    // followed by 00010, the top of 0x12: 0xA2. The last holds 101, the end of 0xABCD, padded with
    // zeros: 0xA0.
    ASSERT_EQ(s.GetNumberOfBytesUsed(), sizeof(expected));
    EXPECT_EQ(std::memcmp(s.GetData(), expected, sizeof(expected)), 0);
    bool a, b, c;
    uint32_t r;
    uint16_t h;
    ASSERT_TRUE(s.ReadBit(a) && s.ReadBit(b) && s.ReadBit(c) && s.Read(r) && s.Read(h));
    EXPECT_TRUE(a && !b && c);
    EXPECT_EQ(r, v);
    EXPECT_EQ(h, 0xABCD);
    EXPECT_FALSE(s.ReadBit(a));
}

TEST(BitStream, PartialBitsComeFromTheLowBitsOfTheLastByte)
{
    struct Case { uint32_t value; size_t bits; };
    const Case cases[] = {{5, 14}, {300, 14}, {16383, 14}, {100000, 29}, {0xF, 4}, {0x3FF, 10}};
    for (const Case& c : cases)
    {
        BitStream s;
        s.Write1(); // off the byte boundary on purpose
        s.WriteBits(reinterpret_cast<const uint8_t*>(&c.value), c.bits);
        ASSERT_EQ(s.GetNumberOfBitsUsed(), 1 + c.bits);
        bool first;
        uint32_t back = 0xFFFFFFFF;
        ASSERT_TRUE(s.ReadBit(first));
        // ReadBits fills only the bytes that the bit count needs, two for 14 bits, so the upper
        // bytes must be zero beforehand for the comparison to hold.
        back = 0;
        ASSERT_TRUE(s.ReadBits(reinterpret_cast<uint8_t*>(&back), c.bits)) << c.value;
        EXPECT_EQ(back, c.value);
    }
    BitStream shortStream;
    shortStream.Write0();
    uint8_t out[2];
    EXPECT_FALSE(shortStream.ReadBits(out, 2));
    EXPECT_EQ(shortStream.GetReadOffset(), 0u);
}

TEST(BitStream, CompressedNumbersRoundTripAndSmallOnesAreShort)
{
    struct Case { uint32_t value; size_t bits; };
    // The sizes fit one flag bit per leading zero byte. 256 takes two such flags, a stop flag and
    // 16 bits: 19. 15 takes three, one for its empty upper half byte and 4 bits: 8.
    const Case cases[] = {{0, 8}, {15, 8}, {16, 12}, {255, 12}, {256, 19}, {0x10000, 26}, {0xFFFFFFFF, 33}};
    for (const Case& c : cases)
    {
        BitStream s;
        s.WriteCompressed(c.value);
        EXPECT_EQ(s.GetNumberOfBitsUsed(), c.bits) << c.value;
        uint32_t back = 1;
        ASSERT_TRUE(s.ReadCompressed(back));
        EXPECT_EQ(back, c.value);
    }
    BitStream truncated;
    truncated.Write0();
    uint32_t v;
    EXPECT_FALSE(truncated.ReadCompressed(v));
    EXPECT_EQ(truncated.GetReadOffset(), 0u);
}

TEST(StringCompressor, TextsRoundTripAndLongOnesAreCut)
{
    const std::string cases[] = {"", "hello world", "Ünïcödé ✓", std::string(1, '\0') + "\xFF\x01", std::string(4095, 'q')};
    for (const std::string& text : cases)
    {
        BitStream s;
        netkit::EncodeString(text, s);
        std::string back = "unchanged";
        ASSERT_TRUE(netkit::DecodeString(s, back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(s.GetNumberOfUnreadBits(), 0u);
    }
    BitStream common;
    netkit::EncodeString("the rain in spain", common);
    EXPECT_LT(common.GetNumberOfBytesUsed(), 17u) << "common letters take fewer than 8 bits";

    std::string big(5000, 'x');
    // Index 4094 is the last byte kept, so a cut one byte too early would lose the only 'e'.
    big[4094] = 'e';
    BitStream s;
    netkit::EncodeString(big, s);
    std::string back;
    ASSERT_TRUE(netkit::DecodeString(s, back));
    EXPECT_EQ(back, big.substr(0, 4095));
}

TEST(StringCompressor, BrokenStreamsDecodeToNothing)
{
    BitStream whole;
    netkit::EncodeString("abc", whole);
    // Cut one bit: the count promises more than is there.
    BitStream cut(whole.GetData(), whole.GetNumberOfBytesUsed(), whole.GetNumberOfBitsUsed() - 1);
    std::string text = "kept";
    EXPECT_FALSE(netkit::DecodeString(cut, text));
    // A failed decode must leave both the caller's text and the read position untouched.
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(cut.GetReadOffset(), 0u);

    BitStream empty;
    EXPECT_FALSE(netkit::DecodeString(empty, text));
}
