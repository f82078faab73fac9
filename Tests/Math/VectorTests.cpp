/*
 * Checks the vector, rectangle and colour functions of the math library against answers worked out
 * by hand. Tables of inputs run through one loop, and single cases cover input without length,
 * opposite directions, overflow and NaN. Functions that write to their arguments or their object
 * work on local copies, and the tests share no state. Where several answers are valid, only
 * lengths and angles are checked.
 */
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Tests/Math/MathTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Covers one pair only, so a basis of three needs three calls. The first vector's length is
// checked too, so callers must pass it already normalised.
void ExpectOrthonormal(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(Magnitude(a), 1.0f, 1e-5f) << a;
    EXPECT_NEAR(Magnitude(b), 1.0f, 1e-5f) << b;
    EXPECT_NEAR(Dot(a, b), 0.0f, 1e-5f) << a << " " << b;
}
}

TEST(OrthoNormalize, MakesTangentUnitAndOrthogonalKeepingItsPlane)
{
    struct Case { Vector3f normal, tangent, expectedNormal, expectedTangent; };
    const Case cases[] = {
        // A normal without length becomes x.
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 3, 0), Vector3f(2, 2, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)},
        {Vector3f(0, 0, 2), Vector3f(1, 0, 5), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        Vector3f n = c.normal, t = c.tangent;
        OrthoNormalize(&n, &t);
        EXPECT_VEC_NEAR(n, c.expectedNormal, 1e-6f);
        EXPECT_VEC_NEAR(t, c.expectedTangent, 1e-6f);
    }
}

TEST(OrthoNormalize, TangentAlongNormalFallsBackToSomeOrthogonalVector)
{
    for (Vector3f n : {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0.3f, -0.2f, 0.9f)})
    {
        // The tangent is a multiple of the normal, so nothing is left once the normal's share is
        // removed. No single answer is right, hence the check of lengths and angle alone.
        Vector3f normal = n, tangent = n * 4.0f;
        OrthoNormalize(&normal, &tangent);
        ExpectOrthonormal(normal, tangent);
    }
}

TEST(OrthoNormalize, ThreeVectorsGiveAnOrthonormalBasis)
{
    Vector3f n(0, 2, 0), t(1, 1, 0), b(1, 1, 1);
    OrthoNormalize(&n, &t, &b);
    ExpectOrthonormal(n, t);
    ExpectOrthonormal(n, b);
    ExpectOrthonormal(t, b);
    // Removing the y and x shares from (1, 1, 1) leaves +z, although Cross(n, t) is -z here: the
    // third vector keeps the side it was given on.
    EXPECT_VEC_NEAR(b, Vector3f(0, 0, 1), 1e-6f);

    // A binormal in the plane of the other two is replaced by their cross product.
    Vector3f n2(1, 0, 0), t2(0, 1, 0), b2(2, 3, 0);
    OrthoNormalize(&n2, &t2, &b2);
    EXPECT_VEC_NEAR(b2, Cross(n2, t2), 1e-6f);
}

TEST(OrthoNormalVectorFast, AnswersAUnitVectorOrthogonalToEitherBranch)
{
    for (Vector3f n : {Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                       Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 1, 0.5f))})
        ExpectOrthonormal(n, OrthoNormalVectorFast(n));
}

TEST(MoveTowards, StepsByTheMaximumWithoutOvershooting)
{
    struct Case { Vector3f current, target; float maximum; Vector3f expected; };
    // In the last row the target is 5 away and the step 2.5, so the point goes half way, to (0, 2,
    // 1.5). The third row has no distance at all, where dividing by it would give NaN.
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(10, 0, 0), 3, Vector3f(3, 0, 0)},
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), 3, Vector3f(2, 0, 0)},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0, Vector3f(1, 1, 1)},
        {Vector3f(0, 0, 0), Vector3f(0, 4, 3), 2.5f, Vector3f(0, 2, 1.5f)},
    };
    for (const Case& c : cases)
        EXPECT_VEC_NEAR(MoveTowards(c.current, c.target, c.maximum), c.expected, 1e-6f);
}

TEST(RotateTowards, TurnsByAtMostTheAngleAndChangesLengthByAtMostTheDelta)
{
    // The vectors are a quarter turn apart, so kPI / 4 covers half of it, and the length may grow
    // from 1 by only 0.5. That gives length 1.5 at 45 degrees, about 1.06 in both x and y.
    Vector3f r = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 2, 0), kPI / 4, 0.5f);
    float h = 1.5f * std::sqrt(0.5f);
    EXPECT_VEC_NEAR(r, Vector3f(h, h, 0), 1e-5f);

    // Within reach: the target itself.
    EXPECT_VEC_NEAR(RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 2, 0), kPI, 5.0f), Vector3f(0, 2, 0), 1e-5f);

    // Opposite directions turn about some orthogonal axis.
    Vector3f opposite = RotateTowards(Vector3f(0, 0, 1), Vector3f(0, 0, -1), kPI / 2, 0.0f);
    EXPECT_NEAR(opposite.z, 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(opposite), 1.0f, 1e-5f);

    // A vector without length only moves.
    EXPECT_VEC_NEAR(RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 3, 0), 1.0f, 1.0f), Vector3f(0, 1, 0), 1e-6f);
}

TEST(VectorSlerp, BlendsDirectionSphericallyAndLengthLinearly)
{
    float h = 1.5f * std::sqrt(0.5f);
    EXPECT_VEC_NEAR(Slerp(Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0.5f), Vector3f(h, h, 0), 1e-5f);

    Vector3f half = Slerp(Vector3f(2, 0, 0), Vector3f(-4, 0, 0), 0.5f);
    EXPECT_NEAR(half.x, 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(half), 3.0f, 1e-5f);

    // Without a direction to turn, the blend is linear.
    EXPECT_VEC_NEAR(Slerp(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0), 1e-6f);
    // Parallel vectors have a zero angle, whose sine cannot serve as a divisor; only the length
    // blends, (1 + 3) / 2 = 2.
    EXPECT_VEC_NEAR(Slerp(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0), 1e-6f);
}

TEST(NormalizeRobust, SurvivesHugeComponentsAndDropsNoise)
{
    float reciprocal = -1.0f;
    // 3e30 squared is 9e60, beyond a float's largest value of about 3.4e38, though the length 5e30
    // itself fits.
    Vector3f huge = NormalizeRobust(Vector3f(3e30f, 4e30f, 0), &reciprocal);
    EXPECT_VEC_NEAR(huge, Vector3f(0.6f, 0.8f, 0), 1e-6f);
    EXPECT_NEAR(reciprocal * 5e30f, 1.0f, 1e-5f);
    EXPECT_EQ(Normalize(Vector3f(3e30f, 4e30f, 0)), Vector3f(0, 0, 0)) << "the plain form overflows";

    Vector3f noisy = NormalizeRobust(Vector3f(5e-6f, 0, -2), &reciprocal);
    EXPECT_EQ(noisy, Vector3f(0, 0, -1));
    EXPECT_FLOAT_EQ(reciprocal, 0.5f);

    // With every component down at noise level the answer is the y axis, and the reciprocal of 0
    // tells the caller that there was no usable length.
    EXPECT_EQ(NormalizeRobust(Vector3f(1e-6f, -1e-6f, 0), &reciprocal), Vector3f(0, 1, 0));
    EXPECT_EQ(reciprocal, 0.0f);
}

TEST(RectClamp, IntersectsAndNeverGoesNegative)
{
    struct Case { Rectf rect, other, expected; };
    // In the last row x runs from max(0, -5) = 0 to min(10, 3) = 3 and y from 2 to 5. In the
    // second the ends lie before the starts, 10 - 20 = -10, so the size becomes 0.
    const Case cases[] = {
        {Rectf(0, 0, 10, 10), Rectf(5, 5, 10, 10), Rectf(5, 5, 5, 5)},
        {Rectf(0, 0, 10, 10), Rectf(20, 20, 1, 1), Rectf(20, 20, 0, 0)},
        {Rectf(2, 3, 4, 5), Rectf(0, 0, 100, 100), Rectf(2, 3, 4, 5)},
        {Rectf(0, 0, 10, 10), Rectf(-5, 2, 8, 3), Rectf(0, 2, 3, 3)},
    };
    for (const Case& c : cases)
    {
        Rectf r = c.rect;
        r.Clamp(c.other);
        EXPECT_EQ(r, c.expected) << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
}

TEST(ColorConversion, ClampsScalesAndRoundsEachChannel)
{
    // 0.5 * 255 = 127.5 rounds up to 128. NaN needs a defined answer of its own, since converting
    // it to an integer is undefined in C++.
    ColorRGBA32 c(ColorRGBAf(0.5f, 1.5f, -0.25f, std::nanf("")));
    EXPECT_EQ(c.r, 128);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 0);
    // Red sits in the lowest byte and alpha in the highest, whatever order the hexadecimal digits
    // suggest.
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4).GetUInt32(), 0x04030201u);
    EXPECT_EQ(ColorRGBA32::FromUInt32(0x04030201u), ColorRGBA32(1, 2, 3, 4));
}
