/*
 * Checks the 4x4 matrix kernels (product, transpose, copy and array product) against values worked
 * out in the test and against their PortableKernels counterparts. SameBits is for results that
 * must agree to the last bit, SameValues for a reference that may differ in the sign of a zero.
 * Matrices come from generators with fixed seeds, so a failing round comes back on the next run of
 * the same build. The last two tests cover calls whose output is also an input, and the number of
 * bytes written.
 */
#include "Runtime/Math/Simd/VectorKernels.h"
#include "Runtime/Math/Simd/VectorKernelsPortable.h"
#include "Tests/Simd/KernelTestSupport.h"

#include <gtest/gtest.h>

using namespace KernelTest;

namespace
{
struct Matrix
{
    float m[16];
};

// Fractions between -4 and 4, whose products and sums usually round, so a kernel that adds in
// another order shows up in the low bits.
Matrix RandomMatrix(std::mt19937& rng)
{
    Matrix r;
    FillRandom(r.m, 16, rng);
    return r;
}

// Small integers: every product and sum is exact, whatever the order.
Matrix IntegerMatrix(std::mt19937& rng)
{
    // An entry of a product is a sum of four products of at most 81, so at most 324 in size, far
    // below 2^24, up to which a float holds every integer.
    std::uniform_int_distribution<int> dist(-9, 9);
    Matrix r;
    for (float& f : r.m)
        f = float(dist(rng));
    return r;
}

::testing::AssertionResult SameBits(const float* a, const float* b, size_t count)
{
    // The bytes decide: a NaN equals itself when its bits match, and +0 differs from -0. The loop
    // below only finds the first differing float for the message.
    if (memcmp(a, b, count * 4) == 0)
        return ::testing::AssertionSuccess();
    for (size_t i = 0; i < count; ++i)
        if (Bits(a[i]) != Bits(b[i]))
            return ::testing::AssertionFailure() << "float " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionFailure();
}

// Equal values (+0 equals -0): for comparisons with a reference that sums in another order.
::testing::AssertionResult SameValues(const float* a, const float* b, size_t count)
{
    // A NaN on either side fails here, even when both sides hold the same one.
    for (size_t i = 0; i < count; ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure() << "float " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(MatrixKernels, ProductIsColumnMajorAndComposesTranslationAfterScale)
{
    Matrix translate, scale, c;
    TranslationScale(translate.m, 1.0f, 2.0f, 3.0f, 1.0f);
    TranslationScale(scale.m, 0.0f, 0.0f, 0.0f, 2.0f);
    MultiplyMatrices4x4(translate.m, scale.m, c.m);
    // The last column stays (1, 2, 3): the scale acts first and the translation is added unscaled.
    // With the operands swapped it would be (2, 4, 6).
    const float expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    EXPECT_TRUE(SameValues(c.m, expected, 16));

    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round)
    {
        const Matrix a = IntegerMatrix(rng), b = IntegerMatrix(rng);
        Matrix fast, reference;
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
            {
                // Row `row` of a times column `col` of b, with both stored as element (r, c) at 4c
                // + r.
                float sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += a.m[4 * k + row] * b.m[4 * col + k];
                reference.m[4 * col + row] = sum;
            }
        MultiplyMatrices4x4(a.m, b.m, fast.m);
        ASSERT_TRUE(SameValues(fast.m, reference.m, 16));
    }
}

TEST(MatrixKernels, VectorPathMatchesPortableBitForBit)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round)
    {
        const Matrix a = RandomMatrix(rng), b = RandomMatrix(rng);
        Matrix fast, plain;
        MultiplyMatrices4x4(a.m, b.m, fast.m);
        PortableKernels::MultiplyMatrices4x4(a.m, b.m, plain.m);
        ASSERT_TRUE(SameBits(fast.m, plain.m, 16)) << "product, round " << round;

        TransposeMatrix4x4(a.m, fast.m);
        PortableKernels::TransposeMatrix4x4(a.m, plain.m);
        ASSERT_TRUE(SameBits(fast.m, plain.m, 16)) << "transpose, round " << round;
        // Checked against the definition too, since a mistake shared by both paths would pass the
        // comparison above.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(Bits(fast.m[4 * c + r]), Bits(a.m[4 * r + c]));

        CopyMatrix4x4(a.m, fast.m);
        ASSERT_TRUE(SameBits(fast.m, a.m, 16));
    }

    // Nine is odd, so a kernel that worked on two, four or eight matrices at a time would have one
    // left over.
    constexpr size_t kCount = 9;
    std::vector<float> a(16 * kCount), b(16 * kCount), fast(16 * kCount), plain(16 * kCount);
    const Matrix m = RandomMatrix(rng);
    FillRandom(a.data(), a.size(), rng);
    FillRandom(b.data(), b.size(), rng);
    MultiplyMatrixArrayWithBase4x4(m.m, a.data(), b.data(), fast.data(), kCount);
    PortableKernels::MultiplyMatrixArrayWithBase4x4(m.m, a.data(), b.data(), plain.data(), kCount);
    EXPECT_TRUE(SameBits(fast.data(), plain.data(), fast.size()));

    // The grouping matters because float products round: (M x A) x B is equal on paper but would
    // generally differ in the low bits.
    for (size_t i = 0; i < kCount; ++i)
    {
        Matrix t, expected;
        MultiplyMatrices4x4(&a[16 * i], &b[16 * i], t.m);
        MultiplyMatrices4x4(m.m, t.m, expected.m);
        ASSERT_TRUE(SameBits(&fast[16 * i], expected.m, 16)) << "matrix " << i << " is M x (A x B)";
    }
}

TEST(MatrixKernels, OutputMayBeAnInput)
{
    std::mt19937 rng(99);
    const Matrix a = RandomMatrix(rng), b = RandomMatrix(rng);
    Matrix separate;
    MultiplyMatrices4x4(a.m, b.m, separate.m);

    // A kernel that stored the first result column before it had read its inputs in full would
    // spoil values that later columns still need. The separate output gives the bits to expect.
    Matrix inA = a;
    MultiplyMatrices4x4(inA.m, b.m, inA.m);
    EXPECT_TRUE(SameBits(inA.m, separate.m, 16));
    Matrix inB = b;
    MultiplyMatrices4x4(a.m, inB.m, inB.m);
    EXPECT_TRUE(SameBits(inB.m, separate.m, 16));
    // Both inputs and the output are one matrix here, the strictest overlap.
    Matrix square = a, squared;
    MultiplyMatrices4x4(a.m, a.m, squared.m);
    MultiplyMatrices4x4(square.m, square.m, square.m);
    EXPECT_TRUE(SameBits(square.m, squared.m, 16));

    Matrix transposed, inPlace = a;
    TransposeMatrix4x4(a.m, transposed.m);
    TransposeMatrix4x4(inPlace.m, inPlace.m);
    EXPECT_TRUE(SameBits(inPlace.m, transposed.m, 16));
    // inPlace already holds the transpose, so copying it onto itself has to leave the transpose.
    CopyMatrix4x4(inPlace.m, inPlace.m);
    EXPECT_TRUE(SameBits(inPlace.m, transposed.m, 16));

    std::vector<float> arrayA(a.m, a.m + 16), arrayB(b.m, b.m + 16);
    Matrix base = RandomMatrix(rng), expected;
    MultiplyMatrixArrayWithBase4x4(base.m, arrayA.data(), arrayB.data(), expected.m, 1);
    // This call overwrites arrayA, so the separate result above has to be computed first.
    MultiplyMatrixArrayWithBase4x4(base.m, arrayA.data(), arrayB.data(), arrayA.data(), 1);
    EXPECT_TRUE(SameBits(arrayA.data(), expected.m, 16));
}

TEST(MatrixKernels, MatrixArrayWritesExactlyCountMatrices)
{
    std::mt19937 rng(5);
    const Matrix m = RandomMatrix(rng);
    std::vector<float> a(16 * 3), b(16 * 3);
    FillRandom(a.data(), a.size(), rng);
    FillRandom(b.data(), b.size(), rng);
    for (size_t count : {size_t(0), size_t(1), size_t(3)})
    {
        // Room for three matrices whatever the count: with count 1, bytes 64 to 191 must keep the
        // canary, and with count 0 the whole buffer must.
        GuardedBuffer out(64 * 3);
        MultiplyMatrixArrayWithBase4x4(m.m, a.data(), b.data(), out.Floats(), count);
        EXPECT_TRUE(out.UntouchedFrom(64 * count)) << "count " << count;
    }
    // The three kernels write over one another on purpose: only the bounds are checked here, not
    // the values.
    GuardedBuffer one(64);
    MultiplyMatrices4x4(a.data(), b.data(), one.Floats());
    CopyMatrix4x4(a.data(), one.Floats());
    TransposeMatrix4x4(a.data(), one.Floats());
    EXPECT_TRUE(one.UntouchedFrom(64));
}
