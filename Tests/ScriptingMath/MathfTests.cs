using System;
using IlvarEngine;

namespace IlvarTests
{
    public static class MathfTests
    {
        public static void ConstantsHaveTheirBitPatterns()
        {
            Check.Bits(0x40490FDB, Mathf.PI, "PI");
            Check.Bits(0x7F800000, Mathf.Infinity, "Infinity");
            Check.Bits(0x3C8EFA35, Mathf.Deg2Rad, "Deg2Rad");
            Check.Bits(0x42652EE1, Mathf.Rad2Deg, "Rad2Deg");
            Check.Bits(0x00800000, Mathf.Epsilon, "Epsilon");
        }

        public static void RoundingGoesToTheEvenNeighbour()
        {
            float[][] cases =
            {
                new float[] { 0.5f, 0f }, new float[] { 1.5f, 2f }, new float[] { 2.5f, 2f }, new float[] { 3.5f, 4f },
                new float[] { -0.5f, 0f }, new float[] { -1.5f, -2f }, new float[] { -2.5f, -2f }, new float[] { 2.4f, 2f },
            };
            foreach (float[] c in cases)
            {
                Check.Near(c[1], Mathf.Round(c[0]), 0.0, "Round(" + c[0] + ")");
                Check.Equal((int)c[1], Mathf.RoundToInt(c[0]), "RoundToInt(" + c[0] + ")");
            }
            Check.Equal(-2, Mathf.FloorToInt(-1.5f), "FloorToInt(-1.5)");
            Check.Equal(-1, Mathf.CeilToInt(-1.5f), "CeilToInt(-1.5)");
            Check.Equal(3f, Mathf.Ceil(2.1f), "Ceil(2.1)");
        }

        public static void ApproximatelyIsRelativeWithAFloor()
        {
            object[][] cases =
            {
                new object[] { 1f, 1.0000009f, true },
                new object[] { 1f, 1.000002f, false },
                new object[] { 0f, 2e-38f, true },
                new object[] { 0f, 1e-37f, false },
                new object[] { 1000f, 1000.0009f, true },
                new object[] { -5f, 5f, false },
            };
            foreach (object[] c in cases)
                Check.Equal((bool)c[2], Mathf.Approximately((float)c[0], (float)c[1]), "Approximately(" + c[0] + ", " + c[1] + ")");
        }

        public static void ClampingAndSign()
        {
            Check.Equal(0f, Mathf.Clamp01(-0.5f), "Clamp01(-0.5)");
            Check.Equal(1f, Mathf.Clamp01(7f), "Clamp01(7)");
            Check.True(float.IsNaN(Mathf.Clamp01(float.NaN)), "Clamp01(NaN)");
            Check.Equal(10f, Mathf.Clamp(5f, 10f, 0f), "the lower bound wins");
            Check.Equal(3, Mathf.Clamp(9, 0, 3), "int Clamp");
            Check.Equal(1f, Mathf.Sign(0f), "Sign(0)");
            Check.Equal(1f, Mathf.Sign(-0f), "Sign(-0)");
            Check.Equal(-1f, Mathf.Sign(float.NaN), "Sign(NaN)");
            Check.Equal(1f, Mathf.Min(float.NaN, 1f), "Min with NaN first gives the second");
            Check.True(float.IsNaN(Mathf.Min(1f, float.NaN)), "Min with NaN second");
            Check.Equal(2.5f, Mathf.Lerp(0f, 10f, 0.25f), "Lerp");
            Check.Equal(10f, Mathf.Lerp(0f, 10f, 3f), "Lerp clamps t");
        }

        public static void ArrayMinimumAndMaximum()
        {
            Check.Equal(0f, Mathf.Min(new float[0]), "empty float array");
            Check.Equal(0, Mathf.Max(new int[0]), "empty int array");
            Check.Equal(1f, Mathf.Min(3f, 1f, 2f), "Min of three");
            Check.Equal(3, Mathf.Max(3, 1, 2), "Max of three");
            Check.Equal(-4, Mathf.Min(new int[] { 2, -4, 7 }), "int Min");
            Check.Throws<NullReferenceException>(() => Mathf.Min((float[])null), "null array");
            Check.Throws<OverflowException>(() => Mathf.Abs(int.MinValue), "Abs of the most negative int");
        }

        public static void WrappingAndAngles()
        {
            Check.Equal(2f, Mathf.Repeat(-1f, 3f), "Repeat(-1, 3)");
            Check.Equal(0.5f, Mathf.Repeat(7.5f, 7f), "Repeat(7.5, 7)");
            Check.True(float.IsNaN(Mathf.Repeat(1f, 0f)), "Repeat with length 0");
            Check.Equal(1f, Mathf.PingPong(5f, 2f), "PingPong(5, 2)");
            Check.Equal(1.5f, Mathf.PingPong(2.5f, 2f), "PingPong(2.5, 2)");
            object[][] deltas =
            {
                new object[] { 10f, 350f, -20f }, new object[] { 0f, 180f, 180f }, new object[] { 0f, 540f, 180f },
                new object[] { 0f, -180f, 180f }, new object[] { 350f, 10f, 20f },
            };
            foreach (object[] c in deltas)
                Check.Equal((float)c[2], Mathf.DeltaAngle((float)c[0], (float)c[1]), "DeltaAngle(" + c[0] + ", " + c[1] + ")");
            Check.Equal(360f, Mathf.LerpAngle(350f, 10f, 0.5f), "LerpAngle(350, 10, 0.5)");
            Check.Equal(360f, Mathf.MoveTowardsAngle(350f, 10f, 10f), "MoveTowardsAngle goes up through 360");
        }

        public static void InverseLerpAndMoveTowards()
        {
            object[][] cases =
            {
                new object[] { 5f, 5f, 7f, 0f }, new object[] { 10f, 0f, 2f, 0.8f }, new object[] { 0f, 10f, -1f, 0f },
                new object[] { 0f, 10f, 11f, 1f }, new object[] { 0f, 10f, 2.5f, 0.25f }, new object[] { 10f, 0f, 12f, 0f },
                new object[] { float.NaN, 1f, 0.5f, 0f },
            };
            foreach (object[] c in cases)
                Check.Equal((float)c[3], Mathf.InverseLerp((float)c[0], (float)c[1], (float)c[2]), "InverseLerp(" + c[0] + ", " + c[1] + ", " + c[2] + ")");
            Check.Equal(3f, Mathf.MoveTowards(0f, 10f, 3f), "MoveTowards(0, 10, 3)");
            Check.Equal(2f, Mathf.MoveTowards(0f, 2f, 3f), "MoveTowards(0, 2, 3)");
            Check.Equal(-3f, Mathf.MoveTowards(0f, 10f, -3f), "MoveTowards(0, 10, -3)");
        }

        public static void SmoothStepAndGamma()
        {
            Check.Equal(0f, Mathf.SmoothStep(0f, 1f, -1f), "SmoothStep below");
            Check.Equal(0.5f, Mathf.SmoothStep(0f, 1f, 0.5f), "SmoothStep halfway");
            Check.Equal(10f, Mathf.SmoothStep(0f, 10f, 2f), "SmoothStep above");
            Check.Equal(-0.25f, Mathf.Gamma(-0.5f, 1f, 2f), "Gamma keeps the sign");
            Check.Equal(3f, Mathf.Gamma(3f, 2f, 2f), "Gamma beyond absmax");
        }

        public static void LineIntersections()
        {
            Vector2 result = new Vector2(9f, 9f);
            Check.True(Mathf.LineIntersection(new Vector2(0f, 0f), new Vector2(2f, 2f), new Vector2(0f, 2f), new Vector2(2f, 0f), ref result), "crossing lines");
            Check.Equal(new Vector2(1f, 1f), result, "crossing point");
            result = new Vector2(9f, 9f);
            Check.False(Mathf.LineIntersection(new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f), ref result), "parallel lines");
            Check.Equal(new Vector2(9f, 9f), result, "parallel lines leave the result");
            Check.True(Mathf.LineIntersection(new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(5f, -1f), new Vector2(5f, 1f), ref result), "lines beyond the segments");
            Check.Equal(new Vector2(5f, 0f), result, "point beyond the segments");
            result = new Vector2(9f, 9f);
            Check.False(Mathf.LineSegmentIntersection(new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(5f, -1f), new Vector2(5f, 1f), ref result), "segments apart");
            Check.Equal(new Vector2(9f, 9f), result, "segments apart leave the result");
            Check.True(Mathf.LineSegmentIntersection(new Vector2(0f, 0f), new Vector2(10f, 0f), new Vector2(5f, -1f), new Vector2(5f, 1f), ref result), "crossing segments");
            Check.Equal(new Vector2(5f, 0f), result, "segment crossing point");
        }

        public static void PowersOfTwo()
        {
            int[][] closest = { new[] { 0, 0 }, new[] { 1, 1 }, new[] { 3, 4 }, new[] { 5, 4 }, new[] { 6, 8 }, new[] { 12, 16 }, new[] { 1000, 1024 }, new[] { -5, 0 } };
            foreach (int[] c in closest)
                Check.Equal(c[1], Mathf.ClosestPowerOfTwo(c[0]), "ClosestPowerOfTwo(" + c[0] + ")");
            int[][] next = { new[] { 0, 0 }, new[] { 1, 1 }, new[] { 17, 32 }, new[] { 1000, 1024 }, new[] { 64, 64 }, new[] { -5, 0 } };
            foreach (int[] c in next)
                Check.Equal(c[1], Mathf.NextPowerOfTwo(c[0]), "NextPowerOfTwo(" + c[0] + ")");
            object[][] isPower = { new object[] { 0, true }, new object[] { 1, true }, new object[] { 64, true }, new object[] { 6, false }, new object[] { int.MinValue, true }, new object[] { -4, false } };
            foreach (object[] c in isPower)
                Check.Equal((bool)c[1], Mathf.IsPowerOfTwo((int)c[0]), "IsPowerOfTwo(" + c[0] + ")");
        }

        public static void ColourSpaceCurves()
        {
            Check.Bits(0x3F7FFFFF, Mathf.LinearToGammaSpace(1f), "LinearToGammaSpace(1) is 1.055 - 0.055 in single precision");
            Check.Equal(0f, Mathf.LinearToGammaSpace(-1f), "LinearToGammaSpace(-1)");
            Check.Near(0.002 * 12.92, Mathf.LinearToGammaSpace(0.002f), 1e-8, "linear segment");
            Check.Near(Math.Pow(2.0, 0.41666f), Mathf.LinearToGammaSpace(2f), 1e-6, "above 1 without the affine step");
            // The exponent is 0.41666, not 1/2.4: the two curves differ by about 4e-6 at 0.5.
            float gamma = Mathf.LinearToGammaSpace(0.5f);
            Check.Near(1.055 * Math.Pow(0.5, 0.41666f) - 0.055, gamma, 5e-7, "LinearToGammaSpace(0.5)");
            Check.True(Math.Abs(1.055 * Math.Pow(0.5, 1.0 / 2.4) - 0.055 - gamma) > 2e-6, "not the 1/2.4 curve");

            Check.Equal(1f, Mathf.GammaToLinearSpace(1f), "GammaToLinearSpace(1)");
            Check.Near(Math.Pow(2.0, 2.4), Mathf.GammaToLinearSpace(2f), 1e-5, "GammaToLinearSpace(2)");
            Check.Near(0.04 / 12.92, Mathf.GammaToLinearSpace(0.04f), 1e-9, "linear segment");
        }

        public static void PerlinNoise()
        {
            Check.Bits(0x3EEE3846, Mathf.PerlinNoise(0f, 0f), "lattice point (0, 0)");
            Check.Bits(0x3EEE3846, Mathf.PerlinNoise(3f, 5f), "lattice point (3, 5)");
            Check.Equal(Mathf.PerlinNoise(1.5f, 2.25f), Mathf.PerlinNoise(-1.5f, 2.25f), "the sign of x does not matter");
            Check.Equal(Mathf.PerlinNoise(1.5f, 2.25f), Mathf.PerlinNoise(1.5f, -2.25f), "the sign of y does not matter");
            // (noise + 0.69) / 1.483 with the reference noise of the points.
            Check.Near(0.2966959, Mathf.PerlinNoise(0.5f, 0.5f), 1e-6, "(0.5, 0.5)");
            Check.Near(0.3243711, Mathf.PerlinNoise(1.25f, 3.75f), 1e-6, "(1.25, 3.75)");
            Check.Near(0.2993203, Mathf.PerlinNoise(10.3f, 200.7f), 1e-5, "(10.3, 200.7)");
            Check.Near(0.4600782, Mathf.PerlinNoise(0.1f, 0.9f), 1e-6, "(0.1, 0.9)");
            Check.Equal(Mathf.PerlinNoise(0.5f, 0.5f), Mathf.PerlinNoise(256.5f, 512.5f), "period 256");
            Check.True(float.IsNaN(Mathf.PerlinNoise(float.PositiveInfinity, 0f)), "an infinite coordinate");
        }
    }
}
