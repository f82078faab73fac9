/*
 * Tests matrix inversion, determinants, scale classification, projections, composition and bulk
 * point transforms. Where a result can be worked out by hand it is compared with numbers;
 * elsewhere two routes to the same matrix are compared, such as an inverse times its source
 * against the identity. FromRows and TRS build the inputs, and kRotation supplies an oblique
 * rotation that mixes the three axes. Flat indices count down the columns: element (r, c) is at r
 * + 4c. Vectors are multiplied on the right, so the rightmost factor acts first.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Tests/Math/MathTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
Matrix4x4f FromRows(const float rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

Matrix4x4f TRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(p, q, s);
    return m;
}

const Quaternionf kRotation = AxisAngleToQuaternion(Normalize(Vector3f(1, -2, 0.5f)), 1.1f);
}

TEST(MatrixInverse, GeneralInverseTimesMatrixIsIdentity)
{
    const float general[4][4] = {{2, -1, 0, 3}, {1, 4, 2, -1}, {0, 3, -2, 5}, {1, 0, 1, 1}};
    // Zero leading pivots force row exchanges.
    const float permuted[4][4] = {{0, 0, 1, 0}, {0, 3, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, -1}};
    Matrix4x4f perspective;
    perspective.SetPerspective(60, 1.5f, 0.3f, 1000);

    const Matrix4x4f matrices[] = {
        FromRows(general), FromRows(permuted), perspective,
        TRS(Vector3f(5, -3, 2), kRotation, Vector3f(2, 0.5f, 3)),
    };
    for (const Matrix4x4f& m : matrices)
    {
        Matrix4x4f inverse;
        ASSERT_TRUE(Matrix4x4f::InvertGeneral(m, inverse));
        // Both orders are checked, since rounding can differ between a left and a right inverse.
        EXPECT_MATRIX_NEAR(m * inverse, Matrix4x4f::identity, 1e-5f);
        EXPECT_MATRIX_NEAR(inverse * m, Matrix4x4f::identity, 1e-5f);

        Matrix4x4f inPlace = m;
        // Source and destination are the same object. The zero tolerance demands the same result
        // as with separate ones, so no input element may be overwritten while it is still needed.
        ASSERT_TRUE(Matrix4x4f::InvertGeneral(inPlace, inPlace));
        EXPECT_MATRIX_NEAR(inPlace, inverse, 0.0f);
    }
}

TEST(MatrixInverse, ZeroColumnGivesZeroMatrixAndFalse)
{
    Matrix4x4f m = TRS(Vector3f(1, 2, 3), kRotation, Vector3f(1, 1, 1));
    // A zero column makes the matrix singular, whatever the rest holds.
    for (int r = 0; r < 4; ++r)
        m.Get(r, 2) = 0.0f;
    // Starting from the identity shows that a failed inversion overwrites its output instead of
    // leaving it as it was.
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(Matrix4x4f::InvertGeneral(m, out));
    EXPECT_MATRIX_NEAR(out, Matrix4x4f(), 0.0f);
}

TEST(MatrixInverse, AffineInverseMatchesGeneralAndRefusesTinyScales)
{
    Matrix4x4f m = TRS(Vector3f(5, -3, 2), kRotation, Vector3f(2, 0.5f, 3));
    Matrix4x4f affine, general;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(m, affine));
    ASSERT_TRUE(Matrix4x4f::InvertGeneral(m, general));
    // For a matrix whose bottom row is (0, 0, 0, 1), the shorter affine route has to agree with
    // the general one.
    EXPECT_MATRIX_NEAR(affine, general, 1e-5f);

    // Determinant 1e-15: its square is below the threshold. 1e-4 per axis (1e-12) is still fine.
    Matrix4x4f tiny;
    tiny.SetScale(Vector3f(1e-5f, 1e-5f, 1e-5f));
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(Matrix4x4f::InvertAffine(tiny, out));
    EXPECT_MATRIX_NEAR(out, Matrix4x4f(), 0.0f);
    tiny.SetScale(Vector3f(1e-4f, 1e-4f, 1e-4f));
    EXPECT_TRUE(Matrix4x4f::InvertAffine(tiny, out));
    // The inverse of a scale of 1e-4 is 1e4, so an absolute tolerance of 1 is one part in ten
    // thousand.
    EXPECT_NEAR(out[0], 1e4f, 1.0f);
}

TEST(MatrixInverse, ThreeByThreeInverseAndInverseTranspose)
{
    Matrix3x3f m(Vector3f(2, 0, 1), Vector3f(1, 3, 0), Vector3f(0, -1, 4));
    Matrix3x3f inverse = m;
    // This form inverts the matrix itself, so the source is kept in m for the product.
    ASSERT_TRUE(inverse.Invert());
    Matrix3x3f product = m * inverse;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product[i], Matrix3x3f::identity[i], 1e-6f);

    Matrix3x3f inverseTranspose = m;
    ASSERT_TRUE(inverseTranspose.InvertTranspose());
    // The combined operation must give exactly the transpose of the plain inverse: element (r, c)
    // of one is (c, r) of the other.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(inverseTranspose.Get(r, c), inverse.Get(c, r));

    // A zero vector among the three makes the determinant 0.
    Matrix3x3f singular(Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(4, 5, 6));
    EXPECT_FALSE(singular.Invert());
}

TEST(MatrixDeterminant, KnownValues)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 3, 4));
    EXPECT_DOUBLE_EQ(scale.GetDeterminant(), 24.0);

    // Exchanging two rows of the identity flips the sign of the determinant, so this catches a
    // lost sign.
    const float swap[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_DOUBLE_EQ(FromRows(swap).GetDeterminant(), -1.0);

    const float general[4][4] = {{2, -1, 0, 3}, {1, 4, 2, -1}, {0, 3, -2, 5}, {1, 0, 1, 1}};
    EXPECT_DOUBLE_EQ(FromRows(general).GetDeterminant(), -40.0);
    // A rotation has determinant 1 and the translation doesn't enter into it, however large it is.
    EXPECT_NEAR(TRS(Vector3f(9, 9, 9), kRotation, Vector3f(1, 1, 1)).GetDeterminant(), 1.0, 1e-6);
}

TEST(ClassifyMatrixScale, NoneUniformOrNonUniform)
{
    struct Case { Vector3f scale; int expected; float uniform; };
    // The result is 0 for no scale, 1 for uniform and 2 for non-uniform. Deviations of 0.00005 and
    // 0.00004 are below the 1e-4 tolerance and count as none. The uniform factor is meaningful
    // only for result 1 and is otherwise reported as 1. A zero scale falls under 2, even though
    // its three factors are equal.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0, 1.0f},
        {Vector3f(1.00005f, 0.99996f, 1), 0, 1.0f},
        {Vector3f(2, 2, 2), 1, 2.0f},
        {Vector3f(1, 2, 1), 2, 1.0f},
        {Vector3f(0, 0, 0), 2, 1.0f},
    };
    for (const Case& c : cases)
    {
        float uniform = -1.0f;
        // The rotation and translation in the matrix must not affect the classification.
        EXPECT_EQ(ClassifyMatrixScale(TRS(Vector3f(4, 5, 6), kRotation, c.scale), 1e-4f, &uniform), c.expected) << c.scale;
        EXPECT_NEAR(uniform, c.uniform, 1e-5f) << c.scale;
    }
}

TEST(Projection, PerspectiveElementsAndDepthRange)
{
    Matrix4x4f p;
    // Field of view 90 degrees, aspect 2, near 1, far 3. The depth terms are 4 / -2 = -2 and 6 /
    // -2 = -3.
    p.SetPerspective(90, 2, 1, 3);
    float expected[16] = {};
    expected[0] = 0.5f;   // (0,0) = cot(45 degrees) / aspect
    expected[5] = 1.0f;   // (1,1)
    expected[10] = -2.0f; // (2,2) = (far + near) / (near - far)
    expected[14] = -3.0f; // (2,3) = 2 far near / (near - far)
    expected[11] = -1.0f; // (3,2)
    EXPECT_MATRIX_NEAR(p, Matrix4x4f(expected), 1e-6f);

    Vector3f ndc;
    // With w = -z, the near point has w = 1 and z = 2 - 3 = -1. The far point below has z = 6 - 3
    // = 3 and w = 3, so its depth is 1.
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3(Vector3f(2, 1, -1), ndc));
    EXPECT_VEC_NEAR(ndc, Vector3f(1, 1, -1), 1e-6f);
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3(Vector3f(0, 0, -3), ndc));
    EXPECT_NEAR(ndc.z, 1.0f, 1e-6f);
    // At z = 0 the divisor w is 0, so there is no projection: the call returns false and sets the
    // output to zero.
    EXPECT_FALSE(p.PerspectiveMultiplyPoint3(Vector3f(1, 1, 0), ndc));
    EXPECT_EQ(ndc, Vector3f(0, 0, 0));

    Matrix4x4f cot;
    // Takes the cotangent directly and has no aspect, so element (0, 0) is 1 instead of 0.5.
    cot.SetPerspectiveCotan(1, 1, 3);
    expected[0] = 1.0f;
    EXPECT_MATRIX_NEAR(cot, Matrix4x4f(expected), 1e-6f);
}

TEST(Projection, OrthoMapsTheBoxOntoTheUnitCube)
{
    Matrix4x4f o;
    o.SetOrtho(-2, 6, 1, 3, 0.5f, 10.5f);
    // Near and far are depths in front of a camera looking down -z, so depth 0.5 is the point z =
    // -0.5 and maps to -1.
    EXPECT_VEC_NEAR(o.MultiplyPoint3(Vector3f(-2, 1, -0.5f)), Vector3f(-1, -1, -1), 1e-6f);
    EXPECT_VEC_NEAR(o.MultiplyPoint3(Vector3f(6, 3, -10.5f)), Vector3f(1, 1, 1), 1e-6f);
    EXPECT_EQ(o[15], 1.0f);
}

TEST(MatrixComposition, TRSAndInPlaceOpsMatchProducts)
{
    Vector3f p(1, -2, 3), s(2, 3, 0.5f);
    Matrix4x4f t, r, sc;
    t.SetTranslate(p);
    r.SetTR(Vector3f(0, 0, 0), kRotation);
    sc.SetScale(s);
    // Scale acts first, then rotation, then translation. With a non-uniform scale another order
    // would give a different matrix.
    EXPECT_MATRIX_NEAR(TRS(p, kRotation, s), t * r * sc, 1e-6f);

    Matrix4x4f base = TRS(Vector3f(4, 0, -1), kRotation, Vector3f(1, 2, 1));
    Matrix4x4f translated = base;
    // Translate multiplies on the right, so the offset is taken along the matrix's own rotated and
    // scaled axes, not the world's. Scale works likewise.
    translated.Translate(p);
    Matrix4x4f translateOnly;
    translateOnly.SetTranslate(p);
    EXPECT_MATRIX_NEAR(translated, base * translateOnly, 1e-5f);
    Matrix4x4f scaled = base;
    scaled.Scale(s);
    EXPECT_MATRIX_NEAR(scaled, base * sc, 1e-6f);

    Matrix4x4f product = base;
    product *= translateOnly;
    EXPECT_MATRIX_NEAR(product, base * translateOnly, 0.0f);

    Matrix4x4f inverse;
    // Builds the inverse straight from position and rotation; the product with the forward matrix
    // has to cancel out.
    inverse.SetTRInverse(p, kRotation);
    Matrix4x4f forward;
    forward.SetTR(p, kRotation);
    EXPECT_MATRIX_NEAR(inverse * forward, Matrix4x4f::identity, 1e-5f);
    EXPECT_TRUE((inverse * forward).IsIdentity(1e-5f));
    EXPECT_FALSE(forward.IsIdentity());

    // The affine product ignores the bottom rows and writes (0, 0, 0, 1).
    Matrix4x4f a = base, b = forward;
    // Spoils the bottom row of one factor only. The expected product uses the clean base, so a 7
    // leaking into the result would show.
    a.Get(3, 0) = 7.0f;
    Matrix4x4f affine;
    MultiplyMatrices3x4(a, b, affine);
    EXPECT_MATRIX_NEAR(affine, base * forward, 1e-5f);
}

TEST(MatrixComposition, RowAndAxisConstructorsAndTranspose)
{
    // Three vectors are taken as rows, so (0, 1) is the second number of the first vector. The
    // four-vector form below takes columns: three axes and then the position.
    Matrix4x4f rows(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(rows.Get(0, 1), 2.0f);
    EXPECT_EQ(rows.Get(2, 0), 7.0f);
    EXPECT_EQ(rows[15], 1.0f);

    Matrix4x4f axes(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9), Vector3f(10, 11, 12));
    EXPECT_EQ(axes.GetAxisY(), Vector3f(4, 5, 6));
    EXPECT_EQ(axes.GetPosition(), Vector3f(10, 11, 12));

    Matrix4x4f transposed = axes;
    transposed.Transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(transposed.Get(r, c), axes.Get(c, r));
}

TEST(PointTransforms, StridedAndInPlace)
{
    Matrix4x4f m = TRS(Vector3f(1, 2, 3), kRotation, Vector3f(2, 2, 2));
    // Interleaved records of five floats: a position and two unrelated values.
    std::vector<float> vertices = {1, 0, 0, 9, 9, 0, 1, 0, 9, 9, 0, 0, 1, 9, 9};
    // The expected values are computed before the call, because the transform overwrites its own
    // input.
    std::vector<float> expected = vertices;
    for (int i = 0; i < 3; ++i)
    {
        Vector3f p(&expected[i * 5]);
        Vector3f moved = m.MultiplyPoint3(p);
        expected[i * 5] = moved.x;
        expected[i * 5 + 1] = moved.y;
        expected[i * 5 + 2] = moved.z;
    }
    // Strides are in bytes, and source and destination are the same buffer. Comparing all 15
    // floats also shows that the values between the positions stay untouched.
    TransformPoints3x4(m, vertices.data(), 5 * sizeof(float), vertices.data(), 5 * sizeof(float), 3);
    for (size_t i = 0; i < vertices.size(); ++i)
        EXPECT_EQ(vertices[i], expected[i]) << i;

    Vector3f directions[2] = {Vector3f(1, 0, 0), Vector3f(0, 0, 1)};
    // Directions skip the translation but keep the scale, so a unit vector comes out with length
    // 2.
    TransformDirections(m, directions, directions, 2);
    EXPECT_VEC_NEAR(directions[0], m.MultiplyVector3(Vector3f(1, 0, 0)), 0.0f);
    EXPECT_NEAR(Magnitude(directions[1]), 2.0f, 1e-5f);
}
