/*
 * Builds keyframe curves of floats, Vector3f and Quaternionf and checks how they evaluate, wrap,
 * take edits, find segments and pass through a byte stream. The helpers in the unnamed namespace
 * make the curves, give a plain Hermite value with a matching tolerance, and turn curves into
 * bytes and back; the tests compare against small hand-worked numbers or against that Hermite
 * value. Evaluating a curve can fill one of two segment caches inside it, one for Evaluate and one
 * for EvaluateClamped, so the order of queries within a test matters wherever a cache is
 * inspected. A cache whose start time is infinite counts as empty, which is what edits must leave
 * behind.
 */
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/StreamReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriter.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Serves in three roles: as an outgoing slope it makes a segment stepped, as a cache start time it
// means nothing is cached, and it bounds the time range of a curve without keys.
const float kInf = std::numeric_limits<float>::infinity();

// Omitting the modes gives WrapDefault on both sides, which is stored as the clamp code, so such a
// curve holds its end values.
AnimationCurve MakeCurve(std::vector<Keyframe> keys, int preWrap = WrapDefault, int postWrap = WrapDefault)
{
    AnimationCurve curve;
    curve.SetKeys(keys.data(), int(keys.size()));
    curve.SetPreWrapMode(preWrap);
    curve.SetPostWrapMode(postWrap);
    return curve;
}

// Keys made from a time and a value alone have flat slopes, so this eases in and out and is no
// straight line: at 0.25 it gives 3 · 0.0625 − 2 · 0.015625 = 0.15625.
AnimationCurve UnitRamp()
{
    return MakeCurve({Keyframe(0, 0), Keyframe(1, 1)});
}

// Copies the key times in stored order, so one exact vector comparison checks order, count and
// values together.
std::vector<float> Times(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}

// The Hermite value of the keys at t, without any cache, clamped at the ends.
template<class T>
float ReferenceChannel(const std::vector<KeyframeTpl<T>>& keys, float t, int channel)
{
    // Needs at least one key and finite slopes: there is no case for stepped segments, where an
    // infinite slope would turn the sum into infinity or NaN.
    typedef CurveChannels<T> C;
    if (t <= keys.front().time)
        return C::Get(keys.front().value, channel);
    if (t >= keys.back().time)
        return C::Get(keys.back().value, channel);
    size_t i = 0;
    // Cannot run off the end, because t is below the last key's time here. It stops with a.time <=
    // t < b.time, so a query on a key takes the segment starting there, and segments of zero
    // length are passed over, which keeps dx above zero.
    while (keys[i + 1].time <= t)
        ++i;
    const KeyframeTpl<T>& a = keys[i];
    const KeyframeTpl<T>& b = keys[i + 1];
    const double dx = b.time - a.time;
    // Position within the segment, from 0 at the left key up to but not including 1. The division
    // and the polynomial run in double to add little rounding of their own.
    const double s = (t - a.time) / dx;
    const double p0 = C::Get(a.value, channel), p1 = C::Get(b.value, channel);
    // Slopes are per unit of time while the polynomial runs over s, so both are scaled by the
    // segment length.
    const double m1 = C::Get(a.outSlope, channel) * dx, m2 = C::Get(b.inSlope, channel) * dx;
    // The four weights belong to the left value, left slope, right slope and right value. For the
    // unit ramp at 0.25 only the last counts: −2 · 0.015625 + 3 · 0.0625 = 0.15625.
    return float((2 * s * s * s - 3 * s * s + 1) * p0 + (s * s * s - 2 * s * s + s) * m1 + (s * s * s - s * s) * m2 +
                 (-2 * s * s * s + 3 * s * s) * p1);
}

// Rounding of a time by one unit in the last place moves a value by up to the steepest slope times
// that unit: the tolerance of comparisons between cached and uncached forms.
template<class T>
float Tolerance(const std::vector<KeyframeTpl<T>>& keys, float t, float expected)
{
    // Taken over all segments and channels rather than the one holding t, since wrapping can carry
    // t into a different segment.
    float steepest = 0.0f;
    for (size_t i = 0; i + 1 < keys.size(); ++i)
        for (int c = 0; c < CurveChannels<T>::kCount; ++c)
        {
            const float dy = std::fabs(CurveChannels<T>::Get(keys[i + 1].value, c) - CurveChannels<T>::Get(keys[i].value, c));
            const float slopes = std::fabs(CurveChannels<T>::Get(keys[i].outSlope, c)) + std::fabs(CurveChannels<T>::Get(keys[i + 1].inSlope, c));
            // An upper bound for the derivative: the rise over the length is weighted by at most
            // 1.5 in a Hermite segment and each slope by at most 1, so doubling their sum covers
            // both. Key times must be distinct, as the length is a divisor.
            steepest = std::max(steepest, 2.0f * (dy / (keys[i + 1].time - keys[i].time) + slopes));
        }
    // Adding 1 keeps the unit from shrinking towards zero for t near 0, where key times and
    // wrapped times may still be larger than t.
    const float ulp = std::nextafter(std::fabs(t) + 1.0f, kInf) - (std::fabs(t) + 1.0f);
    // With t = 0, an expected value of 0 and a steepest slope of 10, this is 1e-4 plus 16 ·
    // 1.19e-7 · 10, about 1.19e-4.
    return 1e-4f * (1.0f + std::fabs(expected)) + 16.0f * ulp * steepest;
}

// Runs the curve through the binary writer and returns the bytes. A failed CompleteWriting marks
// the test as failed but does not stop it.
template<class T>
std::vector<UInt8> WriteCurve(AnimationCurveTpl<T>& curve)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer;
    writer.GetCache().InitWrite(cacher);
    writer.Transfer(curve, "curve");
    EXPECT_TRUE(writer.GetCache().CompleteWriting());
    return bytes;
}

// Overwrites the curve from the bytes. The position returned by EndRead must equal the full size,
// so a layout that reads too little or too much is noticed even if the keys look right.
template<class T>
void ReadCurve(AnimationCurveTpl<T>& curve, const std::vector<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    reader.Transfer(curve, "curve");
    EXPECT_EQ(reader.GetCache().EndRead(), bytes.size());
}

// Lays out by hand what the writer is expected to produce: a 4-byte count, 16 bytes per key, then
// the two stored wrap codes. Two keys give 4 + 32 + 8 = 44 bytes. Since the codes are written raw,
// this can also produce ones the setters never store.
std::vector<UInt8> FloatCurveBytes(std::vector<Keyframe> keys, SInt32 pre, SInt32 post)
{
    std::vector<UInt8> bytes(4 + keys.size() * 16 + 8);
    const SInt32 count = SInt32(keys.size());
    std::memcpy(bytes.data(), &count, 4);
    // Copies the keys as one block, which relies on Keyframe being exactly four packed floats in
    // the order time, value, inSlope, outSlope.
    std::memcpy(bytes.data() + 4, keys.data(), keys.size() * 16);
    std::memcpy(bytes.data() + 4 + keys.size() * 16, &pre, 4);
    // The second code follows the first, so its offset is the 4 bytes of the count plus the 4 of
    // pre plus the keys.
    std::memcpy(bytes.data() + 8 + keys.size() * 16, &post, 4);
    return bytes;
}
} // namespace

TEST(AnimationCurve, EvaluatesHermiteSegmentsStepsAndEnds)
{
    AnimationCurve ramp = UnitRamp();
    // The infinite outgoing slope holds 0 right up to the next key, so 0.99 still gives 0 and 1.0
    // jumps to 1.
    AnimationCurve stepped = MakeCurve({Keyframe(0, 0, 0, kInf), Keyframe(1, 1)});
    AnimationCurve single = MakeCurve({Keyframe(3, 7)});
    AnimationCurve empty;
    struct Case
    {
        // A pointer, so that the cases share one curve and later queries run against whatever
        // cache the earlier ones left.
        AnimationCurve* curve;
        float time;
        float expected;
    } cases[] = {
        {&ramp, 0.5f, 0.5f},  {&ramp, 0.25f, 0.15625f}, {&ramp, 0.0f, 0.0f}, {&ramp, 1.0f, 1.0f},
        {&stepped, 0.99f, 0.0f}, {&stepped, 1.0f, 1.0f}, {&single, -100.0f, 7.0f}, {&single, 100.0f, 7.0f},
        {&empty, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.curve->Evaluate(c.time), c.expected) << c.time;
    // The clamped form has its own cache and must agree with Evaluate at the last key, inside a
    // segment, on a single key and without keys, where the result is 0.
    EXPECT_FLOAT_EQ(ramp.EvaluateClamped(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(ramp.EvaluateClamped(0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(single.EvaluateClamped(3.0f), 7.0f);
    EXPECT_FLOAT_EQ(empty.EvaluateClamped(1.0f), 0.0f);
}

TEST(AnimationCurve, QueryAtAKeyTakesTheSegmentStartingThere)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 2), Keyframe(2, 0)});
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 2.0f);
    // Time 1 touches both segments; the cache must hold the one from 1 to 2, or queries just after
    // the key would miss it.
    EXPECT_EQ(curve.GetSegmentCache().index, 1);
    EXPECT_FLOAT_EQ(curve.GetSegmentCache().time, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetSegmentCache().timeEnd, 2.0f);
}

TEST(AnimationCurve, ClampAndRepeatCacheTheirIntervals)
{
    AnimationCurve clamp = UnitRamp();
    EXPECT_FLOAT_EQ(clamp.Evaluate(-5.0f), 0.0f);
    // The held stretch before the first key is cached from 1000 before the query up to that key:
    // −5 − 1000 = −1005.
    EXPECT_FLOAT_EQ(clamp.GetSegmentCache().time, -1005.0f);
    EXPECT_FLOAT_EQ(clamp.GetSegmentCache().timeEnd, 0.0f);
    EXPECT_FLOAT_EQ(clamp.Evaluate(7.0f), 1.0f);
    EXPECT_FLOAT_EQ(clamp.GetSegmentCache().time, 1.0f);
    // Past the last key the value never changes again, so the cached interval has no end.
    EXPECT_EQ(clamp.GetSegmentCache().timeEnd, kInf);

    // Slopes of 1 make this a straight line from 0 to 2, so a wrapped time and its value are the
    // same number.
    AnimationCurve repeat = MakeCurve({Keyframe(0, 0, 1, 1), Keyframe(2, 2, 1, 1)}, WrapDefault, WrapLoop);
    EXPECT_FLOAT_EQ(repeat.Evaluate(3.0f), 1.0f);
    // The cached segment is moved into the repetition that was asked for: 3 wraps to 1, and the
    // interval becomes 2 to 4 instead of 0 to 2. The query at 3.5 falls in that interval and gives
    // 3.5 − 2 = 1.5.
    EXPECT_FLOAT_EQ(repeat.GetSegmentCache().time, 2.0f);
    EXPECT_FLOAT_EQ(repeat.GetSegmentCache().timeEnd, 4.0f);
    EXPECT_FLOAT_EQ(repeat.Evaluate(3.5f), 1.5f);
}

TEST(AnimationCurve, PingPongAndUnknownModesEvaluateUncached)
{
    AnimationCurve pingPong = MakeCurve({Keyframe(0, 0), Keyframe(1, 1)}, WrapBounce, WrapBounce);
    // Evaluated up front, so that nothing but out-of-range queries comes before the cache is
    // inspected. Reflection takes 1.25 to 0.75, 2.0 to 0 and −0.25 to 0.25.
    const float outside[] = {pingPong.Evaluate(1.25f), pingPong.Evaluate(2.0f), pingPong.Evaluate(-0.25f)};
    EXPECT_EQ(pingPong.GetSegmentCache().time, kInf) << "ping-pong never fills the cache";
    EXPECT_FLOAT_EQ(outside[0], pingPong.Evaluate(0.75f));
    EXPECT_NEAR(outside[1], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(outside[2], pingPong.Evaluate(0.25f));

    // A code no mode has, read from a file, repeats.
    AnimationCurve unknown;
    // The code has to come in through the stream, because the setters turn an unknown mode into
    // the clamp code.
    ReadCurve(unknown, FloatCurveBytes({Keyframe(0, 0, 1, 1), Keyframe(2, 2, 1, 1)}, 7, 7));
    EXPECT_EQ(unknown.GetPostInfinity(), 7);
    // Over the range 0 to 2, both 3 and −1 wrap to 1.
    EXPECT_FLOAT_EQ(unknown.Evaluate(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(unknown.Evaluate(-1.0f), 1.0f);
    EXPECT_EQ(unknown.GetSegmentCache().time, kInf);
}

TEST(AnimationCurve, KeysOfOneTimeHoldUnderEveryMode)
{
    // Repeat and ping-pong over a range of no length would divide by it.
    for (int wrap : {WrapLoop, WrapBounce})
    {
        // Both keys have the value 4, so the answer does not depend on which of them is picked.
        AnimationCurve curve = MakeCurve({Keyframe(1, 4), Keyframe(1, 4)}, wrap, wrap);
        for (float t : {-3.0f, 0.5f, 1.0f, 2.5f})
        {
            EXPECT_FALSE(std::isnan(curve.Evaluate(t))) << wrap << " at " << t;
            EXPECT_FLOAT_EQ(curve.Evaluate(t), 4.0f) << wrap << " at " << t;
            EXPECT_FLOAT_EQ(curve.EvaluateUncached(t), 4.0f) << wrap << " at " << t;
        }
    }
    // An unknown code repeats as well, so it meets the same zero-length range.
    AnimationCurve unknown;
    ReadCurve(unknown, FloatCurveBytes({Keyframe(1, 4), Keyframe(1, 4)}, 7, 7));
    EXPECT_FLOAT_EQ(unknown.Evaluate(5.0f), 4.0f);
}

TEST(AnimationCurve, WrapModesMapToStoredCodes)
{
    // Setting and reading back is not symmetric: three modes and the unknown 99 all become code 2,
    // which reads as 8 (WrapHold). Just WrapLoop and WrapBounce come back as they were set.
    const struct
    {
        int set, stored, read;
    } cases[] = {{WrapOnce, 2, 8}, {WrapDefault, 2, 8}, {WrapLoop, 1, 2}, {WrapBounce, 0, 4}, {WrapHold, 2, 8}, {99, 2, 8}};
    for (const auto& c : cases)
    {
        AnimationCurve curve;
        curve.SetPreWrapMode(c.set);
        curve.SetPostWrapMode(c.set);
        EXPECT_EQ(curve.GetPreInfinity(), c.stored) << c.set;
        EXPECT_EQ(curve.GetPreWrapMode(), c.read) << c.set;
        EXPECT_EQ(curve.GetPostWrapMode(), c.read) << c.set;
    }
    AnimationCurve fresh;
    EXPECT_EQ(fresh.GetPreWrapMode(), WrapHold);
    // Without keys the range is inverted, its start above its end.
    EXPECT_EQ(fresh.GetTimeRange().first, kInf);
    EXPECT_EQ(fresh.GetTimeRange().second, -kInf);
}

TEST(AnimationCurve, EveryEditEmptiesBothCaches)
{
    AnimationCurve base = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0)});
    // Each entry changes a curve in one way. The second is a rejected insertion at an occupied
    // time, which must empty the caches even though it adds no key; the last writes the curve out
    // and reads it back into itself.
    const std::function<void(AnimationCurve&)> edits[] = {
        [](AnimationCurve& c) { c.AddKey(Keyframe(0.5f, 3)); },
        [](AnimationCurve& c) { EXPECT_EQ(c.AddKey(Keyframe(1, 3)), -1); },
        [](AnimationCurve& c) { c.AddKey(1.5f, 2.0f); },
        [](AnimationCurve& c) { c.MoveKey(1, Keyframe(1.5f, 2)); },
        [](AnimationCurve& c) { c.RemoveKeys(0, 1); },
        [](AnimationCurve& c) { Keyframe k(0, 1); c.SetKeys(&k, 1); },
        [](AnimationCurve& c) { c.SmoothTangents(1, 0.0f); },
        [](AnimationCurve& c) { c.SmoothTangentsCyclic(0, 0.0f); },
        [](AnimationCurve& c) { c.ScaleTime(2.0f); },
        [](AnimationCurve& c) { c.SetPreWrapMode(WrapLoop); },
        [](AnimationCurve& c) { c.SetPostWrapMode(WrapLoop); },
        [](AnimationCurve& c) { c.AddLoopKey(3.0f); },
        [](AnimationCurve& c) { std::vector<UInt8> bytes = WriteCurve(c); ReadCurve(c, bytes); },
    };
    int i = 0;
    for (const auto& edit : edits)
    {
        // A fresh copy for each edit, so that no edit sees the keys or modes left by the one
        // before.
        AnimationCurve curve = base;
        // The two calls fill one cache each. Without them the caches would be empty from the start
        // and the checks after the edit would pass for nothing.
        curve.Evaluate(0.5f);
        curve.EvaluateClamped(1.5f);
        ASSERT_NE(curve.GetSegmentCache().time, kInf);
        edit(curve);
        EXPECT_EQ(curve.GetSegmentCache().time, kInf) << "edit " << i;
        EXPECT_EQ(curve.GetClampSegmentCache().time, kInf) << "edit " << i;
        ++i;
    }
    // CopyTimeRange changes its argument and not the curve it is called on, so it does not fit the
    // list above. The destination's cache is the one that has to be emptied.
    AnimationCurve destination = base;
    destination.Evaluate(0.5f);
    ASSERT_TRUE(base.CopyTimeRange(destination, 0.0f, 1.0f));
    EXPECT_EQ(destination.GetSegmentCache().time, kInf);
}

TEST(AnimationCurve, AddKeyInsertsInOrderAndSmoothsTheScriptForm)
{
    AnimationCurve curve = UnitRamp();
    // A key at a time already taken is refused with −1 and the curve keeps its two keys.
    EXPECT_EQ(curve.AddKey(Keyframe(1, 5)), -1);
    EXPECT_EQ(curve.GetKeyCount(), 2);
    // The form taking a time and a value returns the index of the new key and also recomputes the
    // slopes of its neighbours.
    EXPECT_EQ(curve.AddKey(0.5f, 3.0f), 1);
    ASSERT_EQ(Times(curve), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    // Ends take their one difference, the middle key the average of both sides.
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 6.0f);
    // The left side rises by 3 / 0.5 = 6 and the right side falls by −2 / 0.5 = −4, so the average
    // is 1.
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -4.0f);
    EXPECT_EQ(curve.AddKey(0.5f, 9.0f), -1);
}

TEST(AnimationCurve, SetKeysSortsAndKeepsEqualTimes)
{
    // Unlike AddKey, SetKeys accepts several keys at one time. The two at time 1 are identical, so
    // the result does not depend on how the sort orders them.
    AnimationCurve curve = MakeCurve({Keyframe(2, 2), Keyframe(1, 10), Keyframe(1, 10), Keyframe(0, 0)});
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 1.0f, 1.0f, 2.0f}));
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 10.0f);
}

TEST(AnimationCurve, SmoothingEndsOfZeroLengthGivesFlatSlopes)
{
    // Index 0 shares its time with the next key, index 2 with the previous one. Dividing by that
    // zero length would give an infinite slope, which evaluation takes as a stepped segment.
    for (int index : {0, 2})
    {
        AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(0, 5), Keyframe(1, 1)});
        if (index == 2)
            curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 5), Keyframe(1, 1)});
        curve.SmoothTangents(index, 0.0f);
        EXPECT_EQ(curve.GetKey(index).inSlope, 0.0f) << index;
        EXPECT_EQ(curve.GetKey(index).outSlope, 0.0f) << index;
    }
    AnimationCurveQuat rotation;
    KeyframeTpl<Quaternionf> keys[] = {{0, Quaternionf(0, 0, 0, 1)}, {0, Quaternionf(0, 1, 0, 0)}};
    rotation.SetKeys(keys, 2);
    rotation.SmoothTangents(0, 0.0f);
    EXPECT_EQ(rotation.GetKey(0).outSlope, Quaternionf(0, 0, 0, 0));
}

TEST(AnimationCurve, MoveKeyKeepsTimesDistinctAndNeverLosesTheKey)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 2), Keyframe(3, 3)});
    // Within 1e-5 of an inner neighbour: back at its old time.
    EXPECT_EQ(curve.MoveKey(1, Keyframe(2.000005f, 7)), 1);
    EXPECT_EQ(Times(curve), (std::vector<float>{0, 1, 2, 3}));
    EXPECT_FLOAT_EQ(curve.GetKey(1).value, 7.0f);

    // The key passes the one at time 2, so the returned index is its new place, 2, and not the one
    // passed in.
    EXPECT_EQ(curve.MoveKey(1, Keyframe(2.5f, 8)), 2);
    EXPECT_EQ(Times(curve), (std::vector<float>{0, 2, 2.5f, 3}));

    // Exactly onto the last remaining key's time.
    EXPECT_EQ(curve.MoveKey(2, Keyframe(3.0f, 9)), 2);
    EXPECT_EQ(Times(curve), (std::vector<float>{0, 2, 2.5f, 3}));
    EXPECT_FLOAT_EQ(curve.GetKey(2).value, 9.0f);
    EXPECT_EQ(curve.MoveKey(0, Keyframe(-1.0f, 1)), 0);
    EXPECT_EQ(curve.GetKeyCount(), 4);
}

// The key-time tolerance is 1e-5: a move just inside it of a neighbour goes back, one just outside
// it moves, on either side of the neighbour.
TEST(AnimationCurve, AMoveJustOutsideTheKeyTimeToleranceOfANeighbourMoves)
{
    const struct
    {
        float time;
        int index;
        // The index alone cannot tell a refused move from an accepted one: 1.999992 and 1.999985
        // both give index 1, but only the second changes the time.
        std::vector<float> times;
    } kCases[] = {
        {2.000008f, 1, {0, 1, 2, 3}},
        {2.000015f, 2, {0, 2, 2.000015f, 3}},
        {1.999992f, 1, {0, 1, 2, 3}},
        {1.999985f, 1, {0, 1.999985f, 2, 3}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.time);
        AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 2), Keyframe(3, 3)});
        EXPECT_EQ(curve.MoveKey(1, Keyframe(c.time, 7)), c.index);
        EXPECT_EQ(Times(curve), c.times);
    }
}

TEST(AnimationCurve, CopyTimeRangeCutsAndRebases)
{
    AnimationCurve source = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0)});
    AnimationCurve destination;
    // Both ends fall between keys, so new keys are interpolated there, and 0.5 is subtracted from
    // all times: 0.5, 1 and 1.5 become 0, 0.5 and 1.
    ASSERT_TRUE(source.CopyTimeRange(destination, 0.5f, 1.5f));
    ASSERT_EQ(Times(destination), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(destination.GetKey(0).value, source.Evaluate(0.5f));
    EXPECT_FLOAT_EQ(destination.GetKey(1).value, 1.0f);
    EXPECT_FLOAT_EQ(destination.GetKey(2).value, source.Evaluate(1.5f));

    // Exact ends copy the keys themselves; a range past the keys is clamped but re-based on start.
    ASSERT_TRUE(source.CopyTimeRange(destination, -1.0f, 1.0f));
    // The copied keys lie at 0 and 1, but the shift uses the requested start of −1, so they land
    // at 0 + 1 and 1 + 1.
    EXPECT_EQ(Times(destination), (std::vector<float>{1.0f, 2.0f}));

    AnimationCurve untouched = UnitRamp();
    // A range of 0.0005 is too short and a source with one key has no segment; both return false
    // and must leave the destination as it was.
    EXPECT_FALSE(source.CopyTimeRange(untouched, 0.5f, 0.5005f));
    EXPECT_FALSE(MakeCurve({Keyframe(0, 1)}).CopyTimeRange(untouched, 0.0f, 1.0f));
    EXPECT_EQ(Times(untouched), (std::vector<float>{0.0f, 1.0f}));
}

TEST(AnimationCurve, InterpolateKeyOutsideAndOnShortSegments)
{
    // The slopes facing each other are 2, so the zero slopes expected outside the segment cannot
    // simply be copied from the keys.
    const Keyframe left(0, 1, 0, 2), right(1, 3, 2, 0);
    const Keyframe before = AnimationCurve::InterpolateKey(left, right, -0.5f);
    EXPECT_EQ(before.time, -0.5f);
    EXPECT_EQ(before.value, 1.0f);
    EXPECT_EQ(before.outSlope, 0.0f);
    const Keyframe after = AnimationCurve::InterpolateKey(left, right, 1.5f);
    EXPECT_EQ(after.value, 3.0f);
    EXPECT_EQ(after.inSlope, 0.0f);
    // A line from 1 to 3 with slopes of 2 at both ends, so the cut in the middle has value 2 and
    // keeps slope 2.
    const Keyframe middle = AnimationCurve::InterpolateKey(left, Keyframe(1, 3, 2, 2), 0.5f);
    EXPECT_FLOAT_EQ(middle.value, 2.0f);
    EXPECT_FLOAT_EQ(middle.inSlope, 2.0f);

    const Keyframe steep = AnimationCurve::InterpolateKey(Keyframe(0, 0, 0, 1), Keyframe(1e-7f, 1, 1, 0), 0.5e-7f);
    // The Hermite slope halfway along this segment is about 1.5 / 1e-7 = 1.5e7. The expected
    // number is lower, so on such a short segment the result is not the plain derivative.
    EXPECT_EQ(steep.inSlope, 5729578.0f);
    const Keyframe stepped = AnimationCurve::InterpolateKey(Keyframe(0, 4, 0, kInf), Keyframe(1, 8), 0.5f);
    EXPECT_EQ(stepped.value, 4.0f);
    // The cut key must stay stepped, or the part right of it would start to interpolate towards 8.
    EXPECT_EQ(stepped.outSlope, kInf);
}

TEST(AnimationCurve, ScaleTimeAndLoopKey)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0, 2, 2), Keyframe(1, 1, 2, 2)});
    // Stretching time by 2 halves the slopes, from 2 to 1, so the curve keeps its shape.
    curve.ScaleTime(2.0f);
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 2.0f}));
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 1.0f);
    // Appends a key at time 3 with the first key's value, which lets the curve repeat without a
    // jump.
    curve.AddLoopKey(3.0f);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(curve.GetKey(2).value, 0.0f);
    // The ends are smoothed with wrapped neighbours: key 0 sees key 1 (count − 2) before it.
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 0.5f * (-1.0f / -2.0f) + 0.5f * (1.0f / 2.0f));
    // The keys are at 0, 2 and 3. At 2.5 both neighbours are equally far and the earlier one wins;
    // times past the end give the last key.
    EXPECT_EQ(curve.ClosestKeyIndex(2.5f), 1);
    EXPECT_EQ(curve.ClosestKeyIndex(2.6f), 2);
    EXPECT_EQ(curve.ClosestKeyIndex(10.0f), 2);
}

TEST(AnimationCurve, SegmentSearchesWithAndWithoutHints)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 0), Keyframe(2, 0), Keyframe(3, 0), Keyframe(4, 0), Keyframe(5, 0)});
    const struct
    {
        float t;
        // Without a hint, times at or outside the two ends give −1; with one, they go to the first
        // or last segment. A time on an inner key belongs to the segment ending there, so 1.0
        // gives 0, the opposite of what Evaluate caches. The hint itself must not change the
        // answer: 2.5 gives 2 from hint 0 as from hint 4.
        int hint, unhinted, hinted;
    } cases[] = {
        {0.0f, -1, -1, 0}, {5.0f, -1, -1, 4}, {-2.0f, 2, -1, 0}, {9.0f, 0, -1, 4},
        {2.5f, 0, 2, 2},   {2.5f, 4, 2, 2},   {1.0f, 1, 0, 0},   {4.5f, 0, 4, 4},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(curve.FindSegmentIndex(c.t), c.unhinted) << c.t;
        EXPECT_EQ(curve.FindSegmentIndex(c.t, c.hint), c.hinted) << c.t << " hint " << c.hint;
    }
    int lhs, rhs;
    // On the last key there is no segment to its right, so both indices name that key. The first
    // argument is the index to start from, and a far-off one such as 4 for time 1.5 must still
    // lead to the right pair.
    curve.FindSegmentForSampling(-1, 5.0f, lhs, rhs);
    EXPECT_EQ(lhs, 5);
    EXPECT_EQ(rhs, 5);
    curve.FindSegmentForSampling(1, 3.5f, lhs, rhs);
    EXPECT_EQ(lhs, 3);
    EXPECT_EQ(rhs, 4);
    curve.FindSegmentForSampling(4, 1.5f, lhs, rhs);
    EXPECT_EQ(lhs, 1);
    EXPECT_EQ(rhs, 2);
}

TEST(AnimationCurve, CachedEvaluationMatchesTheHermiteFormOverRandomCurves)
{
    // The fixed seed repeats the same curves on each run with a given standard library; the
    // numbers drawn by the distribution may differ between libraries.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 200; ++round)
    {
        const int count = 2 + int(random() % 12);
        std::vector<Keyframe> keys;
        float time = unit(random) * 4.0f - 2.0f;
        for (int i = 0; i < count; ++i)
        {
            const float slopeIn = unit(random) * 8.0f - 4.0f;
            // Every third round has equal slopes on both sides of a key; in the others the tangent
            // breaks there.
            keys.push_back(Keyframe(time, unit(random) * 10.0f - 5.0f, slopeIn, round % 3 == 0 ? slopeIn : unit(random) * 8 - 4));
            // The fixed part keeps key times distinct, as the tolerance divides by their
            // difference. Every fifth round packs the keys closely, where rounding of times
            // matters most.
            time += 0.00011f + unit(random) * (round % 5 == 0 ? 0.01f : 1.0f);
        }
        const int modes[] = {WrapOnce, WrapLoop, WrapBounce};
        // Indexing by round and by round / 3 runs through all nine pairs of modes every nine
        // rounds.
        AnimationCurve curve = MakeCurve(keys, modes[round % 3], modes[(round / 3) % 3]);
        AnimationCurve clamped = MakeCurve(keys);
        const float first = keys.front().time, last = keys.back().time;
        float t = first - 1.0f;
        for (int q = 0; q < 300; ++q)
        {
            // Mostly small steps forwards, sometimes a jump anywhere.
            t = q % 17 == 0 ? first - 2.0f + unit(random) * (last - first + 4.0f) : t + unit(random) * 0.05f;
            // The uncached form obeys the same wrap modes, so it serves as the expected value for
            // any t, inside the keys or outside.
            const float expected = curve.EvaluateUncached(t);
            EXPECT_NEAR(curve.Evaluate(t), expected, Tolerance(keys, t, expected)) << "round " << round << " t " << t;
            const float reference = ReferenceChannel(keys, t, 0);
            EXPECT_NEAR(clamped.EvaluateClamped(t), reference, Tolerance(keys, t, reference)) << "round " << round << " t " << t;
            // The reference clamps at the ends while this curve may repeat or reflect there, so
            // the two are compared within the keys only.
            if (t >= first && t <= last)
            {
                EXPECT_NEAR(expected, reference, Tolerance(keys, t, reference)) << "round " << round << " t " << t;
            }
        }
    }
}

TEST(VectorCurves, SteppedChannelsHoldPerChannelOrWhole)
{
    // Infinite in y alone. For a vector just that channel is held: y stays at 5 while x and z move
    // halfway to 0.5.
    const Vector3f steppedY(0, kInf, 0);
    AnimationCurveVec3 position;
    KeyframeTpl<Vector3f> vectorKeys[] = {{0, Vector3f(0, 5, 0), Vector3f(0, 0, 0), steppedY}, {1, Vector3f(1, 9, 1)}};
    position.SetKeys(vectorKeys, 2);
    const Vector3f p = position.EvaluateClamped(0.5f);
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 5.0f);
    EXPECT_FLOAT_EQ(p.z, 0.5f);

    AnimationCurveQuat rotation;
    // For a rotation one infinite component holds all four, since mixing held and interpolated
    // components would give a rotation that neither key has.
    KeyframeTpl<Quaternionf> rotationKeys[] = {{0, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, kInf, 0, 0)},
                                               {1, Quaternionf(1, 1, 1, 0)}};
    rotation.SetKeys(rotationKeys, 2);
    EXPECT_EQ(rotation.EvaluateClamped(0.5f), Quaternionf(0, 0, 0, 1));
    const KeyframeTpl<Quaternionf> cut = AnimationCurveQuat::InterpolateKey(rotationKeys[0], rotationKeys[1], 0.5f);
    EXPECT_EQ(cut.value, Quaternionf(0, 0, 0, 1));
    // The value is held as a whole, but the infinite slope stays in the component that had it and
    // does not spread to x.
    EXPECT_EQ(cut.outSlope.y, kInf);
    EXPECT_NE(cut.outSlope.x, kInf);
    const KeyframeTpl<Vector3f> vectorCut = AnimationCurveVec3::InterpolateKey(vectorKeys[0], vectorKeys[1], 0.5f);
    EXPECT_FLOAT_EQ(vectorCut.value.x, 0.5f);
    EXPECT_EQ(vectorCut.value.y, 5.0f);
    EXPECT_EQ(vectorCut.outSlope.y, kInf);
    EXPECT_EQ(position.EvaluateClamped(1.0f), Vector3f(1, 9, 1));
}

TEST(VectorCurves, QuaternionContinuityAndLoopAlignment)
{
    AnimationCurveQuat rotation;
    KeyframeTpl<Quaternionf> keys[] = {{0, Quaternionf(0, 0, 0, 1)}, {1, Quaternionf(0, 0, 0, -1)}};
    rotation.SetKeys(keys, 2);
    rotation.EnsureQuaternionContinuity();
    // A quaternion and its negative are the same rotation. The first key is flipped to the sign of
    // the last, which stays; otherwise w would run from 1 to −1 and the interpolation would pass
    // through zero.
    EXPECT_EQ(rotation.GetKey(0).value, Quaternionf(0, 0, 0, -1));
    EXPECT_EQ(rotation.GetKey(1).value, Quaternionf(0, 0, 0, -1));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(rotation.GetKey(i).inSlope, Quaternionf(0, 0, 0, 0));
        EXPECT_EQ(rotation.GetKey(i).outSlope, Quaternionf(0, 0, 0, 0));
    }

    AnimationCurveQuat looped;
    KeyframeTpl<Quaternionf> loopKeys[] = {{0, Quaternionf(0, 0, 0, 1)}, {1, Quaternionf(0, 0.6f, 0, 0.8f)}, {2, Quaternionf(0, 0, 0, -1)}};
    looped.SetKeys(loopKeys, 3);
    // Works the other way round: the last key takes the sign that agrees with the first, so
    // looping back causes no flip.
    looped.AlignLastQuaternionKey();
    EXPECT_EQ(looped.GetKey(2).value, Quaternionf(0, 0, 0, 1));
    looped.AddLoopKey(3.0f);
    EXPECT_EQ(looped.GetKeyCount(), 4);
    EXPECT_EQ(looped.GetKey(3).value, Quaternionf(0, 0, 0, 1));
}

TEST(VectorCurves, MergingFloatChannelsAddsInterpolatedKeys)
{
    AnimationCurveVec3 position;
    AnimationCurve y = MakeCurve({Keyframe(0, 2, 1, 1), Keyframe(1, 4, 1, 1)}, WrapLoop, WrapLoop);
    MergeComponentCurve(y, 1, position);
    ASSERT_EQ(position.GetKeyCount(), 2);
    // Merging into a curve without keys creates them at the times of the channel and leaves the
    // other components at 0.
    EXPECT_EQ(position.GetKey(0).value, Vector3f(0, 2, 0));
    EXPECT_EQ(position.GetKey(1).value, Vector3f(0, 4, 0));
    EXPECT_EQ(position.GetKey(1).inSlope, Vector3f(0, 1, 0));
    EXPECT_EQ(position.GetPreWrapMode(), WrapHold) << "only channel 0 brings its modes";

    AnimationCurve x = MakeCurve({Keyframe(0, 0), Keyframe(0.5f, 1), Keyframe(1.000001f, 0)});
    MergeComponentCurve(x, 0, position);
    ASSERT_EQ(position.GetKeyCount(), 3) << "a time within 2e-6 of a key adds none";
    EXPECT_FLOAT_EQ(position.GetKey(1).time, 0.5f);
    // Where the vector curve had no key, its existing channels are interpolated: y at 0.5 is 0.5 ·
    // 2 + 0.5 · 4, the equal slopes cancelling, which gives 3.
    EXPECT_FLOAT_EQ(position.GetKey(1).value.y, 3.0f);
    EXPECT_FLOAT_EQ(position.GetKey(1).value.x, 1.0f);
    // The key of x at 1.000001 goes into the existing key at 1 instead of adding a fourth.
    EXPECT_FLOAT_EQ(position.GetKey(2).value.x, 0.0f);
    EXPECT_EQ(position.GetKey(2).value.z, 0.0f);
    EXPECT_EQ(position.GetPostWrapMode(), WrapHold);
}

TEST(VectorCurves, ClampedEvaluationMatchesTheHermiteFormPerChannel)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 50; ++round)
    {
        std::vector<KeyframeTpl<Quaternionf>> keys;
        float time = 0.0f;
        for (int i = 0; i < 6; ++i)
        {
            const Quaternionf q(unit(random), unit(random), unit(random), unit(random));
            // The components are not normalised, and the two slopes of a key differ in sign, so
            // each channel is checked as a plain number and a swap of inSlope and outSlope would
            // show.
            keys.push_back({time, q, q * 0.5f, q * -0.5f});
            time += 0.01f + std::fabs(unit(random));
        }
        AnimationCurveQuat curve;
        curve.SetKeys(keys.data(), int(keys.size()));
        // After the loop above, time lies one step past the last key, so the queries cover both
        // held ends as well as every segment.
        for (float t = -0.5f; t < time + 0.5f; t += 0.013f)
        {
            const Quaternionf value = curve.EvaluateClamped(t);
            for (int c = 0; c < 4; ++c)
            {
                const float reference = ReferenceChannel(keys, t, c);
                EXPECT_NEAR(value[c], reference, Tolerance(keys, t, reference)) << "round " << round << " t " << t;
            }
        }
    }
}

TEST(CurveTransfer, TypeTreesAndStreamsOfEveryInstance)
{
    {
        AnimationCurve curve;
        TypeTree root;
        TypeTreeBuilder builder(root, 0);
        builder.Transfer(curve, "curve");
        EXPECT_TRUE(root.m_Type == "AnimationCurve");
        EXPECT_EQ(root.m_Version, 2);
        // Stops the test here on a wrong count, as the iterator below is dereferenced for three
        // children.
        ASSERT_EQ(root.m_Children.size(), 3u);
        auto node = root.m_Children.begin();
        EXPECT_TRUE(node->m_Name == "m_Curve");
        EXPECT_TRUE(node->m_Type == "vector");
        EXPECT_EQ(node->m_MetaFlag & 1u, 1u);
        const TypeTree& array = node->m_Children.front();
        EXPECT_TRUE(array.m_Type == "Array");
        // The array node holds its size first and the element description last.
        const TypeTree& element = array.m_Children.back();
        EXPECT_TRUE(element.m_Name == "data");
        EXPECT_TRUE(element.m_Type == "Keyframe");
        EXPECT_EQ(element.m_ByteSize, 16);
        const char* fields[] = {"time", "value", "inSlope", "outSlope"};
        int i = 0;
        for (const TypeTree& field : element.m_Children)
        {
            EXPECT_TRUE(field.m_Name == fields[i]);
            EXPECT_TRUE(field.m_Type == "float");
            ++i;
        }
        ++node;
        EXPECT_TRUE(node->m_Name == "m_PreInfinity");
        EXPECT_TRUE(node->m_Type == "int");
        ++node;
        EXPECT_TRUE(node->m_Name == "m_PostInfinity");
    }
    // Taken by value, so that temporaries can be passed while Transfer still gets a curve it may
    // modify.
    auto checkValueKeys = [](auto curve, const char* valueType, int keySize) {
        TypeTree root;
        TypeTreeBuilder builder(root, 0);
        builder.Transfer(curve, "curve");
        const TypeTree& element = root.m_Children.front().m_Children.front().m_Children.back();
        EXPECT_EQ(element.m_ByteSize, keySize) << valueType;
        auto field = element.m_Children.begin();
        EXPECT_TRUE(field->m_Type == "float");
        for (++field; field != element.m_Children.end(); ++field)
        {
            EXPECT_TRUE(field->m_Type == valueType);
            EXPECT_EQ(field->m_MetaFlag & 0x200000u, 0x200000u);
        }
    };
    // A key is a 4-byte time plus a value and two slopes: 4 + 3 · 12 = 40 for vectors and 4 + 3 ·
    // 16 = 52 for quaternions.
    checkValueKeys(AnimationCurveVec3(), "Vector3f", 40);
    checkValueKeys(AnimationCurveQuat(), "Quaternionf", 52);

    AnimationCurve curve = MakeCurve({Keyframe(0, 1, 2, 3), Keyframe(1, 4, 5, 6)}, WrapLoop, WrapBounce);
    std::vector<UInt8> bytes = WriteCurve(curve);
    // Compares the whole stream with the hand-made layout. The modes appear as stored codes, 1 for
    // WrapLoop and 0 for WrapBounce.
    EXPECT_EQ(bytes, FloatCurveBytes({Keyframe(0, 1, 2, 3), Keyframe(1, 4, 5, 6)}, 1, 0));
    AnimationCurve read;
    ReadCurve(read, bytes);
    EXPECT_EQ(read.GetPreWrapMode(), WrapLoop);
    EXPECT_EQ(read.GetPostWrapMode(), WrapBounce);
    EXPECT_EQ(read.GetKey(1).outSlope, 6.0f);

    AnimationCurveQuat rotation;
    KeyframeTpl<Quaternionf> keys[] = {{0.5f, Quaternionf(1, 2, 3, 4)}};
    rotation.SetKeys(keys, 1);
    std::vector<UInt8> rotationBytes = WriteCurve(rotation);
    EXPECT_EQ(rotationBytes.size(), 4u + 52u + 8u);
    AnimationCurveQuat rotationRead;
    ReadCurve(rotationRead, rotationBytes);
    // The quaternion is not of unit length, so an exact match also shows that the transfer does
    // not normalise it.
    EXPECT_EQ(rotationRead.GetKey(0).value, Quaternionf(1, 2, 3, 4));
}
