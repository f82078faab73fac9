/*
 * Lets failed checks print vectors and quaternions readably, and compares vectors and matrices
 * element by element within an absolute tolerance.
 */
#pragma once
// Comparisons for the math and geometry tests.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const Vector3f& v)
{
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline std::ostream& operator<<(std::ostream& os, const Quaternionf& q)
{
    return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

inline ::testing::AssertionResult VectorsNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    // The limit is inclusive, so a tolerance of 0 demands equal values. A NaN makes the comparison
    // false and so counts as a failure.
    if (Abs(a.x - b.x) <= tolerance && Abs(a.y - b.y) <= tolerance && Abs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b;
}

inline ::testing::AssertionResult MatricesNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        if (!(Abs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

// Expanding to EXPECT_TRUE reports the caller's line and lets the caller stream extra text after
// the macro.
#define EXPECT_VEC_NEAR(a, b, tolerance) EXPECT_TRUE(VectorsNear((a), (b), (tolerance)))
#define EXPECT_MATRIX_NEAR(a, b, tolerance) EXPECT_TRUE(MatricesNear((a), (b), (tolerance)))
