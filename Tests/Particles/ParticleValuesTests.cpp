// Particle values: the generator, min-max curves with their baked and segmented polynomial forms
// and their integrals, the cubic solver, and the gradients with their baked forms.
#include "Runtime/Math/Rand.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemCurves.h"
#include "Runtime/Particles/ParticleSystemGradients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The keys come by value so that braced lists can be passed straight in; an empty list reaches
// SetKeys as a count of 0.
AnimationCurve MakeCurve(std::vector<Keyframe> keys)
{
    AnimationCurve curve;
    curve.SetKeys(keys.data(), int(keys.size()));
    return curve;
}

// The maximum keys come before the minimum keys. In the random modes, r = 0 selects the minimum
// and r = 1 the maximum, so swapped lists would still compile but turn the expected values round.
MinMaxCurve MakeMinMaxCurve(int state, float scalar, std::vector<Keyframe> maxKeys, std::vector<Keyframe> minKeys)
{
    MinMaxCurve curve;
    curve.GetMaxCurve() = MakeCurve(maxKeys);
    curve.GetMinCurve() = MakeCurve(minKeys);
    curve.SetMinMaxState(state);
    curve.SetScalar(scalar);
    return curve;
}

// Simpson's rule over [0, t] with many intervals.
template<class F>
double Integrate(F f, double t)
{
    // Simpson's rule pairs the intervals, so n must stay even. The double integrals below nest
    // this function, which costs 2001 × 2001 evaluations for a single t; raising n raises that
    // quadratically.
    const int n = 2000;
    // For t = 0 the step is 0 and so is the result, which the nested use needs because its outer
    // pass starts at s = 0.
    const double h = t / n;
    double sum = f(0.0) + f(t);
    // The ends weigh 1, odd points 4 and inner even points 2.
    for (int i = 1; i < n; ++i)
        sum += f(i * h) * (i % 2 == 1 ? 4.0 : 2.0);
    return sum * h / 3.0;
}

// A three-key curve with slopes: the common baked case with a split inside the range.
const std::vector<Keyframe> kThreeKeys = {Keyframe(0.0f, 1.0f, 0.0f, 2.0f), Keyframe(0.4f, 2.0f, -1.0f, -1.0f),
                                          Keyframe(1.0f, -0.5f, 3.0f, 0.0f)};
} // namespace

TEST(ParticleRand, SeedingDrawsAndStreams)
{
    // The expected words follow a recurrence modulo 2^32: x is the seed, and the next word is the
    // previous one times 1812433253 plus 1. Seed 0 thus gives 0, 1, 1812433254 and 1900727103.
    Rand zero(0);
    EXPECT_EQ(zero.x, 0u);
    EXPECT_EQ(zero.y, 1u);
    EXPECT_EQ(zero.z, 1812433254u);
    EXPECT_EQ(zero.w, 1900727103u);

    // The float comes from the low 23 bits: all set gives exactly 1, so the upper end is included,
    // and the nine high bits have no effect.
    EXPECT_EQ(Rand::GetFloatFromInt(0x007FFFFFu), 1.0f);
    EXPECT_EQ(Rand::GetFloatFromInt(0xFF800000u), 0.0f);
    // The byte comes from bits 15 to 22. In 0xFF818000 the bits above are ignored: shifted right
    // by 15 it ends in the byte 0x03.
    EXPECT_EQ(Rand::GetByteFromInt(0x007F8000u), 255);
    EXPECT_EQ(Rand::GetByteFromInt(0x00007FFFu), 0);
    EXPECT_EQ(Rand::GetByteFromInt(0xFF818000u), 3);

    // One step by hand from the seed-0 state.
    Rand stepped(0);
    // The xorshift step mixes the oldest word x into w. With x = 0, t is 0 too, so the new w is
    // just the old w xor itself shifted right by 19.
    const uint32_t t = 0u ^ (0u << 11);
    const uint32_t expected = 1900727103u ^ (1900727103u >> 19) ^ t ^ (t >> 8);
    EXPECT_EQ(stepped.Get(), expected);
    // The state moves down one word per draw: x takes the old y, which was 1, and the drawn number
    // becomes w.
    EXPECT_EQ(stepped.x, 1u);
    EXPECT_EQ(stepped.w, expected);

    // A particle stream starts from seed + constant, wrapping at 2^32.
    const Rand stream = MakeParticleRandomStream(0xFFFFFFF0u, 0x20u);
    EXPECT_EQ(stream.x, 0x10u);
    // Comparing y with a directly seeded generator shows that the wrapped sum is used as a full
    // seed and not merely stored in x.
    EXPECT_EQ(stream.y, Rand(0x10u).y);
}

TEST(ParticleCurves, MinMaxCurveEvaluationByMode)
{
    const std::vector<Keyframe> rising = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
    struct Case
    {
        const char* what;
        MinMaxCurve curve;
        float t, r, expected;
    };
    // The scalar multiplies after the choice between minimum and maximum: 0.5 × 2 = 1 at r = 0 and
    // 0.5 × 6 = 3 at r = 1, whatever t is. The minimum of 9 in the mode 5 case would give 18 at r
    // = 0 if that mode blended. For two curves, halfway between 1 and 0.5 is 0.75.
    std::vector<Case> cases = {
        {"default, t 0 r 0", MinMaxCurve(), 0.0f, 0.0f, 1.0f},
        {"default, t 0.3 r 0.7", MinMaxCurve(), 0.3f, 0.7f, 1.0f},
        {"default, t 1 r 1", MinMaxCurve(), 1.0f, 1.0f, 1.0f},
        {"two constants at r 0", MakeMinMaxCurve(3, 0.5f, {Keyframe(0.0f, 6.0f)}, {Keyframe(0.0f, 2.0f)}), 0.8f, 0.0f, 1.0f},
        {"two constants at r 1", MakeMinMaxCurve(3, 0.5f, {Keyframe(0.0f, 6.0f)}, {Keyframe(0.0f, 2.0f)}), 0.2f, 1.0f, 3.0f},
        {"curve times scalar", MakeMinMaxCurve(1, 2.0f, rising, rising), 0.5f, 0.0f, 1.0f},
        {"mode 5 is a curve", MakeMinMaxCurve(5, 2.0f, rising, {Keyframe(0.0f, 9.0f), Keyframe(1.0f, 9.0f)}), 0.5f, 0.0f, 1.0f},
        {"two curves at r 0.5", MakeMinMaxCurve(2, 1.0f, rising, {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f)}), 0.5f, 0.5f, 0.75f},
    };
    for (Case& c : cases)
        EXPECT_NEAR(c.curve.Evaluate(c.t, c.r), c.expected, 1e-6f) << c.what;

    // Unbaked curves take the keyframe path and give the same values.
    MinMaxCurve unbaked = MakeMinMaxCurve(2, 2.0f, {Keyframe(0.2f, 0.0f), Keyframe(0.8f, 1.0f)}, {Keyframe(0.2f, 1.0f), Keyframe(0.8f, 1.0f)});
    // The baked form needs keys reaching from 0 to 1; these run from 0.2 to 0.8.
    EXPECT_FALSE(unbaked.IsBaked());
    AnimationCurve reference = MakeCurve({Keyframe(0.2f, 0.0f), Keyframe(0.8f, 1.0f)});
    EXPECT_FLOAT_EQ(unbaked.Evaluate(0.5f, 1.0f), 2.0f * reference.Evaluate(0.5f));
    EXPECT_FLOAT_EQ(unbaked.Evaluate(0.5f, 0.0f), 2.0f);
}

TEST(ParticleCurves, BakedFormFollowsTheKeyframeCurve)
{
    AnimationCurve straight = MakeCurve({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)});
    BakedCubicCurve baked;
    ASSERT_TRUE(baked.BuildFrom(straight, 1.0f));
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f})
        EXPECT_NEAR(baked.Evaluate(t), straight.Evaluate(t), 1e-6f) << t;

    AnimationCurve three = MakeCurve(kThreeKeys);
    // The second argument is a scale worked into the coefficients, so the baked result is compared
    // with twice the curve. Building again replaces the earlier form.
    ASSERT_TRUE(baked.BuildFrom(three, 2.0f));
    EXPECT_FLOAT_EQ(baked.splitTime, 0.4f);
    for (float t : {0.0f, 0.2f, 0.39f, 0.41f, 0.7f, 1.0f})
        EXPECT_NEAR(baked.Evaluate(t), 2.0f * three.Evaluate(t), 1e-5f) << t;
    // At the split itself segment 0 holds: its value at u = split is key 1's value.
    EXPECT_NEAR(baked.Evaluate(0.4f), 4.0f, 1e-5f);
    // Just past the split the second segment answers; it must start where the first ended, at 2 ×
    // 2 = 4.
    EXPECT_NEAR(baked.Evaluate(0.40001f), 4.0f, 1e-3f);

    // What cannot be baked leaves the form as it was.
    const BakedCubicCurve before = baked;
    // Two reasons for refusal: keys that do not span 0 to 1, and four keys, which need three
    // segments where the form has two.
    EXPECT_FALSE(baked.BuildFrom(MakeCurve({Keyframe(0.2f, 0.0f), Keyframe(0.8f, 1.0f)}), 1.0f));
    EXPECT_FALSE(baked.BuildFrom(MakeCurve({Keyframe(0.0f, 0.0f), Keyframe(0.3f, 1.0f), Keyframe(0.6f, 1.0f), Keyframe(1.0f, 0.0f)}), 1.0f));
    EXPECT_EQ(baked.splitTime, before.splitTime);
    EXPECT_EQ(baked.coeff[1][3], before.coeff[1][3]);
}

TEST(ParticleCurves, SegmentCountsAndFitting)
{
    struct Case
    {
        std::vector<Keyframe> keys;
        int segments;
    };
    // Both lists have nine keys and so eight spans. The first starts at 0 and needs eight
    // segments; the second starts at 0.1 and needs a constant one in front, making nine, one above
    // the limit of 8.
    std::vector<Keyframe> nineSpanning, nineLate;
    for (int i = 0; i < 9; ++i)
    {
        nineSpanning.push_back(Keyframe(float(i) / 8.0f, float(i % 2)));
        nineLate.push_back(Keyframe(0.1f + 0.9f * float(i) / 8.0f, float(i % 2)));
    }
    const Case cases[] = {
        {{}, 1},
        {{Keyframe(0.5f, 3.0f)}, 1},
        {{Keyframe(0.2f, 0.0f), Keyframe(0.8f, 1.0f)}, 3},
        {nineSpanning, 8},
        {nineLate, 9},
    };
    for (const Case& c : cases)
    {
        MinMaxCurve curve;
        curve.GetMaxCurve() = MakeCurve(c.keys);
        curve.SetMinMaxState(1);
        // The count, the fit test and the build must agree on that limit, or a curve reported as
        // fitting could then fail to build.
        EXPECT_EQ(SegmentedPolynomialCurve::CountSegments(curve.GetMaxCurve()), c.segments) << c.keys.size();
        EXPECT_EQ(curve.FitsSegmentedCurves(), c.segments <= 8) << c.keys.size();
        SegmentedPolynomialCurve segmented;
        EXPECT_EQ(segmented.BuildFrom(curve.GetMaxCurve(), 1.0f), c.segments <= 8) << c.keys.size();
    }

    // The constant segments around an unspanned curve hold the end values.
    AnimationCurve inner = MakeCurve({Keyframe(0.2f, 0.0f), Keyframe(0.8f, 1.0f)});
    SegmentedPolynomialCurve segmented;
    ASSERT_TRUE(segmented.BuildFrom(inner, 3.0f));
    EXPECT_EQ(segmented.segmentCount, 3);
    // 0.1 lies before the first key and 1.0 after the last, so these read the constant segments: 3
    // × 0 and 3 × 1.
    EXPECT_FLOAT_EQ(segmented.Evaluate(0.1f), 0.0f);
    EXPECT_NEAR(segmented.Evaluate(0.5f), 3.0f * inner.Evaluate(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(segmented.Evaluate(1.0f), 3.0f);

    // The minimum curve counts only in the random modes.
    MinMaxCurve random;
    random.GetMinCurve() = MakeCurve(nineLate);
    random.SetMinMaxState(1);
    EXPECT_TRUE(random.FitsSegmentedCurves());
    random.SetMinMaxState(2);
    EXPECT_FALSE(random.FitsSegmentedCurves());
}

TEST(ParticleCurves, IntegralsMatchNumericIntegrationAndAreContinuous)
{
    AnimationCurve three = MakeCurve(kThreeKeys);
    // The keys stop short of 0 and 1 on purpose, so the integrals also run through constant
    // segments at both sides.
    AnimationCurve inner = MakeCurve({Keyframe(0.2f, 1.0f, 0.0f, 4.0f), Keyframe(0.7f, -1.0f, 2.0f, 0.0f)});
    const float k = 1.5f;

    BakedCubicCurve baked;
    ASSERT_TRUE(baked.BuildFrom(three, k));
    // Integrating rewrites the coefficients in place, so each form gets its own copy. After
    // Integrate the form is read with EvaluateIntegral, after DoubleIntegrate with
    // EvaluateDoubleIntegral.
    BakedCubicCurve bakedIntegral = baked, bakedDouble = baked;
    bakedIntegral.Integrate();
    bakedDouble.DoubleIntegrate();

    SegmentedPolynomialCurve segmentedThree, segmentedInner;
    ASSERT_TRUE(segmentedThree.BuildFrom(three, k));
    ASSERT_TRUE(segmentedInner.BuildFrom(inner, k));
    SegmentedPolynomialCurve threeIntegral = segmentedThree, threeDouble = segmentedThree;
    SegmentedPolynomialCurve innerIntegral = segmentedInner, innerDouble = segmentedInner;
    threeIntegral.Integrate();
    threeDouble.DoubleIntegrate();
    innerIntegral.Integrate();
    innerDouble.DoubleIntegrate();

    // The returned function holds the curve by reference, so the curve must outlive it.
    auto value = [&](AnimationCurve& c) { return [&c, k](double t) { return double(k) * double(c.Evaluate(float(t))); }; };
    auto valueThree = value(three);
    auto valueInner = value(inner);
    for (double t : {0.1, 0.3, 0.4, 0.55, 0.8, 1.0})
    {
        const double integralThree = Integrate(valueThree, t);
        // The double integral is the running integral from 0 to s, itself integrated for s from 0
        // to t.
        const double doubleThree = Integrate([&](double s) { return Integrate(valueThree, s); }, t);
        EXPECT_NEAR(bakedIntegral.EvaluateIntegral(float(t)), integralThree, 1e-4) << t;
        EXPECT_NEAR(bakedDouble.EvaluateDoubleIntegral(float(t)), doubleThree, 1e-4) << t;
        EXPECT_NEAR(threeIntegral.EvaluateIntegral(float(t)), integralThree, 1e-4) << t;
        EXPECT_NEAR(threeDouble.EvaluateDoubleIntegral(float(t)), doubleThree, 1e-4) << t;
        EXPECT_NEAR(innerIntegral.EvaluateIntegral(float(t)), Integrate(valueInner, t), 1e-4) << t;
        EXPECT_NEAR(innerDouble.EvaluateDoubleIntegral(float(t)), Integrate([&](double s) { return Integrate(valueInner, s); }, t), 1e-4)
            << t;
    }
    // Continuous across the split and the segment ends.
    for (float split : {0.4f})
    {
        // The tolerance leaves room for the true change over the 2e-4 gap: the scaled value at the
        // split is 1.5 × 2 = 3, so the integral moves by about 6e-4.
        EXPECT_NEAR(bakedIntegral.EvaluateIntegral(split - 1e-4f), bakedIntegral.EvaluateIntegral(split + 1e-4f), 1e-3f);
        EXPECT_NEAR(bakedDouble.EvaluateDoubleIntegral(split - 1e-4f), bakedDouble.EvaluateDoubleIntegral(split + 1e-4f), 1e-3f);
    }
    for (float end : {0.2f, 0.7f})
    {
        EXPECT_NEAR(innerIntegral.EvaluateIntegral(end - 1e-4f), innerIntegral.EvaluateIntegral(end + 1e-4f), 1e-3f);
        EXPECT_NEAR(innerDouble.EvaluateDoubleIntegral(end - 1e-4f), innerDouble.EvaluateDoubleIntegral(end + 1e-4f), 1e-3f);
    }

    // The ranges of a constant curve: its integral runs from 0 to a, the double integral to a / 2.
    MinMaxCurve constant = MakeMinMaxCurve(1, 2.0f, {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f)}, {});
    // Here a is 2 × 1 = 2, so the integral ends at 2 and the double integral at 2 × 1² / 2 = 1.
    const CurveRange integralRange = constant.GetIntegralRange();
    EXPECT_NEAR(integralRange.first, 0.0f, 1e-6f);
    EXPECT_NEAR(integralRange.second, 2.0f, 1e-5f);
    const CurveRange doubleRange = constant.GetDoubleIntegralRange();
    EXPECT_NEAR(doubleRange.second, 1.0f, 1e-5f);
    // A curve dipping below zero: the integral's minimum lies where the curve crosses zero.
    MinMaxCurve dipping = MakeMinMaxCurve(1, 1.0f, {Keyframe(0.0f, -1.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)}, {});
    // With flat ends the curve is -1 + 6t² - 4t³, zero at t = 0.5. Its integral, -t + 2t³ - t⁴, is
    // -0.3125 there and 0 at both t = 0 and t = 1, so the maximum is 0.
    const CurveRange dip = dipping.GetIntegralRange();
    EXPECT_NEAR(dip.first, -0.3125f, 1e-4f);
    EXPECT_NEAR(dip.second, 0.0f, 1e-4f);
    const CurveRange values = dipping.GetRange();
    EXPECT_FLOAT_EQ(values.first, -1.0f);
    EXPECT_FLOAT_EQ(values.second, 1.0f);
}

TEST(ParticleCurves, CubicSolverCases)
{
    struct Case
    {
        const char* what;
        float a, b, c, d;
        std::vector<double> roots;
    };
    // Coefficients run from the cubic term down to the constant: 1, -6, 11, -6 is (x - 1)(x - 2)(x
    // - 3). In the second case a true cubic would have a third root near -20000, so the count
    // shows that the small term was dropped.
    const Case cases[] = {
        {"three roots", 1.0f, -6.0f, 11.0f, -6.0f, {1.0, 2.0, 3.0}},
        {"leading term below 0.0001 is a quadratic", 0.00005f, 1.0f, -3.0f, 2.0f, {1.0, 2.0}},
        {"one real root", 1.0f, 0.0f, 1.0f, 1.0f, {-0.6823278}},
        {"x^3 + 1", 1.0f, 0.0f, 0.0f, 1.0f, {-1.0}},
        {"x^3 - 8", 1.0f, 0.0f, 0.0f, -8.0f, {2.0}},
    };
    for (const Case& c : cases)
    {
        double roots[3];
        const int count = CubicPolynomialRoots(c.a, c.b, c.c, c.d, roots);
        // A wrong count must stop the test, since the loop below indexes the expected roots with
        // it.
        ASSERT_EQ(count, int(c.roots.size())) << c.what;
        std::vector<double> found(roots, roots + count);
        // Sorting keeps the test independent of the order in which the solver gives the roots.
        std::sort(found.begin(), found.end());
        for (int i = 0; i < count; ++i)
        {
            EXPECT_TRUE(std::isfinite(found[i])) << c.what;
            EXPECT_NEAR(found[i], c.roots[i], 1e-4) << c.what;
        }
    }
}

TEST(ParticleGradients, EvaluationAndBakedForms)
{
    Gradient redRamp;
    // The colour keys carry an alpha of 1, yet at the end alpha is 0: it comes from the alpha keys
    // alone.
    const GradientColorKey colors[] = {{ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    redRamp.SetKeys(colors, 2, alphas, 2);
    // Times outside 0 to 1 take the nearest end, and NaN is treated as the start.
    EXPECT_EQ(redRamp.Evaluate(-1.0f), ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(redRamp.Evaluate(0.0f), ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(redRamp.Evaluate(2.0f), ColorRGBA32(255, 0, 0, 0));
    EXPECT_EQ(redRamp.Evaluate(std::numeric_limits<float>::quiet_NaN()), ColorRGBA32(0, 0, 255, 255));
    // Halfway: weight 128 of 256, 255 × 128 / 256 rounded down.
    EXPECT_EQ(redRamp.Evaluate(0.5f).r, 127);

    Gradient several;
    const GradientColorKey more[] = {{ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.0f},
                                     {ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 0.3f},
                                     {ColorRGBAf(0.2f, 0.4f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey fades[] = {{1.0f, 0.0f}, {0.5f, 0.6f}, {0.0f, 1.0f}};
    several.SetKeys(more, 3, fades, 3);
    BakedGradient baked;
    baked.Build(several);
    // Colour times 0, 0.3, 1 and alpha times 0, 0.6, 1 merge into 0, 0.3, 0.6, 1, with shared
    // times kept once.
    EXPECT_EQ(baked.count, 4u);
    for (float t : {0.0f, 0.3f, 0.6f, 1.0f})
        EXPECT_EQ(baked.Evaluate(t), several.Evaluate(t)) << t;
    // Between the merged times the two forms may round differently, so one step per channel is
    // allowed; at those times they must match exactly.
    for (float t : {0.1f, 0.45f, 0.8f})
    {
        const ColorRGBA32 a = baked.Evaluate(t), b = several.Evaluate(t);
        EXPECT_NEAR(a.r, b.r, 1) << t;
        EXPECT_NEAR(a.g, b.g, 1) << t;
        EXPECT_NEAR(a.b, b.b, 1) << t;
        EXPECT_NEAR(a.a, b.a, 1) << t;
    }
    BakedGradient empty = {};
    EXPECT_EQ(empty.Evaluate(0.5f), ColorRGBA32(255, 255, 255, 255));
    BakedGradient ramp;
    ramp.Build(redRamp);
    // Weight 0 picks the second gradient. At time 0 the first is blue and the second red, so a
    // swapped order would show.
    EXPECT_EQ(BakedGradient::EvaluateBlend(ramp, baked, 0.0f, 0), baked.Evaluate(0.0f));
}

TEST(ParticleGradients, MinMaxGradientModes)
{
    const ColorRGBA32 low(10, 200, 0, 255), high(250, 20, 255, 5);
    MinMaxGradient gradient;
    gradient.SetMinColor(low);
    gradient.SetMaxColor(high);
    auto expectBlend = [](ColorRGBA32 a, ColorRGBA32 c, int b, ColorRGBA32 got) {
        // Flooring the whole sum matters for falling channels: 200 to 20 at weight 255 is 20.7, so
        // 20, while truncating the negative step first would give 21. As the divisor is 256,
        // weight 255 stops just short of the maximum: 10 to 250 gives 249.
        auto channel = [b](int x, int y) { return int(std::floor(x + double((y - x) * b) / 256.0)); };
        EXPECT_EQ(got.r, channel(a.r, c.r));
        EXPECT_EQ(got.g, channel(a.g, c.g));
        EXPECT_EQ(got.b, channel(a.b, c.b));
        EXPECT_EQ(got.a, channel(a.a, c.a));
    };
    // In the default mode the maximum colour is returned even at weight 0, where a blend would
    // give the minimum.
    EXPECT_EQ(gradient.Evaluate(0.3f, 0), high);
    gradient.SetMinMaxState(2);
    EXPECT_EQ(gradient.Evaluate(0.3f, 0), low);
    expectBlend(low, high, 255, gradient.Evaluate(0.3f, 255));

    const GradientColorKey reds[] = {{ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f}};
    const GradientAlphaKey opaque[] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    gradient.GetMinGradient().SetKeys(reds, 2, opaque, 2);
    // States 4 and -1 must behave like 3, the two-gradient mode. The maximum gradient is left at
    // its default, opaque white, so weight 128 gives green and blue of 127.
    for (int mode : {3, 4, -1})
    {
        gradient.SetMinMaxState(mode);
        EXPECT_EQ(gradient.Evaluate(0.5f, 0), ColorRGBA32(255, 0, 0, 255)) << mode;
        expectBlend(ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 255, 255, 255), 128, gradient.Evaluate(0.5f, 128));
    }
    // The baked minimum form is built only in the two-gradient mode.
    BakedGradient maxForm = {}, minForm = {};
    gradient.SetMinMaxState(2);
    gradient.InitializeBaked(maxForm, minForm);
    EXPECT_EQ(maxForm.count, 2u);
    EXPECT_EQ(minForm.count, 0u);
    gradient.SetMinMaxState(3);
    gradient.InitializeBaked(maxForm, minForm);
    EXPECT_EQ(minForm.Evaluate(0.5f), ColorRGBA32(255, 0, 0, 255));
}
