/*
 * Tests conversions among Euler angles, axis and angle, quaternions and matrices, together with
 * slerp, look rotations and rotations from one vector to another. RotX, RotY and RotZ give an
 * independent reference for the Euler order and for the turning direction. Since q and -q describe
 * the same rotation, several tests compare what a rotation does to the probe vectors instead of
 * its four numbers. Euler angles are given as x, y, z in radians but applied in the order z, x, y.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Math/MathTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Axis rotations written out independently of the code under test (counter-clockwise, radians).
Vector3f RotX(float a, const Vector3f& v) { return Vector3f(v.x, std::cos(a) * v.y - std::sin(a) * v.z, std::sin(a) * v.y + std::cos(a) * v.z); }
// A positive turn about y takes z towards x, so the minus sign sits in the z row, unlike in the
// other two.
Vector3f RotY(float a, const Vector3f& v) { return Vector3f(std::cos(a) * v.x + std::sin(a) * v.z, v.y, -std::sin(a) * v.x + std::cos(a) * v.z); }
Vector3f RotZ(float a, const Vector3f& v) { return Vector3f(std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y, v.z); }

// The three axes fix a linear map completely; the last vector adds a case with mixed components.
const Vector3f kProbes[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0.3f, -0.7f, 0.2f)};

void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b)
{
    for (const Vector3f& p : kProbes)
        EXPECT_VEC_NEAR(RotateVectorByQuat(a, p), RotateVectorByQuat(b, p), 1e-5f) << a << " vs " << b;
}

float AngleDifference(float a, float b)
{
    // Measures around the circle: 0.1 and kTwoPI - 0.1 differ by 0.2, not by almost a full turn.
    float d = std::fmod(std::fabs(a - b), kTwoPI);
    return std::fmin(d, kTwoPI - d);
}
}

TEST(EulerAngles, ComposeZThenXThenY)
{
    const Vector3f angles[] = {Vector3f(0.3f, 0, 0), Vector3f(0, 1.2f, 0), Vector3f(0, 0, -0.8f), Vector3f(0.4f, -1.1f, 2.5f)};
    for (const Vector3f& e : angles)
    {
        Quaternionf q = EulerToQuaternion(e);
        // The innermost call acts first: z, then x, then y, about fixed axes.
        for (const Vector3f& p : kProbes)
            EXPECT_VEC_NEAR(RotateVectorByQuat(q, p), RotY(e.y, RotX(e.x, RotZ(e.z, p))), 1e-5f) << e;
    }
}

TEST(EulerAngles, RoundTripIntoZeroToTwoPi)
{
    struct Case { Vector3f euler, expected; };
    // Negative angles come back with a full turn added, so -0.1 returns as kTwoPI - 0.1. The x
    // inputs stay within a quarter turn of 0; beyond that, another set of three angles describes
    // the same rotation and the input need not come back.
    const Case cases[] = {
        {Vector3f(0, kPI / 2, 0), Vector3f(0, kPI / 2, 0)},
        {Vector3f(-0.1f, 0, 0), Vector3f(kTwoPI - 0.1f, 0, 0)},
        {Vector3f(0.5f, 2.0f, -1.0f), Vector3f(0.5f, 2.0f, kTwoPI - 1.0f)},
        {Vector3f(1.3f, 4.0f, 3.0f), Vector3f(1.3f, 4.0f, 3.0f)},
    };
    for (const Case& c : cases)
    {
        Vector3f back = QuaternionToEuler(EulerToQuaternion(c.euler));
        EXPECT_VEC_NEAR(back, c.expected, 2e-5f) << c.euler;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GE(back[i], -1e-4f);
            EXPECT_LT(back[i], kTwoPI);
        }
    }
    // The rotation of -0.1 radians about x, built without Euler angles.
    Vector3f fromAxis = QuaternionToEuler(AxisAngleToQuaternion(Vector3f::xAxis, -0.1f));
    EXPECT_NEAR(fromAxis.x, kTwoPI - 0.1f, 2e-5f);
}

TEST(EulerAngles, AtThePolesYTakesTheWholeTurnAndTheRotationSurvives)
{
    // With x at a quarter turn, y and z turn about the same line, so only their combination is
    // determined: y - z = 0.5 at the positive pole and y + z = 0.9 at the negative one.
    for (float x : {kPI / 2, -kPI / 2})
    {
        Quaternionf q = EulerToQuaternion(Vector3f(x, 0.7f, 0.2f));
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        Vector3f euler;
        // False reports the pole, but the angles are filled in all the same, with z set to 0.
        EXPECT_FALSE(MatrixToEuler(m, euler));
        EXPECT_EQ(euler.z, 0.0f);
        // Compared around the circle, because -kPI / 2 may be returned as three quarters of a
        // turn.
        EXPECT_NEAR(AngleDifference(euler.x, x), 0.0f, 1e-5f);
        ExpectSameRotation(EulerToQuaternion(euler), q);
    }
}

TEST(AxisAngle, MatrixAndQuaternionTurnCounterClockwise)
{
    Matrix3x3f m;
    m.SetAxisAngle(Vector3f::zAxis, kPI / 2);
    EXPECT_VEC_NEAR(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f);

    Vector3f axis = Normalize(Vector3f(1, 2, -2));
    m.SetAxisAngle(axis, 0.9f);
    Matrix3x3f fromQuaternion;
    QuaternionToMatrix(AxisAngleToQuaternion(axis, 0.9f), fromQuaternion);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], fromQuaternion[i], 1e-6f);
}

TEST(MatrixToQuaternion, RecoversTheRotationOnEveryBranch)
{
    // Small turns take the trace branch; half turns about each axis make x, y or z the largest diagonal.
    const Quaternionf rotations[] = {
        AxisAngleToQuaternion(Normalize(Vector3f(1, 1, 0)), 0.4f),
        AxisAngleToQuaternion(Normalize(Vector3f(1, 0.1f, 0.1f)), 3.1f),
        AxisAngleToQuaternion(Normalize(Vector3f(0.1f, 1, 0.1f)), 3.1f),
        AxisAngleToQuaternion(Normalize(Vector3f(0.1f, 0.1f, 1)), 3.1f),
        AxisAngleToQuaternion(Vector3f::yAxis, kPI),
    };
    for (const Quaternionf& q : rotations)
    {
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        Quaternionf back;
        MatrixToQuaternion(m, back);
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);
        EXPECT_TRUE(CompareApproximately(back, q, 1e-5f)) << back << " vs " << q;
    }
}

TEST(QuaternionSlerp, FollowsTheShorterArc)
{
    Quaternionf q = AxisAngleToQuaternion(Normalize(Vector3f(1, 2, 3)), 0.8f);
    // Both ends are the same rotation, so the blend has to stay there for any t. Mixing the raw
    // numbers would pass through zero at 0.5.
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_TRUE(CompareApproximately(Slerp(q, -q, t), q, 1e-6f)) << t;

    Quaternionf a = Quaternionf::identity;
    Quaternionf b = AxisAngleToQuaternion(Vector3f::yAxis, kPI / 2);
    ExpectSameRotation(Slerp(a, b, 0.5f), AxisAngleToQuaternion(Vector3f::yAxis, kPI / 4));
    // Given as -b, the same target is reached the short way.
    ExpectSameRotation(Slerp(a, -b, 0.5f), AxisAngleToQuaternion(Vector3f::yAxis, kPI / 4));
    // Close rotations blend linearly and stay unit length.
    Quaternionf near = Slerp(a, AxisAngleToQuaternion(Vector3f::xAxis, 0.1f), 0.5f);
    // A plain linear blend of two unit quaternions is slightly shorter than 1, so it has to be
    // normalised.
    EXPECT_NEAR(Magnitude(near), 1.0f, 1e-6f);
    ExpectSameRotation(near, AxisAngleToQuaternion(Vector3f::xAxis, 0.05f));
}

TEST(LookRotation, PointsZAlongForwardAndRefusesDegenerateInput)
{
    Quaternionf q;
    // Forward is perpendicular to up here, so the y axis can match up exactly.
    ASSERT_TRUE(LookRotation(Vector3f(1, 0, 1), Vector3f(0, 1, 0), &q));
    EXPECT_VEC_NEAR(RotateVectorByQuat(q, Vector3f::zAxis), Normalize(Vector3f(1, 0, 1)), 1e-6f);
    EXPECT_VEC_NEAR(RotateVectorByQuat(q, Vector3f::yAxis), Vector3f(0, 1, 0), 1e-6f);

    // An unusual value, so that the comparisons below show a refused call doesn't write its
    // output.
    const Quaternionf untouched(0.1f, 0.2f, 0.3f, 0.4f);
    Quaternionf out = untouched;
    // Forward parallel to up leaves the sideways axis undefined, and the zero vector further down
    // has no direction at all.
    EXPECT_FALSE(LookRotation(Vector3f(0, 2, 0), Vector3f(0, 1, 0), &out));
    EXPECT_EQ(out, untouched);
    EXPECT_FALSE(LookRotation(Vector3f(0, 0, 0), Vector3f(0, 1, 0), &out));
    EXPECT_EQ(out, untouched);

    Matrix3x3f m;
    // Starts from a scale of 5 to show that the matrix form, unlike the quaternion form, resets
    // its output to the identity when it refuses.
    m.SetScale(Vector3f(5, 5, 5));
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, -3, 0), Vector3f(0, 1, 0), &m));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], Matrix3x3f::identity[i]);
}

TEST(FromToRotation, TakesFromOntoToIncludingOppositeVectors)
{
    struct Case { Vector3f from, to; };
    // Covers a right angle, equal directions with different lengths, and opposite vectors. For
    // opposite ones the cross product is zero, so an axis perpendicular to them has to be chosen
    // some other way.
    const Case cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, 2), Vector3f(0, 0, 5)},
        {Vector3f(1, 0, 0), Vector3f(-1, 0, 0)},
        {Vector3f(0, 1, 0), Vector3f(0, -3, 0)},
        {Vector3f(0.2f, -0.5f, 0.8f), Vector3f(-0.2f, 0.5f, -0.8f)},
        {Vector3f(1, 2, 3), Vector3f(-2, 0.5f, 1)},
    };
    for (const Case& c : cases)
    {
        Quaternionf q = FromToQuaternion(c.from, c.to);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-5f);
        EXPECT_VEC_NEAR(RotateVectorByQuat(q, Normalize(c.from)), Normalize(c.to), 1e-5f) << c.from << " -> " << c.to;

        Matrix3x3f m;
        // The matrix form is given unit vectors, whereas the quaternion form above is called with
        // the raw lengths.
        FromToRotation(Normalize(c.from), Normalize(c.to), m);
        // Negating all three axes would also take a vector to its opposite, but with determinant
        // -1.
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f) << "a rotation, not a reflection";
    }
    // A zero vector has no direction to turn from, and the result is the identity.
    EXPECT_EQ(FromToQuaternion(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), Quaternionf::identity);
}
