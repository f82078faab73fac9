#include "Runtime/Audio/AudioRolloff.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
AnimationCurve FallingLine()
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f, -1.0f, -1.0f));
    curve.AddKey(Keyframe(1.0f, 0.0f, -1.0f, -1.0f));
    return curve;
}
} // namespace

TEST(RolloffGain, ModesAtTheirDistances)
{
    const AnimationCurve line = FallingLine();
    struct Case
    {
        int mode;
        float min, max, scale, distance, gain;
    };
    const Case cases[] = {
        {kRolloffLogarithmic, 1, 500, 1, 0.0f, 1.0f},
        {kRolloffLogarithmic, 1, 500, 1, 1.0f, 1.0f},
        {kRolloffLogarithmic, 1, 500, 1, 2.0f, 0.5f},
        {kRolloffLogarithmic, 1, 500, 1, 100.0f, 0.01f},
        {kRolloffLogarithmic, 1, 500, 2, 2.0f, 1.0f / 3.0f},
        {kRolloffLogarithmic, 1, 500, 2, 0.5f, 1.0f}, // the scale stretches only beyond the minimum
        {kRolloffLogarithmic, 0, 500, 1, 0.0f, 0.0f},
        {kRolloffLinear, 1, 11, 1, 1.0f, 1.0f},
        {kRolloffLinear, 1, 11, 1, 6.0f, 0.5f},
        {kRolloffLinear, 1, 11, 1, 11.0f, 0.0f},
        {kRolloffLinear, 1, 11, 1, 50.0f, 0.0f},
        {kRolloffLinear, 1, 11, 1, 0.0f, 1.0f},
        {kRolloffLinear, 5, 5, 1, 100.0f, 1.0f},
        {kRolloffLinear, 5, 4, 1, 0.0f, 1.0f},
        {kRolloffCustom, 1, 10, 1, 0.0f, 1.0f},
        {kRolloffCustom, 1, 10, 1, 5.0f, 0.5f},
        {kRolloffCustom, 1, 10, 1, 10.0f, 0.0f},
        {kRolloffCustom, 1, 0, 1, 10.0f, 1.0f},
        {7, 1, 10, 1, 10.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ComputeRolloffGain(c.mode, c.min, c.max, c.scale, line, c.distance), c.gain, 1e-6f)
            << "mode " << c.mode << " min " << c.min << " max " << c.max << " scale " << c.scale << " at " << c.distance;
}

TEST(RolloffGain, CustomCurveBeyondMaxFollowsItsWrapModeAndStaysInRange)
{
    AnimationCurve curve = FallingLine();
    curve.SetPostWrapMode(WrapLoop);
    // t = 1.25 loops to 0.25 of the line.
    EXPECT_NEAR(ComputeRolloffGain(kRolloffCustom, 1, 10, 1, curve, 12.5f), 0.75f, 1e-5f);

    AnimationCurve loud;
    loud.AddKey(Keyframe(0.0f, 3.0f));
    EXPECT_EQ(ComputeRolloffGain(kRolloffCustom, 1, 10, 1, loud, 1.0f), 1.0f);
    AnimationCurve bad;
    bad.AddKey(Keyframe(0.0f, std::nanf("")));
    EXPECT_EQ(ComputeRolloffGain(kRolloffCustom, 1, 10, 1, bad, 1.0f), 0.0f);
}
