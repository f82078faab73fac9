using System;
using IlvarEngine;

namespace IlvarTests
{
    public static class Matrix4x4Tests
    {
        private static Matrix4x4 Sample()
        {
            Matrix4x4 m = new Matrix4x4();
            for (int i = 0; i < 16; i++)
                m[i] = i + 1;
            return m;
        }

        public static void IndexersAddressTheColumnMajorStorage()
        {
            Matrix4x4 m = Sample();
            Check.Equal(10f, m[1, 2], "(1, 2) is m12, storage index 9");
            Check.Equal(10f, m.m12, "m12");
            Check.Equal(5f, m[4, 0], "(4, 0) is storage index 4 without error");
            Check.Equal(5f, m.m01, "m01");
            Check.Throws<IndexOutOfRangeException>(() => { float f = m[0, 4]; }, "(0, 4)");
            Check.Throws<IndexOutOfRangeException>(() => { float f = m[-1]; }, "[-1]");
            Check.Throws<IndexOutOfRangeException>(() => { float f = m[16]; }, "[16]");
            Check.Throws<IndexOutOfRangeException>(() => { m[16] = 1f; }, "setting [16]");
            Check.Throws<IndexOutOfRangeException>(() => m.GetColumn(4), "GetColumn(4)");
            Check.Equal(new Vector4(2f, 6f, 10f, 14f), m.GetRow(1), "GetRow(1)");
            Check.Equal(new Vector4(5f, 6f, 7f, 8f), m.GetColumn(1), "GetColumn(1)");
            m.SetRow(3, new Vector4(0f, 0f, 0f, 1f));
            Check.Equal(new Vector4(0f, 0f, 0f, 1f), m.GetRow(3), "SetRow(3)");
        }

        public static void ASingularMatrixInvertsToZero()
        {
            Matrix4x4 dest;
            Check.Equal(Matrix4x4.zero, Matrix4x4.Inverse(Matrix4x4.zero), "Inverse of zero");
            Check.False(Matrix4x4.Invert(Sample(), out dest), "Invert of a singular matrix");
            Check.Equal(Matrix4x4.zero, dest, "the zero matrix in dest");
            Check.Equal(Matrix4x4.zero, Sample().inverse, "inverse property");

            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.Euler(10f, 20f, 30f), new Vector3(2f, 3f, 4f));
            Check.True(Matrix4x4.Invert(trs, out dest), "Invert of a regular matrix");
            Check.True((trs * dest) == Matrix4x4.identity, "m * inverse is the identity");
        }

        public static void IsIdentityHasAStrictBound()
        {
            Matrix4x4 m = Matrix4x4.identity;
            Check.True(m.isIdentity, "identity");
            m.m03 = 0.00001f;
            Check.False(m.isIdentity, "1e-5 off");
            m.m03 = 0.000009f;
            Check.True(m.isIdentity, "9e-6 off");
            Check.False(Matrix4x4.zero.isIdentity, "zero");
        }

        public static void TranslationRotationScale()
        {
            Matrix4x4 m = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.identity, new Vector3(2f, 2f, 2f));
            Check.Equal(new Vector4(2f, 2f, 2f, 1f), new Vector4(m.m00, m.m11, m.m22, m.m33), "diagonal");
            Check.Equal(new Vector3(1f, 2f, 3f), new Vector3(m.m03, m.m13, m.m23), "translation");
            Check.Equal(new Vector3(3f, 2f, 3f), m.MultiplyPoint3x4(new Vector3(1f, 0f, 0f)), "MultiplyPoint3x4");
            Check.Equal(new Vector3(2f, 0f, 0f), m.MultiplyVector(new Vector3(1f, 0f, 0f)), "MultiplyVector ignores the translation");

            Matrix4x4 turn = Matrix4x4.TRS(Vector3.zero, Quaternion.Euler(0f, 90f, 0f), Vector3.one);
            Expect.Near(new Vector3(1f, 0f, 0f), turn.MultiplyPoint(new Vector3(0f, 0f, 1f)), 1e-6f, "rotation as the quaternion");
            Matrix4x4 set = new Matrix4x4();
            set.SetTRS(Vector3.zero, Quaternion.Euler(0f, 90f, 0f), Vector3.one);
            Check.Equal(turn, set, "SetTRS");
        }

        public static void ProductsApplyTheRightOperandFirst()
        {
            Matrix4x4 translate = Matrix4x4.TRS(new Vector3(5f, 0f, 0f), Quaternion.identity, Vector3.one);
            Matrix4x4 scale = Matrix4x4.Scale(new Vector3(2f, 2f, 2f));
            Check.Equal(new Vector3(7f, 0f, 0f), (translate * scale).MultiplyPoint(new Vector3(1f, 0f, 0f)), "scale, then translate");
            Check.Equal(new Vector3(12f, 0f, 0f), (scale * translate).MultiplyPoint(new Vector3(1f, 0f, 0f)), "translate, then scale");
            Check.Equal(new Vector4(7f, 0f, 0f, 1f), (translate * scale) * new Vector4(1f, 0f, 0f, 1f), "times a Vector4");

            Matrix4x4 projective = Matrix4x4.identity;
            projective.m33 = 2f;
            Check.Equal(new Vector3(0.5f, 1f, 1.5f), projective.MultiplyPoint(new Vector3(1f, 2f, 3f)), "MultiplyPoint divides by w");
            Check.Equal(new Vector3(1f, 2f, 3f), projective.MultiplyPoint3x4(new Vector3(1f, 2f, 3f)), "MultiplyPoint3x4 ignores w");
        }

        public static void TransposeOrthoAndPerspective()
        {
            Matrix4x4 t = Matrix4x4.Transpose(Sample());
            Check.Equal(Sample().m12, t.m21, "transposed element");
            Check.Equal(Sample(), t.transpose, "transposing twice");

            Matrix4x4 ortho = Matrix4x4.Ortho(-2f, 2f, -1f, 1f, 0.5f, 10.5f);
            Check.Equal(new Vector4(0.5f, 1f, -0.2f, 1f), new Vector4(ortho.m00, ortho.m11, ortho.m22, ortho.m33), "Ortho diagonal");
            Check.Equal(new Vector3(-0f, -0f, -1.1f), new Vector3(ortho.m03, ortho.m13, ortho.m23), "Ortho translation");
            Check.Equal(0f, ortho.m01 + ortho.m10 + ortho.m30 + ortho.m32, "Ortho elsewhere zero");

            Matrix4x4 perspective = Matrix4x4.Perspective(90f, 2f, 1f, 3f);
            Check.Near(0.5, perspective.m00, 1e-6, "cot / aspect");
            Check.Near(1.0, perspective.m11, 1e-6, "cot");
            Check.Equal(-2f, perspective.m22, "(near + far) / (near - far)");
            Check.Equal(-3f, perspective.m23, "2 near far / (near - far)");
            Check.Equal(-1f, perspective.m32, "m32");
            Check.Equal(0f, perspective.m33, "m33");
        }

        public static void OperatorIsTolerantAndEqualsExact()
        {
            Matrix4x4 a = Sample();
            Matrix4x4 b = a;
            b.m22 += 1e-6f;
            Check.True(a == b, "1e-6 apart is ==");
            Check.False(a != b, "1e-6 apart is not !=");
            Check.False(a.Equals(b), "1e-6 apart is not Equals");
            Matrix4x4 nan = a;
            nan.m31 = float.NaN;
            Matrix4x4 nanCopy = nan;
            Check.True(nan != nanCopy, "NaN makes != true");
            Check.True(nan.Equals(nanCopy), "Equals with NaN");
            Check.Equal(a.GetHashCode(), Sample().GetHashCode(), "equal matrices hash alike");
        }
    }
}
