using System;
using IlvarEngine;

namespace IlvarTests
{
    public static class Vector2And3Tests
    {
        public static void EqualityOperatorsAreTolerantBelowTheSquaredThreshold()
        {
            // (distance along x, ==): 1e-5 squared narrows to exactly the threshold, which is not below it.
            object[][] cases =
            {
                new object[] { 0f, true },
                new object[] { 9e-6f, true },
                new object[] { 1e-5f, false },
                new object[] { 1f, false },
            };
            foreach (object[] c in cases)
            {
                float d = (float)c[0];
                bool equal = (bool)c[1];
                Check.Equal(equal, Vector3.zero == new Vector3(d, 0f, 0f), "Vector3 == at " + d);
                Check.Equal(!equal, Vector3.zero != new Vector3(d, 0f, 0f), "Vector3 != at " + d);
                Check.Equal(equal, Vector2.zero == new Vector2(0f, d), "Vector2 == at " + d);
                Check.Equal(!equal, Vector2.zero != new Vector2(0f, d), "Vector2 != at " + d);
            }
        }

        public static void NaNMakesBothOperatorsFalseWhileEqualsOfACopyIsTrue()
        {
            Vector3 v = new Vector3(float.NaN, 0f, 0f);
            Vector3 copy = v;
            Check.False(v == copy, "Vector3 NaN ==");
            Check.False(v != copy, "Vector3 NaN !=");
            Check.True(v.Equals(copy), "Vector3 NaN Equals");
            Vector2 w = new Vector2(0f, float.NaN);
            Vector2 wCopy = w;
            Check.False(w == wCopy, "Vector2 NaN ==");
            Check.False(w != wCopy, "Vector2 NaN !=");
            Check.True(w.Equals(wCopy), "Vector2 NaN Equals");
        }

        public static void EqualsIsExactPerComponent()
        {
            Check.False(Vector3.zero.Equals(new Vector3(9e-6f, 0f, 0f)), "a tolerated difference");
            Check.True(new Vector3(0f, 1f, 2f).Equals(new Vector3(-0f, 1f, 2f)), "+0 and -0");
            Check.False(Vector3.zero.Equals(null), "null");
            Check.False(Vector3.zero.Equals(Vector2.zero), "another type");
            Check.False(Vector2.one.Equals(new Vector3(1f, 1f, 0f)), "Vector2 against Vector3");
        }

        public static void HashCodesCombineTheBitPatterns()
        {
            // 0x3F800000 ^ (0x3FC00000 << 2)
            Check.Equal(unchecked((int)0xC0800000), new Vector2(1f, 1.5f).GetHashCode(), "Vector2 (1, 1.5)");
            // 0x3F800000 ^ (0x40000000 << 2) ^ (0x40400000 >> 2)
            Check.Equal(0x2F900000, new Vector3(1f, 2f, 3f).GetHashCode(), "Vector3 (1, 2, 3)");
            // The right shift keeps the sign: 0xC0000000 >> 2.
            Check.Equal(unchecked((int)0xF0000000), new Vector3(0f, 0f, -2f).GetHashCode(), "Vector3 (0, 0, -2)");
            Check.Equal(new Vector3(0f, 0f, 0f).GetHashCode(), new Vector3(-0f, 0f, 0f).GetHashCode(), "equal values hash alike");
        }

        public static void DotProductIsEvaluatedInDoublePrecision()
        {
            // Single precision gives 0x43C1F165.
            float dot = Vector2.Dot(new Vector2(248.668579f, 467.010681f), new Vector2(0.110743977f, 0.7716041f));
            Check.Bits(0x43C1F166, dot, "Vector2.Dot");
            float dot3 = Vector3.Dot(new Vector3(248.668579f, 467.010681f, 0f), new Vector3(0.110743977f, 0.7716041f, 0f));
            Check.Bits(0x43C1F166, dot3, "Vector3.Dot");
        }

        public static void NormalisationCutsOffAtTheSmallLength()
        {
            object[][] cases =
            {
                new object[] { new Vector3(1e-6f, 0f, 0f), Vector3.zero },
                new object[] { new Vector3(2e-5f, 0f, 0f), new Vector3(1f, 0f, 0f) },
                new object[] { new Vector3(0f, 3f, 4f), new Vector3(0f, 0.6f, 0.8f) },
                new object[] { new Vector3(float.NaN, 1f, 0f), Vector3.zero },
            };
            foreach (object[] c in cases)
            {
                Vector3 v = (Vector3)c[0];
                Vector3 expected = (Vector3)c[1];
                Check.Equal(expected, Vector3.Normalize(v), "Normalize(" + v.ToString("R") + ")");
                Check.Equal(expected, v.normalized, "normalized of " + v.ToString("R"));
            }
            Check.Equal(Vector2.zero, new Vector2(0f, 1e-6f).normalized, "Vector2 (0, 1e-6)");
            Check.Equal(new Vector2(0f, 1f), new Vector2(0f, 2e-5f).normalized, "Vector2 (0, 2e-5)");
            Check.Equal(new Vector2(0.6f, 0.8f), new Vector2(3f, 4f).normalized, "Vector2 (3, 4)");

            Vector3 kept = new Vector3(0f, 0f, 5f);
            Vector3 unit = kept.normalized;
            Check.Equal(new Vector3(0f, 0f, 5f), kept, "normalized leaves the vector");
            Check.Equal(new Vector3(0f, 0f, 1f), unit, "normalized");
            kept.Normalize();
            Check.Equal(new Vector3(0f, 0f, 1f), kept, "Normalize changes the vector");
            Vector2 flat = new Vector2(5f, 0f);
            flat.Normalize();
            Check.Equal(new Vector2(1f, 0f), flat, "Vector2 Normalize");
        }

        public static void AnglesAreInDegrees()
        {
            Check.Equal(90f, Vector3.Angle(new Vector3(1f, 0f, 0f), Vector3.zero), "against zero");
            Check.Equal(180f, Vector3.Angle(new Vector3(1f, 0f, 0f), new Vector3(-1f, 0f, 0f)), "opposite");
            Check.Equal(0f, Vector3.Angle(new Vector3(1f, 0f, 0f), new Vector3(2f, 0f, 0f)), "same direction");
            Check.Near(45.0, Vector3.Angle(new Vector3(1f, 0f, 0f), new Vector3(1f, 1f, 0f)), 1e-4, "45 degrees");
            Check.Near(Math.PI / 2, Vector3.AngleRadians(new Vector3(1f, 0f, 0f), new Vector3(0f, 0f, 3f)), 1e-6, "radians");
            Check.Equal(90f, Vector2.Angle(new Vector2(1f, 0f), new Vector2(0f, 1f)), "Vector2");
        }

        public static void MoveTowardsStopsExactlyOnTheTarget()
        {
            Vector3 target = new Vector3(3f, 4f, 0f);
            Check.Equal(target, Vector3.MoveTowards(Vector3.zero, target, 5f), "step of exactly the distance");
            Check.Equal(target, Vector3.MoveTowards(Vector3.zero, target, 6f), "longer step");
            Check.Equal(new Vector3(0.6f, 0.8f, 0f), Vector3.MoveTowards(Vector3.zero, target, 1f), "shorter step");
            Check.Equal(new Vector3(-0.6f, -0.8f, 0f), Vector3.MoveTowards(Vector3.zero, target, -1f), "negative step moves away");
            Check.Equal(target, Vector3.MoveTowards(target, target, 0f), "already there");
            Check.Equal(new Vector2(0.6f, 0.8f), Vector2.MoveTowards(Vector2.zero, new Vector2(3f, 4f), 1f), "Vector2");
        }

        public static void ClampMagnitudeKeepsTheDirection()
        {
            Vector2 v = new Vector2(3f, 4f);
            Check.Equal(new Vector2(1.5f, 2f), Vector2.ClampMagnitude(v, 2.5f), "shorter limit");
            Check.Equal(new Vector2(-1.5f, -2f), Vector2.ClampMagnitude(v, -2.5f), "negative limit");
            Check.Equal(v, Vector2.ClampMagnitude(v, 5f), "limit of the length");
            Check.Equal(new Vector3(0f, 3f, 0f), Vector3.ClampMagnitude(new Vector3(0f, 6f, 0f), 3f), "Vector3");
            Check.Equal(new Vector3(0f, 6f, 0f), Vector3.ClampMagnitude(new Vector3(0f, 6f, 0f), float.NaN), "NaN limit keeps the vector");
        }

        public static void ProjectionReflectionAndCrossProduct()
        {
            Check.Equal(Vector3.zero, Vector3.Project(new Vector3(1f, 2f, 3f), Vector3.zero), "onto zero");
            Check.Equal(Vector3.zero, Vector3.Project(new Vector3(1f, 2f, 3f), new Vector3(1e-20f, 0f, 0f)), "onto a subnormal length");
            Check.Equal(new Vector3(0f, 2f, 0f), Vector3.Project(new Vector3(1f, 2f, 3f), new Vector3(0f, 5f, 0f)), "onto y");
            Check.Equal(new Vector3(1f, 0f, 3f), Vector3.Exclude(new Vector3(0f, 1f, 0f), new Vector3(1f, 2f, 3f)), "Exclude");
            Check.Equal(new Vector3(1f, 1f, 0f), Vector3.Reflect(new Vector3(1f, -1f, 0f), new Vector3(0f, 1f, 0f)), "Reflect");
            Check.Equal(new Vector3(0f, 0f, 1f), Vector3.Cross(new Vector3(1f, 0f, 0f), new Vector3(0f, 1f, 0f)), "Cross");
            Check.Equal(5f, Vector3.Distance(new Vector3(1f, 2f, 3f), new Vector3(4f, 6f, 3f)), "Distance");
            Check.Equal(5f, Vector2.Distance(new Vector2(1f, 2f), new Vector2(4f, 6f)), "Vector2 Distance");
        }

        public static void LerpClampsT()
        {
            Vector3 a = new Vector3(1f, 2f, 3f);
            Vector3 b = new Vector3(3f, 6f, -1f);
            Check.Equal(b, Vector3.Lerp(a, b, 2f), "t = 2");
            Check.Equal(a, Vector3.Lerp(a, b, -1f), "t = -1");
            Check.Equal(new Vector3(2f, 4f, 1f), Vector3.Lerp(a, b, 0.5f), "t = 0.5");
            Check.Equal(new Vector2(3f, 6f), Vector2.Lerp(new Vector2(1f, 2f), new Vector2(3f, 6f), 2f), "Vector2 t = 2");
        }

        public static void IndexersRaiseOutsideTheComponents()
        {
            Vector2 v2 = new Vector2(1f, 2f);
            Vector3 v3 = new Vector3(1f, 2f, 3f);
            Check.Equal(2f, v2[1], "Vector2[1]");
            Check.Equal(3f, v3[2], "Vector3[2]");
            Check.Throws<IndexOutOfRangeException>(() => { float f = v2[2]; }, "Vector2[2]");
            Check.Throws<IndexOutOfRangeException>(() => { float f = v2[-1]; }, "Vector2[-1]");
            Check.Throws<IndexOutOfRangeException>(() => { float f = v3[3]; }, "Vector3[3]");
            Check.Throws<IndexOutOfRangeException>(() => { float f = v3[-1]; }, "Vector3[-1]");
            Check.Throws<IndexOutOfRangeException>(() => { v3[3] = 7f; }, "setting Vector3[3]");
            Check.Equal(new Vector3(1f, 2f, 3f), v3, "a refused set changes nothing");
            v3[1] = 9f;
            Check.Equal(new Vector3(1f, 9f, 3f), v3, "setting Vector3[1]");
        }

        public static void ConversionsBetweenTwoAndThreeComponents()
        {
            Vector3 widened = new Vector2(1f, 2f);
            Vector2 narrowed = new Vector3(1f, 2f, 3f);
            Check.Equal(new Vector3(1f, 2f, 0f), widened, "Vector2 to Vector3");
            Check.Equal(new Vector2(1f, 2f), narrowed, "Vector3 to Vector2");
        }

        public static void ScalingAndComponentLimits()
        {
            Vector3 v = new Vector3(1f, 2f, 3f);
            v.Scale(new Vector3(2f, 0f, -1f));
            Check.Equal(new Vector3(2f, 0f, -3f), v, "Scale in place");
            Check.Equal(new Vector2(3f, 8f), Vector2.Scale(new Vector2(1f, 2f), new Vector2(3f, 4f)), "Vector2.Scale");
            Check.Equal(new Vector3(1f, -2f, 0f), Vector3.Min(new Vector3(1f, 5f, 0f), new Vector3(2f, -2f, 0f)), "Min");
            Check.Equal(new Vector3(2f, 5f, 0f), Vector3.Max(new Vector3(1f, 5f, 0f), new Vector3(2f, -2f, 0f)), "Max");
            Check.Equal(new Vector3(0f, 0f, 0f), new Vector3(), "an unconstructed value is zero");
        }
    }
}
