/*
 * Checks the packed form of rotation curves by compressing small curves, looking at the packed
 * fields and decompressing them again. The rotations are all identity, so the tests turn on key
 * times, slopes, infinity modes and item counts. The last test alters the packed counts and data
 * by hand and expects decompression to refuse them and leave no keys.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// In and out slopes are equal on every key, which lets the compressor store one set; tests that
// need both change a key afterwards.
AnimationCurveQuat Curve(std::initializer_list<float> times)
{
    std::vector<KeyframeTpl<Quaternionf>> keys;
    for (float t : times)
        keys.emplace_back(t, Quaternionf(0, 0, 0, 1), Quaternionf(0.5f, 0, 0, 0), Quaternionf(0.5f, 0, 0, 0));
    AnimationCurveQuat curve;
    curve.SetKeys(keys.data(), int(keys.size()));
    return curve;
}

std::vector<float> Times(const AnimationCurveQuat& curve)
{
    std::vector<float> times;
    for (const auto& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}
} // namespace

TEST(CompressedRotationCurve, TimesAreStoredAsDeltasInHundredths)
{
    struct Case
    {
        std::initializer_list<float> keys;
        std::vector<float> decoded;
        bool clamped;
    };
    // 0.123 s is stored as 12 hundredths and comes back as 0.12. The flag is the compressor's
    // return value, true when a time had to be clamped.
    const Case cases[] = {
        {{0, 0.5f, 1}, {0, 0.5f, 1}, false},
        {{0.123f}, {0.12f}, false},
        {{-0.5f, 0.5f, 1}, {0, 0.5f, 1}, true}, // the format holds no negative time: the key moves to 0 alone
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.decoded.size());
        CompressedAnimationCurve compressed;
        EXPECT_EQ(CompressRotationCurve(compressed, Curve(c.keys), "Hips/Spine"), c.clamped);
        AnimationCurveQuat back;
        std::string path;
        ASSERT_TRUE(DecompressRotationCurve(compressed, back, path));
        EXPECT_EQ(path, "Hips/Spine");
        EXPECT_EQ(Times(back), c.decoded);
    }
    CompressedAnimationCurve three;
    CompressRotationCurve(three, Curve({0, 0.5f, 1}), "");
    EXPECT_EQ(three.m_Times.m_BitSize, 6);
    // The deltas are 0, 50 and 50, and 50 needs 6 bits. Packed lowest bits first they make 50 << 6
    // | 50 << 12 = 0x32C80, 18 bits in three bytes.
    EXPECT_EQ(three.m_Times.m_Data, (std::vector<UInt8>{0x80, 0x2C, 0x03}));
}

TEST(CompressedRotationCurve, OutSlopesAreStoredWhenAnyDiffersFromItsInSlope)
{
    AnimationCurveQuat curve = Curve({0, 1});
    curve.SetPreInfinity(CurveInfinityRepeat);
    CompressedAnimationCurve same;
    CompressRotationCurve(same, curve, "a");
    EXPECT_EQ(same.m_Slopes.m_NumItems, 8u) << "4 per key";
    EXPECT_EQ(same.m_Slopes.m_BitSize, 6);
    EXPECT_EQ(same.m_PreInfinity, CurveInfinityRepeat);

    std::vector<KeyframeTpl<Quaternionf>> keys = curve.GetKeys();
    // One differing component on one key is enough to store the out slopes of all keys: 8 in and 8
    // out make 16.
    keys[1].outSlope = Quaternionf(0, 0, -0.5f, 0);
    curve.SetKeys(keys.data(), 2);
    CompressedAnimationCurve differing;
    CompressRotationCurve(differing, curve, "a");
    EXPECT_EQ(differing.m_Slopes.m_NumItems, 16u);
    AnimationCurveQuat back;
    std::string path;
    ASSERT_TRUE(DecompressRotationCurve(differing, back, path));
    // Six bits allow at most 64 distinct values, so slopes come back only approximately, hence the
    // tolerance.
    EXPECT_NEAR(back.GetKey(1).outSlope.z, -0.5f, 0.02f);
    EXPECT_NEAR(back.GetKey(1).inSlope.x, 0.5f, 0.02f);
    EXPECT_NEAR(back.GetKey(0).outSlope.x, 0.5f, 0.02f);
    // The mode was set before SetKeys replaced the keys, so it has to survive that call as well as
    // the round trip.
    EXPECT_EQ(back.GetPreInfinity(), CurveInfinityRepeat);
}

TEST(CompressedRotationCurve, EmptyAndInconsistentCurves)
{
    CompressedAnimationCurve empty;
    CompressRotationCurve(empty, AnimationCurveQuat(), "");
    EXPECT_EQ(empty.m_Times.m_NumItems, 0u);
    EXPECT_EQ(empty.m_Times.m_BitSize, 0);
    EXPECT_EQ(empty.m_Values.m_NumItems, 0u);
    EXPECT_EQ(empty.m_Slopes.m_NumItems, 0u);
    // Starts with a key so that the zero count below proves the old contents were replaced. An
    // empty curve is valid input, not a failure.
    AnimationCurveQuat back = Curve({1});
    std::string path;
    ASSERT_TRUE(DecompressRotationCurve(empty, back, path));
    EXPECT_EQ(back.GetKeyCount(), 0);

    CompressedAnimationCurve good;
    CompressRotationCurve(good, Curve({0, 1, 2}), "p");
    CompressedAnimationCurve fewerValues = good;
    // Two values against three times.
    fewerValues.m_Values.m_NumItems = 2;
    CompressedAnimationCurve oddSlopes = good;
    // Three keys take 12 slope items, or 24 with out slopes; 10 is neither.
    oddSlopes.m_Slopes.m_NumItems = 10;
    CompressedAnimationCurve shortTimes = good;
    // The count still says three times, but no bytes are left to read them from.
    shortTimes.m_Times.m_Data.clear();
    // Counts near 2^32 at zero bits need no bytes of their own: only the values' data, 32 bits a
    // key, bounds the key count, so each is refused before tens of GB of keys are asked for.
    CompressedAnimationCurve hugeCounts;
    hugeCounts.m_Times.m_NumItems = 0x3FFFFFFF;
    hugeCounts.m_Values.m_NumItems = 0x3FFFFFFF;
    // Exactly four times 0x3FFFFFFF, so the counts agree with each other and only the missing data
    // can give the curve away.
    hugeCounts.m_Slopes.m_NumItems = 0xFFFFFFFC;
    CompressedAnimationCurve hugeCountsFewBytes = hugeCounts;
    // 16 bytes are 128 bits, enough for four keys and far short of the claimed count.
    hugeCountsFewBytes.m_Values.m_Data.assign(16, 0);
    CompressedAnimationCurve hugeTimesOnly = good;
    hugeTimesOnly.m_Times = PackedIntVector();
    // Here the values and slopes are intact for three keys, and only the count of zero-bit times
    // is out of step.
    hugeTimesOnly.m_Times.m_NumItems = 0xFFFFFFF0;
    for (const CompressedAnimationCurve* bad : {&fewerValues, &oddSlopes, &shortTimes, &hugeCounts, &hugeCountsFewBytes, &hugeTimesOnly})
    {
        // The key put in beforehand shows that a refused curve also empties the output.
        AnimationCurveQuat decoded = Curve({5});
        EXPECT_FALSE(DecompressRotationCurve(*bad, decoded, path));
        EXPECT_EQ(decoded.GetKeyCount(), 0);
    }
}
