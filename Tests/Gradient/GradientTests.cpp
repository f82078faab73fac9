/*
 * Checks how a gradient sorts, limits, blends and stores its colour and alpha keys, which are two
 * separate lists with their own times and counts. Tests build a gradient with SetKeys and compare
 * Evaluate with colours worked out by hand, or send it through Write and Read and change single
 * bytes in between to imitate odd streams. Times are held as 16-bit values, with 0 to 65535
 * standing for 0 to 1. Blending uses integers, so expected colours are exact and rounded down.
 */
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/StreamReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriter.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
::testing::AssertionResult SameColor(const ColorRGBA32& actual, const ColorRGBA32& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // The casts make the channels print as numbers; as 8-bit values they would come out as
    // characters.
    return ::testing::AssertionFailure() << "(" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
                                         << int(actual.a) << ") instead of (" << int(expected.r) << ", " << int(expected.g)
                                         << ", " << int(expected.b) << ", " << int(expected.a) << ")";
}

const ColorRGBA32 kWhite(255, 255, 255, 255);
const ColorRGBAf kRed(1, 0, 0, 1);
const ColorRGBAf kGreen(0, 1, 0, 1);
const ColorRGBAf kBlue(0, 0, 1, 1);
// Alpha keys hold the alpha first and the time second. Full alpha at both ends keeps alpha out of
// tests that are about colour.
const GradientAlphaKey kOpaque[] = {{1.0f, 0.0f}, {1.0f, 1.0f}};

Gradient RedToBlue()
{
    const GradientColorKey colors[] = {{kRed, 0.0f}, {kBlue, 1.0f}};
    Gradient gradient;
    gradient.SetKeys(colors, 2, kOpaque, 2);
    return gradient;
}

std::vector<UInt8> Write(Gradient& gradient)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer;
    writer.GetCache().InitWrite(cacher);
    writer.Transfer(gradient, "m_Gradient");
    // The write is completed before the bytes are handed back, and a failed write shows up here
    // instead of as a puzzling mismatch later.
    EXPECT_TRUE(writer.GetCache().CompleteWriting());
    return bytes;
}

Gradient Read(const std::vector<UInt8>& bytes)
{
    Gradient gradient;
    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    reader.Transfer(gradient, "m_Gradient");
    // The reader has to end exactly at the last byte, so one that skipped the padding after the
    // counts would fail here.
    EXPECT_EQ(reader.GetCache().EndRead(), bytes.size());
    return gradient;
}

// Offsets in the 68-byte stream form.
const size_t kColorTimesAt = 32;
// Eight colours of 4 bytes fill 0 to 31, then eight 16-bit colour times and eight 16-bit alpha
// times follow, which puts the counts at 64 and 65. Two padding bytes complete the 68.
const size_t kAlphaTimesAt = 48;
const size_t kColorCountAt = 64;
const size_t kAlphaCountAt = 65;

void PutTime(std::vector<UInt8>& bytes, size_t at, UInt16 time)
{
    std::memcpy(&bytes[at], &time, sizeof(time));
}
} // namespace

TEST(Gradient, NewGradientIsOpaqueWhiteEverywhere)
{
    const Gradient gradient;
    EXPECT_EQ(gradient.GetNumColorKeys(), 2);
    EXPECT_EQ(gradient.GetNumAlphaKeys(), 2);
    // Times below 0 and above 1 are included because they take the value of the nearest end.
    for (float time : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f})
        EXPECT_TRUE(SameColor(gradient.Evaluate(time), kWhite)) << time;
}

TEST(Gradient, EvaluationBlendsWithIntegerWeightsAndClampsOutsideTheKeys)
{
    const GradientColorKey colors[] = {{kRed, 0.25f}, {kGreen, 0.5f}, {kBlue, 0.75f}};
    const GradientAlphaKey alphas[] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    Gradient ramp;
    ramp.SetKeys(colors, 3, alphas, 2);

    // The cases hold references, so the gradients have to outlive the table.
    struct Case { const Gradient& gradient; float time; ColorRGBA32 expected; };
    const Gradient redToBlue = RedToBlue();
    // The weight runs from 0 to 256 and fractions are dropped. For ramp at 0.1 the alpha weight is
    // floor(25.6) = 25, and 255 x 25 / 256 gives 24. At 0.375, halfway from red to green, the
    // colour weight is 128 and the alpha weight 96, hence 127, 127 and 95.
    const Case cases[] = {
        // w = 128: 255 + floor(-255 * 128 / 256) = 127.
        {redToBlue, 0.5f, ColorRGBA32(127, 0, 127, 255)},
        {redToBlue, 0.0f, ColorRGBA32(255, 0, 0, 255)},
        {redToBlue, 1.0f, ColorRGBA32(0, 0, 255, 255)},
        // Before the first colour key and after the last one; alpha follows its own keys.
        {ramp, 0.1f, ColorRGBA32(255, 0, 0, 24)},
        {ramp, 0.9f, ColorRGBA32(0, 0, 255, 229)},
        {ramp, 0.5f, ColorRGBA32(0, 255, 0, 127)},
        {ramp, 0.375f, ColorRGBA32(127, 127, 0, 95)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameColor(c.gradient.Evaluate(c.time), c.expected)) << c.time;
}

// Two keys at one time make a hard edge. The time itself still belongs to the first of them, and
// one 16-bit step later the second takes over. Sorting therefore has to keep keys of equal time in
// the order given.
TEST(Gradient, KeysAtTheSameTimeSwitchColourThere)
{
    const GradientColorKey colors[] = {{kRed, 0.0f}, {kGreen, 0.5f}, {kBlue, 0.5f}, {kRed, 1.0f}};
    Gradient gradient;
    gradient.SetKeys(colors, 4, kOpaque, 2);
    EXPECT_TRUE(SameColor(gradient.Evaluate(0.5f), ColorRGBA32(0, 255, 0, 255)));
    const ColorRGBA32 after = gradient.Evaluate(0.5f + 1.0f / 65535.0f);
    EXPECT_EQ(after.g, 0);
    EXPECT_GE(after.b, 254);
}

TEST(Gradient, SetKeysSortsByTimeAndMakesConstantRampsFromOneOrNoKey)
{
    const GradientColorKey unsorted[] = {{kBlue, 0.8f}, {kRed, 0.2f}};
    Gradient sorted;
    sorted.SetKeys(unsorted, 2, kOpaque, 2);
    // 0.2 x 65535 = 13107 and 0.8 x 65535 = 52428, so these times convert without a remainder.
    EXPECT_EQ(sorted.GetColorTime(0), 13107);
    EXPECT_EQ(sorted.GetColorTime(1), 52428);
    EXPECT_TRUE(SameColor(sorted.GetKey(0), ColorRGBA32(255, 0, 0, 255)));
    EXPECT_TRUE(SameColor(sorted.GetKey(1), ColorRGBA32(0, 0, 255, 255)));

    // A single key is doubled to cover the whole range, since a gradient has at least two. Its own
    // times of 0.5 and 0.7 are replaced by 0 and 65535.
    const GradientColorKey one[] = {{kGreen, 0.5f}};
    const GradientAlphaKey half[] = {{0.5f, 0.7f}};
    Gradient single;
    single.SetKeys(one, 1, half, 1);
    EXPECT_EQ(single.GetNumColorKeys(), 2);
    EXPECT_EQ(single.GetNumAlphaKeys(), 2);
    // GetKey joins colour key and alpha key of the same index. Alpha 0.5 is 127.5 in 8 bits and is
    // stored as 128.
    for (int key = 0; key < 2; ++key)
        EXPECT_TRUE(SameColor(single.GetKey(key), ColorRGBA32(0, 255, 0, 128))) << key;
    EXPECT_EQ(single.GetColorTime(0), 0);
    EXPECT_EQ(single.GetColorTime(1), 65535);
    EXPECT_EQ(single.GetAlphaTime(0), 0);
    EXPECT_EQ(single.GetAlphaTime(1), 65535);

    // No keys at all keep the stored first key as a constant ramp; a negative count is none.
    Gradient none = RedToBlue();
    none.SetKeys(nullptr, 0, nullptr, -3);
    EXPECT_EQ(none.GetNumColorKeys(), 2);
    EXPECT_TRUE(SameColor(none.Evaluate(0.9f), ColorRGBA32(255, 0, 0, 255)));
}

TEST(Gradient, SetKeysTakesAtMostEightKeys)
{
    GradientColorKey colors[12];
    GradientAlphaKey alphas[12];
    for (int i = 0; i < 12; ++i)
    {
        colors[i] = {kRed, float(i) / 11.0f};
        alphas[i] = {1.0f, float(i) / 11.0f};
    }
    // Position 7 is the eighth key, at time 7/11, and the keys after it are red. Blue at time 1
    // thus shows that the eighth was kept and the rest were dropped.
    colors[7].color = kBlue;
    Gradient gradient;
    gradient.SetKeys(colors, 12, alphas, 12);
    EXPECT_EQ(gradient.GetNumColorKeys(), 8);
    EXPECT_EQ(gradient.GetNumAlphaKeys(), 8);
    // The eighth key is the last one in use.
    EXPECT_TRUE(SameColor(gradient.Evaluate(1.0f), ColorRGBA32(0, 0, 255, 255)));
}

TEST(Gradient, StreamFormRoundTripsIn68Bytes)
{
    const GradientColorKey colors[] = {{kRed, 0.0f}, {kGreen, 0.3f}, {kBlue, 1.0f}};
    const GradientAlphaKey alphas[] = {{0.2f, 0.0f}, {0.9f, 0.6f}, {0.4f, 1.0f}};
    Gradient gradient;
    gradient.SetKeys(colors, 3, alphas, 3);

    const std::vector<UInt8> bytes = Write(gradient);
    ASSERT_EQ(bytes.size(), 68u);
    // key0 is red with alpha key 0 (0.2 -> 51), r in the lowest byte.
    EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + 4), (std::vector<UInt8>{255, 0, 0, 51}));
    EXPECT_EQ(bytes[kColorCountAt], 3);
    EXPECT_EQ(bytes[kAlphaCountAt], 3);
    EXPECT_EQ(bytes[66], 0);
    EXPECT_EQ(bytes[67], 0);

    Gradient copy = Read(bytes);
    // Writing the copy again compares the stored bytes, and the evaluations below compare what is
    // made of them.
    EXPECT_EQ(Write(copy), bytes);
    for (float time : {0.0f, 0.15f, 0.5f, 0.8f, 1.0f})
        EXPECT_TRUE(SameColor(copy.Evaluate(time), gradient.Evaluate(time))) << time;
}

// Counts in a stream may be any byte value, and they decide how far evaluation reaches into arrays
// of eight. Reading raises 0 and 1 to 2 and lowers 9, 200 and 255 to 8, for colour and alpha
// separately.
TEST(Gradient, StreamCountsAreBroughtIntoTwoToEight)
{
    Gradient source = RedToBlue();
    struct Case { UInt8 colorCount; UInt8 alphaCount; int expectedColors; int expectedAlphas; };
    const Case cases[] = {{0, 0, 2, 2}, {1, 2, 2, 2}, {200, 9, 8, 8}, {8, 255, 8, 8}};
    for (const Case& c : cases)
    {
        std::vector<UInt8> bytes = Write(source);
        bytes[kColorCountAt] = c.colorCount;
        bytes[kAlphaCountAt] = c.alphaCount;
        const Gradient read = Read(bytes);
        EXPECT_EQ(read.GetNumColorKeys(), c.expectedColors) << int(c.colorCount);
        EXPECT_EQ(read.GetNumAlphaKeys(), c.expectedAlphas) << int(c.alphaCount);
        // Every evaluation stays inside the stored keys.
        for (float time : {0.0f, 0.5f, 1.0f})
            read.Evaluate(time);
    }

    // Fewer than 2 colour keys read: key 0's colour held over times 0 and 65535.
    std::vector<UInt8> bytes = Write(source);
    bytes[kColorCountAt] = 0;
    // The time of 1000 shows that reading resets it; the original 0 would have passed unnoticed.
    // The second key was blue, so red at time 1 means that key 0's colour was copied over it.
    PutTime(bytes, kColorTimesAt, 1000);
    const Gradient upgraded = Read(bytes);
    EXPECT_EQ(upgraded.GetColorTime(0), 0);
    EXPECT_EQ(upgraded.GetColorTime(1), 65535);
    EXPECT_TRUE(SameColor(upgraded.Evaluate(1.0f), ColorRGBA32(255, 0, 0, 255)));
}

// SetKeys sorts, but reading a stream does not, so evaluation has to cope with a key whose time is
// earlier than the one before it.
TEST(Gradient, UnsortedStreamTimesStillBlendBetweenTheirKeys)
{
    Gradient source = RedToBlue();
    std::vector<UInt8> bytes = Write(source);
    // Colour times 1 then 0, alpha times 65535 then 0: a stream is not re-sorted.
    PutTime(bytes, kColorTimesAt, 65535);
    PutTime(bytes, kColorTimesAt + 2, 0);
    PutTime(bytes, kAlphaTimesAt, 65535);
    PutTime(bytes, kAlphaTimesAt + 2, 0);
    // The fourth byte of a stored key is its alpha, so key 0 becomes opaque and key 1 transparent.
    bytes[3] = 255;
    bytes[7] = 0;
    const Gradient read = Read(bytes);
    for (float time : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        const ColorRGBA32 color = read.Evaluate(time);
        EXPECT_EQ(color.r + color.b, 255) << time;
        EXPECT_EQ(color.g, 0) << time;
    }
}

TEST(Gradient, TypeTreeNamesEveryField)
{
    Gradient gradient;
    TypeTree root;
    TypeTreeBuilder builder(root, 0);
    builder.Transfer(gradient, "m_Gradient");
    EXPECT_TRUE(root.m_Type == "Gradient");
    // 32 bytes of colours, 32 of times and 2 of counts. The two padding bytes of the stream are
    // not part of this size; the align flag checked on the last field accounts for them.
    EXPECT_EQ(root.m_ByteSize, 66);
    // Eight keys, eight colour times, eight alpha times and two counts.
    ASSERT_EQ(root.m_Children.size(), 26u);
    // One iterator runs on through the loops below, so the order of the fields is checked along
    // with their names. That order has to match the stream offsets used above.
    auto node = root.m_Children.begin();
    for (int i = 0; i < 8; ++i, ++node)
    {
        EXPECT_TRUE(node->m_Name == ("key" + std::to_string(i)).c_str());
        EXPECT_TRUE(node->m_Type == "ColorRGBA");
        ASSERT_EQ(node->m_Children.size(), 1u);
        EXPECT_TRUE(node->m_Children.front().m_Name == "rgba");
        EXPECT_TRUE(node->m_Children.front().m_Type == "UInt32");
    }
    for (const char* prefix : {"ctime", "atime"})
    {
        for (int i = 0; i < 8; ++i, ++node)
        {
            EXPECT_TRUE(node->m_Name == (prefix + std::to_string(i)).c_str());
            EXPECT_TRUE(node->m_Type == "UInt16");
        }
    }
    EXPECT_TRUE(node->m_Name == "m_NumColorKeys");
    EXPECT_TRUE(node->m_Type == "UInt8");
    ++node;
    EXPECT_TRUE(node->m_Name == "m_NumAlphaKeys");
    EXPECT_EQ(node->m_MetaFlag & MetaFlagAlignAfter, UInt32(MetaFlagAlignAfter));
}

// The optimized form merges both key lists into one list of times, with a complete colour at each.
// Colour times 0 and 65535 and alpha times 0, 32768 and 65535 share their ends, so three entries
// remain.
TEST(Gradient, OptimizedFormHoldsDistinctTimesAndReciprocals)
{
    const GradientColorKey colors[] = {{kRed, 0.0f}, {kBlue, 1.0f}};
    // The middle time is written as a fraction of 65535 so that it lands on 32768 exactly.
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.0f, 32768.0f / 65535.0f}, {1.0f, 1.0f}};
    Gradient gradient;
    gradient.SetKeys(colors, 2, alphas, 3);
    UInt32 words[Gradient::kOptimizedWords];
    gradient.BuildOptimized(words);

    // Colours start at word 0, times at word 16, and the number of entries is in word 48. Words 33
    // and 34 belong to the gaps before entries 1 and 2, which are 32768 and 32767 wide and both
    // give 513.
    EXPECT_EQ(words[48], 3u);
    EXPECT_EQ(words[16], 0u);
    EXPECT_EQ(words[17], 32768u);
    EXPECT_EQ(words[18], 65535u);
    EXPECT_EQ(words[33], 513u);
    EXPECT_EQ(words[34], 513u);
    EXPECT_EQ(words[0], ColorRGBA32(255, 0, 0, 255).GetUInt32());
    // No colour key exists at the middle time, so its colour is blended from red and blue, while
    // the alpha of 0 comes from the key there.
    EXPECT_EQ(words[1], ColorRGBA32(127, 0, 127, 0).GetUInt32());
    EXPECT_EQ(words[2], ColorRGBA32(0, 0, 255, 255).GetUInt32());
    // Colour slots past the last entry are cleared, so the words do not depend on what the array
    // held before.
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ(words[i], 0u) << i;
}
